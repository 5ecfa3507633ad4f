/*
 * Gives the variable, arithmetic and bit-logic instructions their text line and JSON form. Each
 * class has a static field table: toJson writes it over the base command's JSON, and paraFormJson
 * reads it after the base fields. Three registrations tie type numbers to factories. The line
 * comes from the type for the declarations and operations, and from logicalType for LOGICAL_OP.
 * OPCommand owns its two operand bindings and frees them in its destructor.
 */
#include "variablecommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"
#include "robotpos.h"

namespace {

const ovk::FieldTable<VARCommand>& varFields()
{
    // Plain members only, so reading allocates nothing that would later need freeing.
    static const auto table = ovk::FieldTable<VARCommand>()
        .text("key", &VARCommand::key)
        .integer("intValue", &VARCommand::intValue)
        .real("doubleValue", &VARCommand::doubleValue)
        .boolean("boolValue", &VARCommand::boolValue)
        .integer("varType", &VARCommand::varType)
        .text("strValue", &VARCommand::strValue);
    return table;
}

const ovk::FieldTable<OPCommand>& opFields()
{
    // A missing operand object falls back to a text member read as a number. A non-numeric text
    // such as the default "I000" gives 0.
    static const auto table = ovk::FieldTable<OPCommand>()
        .text("key", &OPCommand::key)
        .integer("desType", &OPCommand::desType)
        .text("desValue", &OPCommand::desValue)
        .owned<ParaVarCommand>("paraSourceGroup", &OPCommand::paraSourceGroup,
                               [](ParaVarCommand& p, const Json::Value& j) { p.data = ovk::readReal(j, "key"); })
        .owned<ParaVarCommand>("paraValueGroup", &OPCommand::paraValueGroup,
                               [](ParaVarCommand& p, const Json::Value& j) { p.data = ovk::readReal(j, "desValue"); });
    return table;
}

const ovk::FieldTable<LOGICAL_OPCommand>& logicalFields()
{
    static const auto table = ovk::FieldTable<LOGICAL_OPCommand>()
        .integer("answerType", &LOGICAL_OPCommand::answerType)
        .text("answerName", &LOGICAL_OPCommand::answerName)
        .integer("firstType", &LOGICAL_OPCommand::firstType)
        .text("firstName", &LOGICAL_OPCommand::firstName)
        .integer("secondType", &LOGICAL_OPCommand::secondType)
        .text("secondName", &LOGICAL_OPCommand::secondName)
        .integer("logicalType", &LOGICAL_OPCommand::logicalType);
    return table;
}

// VARCommand and OPCommand keep the type they are given, so one class serves six and eight
// instruction numbers.
const ovk::CommandKinds s_varKinds({35, 37, 39, 40, 41, 42},
                                   [](Command::Type t) -> Command* { return new VARCommand(t); });
const ovk::CommandKinds s_opKinds({44, 45, 46, 47, 48, 102, 103, 104},
                                  [](Command::Type t) -> Command* { return new OPCommand(t); });
// LOGICAL_OP has a single number, so its factory ignores the type.
const ovk::CommandKinds s_logicalKinds({121}, [](Command::Type) -> Command* { return new LOGICAL_OPCommand(); });

// Returns null for any type outside the eight operations, and toString then writes neither keyword
// nor operands.
const char* opKeyword(Command::Type type)
{
    switch (type) {
    case Command::CMD_ADD: return "ADD";
    case Command::CMD_SUB: return "SUB";
    case Command::CMD_MUL: return "MUL";
    case Command::CMD_DIV: return "DIV";
    case Command::CMD_MOD: return "MOD";
    case Command::CMD_SIN: return "SIN";
    case Command::CMD_COS: return "COS";
    case Command::CMD_ATAN: return "ATAN";
    default: return nullptr;
    }
}

} // namespace

// ---- INT / DOUBLE / BOOLEAN / SETINT / SETDOUBLE / SETBOOL ----------------

std::string VARCommand::toString() const
{
    // Each keyword keeps its trailing space so that key follows it directly.
    const char* word = nullptr;
    switch (type) {
    case CMD_INT: word = "INT "; break;
    case CMD_DOUBLE: word = "DOUBLE "; break;
    case CMD_BOOLEAN: word = "BOOLEAN "; break;
    case CMD_SETINT: word = "SETINT "; break;
    case CMD_SETDOUBLE: word = "SETDOUBLE "; break;
    case CMD_SETBOOL: word = "SETBOOL "; break;
    default: break;
    }
    ovk::LineBuilder line;
    // An unknown type leaves the line empty rather than writing a key without a keyword.
    if (word)
        line << word << key << " = " << ovk::lineValue(strValue);
    return line.finish(*this);
}

Json::Value VARCommand::toJson() const
{
    return varFields().write(*this, Command::toJson());
}

void VARCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    varFields().read(*this, json, job);
}

bool VARCommand::haveVariable() const
{
    // Only the three declarations answer true; the SET forms do not.
    return type == CMD_INT || type == CMD_DOUBLE || type == CMD_BOOLEAN;
}

// ---- ADD ... ATAN -----------------------------------------------------------

OPCommand::~OPCommand()
{
    // Deleting null does nothing, so an instruction whose operands were never set is freed safely.
    delete paraSourceGroup;
    delete paraValueGroup;
}

std::string OPCommand::toString() const
{
    ovk::LineBuilder line;
    if (const char* word = opKeyword(type)) {
        // An operand not set yet is written as the literal a JSON read of
        // this instruction would make of it: toJson leaves it out and the
        // fallback reads the text member "key"/"desValue" as a number, 0.
        const std::string first = paraSourceGroup ? paraSourceGroup->toString() : ovk::lineNumber(0.0);
        const std::string second = paraValueGroup ? paraValueGroup->toString() : ovk::lineNumber(0.0);
        // The first operand comes before the second, one space apart. With no bindings set, both
        // are written as the number 0.
        line << word << ' ' << first << ' ' << second;
    }
    return line.finish(*this);
}

Json::Value OPCommand::toJson() const
{
    return opFields().write(*this, Command::toJson());
}

void OPCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    opFields().read(*this, json, job);
}

// ---- LOGICAL_OP -------------------------------------------------------------

std::string LOGICAL_OPCommand::toString() const
{
    ovk::LineBuilder line;
    line << "LOGICAL_OP " << answerName << " = ";
    // With the defaults, logicalType 1 gives LOGICAL_OP GA001 = GA001 OR GA001. NOT (2) writes
    // only the first name, and any other value leaves just the answer and the equals sign.
    switch (logicalType) {
    case 0: line << firstName << " AND " << secondName; break;
    case 1: line << firstName << " OR " << secondName; break;
    case 2: line << "NOT " << firstName; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value LOGICAL_OPCommand::toJson() const
{
    return logicalFields().write(*this, Command::toJson());
}

void LOGICAL_OPCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    logicalFields().read(*this, json, job);
}
