/*
 * Gives the laser tracking, laser on/off and polishing instructions their program line and their
 * JSON form. Each class has one static field table that names its JSON members. toJson writes
 * those members on top of the base command's JSON, and paraFormJson reads the base part first,
 * then the table. The three CommandKinds objects tie each kind number to a factory, so those
 * numbers create these classes.
 */
#include "lasercommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"

namespace {

const ovk::FieldTable<TRACKCommand>& trackFields()
{
    // A function-local static: the table is built once, on the first call, and the same table
    // serves both writing and reading.
    static const auto table = ovk::FieldTable<TRACKCommand>()
        .integer("ID", &TRACKCommand::ID)
        .integer("segmentParam", &TRACKCommand::segmentParam)
        .real("delay", &TRACKCommand::delay);
    return table;
}

const ovk::FieldTable<LASERCommand>& laserFields()
{
    static const auto table = ovk::FieldTable<LASERCommand>().integer("ID", &LASERCommand::ID);
    return table;
}

const ovk::FieldTable<POLISHCommand>& polishFields()
{
    static const auto table = ovk::FieldTable<POLISHCommand>()
        .integer("polishID", &POLISHCommand::polishID)
        .integer("times", &POLISHCommand::times)
        .integer("angle", &POLISHCommand::angle)
        .integer("time", &POLISHCommand::time);
    return table;
}

// Registered during static initialisation: kinds 85 and 86 create a TRACKCommand, whatever their
// role.
const ovk::CommandKinds s_trackKinds({85, 86}, [](Command::Type t) -> Command* { return new TRACKCommand(t); });
const ovk::CommandKinds s_laserKinds({61, 62}, [](Command::Type t) -> Command* { return new LASERCommand(t); });
const ovk::CommandKinds s_polishKinds({131, 132}, [](Command::Type t) -> Command* { return new POLISHCommand(t); });

} // namespace

std::string TRACKCommand::toString() const
{
    ovk::LineBuilder line;
    // Any kind other than on or off still produces a line, the marker text "#UNKNOWN COMMAND!!".
    if (type == CMD_LASERTRACK_ON)
        line << "LASERTRACK_ON " << "ID = " << ID << ' ' << segmentParam << ' ' << delay;
    else if (type == CMD_LASERTRACK_OFF)
        line << "LASERTRACK_OFF " << "ID =  " << ID;
    else
        line << "#UNKNOWN COMMAND!!";
    // finish appends the command's disable text to whatever the branches built.
    return line.finish(*this);
}

Json::Value TRACKCommand::toJson() const
{
    return trackFields().write(*this, Command::toJson());
}

void TRACKCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    trackFields().read(*this, json, job);
}

std::string LASERCommand::toString() const
{
    ovk::LineBuilder line;
    // A kind other than on or off leaves the body empty; the line then holds only the disable
    // text.
    if (type == CMD_LASER_ON)
        line << "LASER_ON " << "ID = " << ID;
    else if (type == CMD_LASER_OFF)
        line << "LASER_OFF";
    return line.finish(*this);
}

Json::Value LASERCommand::toJson() const
{
    return laserFields().write(*this, Command::toJson());
}

void LASERCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    laserFields().read(*this, json, job);
}

std::string POLISHCommand::toString() const
{
    ovk::LineBuilder line;
    // time is an int here; delay in TRACKCommand is a double and is written through lineNumber,
    // e.g. 0.5 -> "0.5", 0.0 -> "0".
    if (type == CMD_POLISH_CONTINUE)
        line << "POLISH_CONTINUE ID = " << polishID << " TIMES = " << times << " ANGLE = " << angle << ' ' << time;
    else if (type == CMD_POLISH_OFF)
        line << "POLISH_OFF ID = " << polishID;
    return line.finish(*this);
}

Json::Value POLISHCommand::toJson() const
{
    return polishFields().write(*this, Command::toJson());
}

void POLISHCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    polishFields().read(*this, json, job);
}
