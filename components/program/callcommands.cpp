/*
 * Gives six instruction families their job-file line (toString) and their JSON form in both
 * directions. Each class has a field table, built once on first use, that names its own JSON
 * members. toJson lets the base Command::toJson write the shared members and then the table adds
 * its own; paraFormJson reads the shared members first and then the table's. The CommandKinds
 * objects store one maker per kind code during static initialization, and the factory uses those
 * makers both to build instructions and to learn each kind's default JSON.
 */
#include "callcommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"

namespace {

// Written by CALL, CALL_LUAFILE and the thread instructions when the object's type is no kind
// their toString knows; the run-control, user-define and note classes write an empty line instead.
const char kUnknown[] = "#UNKNOWN COMMAND!!";

// The names given are the JSON keys, used both for writing and for reading; the CALL line itself
// uses only jobName.
const ovk::FieldTable<CallCommand>& callFields()
{
    static const auto table = ovk::FieldTable<CallCommand>()
        .integer("lineNoToCall", &CallCommand::lineNoToCall)
        .text("jobName", &CallCommand::jobName);
    return table;
}

const ovk::FieldTable<Call_luafileCommand>& luaFields()
{
    static const auto table = ovk::FieldTable<Call_luafileCommand>()
        .text("luafileName", &Call_luafileCommand::luafileName);
    return table;
}

const ovk::FieldTable<PTHREADCommand>& threadFields()
{
    // The key m_VariableValue has a capital V, the name the factory's text rule for kind 209
    // checks. localOrGlobal is an integer that the factory's code rules limit to 0..1 for kinds 90
    // and 91 and to 0..2 for 209.
    static const auto table = ovk::FieldTable<PTHREADCommand>()
        .text("jobName", &PTHREADCommand::jobName)
        .integer("localOrGlobal", &PTHREADCommand::localOrGlobal)
        .text("m_VariableValue", &PTHREADCommand::m_VariableValue);
    return table;
}

const ovk::FieldTable<PROGRAMRUNCommand>& runFields()
{
    // The key jobname has a lower-case n, the member the factory reads when it checks that
    // programtype 2 names a bracketed job.
    static const auto table = ovk::FieldTable<PROGRAMRUNCommand>()
        .integer("programtype", &PROGRAMRUNCommand::programtype)
        .text("jobname", &PROGRAMRUNCommand::jobname);
    return table;
}

const ovk::FieldTable<USERDEFINECommand>& userFields()
{
    static const auto table = ovk::FieldTable<USERDEFINECommand>().integer("id", &USERDEFINECommand::id);
    return table;
}

const ovk::FieldTable<CMDNOTECommand>& noteFields()
{
    static const auto table = ovk::FieldTable<CMDNOTECommand>().text("note", &CMDNOTECommand::note);
    return table;
}

// PTHREAD_ENDALL (114) has no maker: only the job-file writer knows it.
const ovk::CommandKinds s_callKinds({15}, [](Command::Type t) -> Command* { return new CallCommand(t); });
const ovk::CommandKinds s_luaKinds({215}, [](Command::Type t) -> Command* { return new Call_luafileCommand(t); });
const ovk::CommandKinds s_threadKinds({90, 91, 209}, [](Command::Type t) -> Command* { return new PTHREADCommand(t); });
const ovk::CommandKinds s_runKinds({111, 112, 113, 119},
                                   [](Command::Type t) -> Command* { return new PROGRAMRUNCommand(t); });
const ovk::CommandKinds s_userKinds({171}, [](Command::Type t) -> Command* { return new USERDEFINECommand(t); });
const ovk::CommandKinds s_noteKinds({127}, [](Command::Type t) -> Command* { return new CMDNOTECommand(t); });

// "LOCAL" / "GLOBAL" by localOrGlobal, or null for any other value.
const char* threadScope(int localOrGlobal)
{
    // Value 2 also gives null, so PTHREAD_START and PTHREAD_END then write no keyword, while
    // PTHREAD_STATE has its own main-program form for that value.
    switch (localOrGlobal) {
    case 0: return "LOCAL";
    case 1: return "GLOBAL";
    default: return nullptr;
    }
}

} // namespace

// ---- CALL -----------------------------------------------------------------

std::string CallCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_CALL)
        line << "CALL [$" << ovk::bracketName(jobName) << "$]";
    else
        line << kUnknown;
    return line.finish(*this);
}

Json::Value CallCommand::toJson() const
{
    return callFields().write(*this, Command::toJson());
}

void CallCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    callFields().read(*this, json, job);
}

// ---- CALL_LUAFILE ---------------------------------------------------------

std::string Call_luafileCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_CALL_LUAFILE)
        line << "CALL_LUAFILE [$" << ovk::bracketName(luafileName) << "$]";
    else
        line << kUnknown;
    return line.finish(*this);
}

Json::Value Call_luafileCommand::toJson() const
{
    return luaFields().write(*this, Command::toJson());
}

void Call_luafileCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    luaFields().read(*this, json, job);
}

// ---- PTHREAD_* ------------------------------------------------------------

std::string PTHREADCommand::toString() const
{
    ovk::LineBuilder line;
    const char* scope = threadScope(localOrGlobal);
    switch (type) {
    case CMD_PTHREAD_START:
        // An unknown scope leaves the line empty apart from what finish adds. JSON that goes
        // through the factory cannot reach this case, because its code rules refuse a
        // localOrGlobal outside 0..1 for these kinds.
        if (scope)
            line << "PTHREAD_START [$" << ovk::bracketName(jobName) << "$] " << scope;
        break;
    case CMD_PTHREAD_END:
        if (scope)
            line << "PTHREAD_END [$" << ovk::bracketName(jobName) << "$] " << scope;
        break;
    case CMD_PTHREAD_ENDALL:
        line << "PTHREAD_ENDALL";
        break;
    case CMD_PTHREAD_STATE:
        if (scope)
            line << "PTHREAD_STATE [$" << ovk::bracketName(jobName) << "$] " << scope << ' ' << m_VariableValue;
        else if (localOrGlobal == 2)
            line << "PTHREAD_STATE " << " MainProgram " << m_VariableValue;
        break;
    default:
        line << kUnknown;
        break;
    }
    return line.finish(*this);
}

Json::Value PTHREADCommand::toJson() const
{
    return threadFields().write(*this, Command::toJson());
}

void PTHREADCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    threadFields().read(*this, json, job);
}

// ---- PAUSERUN / CONTINUERUN / STOPRUN / RESTARTRUN ------------------------

std::string PROGRAMRUNCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_PAUSERUN:
        // programtype 0 is ALL, 1 is MAIN and 2 is the bracketed jobname; any other value writes
        // no keyword.
        if (programtype == 0)
            line << "PAUSERUN ALL";
        else if (programtype == 1)
            line << "PAUSERUN MAIN";
        else if (programtype == 2)
            line << "PAUSERUN " << "[$" << ovk::bracketName(jobname) << "$]";
        break;
    case CMD_CONTINUERUN:
        // "CONTINUERUN ALL" is no form the job-file reader accepts, so
        // programtype 0 writes nothing, like any other unknown value.
        if (programtype == 1)
            line << "CONTINUERUN MAIN";
        else if (programtype == 2)
            line << "CONTINUERUN " << "[$" << ovk::bracketName(jobname) << "$]";
        break;
    // STOPRUN and RESTARTRUN leave programtype and jobname out of the line, although runFields
    // still carries both in JSON.
    case CMD_STOPRUN: line << "STOPRUN"; break;
    case CMD_RESTARTRUN: line << "RESTARTRUN"; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value PROGRAMRUNCommand::toJson() const
{
    return runFields().write(*this, Command::toJson());
}

void PROGRAMRUNCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    runFields().read(*this, json, job);
}

// ---- USERDEFINE -----------------------------------------------------------

std::string USERDEFINECommand::toString() const
{
    ovk::LineBuilder line;
    // Any id is written as it stands; only the type decides whether a line is written.
    if (type == CMD_USERDEFINE)
        line << "USERDEFINE " << "ID = " << id;
    return line.finish(*this);
}

Json::Value USERDEFINECommand::toJson() const
{
    return userFields().write(*this, Command::toJson());
}

void USERDEFINECommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    userFields().read(*this, json, job);
}

// ---- note block -----------------------------------------------------------

std::string CMDNOTECommand::toString() const
{
    ovk::LineBuilder line;
    // A note block spans lines by design; it is written as read, as long as
    // it reads back as this one note (an empty note is an empty line).
    if (type == CMD_NOTE && !note.empty())
        line.raw(ovk::noteBlock(note));
    return line.finish(*this);
}

Json::Value CMDNOTECommand::toJson() const
{
    return noteFields().write(*this, Command::toJson());
}

void CMDNOTECommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    noteFields().read(*this, json, job);
}
