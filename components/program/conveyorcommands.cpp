/*
 * Gives the conveyor tracking instructions their line text and JSON. One field table, shared by
 * all six kinds, handles the class's JSON members; toJson and paraFormJson apply it after
 * Command's own members. s_conveyorKinds registers the class with the factory for its kind
 * numbers. toString picks the line form by type. The instruction owns its two bindings and, when
 * ownsRobotPos is set, its position, and the destructor frees them.
 */
#include "conveyorcommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"
#include "robotpos.h"

namespace {

const char kUnknown[] = "#UNKNOWN COMMAND!!";

const ovk::FieldTable<CONYTRACKCommand>& fields()
{
    using C = CONYTRACKCommand;
    // The table is a function-local static built on the first call; its entry order is the order
    // in which members are read.
    static const auto table =
        ovk::FieldTable<C>()
            .integer("ID", &C::ID)
            .text("m_positionId", &C::m_positionId)
            .custom(nullptr, [](C& c, const Json::Value& j, ProgramJOB*) { c.vUnit = ovk::readInt(j, "vUnit"); })
            .integer("removeType", &C::removeType)
            // An absent binding object becomes a literal of the plain member;
            // a new speed binding keeps its unit mm/s.
            .owned<ParaVCommand>("ParaV", &C::ParaV,
                                 [](ParaVCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "V"); })
            .owned<ParaAccCommand>("ParaACC", &C::ParaACC,
                                   [](ParaAccCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "ACC"); })
            .integer("posidtype", &C::posidtype)
            .text("posidname", &C::posidname)
            .custom(nullptr,
                    [](C& c, const Json::Value& j, ProgramJOB*) {
                        // The bindings' fallbacks read "V" and "ACC" from the JSON themselves, so
                        // they do not depend on these members being read first. The null writer
                        // keeps both members out of written JSON.
                        c.V = ovk::readReal(j, "V");
                        c.ACC = ovk::readReal(j, "ACC");
                    })
            .integer("m_postype", &C::m_postype)
            .custom(
                [](const C& c, Json::Value& j) {
                    if (c.m_postype == 0)
                        ovk::writeEmbeddedPosition(j, c.robotPos);
                },
                [](C& c, const Json::Value& j, ProgramJOB* job) {
                    // This entry comes after "m_postype" in the table, so the check sees the value
                    // just read rather than the previous one.
                    if (c.type == Command::CMD_CONVEYOR_ON && c.m_postype == 0)
                        ovk::readEmbeddedPosition(j, job, c.robotPos, c.ownsRobotPos);
                });
    return table;
}

// Each listed kind number creates a CONYTRACKCommand carrying that kind as its type.
const ovk::CommandKinds s_conveyorKinds({105, 106, 107, 108, 174, 217},
                                        [](Command::Type t) -> Command* { return new CONYTRACKCommand(t); });

} // namespace

CONYTRACKCommand::~CONYTRACKCommand()
{
    delete ParaV;
    delete ParaACC;
    // Only a position built for this instruction alone is freed; the job's
    // positions belong to the job.
    ovk::releasePosition(robotPos, ownsRobotPos);
}

Json::Value CONYTRACKCommand::toJson() const
{
    return fields().write(*this, Command::toJson());
}

void CONYTRACKCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    fields().read(*this, json, job);
}

RobotPos* CONYTRACKCommand::getRobotPos() const
{
    return robotPos;
}

std::string CONYTRACKCommand::getRobotPosId() const
{
    return m_positionId;
}

std::string CONYTRACKCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_CONVEYOR_ON: {
        // With no binding, the line falls back to the text of the plain member.
        const std::string speed = ParaV ? ParaV->toString() : ParaVCommand::text(0, V, std::string(), 1);
        const std::string acc = ParaACC ? ParaACC->toString() : ParaAccCommand::text(0, ACC, std::string());
        // A nonzero m_postype writes OUTP. Otherwise posidtype 0 writes the key and 1 writes the
        // name. For example, ID 2 with key "P0001" gives "CONVEYOR_ON P0001 ID = 2" followed by
        // the speed and acceleration texts. Any other posidtype leaves the line empty.
        if (m_postype != 0)
            line << "CONVEYOR_ON " << "OUTP" << " ID = " << ID << speed << acc;
        else if (posidtype == 0)
            line << "CONVEYOR_ON " << m_positionId << " ID = " << ID << speed << acc;
        else if (posidtype == 1)
            line << "CONVEYOR_ON " << posidname << " ID = " << ID << speed << acc;
        break;
    }
    case CMD_CONVEYOR_OFF:
    case CMD_CONVEYOR_CHECKPOS:
    case CMD_CONVEYOR_CHECKEND:
        // These three kinds differ only in keyword, so keyword(type) supplies it.
        line << keyword(type) << " " << "ID = " << ID;
        break;
    case CMD_CONVEYOR_POS:
        line << "CONVEYOR_POS " << "ID = " << ID << " " << m_positionId;
        break;
    case CMD_CONVEYOR_REMOVE:
        line << "CONVEYOR_REMOVE " << "ID = " << ID << " " << removeType;
        break;
    default:
        line << kUnknown;
        break;
    }
    return line.finish(*this);
}
