/*
 * Gives the vision and screw instructions their program line (toString), their JSON form (toJson)
 * and their reading from JSON (paraFormJson). Each class keeps one static field table that names
 * its JSON keys and the members behind them. Writing starts from the base Command's JSON and adds
 * the table's keys. Reading lets the base read first, then the table. The two CommandKinds objects
 * pair type codes with functions that allocate the matching class.
 */
#include "visioncommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"
#include "robotpos.h"

namespace {

const char kUnknown[] = "#UNKNOWN COMMAND!!";

const ovk::FieldTable<VisionCommand>& visionFields()
{
    using V = VisionCommand;
    // Built once, on the first call, and shared by every VisionCommand. The position entry is read
    // back only when the instruction's type is CMD_VISION_POS.
    static const auto table =
        ovk::FieldTable<V>()
            .integer("ID", &V::ID)
            .text("M_STRPOSNUM", &V::M_STRPOSNUM)
            .text("m_positionId", &V::m_positionId)
            .position(&V::robotPos, &V::ownsRobotPos,
                      [](const V& v) { return v.type == Command::CMD_VISION_POS; });
    return table;
}

const ovk::FieldTable<SCREWCommand>& screwFields()
{
    using S = SCREWCommand;
    static const auto table = ovk::FieldTable<S>()
                                  .integer("screwID", &S::screwID)
                                  .integer("screwType", &S::screwType)
                                  .integer("varType", &S::varType)
                                  .text("varName", &S::varName)
                                  .real("maxSpinTime", &S::maxSpinTime);
    return table;
}

// Each of these six codes allocates a VisionCommand carrying that type, and toString then picks
// the line form by type; code 143 alone allocates a SCREWCommand.
const ovk::CommandKinds s_visionKinds({79, 80, 81, 82, 83, 84},
                                      [](Command::Type t) -> Command* { return new VisionCommand(t); });
const ovk::CommandKinds s_screwKinds({143}, [](Command::Type t) -> Command* { return new SCREWCommand(t); });

} // namespace

VisionCommand::~VisionCommand()
{
    // Only a position built for this instruction alone is freed; the job's
    // positions belong to the job.
    ovk::releasePosition(robotPos, ownsRobotPos);
}

Json::Value VisionCommand::toJson() const
{
    return visionFields().write(*this, Command::toJson());
}

void VisionCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    visionFields().read(*this, json, job);
}

RobotPos* VisionCommand::getRobotPos() const
{
    return robotPos;
}

std::string VisionCommand::getRobotPosId() const
{
    return m_positionId;
}

std::string VisionCommand::toString() const
{
    ovk::LineBuilder line;
    // The type, not which fields are set, picks the form. VISION_POSNUM prints M_STRPOSNUM as
    // stored text, so ID 2 and "5" give VISION_POSNUM ID = 2 5. Any type not listed yields the
    // unknown-command marker.
    switch (type) {
    case CMD_VISION_RUN:
    case CMD_VISION_TRG:
    case CMD_VISION_CLEAR:
    case CMD_VISION_END:
        line << keyword(type) << " " << "ID = " << ID;
        break;
    case CMD_VISION_POSNUM:
        line << "VISION_POSNUM " << "ID = " << ID << " " << M_STRPOSNUM;
        break;
    case CMD_VISION_POS:
        // Two blanks before ID: the form job files carry for this kind.
        line << "VISION_POS " << " ID = " << ID << " " << m_positionId;
        break;
    default:
        line << kUnknown;
        break;
    }
    return line.finish(*this);
}

SCREWCommand::~SCREWCommand() = default;

Json::Value SCREWCommand::toJson() const
{
    return screwFields().write(*this, Command::toJson());
}

void SCREWCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    screwFields().read(*this, json, job);
}

std::string SCREWCommand::toString() const
{
    ovk::LineBuilder line;
    // Only screwType 0, 1 and 2 print text, and only FREE appends maxSpinTime. Any other value
    // leaves the line empty before finish.
    switch (screwType) {
    case 0: line << "SCREW ID = " << screwID << " TIGHT " << varName; break;
    case 1: line << "SCREW ID = " << screwID << " UNSCREW " << varName; break;
    case 2: line << "SCREW ID = " << screwID << " FREE " << varName << " " << maxSpinTime; break;
    default: break;
    }
    return line.finish(*this);
}
