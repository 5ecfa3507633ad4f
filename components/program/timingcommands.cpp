#include "timingcommands.h"

#include "commandfactory.h"
#include "condition.h"
#include "fieldtable.h"
#include "linetext.h"
#include "robotpos.h"

namespace {

const ovk::FieldTable<TimerCommand>& timerFields()
{
    static const auto table = ovk::FieldTable<TimerCommand>()
        .real("duration", &TimerCommand::duration)
        .integer("desType", &TimerCommand::desType)
        .text("desValue", &TimerCommand::desValue)
        // Without "paraTime" the time becomes a literal of "duration".
        .owned<ParaVarCommand>("paraTime", &TimerCommand::paraTime,
                               [](ParaVarCommand& p, const Json::Value& j) { p.data = ovk::readReal(j, "duration"); });
    return table;
}

const ovk::FieldTable<WaitCommand>& waitFields()
{
    static const auto table = ovk::FieldTable<WaitCommand>()
        .custom([](const WaitCommand& c, Json::Value& j) { ovk::writeConditionMember(j, "waitConditionFinal", c.condition); },
                [](WaitCommand& c, const Json::Value& j, ProgramJOB*) {
                    ovk::readConditionMember(j, "waitConditionFinal", true, c.condition);
                })
        // "now" travels only when set; its presence sets the flag.
        .custom([](const WaitCommand& c, Json::Value& j) {
                    if (c.nowSet)
                        j["now"] = c.now;
                },
                [](WaitCommand& c, const Json::Value& j, ProgramJOB*) {
                    if (const Json::Value* m = ovk::findMember(j, "now")) {
                        c.now = ovk::toInt(*m);
                        c.nowSet = true;
                    }
                })
        .real("m_filterTime", &WaitCommand::m_filterTime);
    return table;
}

const ovk::FieldTable<ClkCommand>& clkFields()
{
    static const auto table = ovk::FieldTable<ClkCommand>()
        .integer("ID", &ClkCommand::ID)
        .text("m_varname", &ClkCommand::m_varname)
        .integer("m_vartype", &ClkCommand::m_vartype);
    return table;
}

const ovk::CommandKinds s_timerKinds({7}, [](Command::Type) -> Command* { return new TimerCommand(); });
const ovk::CommandKinds s_waitKinds({8}, [](Command::Type) -> Command* { return new WaitCommand(); });
const ovk::CommandKinds s_clkKinds({128, 129, 130}, [](Command::Type t) -> Command* { return new ClkCommand(t); });

} // namespace

// ---- TIMER ----------------------------------------------------------------

TimerCommand::~TimerCommand()
{
    delete paraTime;
}

std::string TimerCommand::toString() const
{
    ovk::LineBuilder line;
    line << "TIMER T = ";
    // A TIMER built without a binding (the continuous-motion queue's) writes
    // its duration, which is the literal a JSON read would make of it.
    if (paraTime)
        line << paraTime->toString();
    else
        line << duration;
    return line.finish(*this);
}

Json::Value TimerCommand::toJson() const
{
    return timerFields().write(*this, Command::toJson());
}

void TimerCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    timerFields().read(*this, json, job);
}

// ---- WAIT -----------------------------------------------------------------

WaitCommand::~WaitCommand()
{
    delete condition;
    condition = nullptr;
    // the binding goes with ~TimerCommand
}

std::string WaitCommand::toString() const
{
    ovk::LineBuilder line;
    // Without a condition (possible from JSON) the condition text is empty.
    line << "WAIT " << (condition ? condition->toString() : std::string());
    if (duration > 0)
        line << "  T = " << duration;
    // The reader knows a filter time only before a NOW item; without one
    // the filter time stays in the JSON form and out of the line, which
    // would not read back otherwise.
    if (m_filterTime >= 0 && nowSet)
        line << "  F = " << m_filterTime;
    if (nowSet)
        line << " NOW = " << now;
    return line.finish(*this);
}

Json::Value WaitCommand::toJson() const
{
    return waitFields().write(*this, TimerCommand::toJson());
}

void WaitCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    TimerCommand::paraFormJson(json, job);
    waitFields().read(*this, json, job);
}

// ---- CLKSTART / CLKSTOP / CLKRESET ----------------------------------------

std::string ClkCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_CLKSTART: line << "CLKSTART ID = " << ID << ' ' << m_varname; break;
    case CMD_CLKSTOP: line << "CLKSTOP ID = " << ID; break;
    case CMD_CLKRESET: line << "CLKRESET ID = " << ID; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value ClkCommand::toJson() const
{
    return clkFields().write(*this, Command::toJson());
}

void ClkCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    clkFields().read(*this, json, job);
}
