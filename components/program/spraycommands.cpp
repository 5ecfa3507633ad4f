/*
 * Gives the five spraying instructions their text line and JSON form. One static field table lists
 * each JSON key with its member: toJson writes it over the base command's JSON, and paraFormJson
 * reads it after the base fields. The five owned motion bindings come from their JSON objects or,
 * when an object is absent, from the plain numbers, and the destructor frees them. toString picks
 * the keyword by type and reuses the binding texts for the two moves.
 */
#include "spraycommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"

namespace {

const ovk::FieldTable<SPRAYCommand>& fields()
{
    using S = SPRAYCommand;
    // Built once on the first call and then reused; being static, it outlives the reference that
    // is returned.
    static const auto table =
        ovk::FieldTable<S>()
            .integer("gunID", &S::gunID)
            .integer("seqID", &S::seqID)
            .integer("traID", &S::traID)
            .integer("colorID", &S::colorID)
            .integer("anaID", &S::anaID)
            .real("flow", &S::flow)
            .real("sector", &S::sector)
            .real("atom", &S::atom)
            .real("V", &S::V)
            .integer("PL", &S::PL)
            .real("ACC", &S::ACC)
            .real("DEC", &S::DEC)
            .integer("time", &S::time)
            .integer("point", &S::point)
            // An absent binding object becomes a literal of the plain
            // member; a new speed binding keeps its unit mm/s.
            .owned<ParaAccCommand>("ParaACC", &S::ParaACC,
                                   [](ParaAccCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "ACC"); })
            .owned<ParaVCommand>("ParaV", &S::ParaV,
                                 [](ParaVCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "V"); })
            .owned<ParaDecCommand>("ParaDEC", &S::ParaDEC,
                                   [](ParaDecCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "DEC"); })
            .owned<ParaTimeCommand>("ParaTIME", &S::ParaTIME,
                                    [](ParaTimeCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "time"); })
            .owned<ParaPlCommand>("ParaPL", &S::ParaPL,
                                  [](ParaPlCommand& b, const Json::Value& j) { b.data = ovk::readInt(j, "PL"); });
    return table;
}

// Pairs type numbers 122 to 126 with a factory that makes a SPRAYCommand of the given type.
const ovk::CommandKinds s_sprayKinds({122, 123, 124, 125, 126},
                                     [](Command::Type t) -> Command* { return new SPRAYCommand(t); });

} // namespace

// Deleting a null pointer does nothing, so bindings that were never set need no check.
SPRAYCommand::~SPRAYCommand()
{
    delete ParaV;
    delete ParaACC;
    delete ParaDEC;
    delete ParaTIME;
    delete ParaPL;
}

Json::Value SPRAYCommand::toJson() const
{
    return fields().write(*this, Command::toJson());
}

void SPRAYCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    // Base fields are read first, then the table, in the same order toJson layers them.
    Command::paraFormJson(json, job);
    fields().read(*this, json, job);
}

std::string SPRAYCommand::toString() const
{
    ovk::LineBuilder line;
    // Missing bindings write the literal of the plain number, as reading
    // the JSON form would make them.
    const std::string speed = ParaV ? ParaV->toString() : ParaVCommand::text(0, V, std::string(), 1);
    // All four fallbacks are built for every type, even for lines that do not use them. Only
    // SPRAY_MOVE also needs PL, which is built inline below.
    const std::string acc = ParaACC ? ParaACC->toString() : ParaAccCommand::text(0, ACC, std::string());
    const std::string dec = ParaDEC ? ParaDEC->toString() : ParaDecCommand::text(0, DEC, std::string());
    const std::string tm = ParaTIME ? ParaTIME->toString() : ParaTimeCommand::text(0, time, std::string());
    switch (type) {
    case CMD_SPRAY_ON:
        line << "SPRAY_ON G = " << gunID << " T = " << seqID << " AO = " << anaID;
        // An AO of 0 adds flow, sector and atom as three bare numbers. Any other AO leaves them
        // out of the line.
        if (anaID == 0)
            line << " " << flow << " " << sector << " " << atom;
        break;
    case CMD_SPRAY_OFF:
        line << "SPRAY_OFF G = " << gunID;
        break;
    case CMD_SPRAY_CHANGE:
        line << "SPRAY_CHANGE G = " << gunID << " T = " << seqID << " COLOR = " << colorID;
        break;
    case CMD_SPRAY_MOVE:
        line << "SPRAY_MOVE ID = " << traID << speed
             << (ParaPL ? ParaPL->toString() : ParaPlCommand::text(0, PL, std::string())) << acc << dec << tm;
        break;
    case CMD_SPRAY_STARTPOS:
        line << "SPRAY_STARTPOS ID = " << traID << " POINT = " << point << speed << acc << dec << tm;
        break;
    // Any other type adds nothing to the line before finish.
    default:
        break;
    }
    return line.finish(*this);
}
