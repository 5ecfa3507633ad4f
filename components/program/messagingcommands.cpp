/*
 * Writes each messaging instruction as one job-file line and moves its fields to and from JSON.
 * Each class's toString() builds its line with ovk::LineBuilder, so every stored text goes through
 * lineText(), and the line ends through finish(), which adds the disabled marker. For a type that
 * does not match its keyword, every class but OPENCLOSEMSGCommand writes no instruction text.
 * toJson() lets Command write the shared fields first and then adds the class's own fields from a
 * field table; paraFormJson() reads them in the same order. The CommandKinds objects pair each
 * type number with a function that creates the matching class.
 */
#include "messagingcommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"

namespace {

// The JSON keys and members SENDMSG keeps beyond Command's. The table is built once, on the first
// call, and toJson() and paraFormJson() share it, so both use the same keys.
const ovk::FieldTable<SENDMSGCommand>& sendFields()
{
    static const auto table = ovk::FieldTable<SENDMSGCommand>()
        .integer("ID", &SENDMSGCommand::ID)
        .text("sendChar", &SENDMSGCommand::sendChar);
    return table;
}

const ovk::FieldTable<MSG_CONN_STCommand>& connFields()
{
    // m_varType is kept only in JSON; toString() does not write it.
    static const auto table = ovk::FieldTable<MSG_CONN_STCommand>()
        .integer("ID", &MSG_CONN_STCommand::ID)
        .text("m_valueName", &MSG_CONN_STCommand::m_valueName)
        .integer("m_varType", &MSG_CONN_STCommand::m_varType);
    return table;
}

const ovk::FieldTable<PARSEMSGCommand>& parseFields()
{
    // expvarType is kept only in JSON, while clearCache is also written into the line as a number.
    static const auto table = ovk::FieldTable<PARSEMSGCommand>()
        .integer("ID", &PARSEMSGCommand::ID)
        .text("explainValue", &PARSEMSGCommand::explainValue)
        .integer("expvarType", &PARSEMSGCommand::expvarType)
        .integer("clearCache", &PARSEMSGCommand::clearCache);
    return table;
}

const ovk::FieldTable<READCOMMCommand>& readcommFields()
{
    static const auto table = ovk::FieldTable<READCOMMCommand>()
        .integer("ID", &READCOMMCommand::ID)
        .integer("commType", &READCOMMCommand::commType)
        .text("positionId", &READCOMMCommand::positionId)
        .text("m_varname", &READCOMMCommand::m_varname);
    return table;
}

const ovk::FieldTable<OPENCLOSEMSGCommand>& opencloseFields()
{
    static const auto table = ovk::FieldTable<OPENCLOSEMSGCommand>().integer("ID", &OPENCLOSEMSGCommand::ID);
    return table;
}

const ovk::FieldTable<PRINTMSGCommand>& printFields()
{
    static const auto table = ovk::FieldTable<PRINTMSGCommand>()
        .text("printChar", &PRINTMSGCommand::printChar)
        .integer("printType", &PRINTMSGCommand::printType);
    return table;
}

const ovk::FieldTable<READPOSMSGCommand>& readposmsgFields()
{
    // message is stored as an index; toString() turns it into a keyword.
    static const auto table = ovk::FieldTable<READPOSMSGCommand>()
        .integer("message", &READPOSMSGCommand::message)
        .text("positionId", &READPOSMSGCommand::positionId)
        .text("varName", &READPOSMSGCommand::varName)
        .integer("varType", &READPOSMSGCommand::varType);
    return table;
}

const ovk::FieldTable<SETPOSMSGCommand>& setposmsgFields()
{
    // integers() and texts() carry the whole five-element arrays. posDataCount has no entry, so
    // JSON neither writes it nor sets it.
    static const auto table = ovk::FieldTable<SETPOSMSGCommand>()
        .integer("posidtype", &SETPOSMSGCommand::posidtype)
        .text("positionId", &SETPOSMSGCommand::positionId)
        .text("posidname", &SETPOSMSGCommand::posidname)
        .integers("posDataType", &SETPOSMSGCommand::posDataType)
        .texts("posData", &SETPOSMSGCommand::posData);
    return table;
}

const ovk::FieldTable<WINDOWCommand>& windowFields()
{
    static const auto table = ovk::FieldTable<WINDOWCommand>()
        .text("text1", &WINDOWCommand::text1)
        .text("text2", &WINDOWCommand::text2)
        .text("text3", &WINDOWCommand::text3)
        .text("text4", &WINDOWCommand::text4)
        .text("variable", &WINDOWCommand::variable)
        .integer("count", &WINDOWCommand::count)
        .integer("value1", &WINDOWCommand::value1)
        .integer("value2", &WINDOWCommand::value2)
        .integer("value3", &WINDOWCommand::value3);
    return table;
}

// Each object pairs the type numbers in braces with a function that creates the class for them.
const ovk::CommandKinds s_sendKinds({94}, [](Command::Type t) -> Command* { return new SENDMSGCommand(t); });
const ovk::CommandKinds s_connKinds({95}, [](Command::Type t) -> Command* { return new MSG_CONN_STCommand(t); });
const ovk::CommandKinds s_parseKinds({96}, [](Command::Type t) -> Command* { return new PARSEMSGCommand(t); });
const ovk::CommandKinds s_readcommKinds({110}, [](Command::Type t) -> Command* { return new READCOMMCommand(t); });
// OPENMSG (115) and CLOSEMSG (116) share one class, which tells them apart by type in toString().
const ovk::CommandKinds s_opencloseKinds({115, 116},
                                         [](Command::Type t) -> Command* { return new OPENCLOSEMSGCommand(t); });
const ovk::CommandKinds s_printKinds({120}, [](Command::Type t) -> Command* { return new PRINTMSGCommand(t); });
const ovk::CommandKinds s_readposmsgKinds({173},
                                          [](Command::Type t) -> Command* { return new READPOSMSGCommand(t); });
const ovk::CommandKinds s_setposmsgKinds({207}, [](Command::Type t) -> Command* { return new SETPOSMSGCommand(t); });
const ovk::CommandKinds s_windowKinds({208}, [](Command::Type t) -> Command* { return new WINDOWCommand(t); });

} // namespace

// ---- SENDMSG ----------------------------------------------------------------

std::string SENDMSGCommand::toString() const
{
    ovk::LineBuilder line;
    // The text stands between two "#", and lineText() turns a CR or LF in sendChar into a blank.
    // ID 2 and "hi" give SENDMSG ID = 2 #hi#.
    if (type == CMD_SENDMSG)
        line << "SENDMSG ID = " << ID << " #" << sendChar << '#';
    return line.finish(*this);
}

Json::Value SENDMSGCommand::toJson() const
{
    // Command::toJson() builds the object with the shared fields; write() adds this class's table
    // fields to it.
    return sendFields().write(*this, Command::toJson());
}

void SENDMSGCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    // Base fields are read first, then those of sendFields().
    Command::paraFormJson(json, job);
    sendFields().read(*this, json, job);
}

// ---- MSG_CONN_ST --------------------------------------------------------------

std::string MSG_CONN_STCommand::toString() const
{
    ovk::LineBuilder line;
    // Unlike SENDMSG, the ID stands bare, without "ID =". The defaults give MSG_CONN_ST 1 AOO1.
    if (type == CMD_MSG_CONN_ST)
        line << "MSG_CONN_ST " << ID << ' ' << m_valueName;
    return line.finish(*this);
}

Json::Value MSG_CONN_STCommand::toJson() const
{
    return connFields().write(*this, Command::toJson());
}

void MSG_CONN_STCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    connFields().read(*this, json, job);
}

// ---- PARSEMSG -----------------------------------------------------------------

std::string PARSEMSGCommand::toString() const
{
    ovk::LineBuilder line;
    // The defaults give PARSEMSG ID = 1 GIOO1 CLEARCACHE = 0.
    if (type == CMD_PARSEMSG)
        line << "PARSEMSG ID = " << ID << ' ' << explainValue << " CLEARCACHE = " << clearCache;
    return line.finish(*this);
}

Json::Value PARSEMSGCommand::toJson() const
{
    return parseFields().write(*this, Command::toJson());
}

void PARSEMSGCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    parseFields().read(*this, json, job);
}

// ---- READCOMM -----------------------------------------------------------------

std::string READCOMMCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_READCOMM) {
        // commType 0 or 1 selects the protocol keyword, and the keyword carries its own blanks. ID
        // 1, commType 1, positionId P0001 and the default variable give READCOMM ID = 1 MODBUS TO
        // P0001 GIOO1.
        line << "READCOMM ID = " << ID;
        // "EHTERNET" is the keyword the job language knows.
        if (commType == 0)
            line << " EHTERNET ";
        else if (commType == 1)
            line << " MODBUS ";
        line << "TO " << positionId << ' ' << m_varname;
    }
    return line.finish(*this);
}

Json::Value READCOMMCommand::toJson() const
{
    return readcommFields().write(*this, Command::toJson());
}

void READCOMMCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    readcommFields().read(*this, json, job);
}

// ---- OPENMSG / CLOSEMSG -------------------------------------------------------

std::string OPENCLOSEMSGCommand::toString() const
{
    ovk::LineBuilder line;
    // One class serves both types. A type that is neither writes a line starting with "#" in place
    // of an instruction.
    if (type == CMD_OPENMSG)
        line << "OPENMSG ID = " << ID;
    else if (type == CMD_CLOSEMSG)
        line << "CLOSEMSG ID = " << ID;
    else
        line << "#UNKNOWN COMMAND!!";
    return line.finish(*this);
}

Json::Value OPENCLOSEMSGCommand::toJson() const
{
    return opencloseFields().write(*this, Command::toJson());
}

void OPENCLOSEMSGCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    opencloseFields().read(*this, json, job);
}

// ---- PRINTMSG -----------------------------------------------------------------

std::string PRINTMSGCommand::toString() const
{
    ovk::LineBuilder line;
    // A printType outside 0..2 leaves the line without an instruction. printType 1 with "ok" gives
    // PRINTMSG 1 #ok#.
    if (type == CMD_PRINTMSG && printType >= 0 && printType <= 2)
        line << "PRINTMSG " << printType << " #" << printChar << '#';
    return line.finish(*this);
}

Json::Value PRINTMSGCommand::toJson() const
{
    return printFields().write(*this, Command::toJson());
}

void PRINTMSGCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    printFields().read(*this, json, job);
}

// ---- READPOSMSG ---------------------------------------------------------------

std::string READPOSMSGCommand::toString() const
{
    // Keywords indexed by message, each with its separating blanks on both sides.
    static const char* const kInfo[] = {" TCS ", " UCS ", " CSTYPE ", " ANGLEUNIT ", " SHARP "};
    ovk::LineBuilder line;
    if (type == CMD_READPOSMSG) {
        line << "READPOSMSG " << positionId;
        // The range check keeps the index inside kInfo. message 1 with P0001 and I001 gives
        // READPOSMSG P0001 UCS I001.
        if (message >= 0 && message < 5)
            line << kInfo[message];
        line << varName;
    }
    return line.finish(*this);
}

Json::Value READPOSMSGCommand::toJson() const
{
    return readposmsgFields().write(*this, Command::toJson());
}

void READPOSMSGCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    readposmsgFields().read(*this, json, job);
}

// ---- SETPOSMSG ----------------------------------------------------------------

SETPOSMSGCommand::SETPOSMSGCommand(Type t) : Command(t)
{
    // A new command holds five "0" values, so its line is SETPOSMSG, the position, then 0 0 0 0 0.
    for (std::string& d : posData)
        d = "0";
}

std::string SETPOSMSGCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_SETPOSMSG) {
        // posidtype picks the name: 0 writes positionId, and any other value writes posidname.
        line << "SETPOSMSG " << (posidtype != 0 ? posidname : positionId);
        // All kValueCount values are written, whatever posDataCount holds, and each goes through
        // lineText().
        for (const std::string& d : posData)
            line << ' ' << d;
    }
    return line.finish(*this);
}

Json::Value SETPOSMSGCommand::toJson() const
{
    return setposmsgFields().write(*this, Command::toJson());
}

void SETPOSMSGCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    setposmsgFields().read(*this, json, job);
}

// ---- WINDOW -------------------------------------------------------------------

std::string WINDOWCommand::toString() const
{
    ovk::LineBuilder line;
    // Index i pairs choice i with its text and its value.
    const std::string* texts[] = {&text2, &text3, &text4};
    const int values[] = {value1, value2, value3};
    // The reader keeps the count as written and the options as given (one
    // to three, each with its text): the options it read are written back,
    // whatever the count says, so none is lost and no empty one is added.
    int given = 0;
    // Only the leading run of non-empty choice texts counts: if text2 is empty, text3 and text4
    // are not written even when set.
    while (given < 3 && !texts[given]->empty())
        ++given;
    // Without any choice text, count decides how many choices are written, each with an empty
    // name.
    const int options = given > 0 ? given : count;
    // Outside 1..3 no instruction is written. Example: text1 Ask, variable I001, count 3, text2
    // Yes, text3 No, text4 empty, value1 1 and value2 2 give given 2, so the line is WINDOW
    // [$Ask$] I001 3 [$Yes$] 1 [$No$] 2.
    if (type == CMD_WINDOW && options >= 1 && options <= 3) {
        // bracketName() turns "#" and "$" in the window text into blanks so that the text cannot
        // close its bracket. count is written as stored even when it differs from the options
        // written.
        line << "WINDOW [$" << ovk::bracketName(text1) << "$] " << variable << ' ' << count;
        for (int i = 0; i < options; ++i)
            line << " [$" << ovk::bracketName(*texts[i]) << "$] " << values[i];
    }
    return line.finish(*this);
}

Json::Value WINDOWCommand::toJson() const
{
    return windowFields().write(*this, Command::toJson());
}

void WINDOWCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    windowFields().read(*this, json, job);
}
