#include "commandfactory.h"

#include "jsonaccess.h"
#include "linetext.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include <array>

namespace ovk {

namespace {
const int kMaxType = 219;

std::array<CommandMaker, kMaxType + 1>& registry()
{
    static std::array<CommandMaker, kMaxType + 1> makers{};
    return makers;
}
} // namespace

CommandKinds::CommandKinds(std::initializer_list<int> types, CommandMaker make)
{
    for (int t : types) {
        if (t >= 0 && t <= kMaxType)
            registry()[static_cast<std::size_t>(t)] = make;
    }
}

CommandMaker findCommandMaker(int type)
{
    if (type < 0 || type > kMaxType)
        return nullptr;
    return registry()[static_cast<std::size_t>(type)];
}

} // namespace ovk

namespace {

// What a text member of host JSON must be, by the place its line gives it.
enum class Shape {
    Key,        // a position key
    KeyOrRef,   // a position key or a position chosen by a variable
    Ref,        // a position chosen by a variable
    KeyRefOrVar,
    Var,        // a variable name
    NumOrVar,   // a number (put through the number rule) or a variable name
    IntOrVar,   // an integer or a variable name
    Int,        // an integer
    Name,       // a bracketed name: never empty
    Frame,      // RF, BF, TF, UF, UF#
    UserCoord,  // UX, UY, ...
    ToolCoord,  // TX, TY, ...
    Move,       // MovJ, MovL, ...
    AddrType,   // 4x, 4x-bit, ...
    IoPort,     // OT#, IN#, ...
    Operand,    // a variable name or an input (DIN3)
    OperandOrNum,
};

struct TextRule {
    const char* member;
    Shape shape;
    std::initializer_list<int> kinds;   // empty: every kind
};

// Text members that go into a line, by kind. An empty text stands for "not
// given" (the member's read default) except for bracketed names.
const TextRule kTextRules[] = {
    {"positionId", Shape::KeyOrRef, {1, 2, 3, 4, 5, 6, 28, 33, 54, 55, 56, 57, 58, 59, 60, 63, 92, 93, 109, 140, 207}},
    {"positionId", Shape::Key, {64, 65, 66, 110, 133, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 173, 176,
                                183, 184, 185, 186, 187, 188, 189, 190, 191, 192}},
    {"posidname", Shape::Ref, {}},
    {"m_positionId", Shape::Key, {82, 174}},
    {"position1Id", Shape::KeyOrRef, {153}},
    {"position1Id", Shape::Key, {154, 156, 175}},
    {"position2Id", Shape::Key, {154, 175}},
    {"position3Id", Shape::Key, {154, 175}},
    {"position4Id", Shape::Key, {154}},
    {"position5Id", Shape::Key, {154}},
    {"position6Id", Shape::Key, {154}},
    {"positionOutId", Shape::KeyOrRef, {152}},
    {"positionOutId", Shape::Key, {153, 154}},
    {"position1OutId", Shape::Key, {175}},
    {"position2OutId", Shape::Key, {175}},
    {"cpposId", Shape::KeyOrRef, {118}},
    {"cpposname", Shape::KeyOrRef, {118}},
    {"cpdposId", Shape::KeyOrRef, {118}},
    {"cpdposname", Shape::KeyOrRef, {118}},
    {"pointVariableName", Shape::KeyOrRef, {218}},
    {"pointVariableName", Shape::KeyRefOrVar, {219}},
    {"key", Shape::Var, {35, 37, 39, 40, 41, 42}},
    {"strValue", Shape::NumOrVar, {35, 37, 39, 40, 41, 42}},
    {"gVarName", Shape::Var, {43}},
    {"varName", Shape::Var, {16, 17, 21, 99, 143, 173, 181}},
    {"varName", Shape::NumOrVar, {20}},
    {"varname", Shape::Var, {92, 146}},
    {"varname", Shape::NumOrVar, {144}},
    {"m_varname", Shape::Var, {110, 128, 133}},
    {"m_varName", Shape::Var, {97, 98}},
    {"m_newValue", Shape::NumOrVar, {97, 98}},
    {"valueName", Shape::IntOrVar, {49, 50}},
    {"answerName", Shape::Var, {121}},
    {"firstName", Shape::Operand, {121}},
    {"secondName", Shape::OperandOrNum, {121}},
    {"PalLevel", Shape::Var, {71, 203}},
    {"PalNumber", Shape::Var, {71, 203}},
    {"PalVar", Shape::Var, {71, 203}},
    {"VARNAME", Shape::Var, {78, 204}},
    {"VARNAME", Shape::IntOrVar, {219}},
    {"variableData", Shape::IntOrVar, {218}},
    {"variableData", Shape::IntOrVar, {219}},
    {"variable", Shape::Var, {208}},
    {"m_variableValue", Shape::Var, {211, 212, 213, 214}},
    {"m_VariableValue", Shape::Var, {209}},
    {"m_addressNum", Shape::Int, {213, 214}},
    {"m_firstAddress", Shape::Int, {213, 214}},
    {"m_addressType", Shape::AddrType, {213, 214}},
    {"M_STRPOSNUM", Shape::Var, {81}},
    {"m_valueName", Shape::Var, {95}},
    {"explainValue", Shape::Var, {96}},
    {"stringVar", Shape::IntOrVar, {216}},
    {"calData", Shape::NumOrVar, {140, 141}},
    {"posData", Shape::NumOrVar, {207}},
    {"desData", Shape::NumOrVar, {93}},
    {"coord", Shape::Frame, {92, 93, 140, 141}},
    {"coord", Shape::UserCoord, {97}},
    {"coord", Shape::ToolCoord, {98}},
    {"imovecoord", Shape::Frame, {5, 60}},
    {"moveType", Shape::Move, {74, 75, 76, 101, 161, 163, 164, 165, 167, 168, 169, 183, 184, 185, 186, 187, 188, 189,
                               190, 191, 192}},
    {"groupType", Shape::IoPort, {16, 17, 99}},
    {"jobName", Shape::Name, {15, 90, 91}},
    {"luafileName", Shape::Name, {215}},
    {"text1", Shape::Name, {208}},
};

struct CodeRule {
    const char* member;
    int low;
    int high;
    std::initializer_list<int> kinds;   // empty: every kind
};

// Integer codes that choose a line's form: a value outside the table would
// write an empty or unreadable line.
const CodeRule kCodeRules[] = {
    {"posidtype", 0, 1, {}},
    {"posIDType", 0, 1, {216}},
    {"speedType", 0, 1, {30}},
    {"typeOFTIG", 1, 2, {67}},
    {"localOrGlobal", 0, 1, {90, 91}},
    {"localOrGlobal", 0, 2, {209}},
    {"caltype", 0, 2, {93, 140}},
    {"varType", 0, 1, {97, 98}},
    {"commType", 0, 1, {110}},
    {"programtype", 0, 2, {111, 112}},
    {"cppostype", 0, 1, {118}},
    {"cpdpostype", 0, 1, {118}},
    {"printType", 0, 2, {120}},
    {"logicalType", 0, 2, {121}},
    {"moveType", 0, 1, {133}},
    {"screwType", 0, 2, {143}},
    {"movtype", 0, 1, {144}},
    {"speedtype", 0, 1, {144}},
    {"message", 0, 4, {173}},
    {"stretchType", 0, 1, {175}},
    {"vUnit", 0, 2, {183, 184, 185, 186, 187, 188, 189, 190, 191, 192}},
    {"notice", 0, 1, {195, 196}},
    {"workstation", 0, 1, {193, 194, 195, 196, 199, 200, 205, 206}},
    {"waitInValue", 0, 9, {201}},
    {"outValue", 0, 7, {202}},
    {"count", 0, 3, {208}},
};

bool applies(std::initializer_list<int> kinds, int type)
{
    if (kinds.size() == 0)
        return true;
    for (int k : kinds) {
        if (k == type)
            return true;
    }
    return false;
}

// Checks one text against its shape; a number is rewritten in `text` by
// the number rule.
bool fits(std::string& text, Shape shape)
{
    // Empty, or blanks only (some defaults are a blank): not given.
    if (text.find_first_not_of(' ') == std::string::npos)
        return shape != Shape::Name;
    // A number, rewritten in `text` by the number rule.
    const auto number = [&text](bool integer) {
        std::string rewritten;
        if (!ovk::numberText(text, rewritten, integer))
            return false;
        text = rewritten;
        return true;
    };
    switch (shape) {
    case Shape::Key: return ovk::isPositionKey(text);
    case Shape::KeyOrRef: return ovk::isPositionKey(text) || ovk::isPositionReference(text);
    case Shape::Ref: return ovk::isPositionReference(text);
    case Shape::KeyRefOrVar:
        return ovk::isPositionKey(text) || ovk::isPositionReference(text) || ovk::isVariableName(text);
    case Shape::Var: return ovk::isVariableName(text);
    case Shape::NumOrVar: return number(false) || ovk::isVariableName(text);
    case Shape::IntOrVar: return number(true) || ovk::isVariableName(text);
    case Shape::Int: return number(true);
    case Shape::Name: return text.find_first_not_of(" #$") != std::string::npos;
    case Shape::Frame: return text == "RF" || text == "BF" || text == "TF" || text == "UF" || text == "UF#";
    case Shape::UserCoord:
        return text.size() == 2 && text[0] == 'U' && text[1] >= 'A' && text[1] <= 'Z' && text != "UF";
    case Shape::ToolCoord:
        return text.size() == 2 && text[0] == 'T' && std::strchr(",ABCUXYZ", text[1]) && text[1];
    case Shape::Move: return ovk::isMoveWord(text);
    case Shape::AddrType:
        return (text.size() == 2 || (text.size() == 6 && text.compare(2, 4, "-bit") == 0)) && text[0] >= '0'
               && text[0] <= '9' && text[1] == 'x';
    case Shape::Operand:
        return ovk::isVariableName(text)
               || (text.size() > 3 && text.compare(0, 3, "DIN") == 0
                   && text.find_first_not_of("0123456789", 3) == std::string::npos);
    case Shape::OperandOrNum: return number(false) || fits(text, Shape::Operand);
    case Shape::IoPort:
        return text == "OT#" || text == "OG#" || text == "OGH#" || text == "IN#" || text == "IGH#" || text == "IG#";
    }
    return false;
}

// The host's JSON as the instruction may read it: every text member that a
// line carries checked against its place (numbers rewritten by the number
// rule), every code that chooses a form checked against its table. False,
// with a line naming the member, when a value is refused: the instruction
// is then not built.
bool checkedJson(int type, const Json::Value& json, Json::Value& out)
{
    out = json;
    if (!out.isObject())
        return true;
    for (const TextRule& rule : kTextRules) {
        if (!applies(rule.kinds, type) || !out.isMember(rule.member))
            continue;
        Json::Value& member = out[rule.member];
        auto check = [&](Json::Value& value, const std::string& where) {
            if (!value.isString())
                return true;
            std::string text = value.asString();
            if (!fits(text, rule.shape)) {
                std::cout << "Instruction not built: " << where << " of kind " << type << " may not be \""
                          << ovk::lineText(value.asString()) << "\"\n";
                return false;
            }
            value = text;
            return true;
        };
        if (member.isArray()) {
            for (Json::ArrayIndex i = 0; i < member.size(); ++i) {
                if (!check(member[i], std::string(rule.member) + "[" + std::to_string(i) + "]"))
                    return false;
            }
        } else if (!check(member, rule.member)) {
            return false;
        }
    }
    for (const CodeRule& rule : kCodeRules) {
        if (!applies(rule.kinds, type) || !out.isMember(rule.member))
            continue;
        const Json::Value& member = out[rule.member];
        if (!member.isNumeric() || member.isBool())
            continue;
        const double value = member.asDouble();
        if (!(value >= rule.low && value < rule.high + 1.0)) {
            std::cout << "Instruction not built: " << rule.member << " of kind " << type << " may not be "
                      << (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e18
                              ? std::to_string(static_cast<long long>(value))
                              : ovk::lineNumber(value))
                      << "\n";
            return false;
        }
    }
    // A job named by a run-control instruction is a bracketed name.
    if ((type == Command::CMD_PAUSERUN || type == Command::CMD_CONTINUERUN) && out.isMember("programtype")
        && out["programtype"].isNumeric() && out["programtype"].asDouble() == 2.0) {
        std::string name = out.isMember("jobname") && out["jobname"].isString() ? out["jobname"].asString() : "";
        if (!fits(name, Shape::Name)) {
            std::cout << "Instruction not built: jobname of kind " << type << " may not be empty\n";
            return false;
        }
    }
    return true;
}

} // namespace

Command* CommandFactory::createCommand(const Json::Value& json, ProgramJOB* job)
{
    const int type = ovk::readInt(json, "type");
    if (type < 0 || type > 219)
        return nullptr;
    switch (type) {
    case 0: case 29: case 31: case 36: case 38: case 69: case 100: case 114:
        return nullptr;
    default: break;
    }
    const ovk::CommandMaker make = ovk::findCommandMaker(type);
    if (!make)
        return nullptr;
    Json::Value checked;
    if (!checkedJson(type, json, checked))
        return nullptr;
    Command* command = make(static_cast<Command::Type>(type));
    if (command)
        command->paraFormJson(checked, job);
    return command;
}
