/*
 * Converts PALCommand to and from its JSON form and writes its program line. A single static field
 * table both writes and reads the plain members, the five motion bindings and the operand arrays,
 * after the Command base members. toString picks the keyword and operands by type, and the three
 * pallet moves share writeMove for their motion pieces. The destructor frees the bindings the
 * command owns.
 */
#include "palletcommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"
#include "motionparams.h"

namespace {

// The table is built once, on the first call. Because toJson and paraFormJson use the same table,
// each member has the same JSON name in both directions.
const ovk::FieldTable<PALCommand>& palFields()
{
    using P = PALCommand;
    static const auto table = ovk::FieldTable<P>()
        .integer("ID", &P::ID)
        .integer("STACKTYPE", &P::STACKTYPE)
        .integer("NUM", &P::NUM)
        .integer("tool", &P::tool)
        .integer("xyOpt", &P::xyOpt)
        .integer("zOpt", &P::zOpt)
        .integer("Posture", &P::Posture)
        .text("moveType", &P::moveType)
        .real("V", &P::V)
        .integer("PL", &P::PL)
        .real("ACC", &P::ACC)
        .real("DEC", &P::DEC)
        .text("VARNAME", &P::VARNAME)
        .integer("MULTIPAL", &P::MULTIPAL)
        .text("PalVar", &P::PalVar)
        .text("PalLevel", &P::PalLevel)
        .text("PalNumber", &P::PalNumber)
        .integer("vUnit", &P::vUnit)
        .integer("time", &P::time)
        // Made anew on every read; without its object a binding becomes a
        // literal of the plain member ("time" read again, as a real).
        .owned<ParaAccCommand>("ParaACC", &P::ParaACC,
                               [](ParaAccCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "ACC"); })
        .owned<ParaVCommand>("ParaV", &P::ParaV,
                             [](ParaVCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "V"); })
        .owned<ParaDecCommand>("ParaDEC", &P::ParaDEC,
                               [](ParaDecCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "DEC"); })
        .owned<ParaPlCommand>("ParaPL", &P::ParaPL,
                              [](ParaPlCommand& b, const Json::Value& j) { b.data = ovk::readInt(j, "PL"); })
        .owned<ParaTimeCommand>("ParaTIME", &P::ParaTIME,
                                [](ParaTimeCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "time"); })
        .integers("m_numVariableType", &P::m_numVariableType)
        .texts("variableData", &P::variableData)
        .integers("m_pointVariableType", &P::m_pointVariableType)
        .texts("pointVariableName", &P::pointVariableName);
    return table;
}

// Registers the twelve pallet type numbers with a factory that makes a PALCommand of the requested
// type.
const ovk::CommandKinds s_palKinds({71, 72, 73, 74, 75, 76, 77, 78, 203, 204, 218, 219},
                                   [](Command::Type t) -> Command* { return new PALCommand(t); });

// The three pallet moves: move piece with speed, smoothing, acceleration,
// deceleration, a blank, the PALENTER options, the time. A missing binding
// (an instruction built by hand) writes the literal a JSON read would make
// of the plain member.
void writeMove(ovk::LineBuilder& line, const PALCommand& p)
{
    // Any move word the reader takes (Mov and a capital letter) is written
    // back with its speed.
    if (ovk::isMoveWord(p.moveType))
        line << ' ' << p.moveType << ' '
             << (p.ParaV ? p.ParaV->toString() : ParaVCommand::text(0, p.V, std::string(), 1));
    // Smoothing, acceleration and deceleration are written even when the move word is not
    // recognised and the speed piece is left out.
    line << (p.ParaPL ? p.ParaPL->toString() : ParaPlCommand::text(0, p.PL, std::string()));
    line << (p.ParaACC ? p.ParaACC->toString() : ParaAccCommand::text(0, p.ACC, std::string()));
    line << (p.ParaDEC ? p.ParaDEC->toString() : ParaDecCommand::text(0, p.DEC, std::string()));
    // This blank separates the deceleration from the PALENTER options. For PALSHIFT and PALREAL it
    // stands just before the time piece, which begins with its own blank.
    line << ' ';
    // For example, xyOpt 1, zOpt 0 and Posture 2 write "ON OFF 2".
    if (p.type == Command::CMD_PALENTER)
        line << (p.xyOpt != 0 ? "ON " : "OFF ") << (p.zOpt != 0 ? "ON " : "OFF ") << p.Posture;
    // The int time is passed to the double text, the same type a JSON read stores in the binding.
    line << (p.ParaTIME ? p.ParaTIME->toString() : ParaTimeCommand::text(0, p.time, std::string()));
}

} // namespace

// Delete on a null pointer does nothing, so a command that lacks some of its bindings needs no
// checks here.
PALCommand::~PALCommand()
{
    delete ParaV;
    delete ParaACC;
    delete ParaDEC;
    delete ParaTIME;
    delete ParaPL;
}

std::string PALCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_PALON:
    case CMD_PH_PALON:
        // PALON and PH_PALON differ only in their keyword; each of the three texts writes its
        // "[-]" default when it is not set.
        line << (type == CMD_PALON ? "PALON ID = " : "PH_PALON ID = ") << ID << " TYPE = " << STACKTYPE << ' '
             << PalVar << ' ' << PalLevel << ' ' << PalNumber << " MULTI = " << MULTIPAL;
        break;
    case CMD_PALGRIPPER: line << "PALGRIPPER ID = " << ID << " GRIPPERS = " << tool; break;
    case CMD_PALLET: line << "PALLET " << "ID = " << ID << " TYPE = " << STACKTYPE << " NUM = " << NUM; break;
    case CMD_PALENTER:
    case CMD_PALSHIFT:
    case CMD_PALREAL:
        line << (type == CMD_PALENTER ? "PALENTER " : type == CMD_PALSHIFT ? "PALSHIFT " : "PALREAL ") << "ID = "
             << ID;
        writeMove(line, *this);
        break;
    case CMD_PALCLEAR: line << "PALCLEAR " << "ID = " << ID; break;
    case CMD_PALOFF:
    case CMD_PH_PALOFF:
        // VARNAME follows the ID and writes "[-]" when it is not set.
        line << (type == CMD_PALOFF ? "PALOFF " : "PH_PALOFF ") << "ID = " << ID << ' ' << VARNAME;
        break;
    case CMD_PALLET_POS:
        // Only the three numeric operands and position slot 0 are written here.
        line << "PALLET_POS " << "ID = " << variableData[0] << ' ' << variableData[1] << ' ' << variableData[2] << ' '
             << pointVariableName[0];
        break;
    case CMD_PAL_SET_EXAMPLE:
        line << "PAL_SET_EXAMPLE " << "ID = " << VARNAME;
        // Position slots 1 to 7 follow VARNAME, and slots 0, 8 and 9 are not written; all three
        // numeric operands come after them.
        for (int i = 1; i <= 7; ++i)
            line << ' ' << pointVariableName[i];
        for (int i = 0; i < kNumOperands; ++i)
            line << ' ' << variableData[i];
        break;
    // Any other type adds nothing of its own before finish.
    default: break;
    }
    return line.finish(*this);
}

Json::Value PALCommand::toJson() const
{
    return palFields().write(*this, Command::toJson());
}

void PALCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    // The base members are read first, then the table's members; that read also replaces all five
    // bindings.
    Command::paraFormJson(json, job);
    palFields().read(*this, json, job);
}
