#include "iocommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"
#include "robotpos.h"

#include <climits>
#include <cmath>

namespace {

const ovk::FieldTable<IOCommand>& ioFields()
{
    using I = IOCommand;
    static const auto table = ovk::FieldTable<I>()
        // Always a new binding; without "ParaGroup" a literal port 0.
        .owned<ParaVarCommand>("ParaGroup", &I::ParaGroup)
        .integer("group", &I::group)
        .integer("groupValue", &I::groupValue)
        .text("groupType", &I::groupType)
        .integer("portId", &I::portId)
        .real("portValue", &I::portValue)
        .boolean("valueIsVariant", &I::valueIsVariant)
        .text("varName", &I::varName)
        .integer("varType", &I::varType)
        .integer("sum", &I::sum)
        .integer("rate", &I::rate)
        .real("time", &I::time)
        .integer("errorHanding", &I::errorHanding);
    return table;
}

const ovk::FieldTable<AITOCommand>& aitoFields()
{
    using A = AITOCommand;
    static const auto table = ovk::FieldTable<A>()
        .integer("ain", &A::ain)
        .integer("aout", &A::aout)
        .real("para1", &A::para1)
        .real("para2", &A::para2)
        .real("para3", &A::para3);
    return table;
}

const ovk::FieldTable<FORCESETCommand>& forcesetFields()
{
    using F = FORCESETCommand;
    static const auto table = ovk::FieldTable<F>().text("gVarName", &F::gVarName).integer("gVarType", &F::gVarType);
    return table;
}

const ovk::CommandKinds s_ioKinds({16, 17, 20, 21, 22, 99}, [](Command::Type t) -> Command* { return new IOCommand(t); });
const ovk::CommandKinds s_aitoKinds({18, 19}, [](Command::Type t) -> Command* { return new AITOCommand(t); });
const ovk::CommandKinds s_forcesetKinds({43}, [](Command::Type t) -> Command* { return new FORCESETCommand(t); });

} // namespace

// ---- DOUT / DIN / AOUT / AIN / PULSEOUT / READ_DOUT -----------------------

IOCommand::~IOCommand()
{
    delete ParaGroup;
}

namespace {

// The reader takes a DOUT's output value as an integer only: a real value
// (possible from JSON) is written truncated toward zero, within the int
// range, so that the line reads back.
int outputValue(double value)
{
    // Through finiteValue(), so that a save notices a value that is not a
    // finite number (it has no text; 0 stands in for not-a-number).
    value = ovk::finiteValue(value);
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

std::string IOCommand::portText() const
{
    // Without a binding (direct construction only) the port is the literal
    // 0 that reading the instruction's JSON back would give.
    return ParaGroup ? ParaGroup->toString() : ParaVarCommand().toString();
}

std::string IOCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_DOUT:
        line << "DOUT " << groupType << '(' << portText() << ") ";
        if (valueIsVariant)
            line << varName;
        else
            line << outputValue(portValue);
        line << " T = " << time << ' ' << errorHanding;
        break;
    case CMD_DIN:
        line << "DIN " << varName << ' ' << groupType << '(' << portText() << ')';
        break;
    case CMD_AOUT:
        line << "AOUT AOUT" << portId << ' ';
        if (valueIsVariant)
            line << varName;
        else
            line << portValue;
        break;
    case CMD_AIN:
        line << "AIN " << varName << ' ' << "AIN" << portId;
        break;
    case CMD_PULSEOUT:
        line << "PULSEOUT RATE = " << rate << " SUM = " << sum;
        break;
    case CMD_READ_DOUT:
        line << "READ_DOUT " << varName << ' ' << groupType << '(' << portText() << ") ";
        break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value IOCommand::toJson() const
{
    return ioFields().write(*this, Command::toJson());
}

void IOCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    ioFields().read(*this, json, job);
}

// ---- AITOON / AITOOFF -----------------------------------------------------

std::string AITOCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_AITOON)
        line << "AITOON AIN" << ain << " AOUT" << aout << "  " << para1 << "  " << para2 << "  " << para3;
    else if (type == CMD_AITOOFF)
        line << "AITOOFF";
    return line.finish(*this);
}

Json::Value AITOCommand::toJson() const
{
    return aitoFields().write(*this, Command::toJson());
}

void AITOCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    aitoFields().read(*this, json, job);
}

// ---- FORCESET -------------------------------------------------------------

std::string FORCESETCommand::toString() const
{
    ovk::LineBuilder line;
    line << "FORCESET " << gVarName;
    return line.finish(*this);
}

Json::Value FORCESETCommand::toJson() const
{
    return forcesetFields().write(*this, Command::toJson());
}

void FORCESETCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    forcesetFields().read(*this, json, job);
}
