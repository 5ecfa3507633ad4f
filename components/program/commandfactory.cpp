#include "commandfactory.h"

#include "jsonaccess.h"
#include "linetext.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <vector>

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

const int kMaxKind = 219;

// What a text member of host JSON must be, by the place its line gives it.
enum class Shape {
    Key,        // a position key
    KeyOrRef,   // a position key or a position chosen by a variable
    Ref,        // a position chosen by a variable
    KeyRefOrVar,
    Var,        // a variable name
    NumOrVar,   // a number (put through the number rule) or a variable name
    NumGOrVar,  // the same, a decimal kept as the reader keeps it (six digits)
    NumFOrVar,  // the same, a decimal kept with six decimals
    IntOrVar,   // an integer or a variable name
    Int,        // an integer
    Name,       // a bracketed name: never empty, no "#", "$" or line break
    OptName,    // the same, or empty where the line may leave it out
    Note,       // a note block: no "#" or "$" but its own markers
    NoteLine,   // the same on one line
    LineText,   // free text on one line: no line break
    Label,      // *NAME (kept as [$NAME$]) or [$NAME$]
    Frame,      // RF, BF, TF, UF, UF#
    UserCoord,  // UX, UY, ...
    ToolCoord,  // TX, TY, ...
    Move,       // MovJ, MovL, ...
    AddrType,   // 4x, 4x-bit, ...
    IoPort,     // OT#, IN#, ...
    Operand,    // a variable name or an input (DIN3)
    OperandOrF, // an operand, or a number kept with six decimals
    CondOperand,  // a condition's left side: a variable or a port (DIN3)
    CondValue,    // a condition's right side: a number (six digits) or an operand
    IoRef,      // an input chosen by a variable (DIN$I001)
};

struct TextRule {
    const char* member;
    Shape shape;
    std::initializer_list<int> kinds;   // empty: every kind
};

// Text members that go into a line, by kind. An empty text stands for "not
// given" (the member's read default) except for bracketed names and labels.
const TextRule kTextRules[] = {
    {"positionId", Shape::KeyOrRef, {1, 2, 3, 4, 5, 6, 28, 32, 33, 34, 54, 55, 56, 57, 58, 59, 60, 63, 92, 93, 109, 140,
                                     207}},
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
    {"strValue", Shape::NumGOrVar, {35, 37, 39, 40, 41, 42}},
    {"gVarName", Shape::Var, {43}},
    {"varName", Shape::Var, {16, 17, 21, 99, 143, 173, 181}},
    {"varName", Shape::NumOrVar, {20}},
    {"varname", Shape::Var, {92, 146}},
    {"varname", Shape::NumOrVar, {144}},
    {"m_varname", Shape::Var, {110, 128, 133}},
    {"m_varName", Shape::Var, {97, 98}},
    {"m_newValue", Shape::NumFOrVar, {97, 98}},
    {"valueName", Shape::IntOrVar, {49, 50}},
    {"answerName", Shape::Var, {121}},
    {"firstName", Shape::Operand, {121}},
    {"secondName", Shape::OperandOrF, {121}},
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
    {"calData", Shape::NumFOrVar, {140, 141}},
    {"posData", Shape::NumFOrVar, {207}},
    {"desData", Shape::NumFOrVar, {93}},
    {"coord", Shape::Frame, {92, 93, 140, 141}},
    {"coord", Shape::UserCoord, {97}},
    {"coord", Shape::ToolCoord, {98}},
    {"imovecoord", Shape::Frame, {5, 60}},
    {"moveType", Shape::Move, {74, 75, 76, 101, 161, 163, 164, 165, 167, 168, 169, 183, 184, 185, 186, 187, 188, 189,
                               190, 191, 192}},
    {"groupType", Shape::IoPort, {16, 17, 99}},
    {"jobName", Shape::Name, {15, 90, 91}},
    {"jobName", Shape::OptName, {209}},
    {"luafileName", Shape::Name, {215}},
    {"text1", Shape::Name, {208}},
    {"text2", Shape::OptName, {208}},
    {"text3", Shape::OptName, {208}},
    {"text4", Shape::OptName, {208}},
    {"note", Shape::Note, {127}},
    {"trackName", Shape::NoteLine, {172}},
    {"sendChar", Shape::LineText, {94}},
    {"printChar", Shape::LineText, {120}},
    {"label", Shape::Label, {52, 53}},
    {"S_speed", Shape::Var, {30}},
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
    {"varType", 0, 4, {97, 98}},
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

bool isPort(const std::string& text)
{
    for (const char* prefix : {"DIN", "AIN", "READ_DOUT"}) {
        const std::size_t n = std::strlen(prefix);
        if (text.size() > n && text.compare(0, n, prefix) == 0
            && text.find_first_not_of("0123456789", n) == std::string::npos)
            return true;
    }
    return false;
}

bool isInputReference(const std::string& text)
{
    // DIN$I001, AIN$GI002.
    if (text.size() < 8 || (text.compare(0, 4, "DIN$") != 0 && text.compare(0, 4, "AIN$") != 0))
        return false;
    std::string::size_type i = 4;
    if (text[i] == 'G')
        ++i;
    return text.size() == i + 4 && text[i] == 'I' && text.find_first_not_of("0123456789", i + 1) == std::string::npos;
}

// How the reader keeps a decimal number of a slot (an integer it keeps as
// its digits, within the int range).
enum class NumberForm { Plain, SixDigits, SixDecimals, AllSixDecimals };

// `value` with six decimal places, as the reader keeps such a number.
bool sixDecimals(double value, std::string& text)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return false;
    text.assign(buffer, result.ptr);
    return true;
}

// A number text in the form the reader keeps it in for the slot, so that
// the line it writes reads back to the same text. False for a text that is
// no number, and for an integer the reader would cut to the int range.
bool normalNumber(std::string& text, NumberForm form, bool integer = false)
{
    std::string rewritten;
    if (!ovk::numberText(text, rewritten, integer))
        return false;
    const double value = std::strtod(rewritten.c_str(), nullptr);
    if (form == NumberForm::AllSixDecimals)
        return sixDecimals(value, text);
    if (rewritten.find('.') == std::string::npos) {
        // Read as an integer: within the int range, in its plain digits.
        if (!(value >= -2147483648.0 && value <= 2147483647.0))
            return false;
        text = std::to_string(static_cast<long long>(value));
        return true;
    }
    switch (form) {
    case NumberForm::SixDigits: {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
        if (result.ec != std::errc())
            return false;
        text = ovk::lineValue(std::string(buffer, result.ptr));
        return true;
    }
    case NumberForm::SixDecimals: return sixDecimals(value, text);
    default: text = rewritten; return true;
    }
}

bool takesNumbers(Shape shape)
{
    switch (shape) {
    case Shape::NumOrVar:
    case Shape::NumGOrVar:
    case Shape::NumFOrVar:
    case Shape::IntOrVar:
    case Shape::Int:
    case Shape::OperandOrF:
    case Shape::CondValue:
        return true;
    default:
        return false;
    }
}

// Checks one text against its shape; a number or a label is rewritten in
// `text` into the form the reader keeps it in.
bool fits(std::string& text, Shape shape)
{
    if (text.find('\0') != std::string::npos)
        return false;
    if (shape == Shape::Note || shape == Shape::NoteLine) {
        // Kept in the form the file holds, markers and all: that is what a
        // stored job gives back ("a" is written, and reopens, as "##a$$").
        // Empty: not given.
        if (text.empty())
            return true;
        if (!ovk::noteKeepsText(text))
            return false;
        if (shape == Shape::NoteLine && text.find_first_of("\r\n") != std::string::npos)
            return false;
        text = ovk::noteForm(text);
        return true;
    }
    // Empty, or blanks only (some defaults are a blank): not given.
    if (text.find_first_not_of(' ') == std::string::npos)
        return shape != Shape::Name;
    switch (shape) {
    case Shape::Key: return ovk::isPositionKey(text);
    case Shape::KeyOrRef: return ovk::isPositionKey(text) || ovk::isPositionReference(text);
    case Shape::Ref: return ovk::isPositionReference(text);
    case Shape::KeyRefOrVar:
        return ovk::isPositionKey(text) || ovk::isPositionReference(text) || ovk::isVariableName(text);
    case Shape::Var: return ovk::isVariableName(text);
    case Shape::NumOrVar: return normalNumber(text, NumberForm::Plain) || ovk::isVariableName(text);
    case Shape::NumGOrVar: return normalNumber(text, NumberForm::SixDigits) || ovk::isVariableName(text);
    case Shape::NumFOrVar: return normalNumber(text, NumberForm::SixDecimals) || ovk::isVariableName(text);
    case Shape::IntOrVar: return normalNumber(text, NumberForm::Plain, true) || ovk::isVariableName(text);
    case Shape::Int: return normalNumber(text, NumberForm::Plain, true);
    case Shape::Name:
    case Shape::OptName: return ovk::isBracketName(text);
    case Shape::Note:
    case Shape::NoteLine: return false;   // above
    case Shape::LineText: return text.find_first_of("\r\n") == std::string::npos;
    case Shape::Label: {
        // The reader keeps *NAME as [$NAME$]; a longer name would be cut.
        const std::string::size_type n = text.size();
        if (text[0] == '*') {
            if (n < 2 || n > 9 || text.find_first_not_of(
                                      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_", 1)
                                      != std::string::npos)
                return false;
            text = "[$" + text.substr(1) + "$]";
            return true;
        }
        return n >= 5 && text.compare(0, 2, "[$") == 0 && text.compare(n - 2, 2, "$]") == 0
               && text.find_first_of("#$\r\n", 2) == n - 2;
    }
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
    case Shape::OperandOrF: return fits(text, Shape::Operand) || normalNumber(text, NumberForm::AllSixDecimals);
    case Shape::IoPort:
        return text == "OT#" || text == "OG#" || text == "OGH#" || text == "IN#" || text == "IGH#" || text == "IG#";
    case Shape::CondOperand: return ovk::isVariableName(text) || isPort(text);
    case Shape::CondValue:
        return normalNumber(text, NumberForm::SixDigits) || ovk::isVariableName(text) || isPort(text);
    case Shape::IoRef: return isInputReference(text);
    }
    return false;
}

// The host's JSON as the instruction may read it. Every member is checked
// against the member of the same name in the JSON of a fresh instruction
// of the kind (a value equal to it is always taken): a text where a text
// stands, an integer within the int range where an integer stands, a
// number where a number stands. Every text that a line carries, at the top
// or inside a condition, a value binding or an embedded position, is
// checked by the reader's rule for its place (numbers and labels rewritten
// into the form the reader keeps them in); no text may hold a NUL. Every
// code that chooses a form is checked against its table.
class JsonCheck {
public:
    JsonCheck(int type, const Json::Value& defaults) : m_type(type), m_defaults(defaults) {}

    // A value the reader keeps in another form, by its place in the JSON.
    struct Rewrite {
        std::vector<bool> elements;   // an array element (by index) or a member (by name)
        std::vector<std::string> names;
        std::vector<Json::ArrayIndex> indexes;
        std::string text;
    };

    bool run(const Json::Value& json)
    {
        if (!json.isObject())
            return true;
        for (const std::string& name : json.getMemberNames()) {
            if (name == "type")
                continue;
            const Json::Value* def = ovk::findMember(m_defaults, name.c_str());
            const Shape* shape = topShape(name);
            const Path path{nullptr, name.c_str(), -1};
            if (!member(json[name], def, shape, path, Context::Top))
                return false;
        }
        return codes(json);
    }

    // The rewrites found, applied to `json`.
    void apply(Json::Value& json) const
    {
        for (const Rewrite& r : m_rewrites) {
            Json::Value* at = &json;
            for (std::size_t i = 0; i < r.names.size(); ++i)
                at = r.elements[i] ? &(*at)[r.indexes[i]] : &(*at)[r.names[i]];
            *at = r.text;
        }
    }

    bool rewritten() const { return !m_rewrites.empty(); }


private:
    enum class Context { Top, Condition, Position, Other };

    // Where a member sits, written out only for a refusal.
    struct Path {
        const Path* parent;
        const char* name;   // null for an array element
        int index;
        std::string text() const
        {
            std::string out = parent ? parent->text() : std::string();
            if (name)
                return out + (parent ? "." : "") + name;
            return out + "[" + std::to_string(index) + "]";
        }
    };

    const Shape* topShape(const std::string& name) const
    {
        for (const TextRule& rule : kTextRules) {
            if (name == rule.member && applies(rule.kinds, m_type))
                return &rule.shape;
        }
        return nullptr;
    }

    static const Shape* nestedShape(const std::string& name, Context context)
    {
        static const Shape var = Shape::Var;
        static const Shape key = Shape::Key;
        static const Shape operand = Shape::CondOperand;
        static const Shape value = Shape::CondValue;
        static const Shape ioRef = Shape::IoRef;
        if (name == "varname")
            return &var;
        if (context == Context::Condition) {
            if (name == "key")
                return &operand;
            if (name == "desValue")
                return &value;
            if (name == "paramName" || name == "soueceName")
                return &ioRef;
        }
        if (context == Context::Position && name == "key")
            return &key;
        return nullptr;
    }

    static Context contextOf(const Json::Value& object)
    {
        for (const char* m : {"logicType", "keyType", "paramType", "soueceType", "desType"}) {
            if (object.isMember(m))
                return Context::Condition;
        }
        if (object.isMember("ctype") || object.isMember("paraVarData"))
            return Context::Position;
        return Context::Other;
    }

    bool refuse(const Path& where, const std::string& why) const
    {
        std::cout << "Instruction not built: " << where.text() << " of kind " << m_type << " may not be " << why << "\n";
        return false;
    }

    static std::string shown(const Json::Value& value)
    {
        switch (value.type()) {
        case Json::stringValue: return "\"" + ovk::lineText(value.asString()) + "\"";
        case Json::booleanValue: return value.asBool() ? "true" : "false";
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue: return value.asString();
        case Json::arrayValue: return "an array";
        case Json::objectValue: return "an object";
        default: return "null";
        }
    }

    // One member (or array element) `value`, `def` its default or null,
    // `shape` the rule for its text or null.
private:
    void rewrite(const Path& where, const std::string& text)
    {
        Rewrite r;
        std::vector<const Path*> chain;
        for (const Path* p = &where; p; p = p->parent)
            chain.push_back(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            r.elements.push_back(!(*it)->name);
            r.names.push_back((*it)->name ? (*it)->name : "");
            r.indexes.push_back((*it)->name ? 0 : static_cast<Json::ArrayIndex>((*it)->index));
        }
        r.text = text;
        m_rewrites.push_back(std::move(r));
    }

    bool member(const Json::Value& value, const Json::Value* def, const Shape* shape, const Path& where,
                Context context)
    {
        if (def && value == *def)
            return true;
        if (value.isObject()) {
            if (def && !def->isObject() && !def->isNull())
                return refuse(where, "an object");
            const Context inner = contextOf(value);
            for (const std::string& name : value.getMemberNames()) {
                const Json::Value* d = def && def->isObject() ? ovk::findMember(*def, name.c_str()) : nullptr;
                if (!member(value[name], d, nestedShape(name, inner), Path{&where, name.c_str(), -1}, inner))
                    return false;
            }
            return true;
        }
        if (value.isArray()) {
            if (def && !def->isArray() && !def->isNull())
                return refuse(where, "an array");
            for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
                const Json::Value* d = nullptr;
                if (def && def->isArray() && def->size() > 0)
                    d = i < def->size() ? &(*def)[i] : &(*def)[0];
                if (!member(value[i], d, shape, Path{&where, nullptr, static_cast<int>(i)}, context))
                    return false;
            }
            return true;
        }
        if (value.isNull())
            return true;
        // A value that is not a finite number has no text in a line: it
        // would be saved as another number (not-a-number as 0, a move to
        // zero).
        if (value.type() == Json::realValue && !std::isfinite(value.asDouble()))
            return refuse(where, ovk::nonFiniteText(value.asDouble()));
        const bool textSlot = shape || (def && def->isString());
        if (textSlot) {
            std::string text;
            if (value.isString()) {
                text = value.asString();
            } else if (shape && takesNumbers(*shape) && value.isNumeric() && !value.isBool()) {
                text = value.isIntegral() ? value.asString() : ovk::lineNumber(value.asDouble());
                if (!value.isIntegral() && !std::isfinite(value.asDouble()))
                    return refuse(where, shown(value));
            } else {
                return refuse(where, shown(value));
            }
            if (text.find('\0') != std::string::npos)
                return refuse(where, "a text holding a NUL");
            if (shape && !fits(text, *shape))
                return refuse(where, shown(value));
            if (!value.isString() || text != value.asString())
                rewrite(where, text);
            return true;
        }
        if (value.isString()) {
            if (value.asString().find('\0') != std::string::npos)
                return refuse(where, "a text holding a NUL");
            if (def && !def->isString())
                return refuse(where, shown(value));
            return true;
        }
        if (def && (def->isInt() || def->isUInt()) && !def->isBool() && def->type() != Json::realValue) {
            // An integer member: within the int range (a real is cut toward
            // zero as before, a true or false is 1 or 0).
            if (!value.isBool() && !(value.asDouble() >= -2147483648.0 && value.asDouble() < 2147483648.0))
                return refuse(where, shown(value));
        }
        return true;
    }

    bool codes(const Json::Value& json) const
    {
        for (const CodeRule& rule : kCodeRules) {
            if (!applies(rule.kinds, m_type) || !json.isMember(rule.member))
                continue;
            const Json::Value& member = json[rule.member];
            if (!member.isNumeric() || member.isBool())
                continue;
            const double value = member.asDouble();
            if (!(value >= rule.low && value < rule.high + 1.0)) {
                std::cout << "Instruction not built: " << rule.member << " of kind " << m_type << " may not be "
                          << (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e18
                                  ? std::to_string(static_cast<long long>(value))
                                  : ovk::lineNumber(value))
                          << "\n";
                return false;
            }
        }
        // A job named by a run-control instruction is a bracketed name.
        if ((m_type == Command::CMD_PAUSERUN || m_type == Command::CMD_CONTINUERUN) && json.isMember("programtype")
            && json["programtype"].isNumeric() && json["programtype"].asDouble() == 2.0) {
            std::string name = json.isMember("jobname") && json["jobname"].isString() ? json["jobname"].asString() : "";
            if (!fits(name, Shape::Name)) {
                std::cout << "Instruction not built: jobname of kind " << m_type << " may not be "
                          << (name.find_first_not_of(' ') == std::string::npos ? std::string("empty")
                                                                                : shown(Json::Value(name)))
                          << "\n";
                return false;
            }
        }
        return true;
    }

    int m_type;
    const Json::Value& m_defaults;
    std::vector<Rewrite> m_rewrites;
};

// The JSON of a fresh instruction of each kind: what its class holds by
// default (made once; the same for every job).
const Json::Value& classDefaults(int type)
{
    static const std::vector<Json::Value> all = [] {
        std::vector<Json::Value> made(kMaxKind + 1);
        for (int t = 0; t <= kMaxKind; ++t) {
            if (const ovk::CommandMaker make = ovk::findCommandMaker(t)) {
                const std::unique_ptr<Command> fresh(make(static_cast<Command::Type>(t)));
                if (fresh)
                    made[static_cast<std::size_t>(t)] = fresh->toJson();
            }
        }
        return made;
    }();
    return all[static_cast<std::size_t>(type)];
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
    JsonCheck check(type, classDefaults(type));
    if (!check.run(json))
        return nullptr;
    std::unique_ptr<Command> command(make(static_cast<Command::Type>(type)));
    if (!command)
        return nullptr;
    if (check.rewritten()) {
        Json::Value checked = json;
        check.apply(checked);
        command->paraFormJson(checked, job);
    } else {
        command->paraFormJson(json, job);
    }
    return command.release();
}
