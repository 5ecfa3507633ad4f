/*
 * Writes speed, frame selection, frame setting, tool offset, sync group and payload switch
 * instructions as job-file lines and moves them to and from JSON. Each class has a field table
 * built once on first use, and each toJson and paraFormJson handles the base Command members
 * before that table. USERFRAME_SET and TOOLFRAME_SET share one table template and one line writer,
 * instantiated per class. The kind lists tie each type number to the class that builds it.
 */
#include "speedframecommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"

namespace {

const ovk::FieldTable<SysSettingCommand>& speedFields()
{
    using S = SysSettingCommand;
    // A function-local static, built on the first call and reused for every SPEED instruction.
    static const auto table = ovk::FieldTable<S>()
        .text("S_speed", &S::S_speed)
        .real("D_speed", &S::D_speed)
        // Written as an integer, read as a real: hosts send 1.0 as well as 1.
        .intFromReal("speedType", &S::speedType)
        .integer("sUnit", &S::sUnit);
    return table;
}

const ovk::FieldTable<COORDCommand>& coordFields()
{
    using C = COORDCommand;
    // Every kind of COORDCommand reads and writes all seven members, although each line uses only
    // some of them.
    static const auto table = ovk::FieldTable<C>()
        .integer("coordNum", &C::coordNum)
        .integer("coordType", &C::coordType)
        .integer("CoordA", &C::CoordA)
        .integer("CoordB", &C::CoordB)
        .integer("CoordC", &C::CoordC)
        .text("valueName", &C::valueName)
        .integer("varType", &C::varType);
    return table;
}

// USERFRAME_SET and TOOLFRAME_SET share their members and line.
template <class C>
const ovk::FieldTable<C>& frameSetFields()
{
    // Each instantiation has its own static table, one for UserCommand and one for ToolCommand.
    static const auto table = ovk::FieldTable<C>()
        .integer("ID", &C::ID)
        .text("coord", &C::coord)
        .integer("varType", &C::varType)
        .text("m_varName", &C::m_varName)
        .text("m_newValue", &C::m_newValue);
    return table;
}

template <class C>
std::string frameSetLine(const C& c, Command::Type ownKind, const char* keyword)
{
    ovk::LineBuilder line;
    // The reader keeps a variable of a kind the code has no number for (B,
    // A, an indexed name) with the code 0 and no value: its name is written.
    const bool byName = c.varType != 0
                        || (c.m_newValue.empty() && c.m_varName.find_first_not_of(' ') != std::string::npos);
    // varType 0 with m_newValue empty and m_varName "B001" writes B001; with m_newValue set, or
    // m_varName all blanks, m_newValue is written instead. A type other than ownKind gets the
    // unknown-command text.
    if (c.type == ownKind)
        line << keyword << "ID = " << c.ID << ' ' << c.coord << ' ' << (byName ? c.m_varName : c.m_newValue);
    else
        line << "#UNKNOWN COMMAND!!";
    return line.finish(c);
}

const ovk::FieldTable<TOFFSETCommand>& toffsetFields()
{
    using T = TOFFSETCommand;
    // calData and datatype are lists, read and written whole; only calData reaches the line.
    static const auto table = ovk::FieldTable<T>()
        .text("coord", &T::coord)
        .texts("calData", &T::calData)
        .integers("datatype", &T::datatype);
    return table;
}

const ovk::FieldTable<SWITCHSYNCCommand>& syncFields()
{
    static const auto table = ovk::FieldTable<SWITCHSYNCCommand>().integer("syncgroup", &SWITCHSYNCCommand::syncgroup);
    return table;
}

const ovk::FieldTable<SWICHPAYLOADCommand>& payloadFields()
{
    using P = SWICHPAYLOADCommand;
    // posIDType chooses which of intVar and stringVar the line shows.
    static const auto table = ovk::FieldTable<P>()
        .integer("intVar", &P::intVar)
        .text("stringVar", &P::stringVar)
        .integer("posIDType", &P::posIDType);
    return table;
}

// The lambda ignores the type number it is given and uses the default constructor; 30 is the only
// number here.
const ovk::CommandKinds s_speedKinds({30}, [](Command::Type) -> Command* { return new SysSettingCommand(); });
// Three numbers share COORDCommand, which picks its line by type.
const ovk::CommandKinds s_coordKinds({49, 50, 117}, [](Command::Type t) -> Command* { return new COORDCommand(t); });
const ovk::CommandKinds s_userKinds({97}, [](Command::Type t) -> Command* { return new UserCommand(t); });
const ovk::CommandKinds s_toolKinds({98}, [](Command::Type t) -> Command* { return new ToolCommand(t); });
const ovk::CommandKinds s_toffsetKinds({141, 142}, [](Command::Type t) -> Command* { return new TOFFSETCommand(t); });
const ovk::CommandKinds s_syncKinds({51}, [](Command::Type t) -> Command* { return new SWITCHSYNCCommand(t); });
const ovk::CommandKinds s_payloadKinds({216},
                                       [](Command::Type t) -> Command* { return new SWICHPAYLOADCommand(t); });

} // namespace

// ---- SPEED ----------------------------------------------------------------

std::string SysSettingCommand::toString() const
{
    // speedType 0 writes D_speed followed by " %"; any other value writes the text in S_speed as
    // it stands.
    ovk::LineBuilder line;
    // The numeric speed is always a percentage, whatever sUnit says.
    if (speedType == 0)
        line << "SPEED = " << D_speed << " %";
    else
        line << "SPEED = " << S_speed;
    return line.finish(*this);
}

Json::Value SysSettingCommand::toJson() const
{
    return speedFields().write(*this, Command::toJson());
}

void SysSettingCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    speedFields().read(*this, json, job);
}

// ---- SWITCHTOOL / SWITCHUSER / USERCOORD_TRANS ----------------------------

std::string COORDCommand::toString() const
{
    ovk::LineBuilder line;
    // SWITCHTOOL and SWITCHUSER share one form: varType 0 puts coordNum between the parentheses,
    // so 3 gives "(3)"; any other value puts the name in valueName there.
    switch (type) {
    case CMD_SWITCHTOOL:
    case CMD_SWITCHUSER:
        line << (type == CMD_SWITCHTOOL ? "SWITCHTOOL (" : "SWITCHUSER (");
        if (varType == 0)
            line << coordNum;
        else
            line << valueName;
        line << ')';
        break;
    case CMD_USERCOORD_TRANS:
        // The three frame numbers each get their own parentheses, separated by one blank.
        line << "USERCOORD_TRANS (" << CoordA << ")" << " (" << CoordB << ")" << " (" << CoordC << ")";
        break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value COORDCommand::toJson() const
{
    return coordFields().write(*this, Command::toJson());
}

void COORDCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    coordFields().read(*this, json, job);
}

// ---- USERFRAME_SET / TOOLFRAME_SET ----------------------------------------

std::string UserCommand::toString() const
{
    // The keyword ends in a blank, so the line starts "USERFRAME_SET ID = " with no extra spacing
    // in frameSetLine.
    return frameSetLine(*this, CMD_USERFRAME_SET, "USERFRAME_SET ");
}

Json::Value UserCommand::toJson() const
{
    return frameSetFields<UserCommand>().write(*this, Command::toJson());
}

void UserCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    frameSetFields<UserCommand>().read(*this, json, job);
}

std::string ToolCommand::toString() const
{
    return frameSetLine(*this, CMD_TOOLFRAME_SET, "TOOLFRAME_SET ");
}

Json::Value ToolCommand::toJson() const
{
    return frameSetFields<ToolCommand>().write(*this, Command::toJson());
}

void ToolCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    frameSetFields<ToolCommand>().read(*this, json, job);
}

// ---- TOFFSETON / TOFFSETOFF -----------------------------------------------

std::string TOFFSETCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_TOFFSETON) {
        line << "TOFFSETON " << coord;
        // Each calData entry follows coord after one blank; an empty list leaves just TOFFSETON
        // and coord.
        for (const std::string& value : calData)
            line << ' ' << value;
    } else if (type == CMD_TOFFSETOFF) {
        line << "TOFFSETOFF";
    }
    return line.finish(*this);
}

Json::Value TOFFSETCommand::toJson() const
{
    return toffsetFields().write(*this, Command::toJson());
}

void TOFFSETCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    toffsetFields().read(*this, json, job);
}

// ---- SWITCHSYNC -----------------------------------------------------------

std::string SWITCHSYNCCommand::toString() const
{
    ovk::LineBuilder line;
    // Any type other than SWITCHSYNC adds no text before finish.
    if (type == CMD_SWITCHSYNC)
        line << "SWITCHSYNC " << syncgroup;
    return line.finish(*this);
}

Json::Value SWITCHSYNCCommand::toJson() const
{
    return syncFields().write(*this, Command::toJson());
}

void SWITCHSYNCCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    syncFields().read(*this, json, job);
}

// ---- SWITCHPAYLOAD --------------------------------------------------------

std::string SWICHPAYLOADCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_SWITCHPAYLOAD) {
        // posIDType 0 writes the number and 1 the text; any other value adds neither the keyword
        // nor an operand.
        if (posIDType == 0)
            line << "SWITCHPAYLOAD " << intVar;
        else if (posIDType == 1)
            line << "SWITCHPAYLOAD " << stringVar;
    }
    return line.finish(*this);
}

Json::Value SWICHPAYLOADCommand::toJson() const
{
    return payloadFields().write(*this, Command::toJson());
}

void SWICHPAYLOADCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    payloadFields().read(*this, json, job);
}
