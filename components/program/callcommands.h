#pragma once
// Instructions that reach beyond the running job program or carry free
// content: CALL, CALL_LUAFILE, the thread instructions (PTHREAD_*), the
// program-run instructions (PAUSERUN, CONTINUERUN, STOPRUN, RESTARTRUN),
// USERDEFINE and the note block.
#include "command.h"

#include <json/value.h>
#include <string>

// CALL (15): calls the job program `jobName`.
class CallCommand : public Command {
public:
    explicit CallCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int lineNoToCall = 0;     // carried in JSON only
    std::string jobName;
};

// CALL_LUAFILE (215): calls the script file `luafileName`.
class Call_luafileCommand : public Command {
public:
    explicit Call_luafileCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string luafileName;
};

// PTHREAD_START (90), PTHREAD_END (91), PTHREAD_ENDALL (114; written, never
// read back), PTHREAD_STATE (209).
class PTHREADCommand : public Command {
public:
    explicit PTHREADCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string jobName;            // the thread's job program
    std::string m_VariableValue;    // PTHREAD_STATE: variable receiving the state
    int localOrGlobal = 0;          // 0 LOCAL, 1 GLOBAL, 2 main program (PTHREAD_STATE)
};

// PAUSERUN (111), CONTINUERUN (112), STOPRUN (113), RESTARTRUN (119).
class PROGRAMRUNCommand : public Command {
public:
    explicit PROGRAMRUNCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int programtype = 0;      // 0 all programs, 1 main program, 2 `jobname`
    std::string jobname;      // JSON member "jobname" (lower-case n)
};

// USERDEFINE (171): the number of a user-defined instruction.
class USERDEFINECommand : public Command {
public:
    explicit USERDEFINECommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int id = 1;
};

// Note block (127): the whole block as read, "##" and "$$" included; it may
// span several lines and is written unchanged.
class CMDNOTECommand : public Command {
public:
    explicit CMDNOTECommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string note;
};
