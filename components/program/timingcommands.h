#pragma once
// Timing instructions: TIMER (wait a time), WAIT (wait for a condition, with
// optional time T, filter time F and NOW value) and the numbered clocks
// CLKSTART / CLKSTOP / CLKRESET.
#include "command.h"

#include <json/value.h>
#include <string>

class CommandConditionFINAL;
class ParaVarCommand;

// TIMER (7). The continuous-motion queue builds it with the constructor and
// sets only `duration`; the job-file reader sets `paraTime`; reading JSON
// always ends with a binding (a literal copy of "duration" when the JSON
// has no "paraTime").
class TimerCommand : public Command {
public:
    TimerCommand() : Command(CMD_TIMER) {}
    ~TimerCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    double duration = 0.0;               // the time; for WAIT the T value
    std::string desValue = "0";          // carried in JSON only
    int desType = 0;                     // carried in JSON only
    ParaVarCommand* paraTime = nullptr;  // owned: the time as number or variable

protected:
    explicit TimerCommand(Type t) : Command(t) {}
};

// WAIT (8): a TimerCommand whose `duration` is the T value; its binding is
// carried in JSON but not written in its line.
class WaitCommand : public TimerCommand {
public:
    WaitCommand() : TimerCommand(CMD_WAIT) {}
    ~WaitCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int now = 0;
    double m_filterTime = -1.0;                   // negative: no filter time
    bool nowSet = false;                          // a NOW value is present
    CommandConditionFINAL* condition = nullptr;   // owned; "waitConditionFinal"
};

// CLKSTART (128), CLKSTOP (129), CLKRESET (130).
class ClkCommand : public Command {
public:
    explicit ClkCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int m_vartype = 0;        // carried in JSON only
    std::string m_varname;    // the variable CLKSTART names
    int ID = 1;               // clock number
};
