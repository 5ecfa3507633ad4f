#include "movecommand.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "jsonaccess.h"
#include "linetext.h"
#include "robotpos.h"

namespace {

const ovk::FieldTable<MoveCommand>& fields()
{
    using M = MoveCommand;
    static const auto table =
        ovk::FieldTable<M>()
            .real("velocity", &M::velocity)
            .integer("vUnit", &M::vUnit)
            .real("acc", &M::acc)
            .real("dec", &M::dec)
            .real("pl", &M::pl)
            .text("positionId", &M::positionId)
            .integer("para", &M::para)
            .real("radius", &M::radius)
            .real("side", &M::side)
            .real("length", &M::length)
            .real("width", &M::width)
            .real("margin", &M::margin)
            .integer("spin", &M::spin)
            .text("imovecoord", &M::imovecoord)
            .integer("polish", &M::polish)
            .integer("polishID", &M::polishID)
            .real("polishAngle", &M::polishAngle)
            .integer("sync", &M::sync)
            .integer("time", &M::time)
            .integer("ctype", &M::ctype)
            .integer("posidtype", &M::posidtype)
            .text("posidname", &M::posidname)
            // A binding object that is absent becomes a literal of the flat
            // member of the same parameter. The speed stays in mm/s: "vUnit"
            // is not consulted (its default 0 would turn every flat speed
            // into cm/s), except for a laser shape, whose line the reader
            // keeps in the flat speed and its flat unit alone, and whose
            // JSON therefore has no speed binding: its speed keeps the unit
            // it was read with (a unit outside 0 to 2, which has no text,
            // leaves mm/s).
            .owned<ParaAccCommand>("ParaACC", &M::ParaACC,
                                   [](ParaAccCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "acc"); })
            .owned<ParaVCommand>("ParaV", &M::ParaV,
                                 [](ParaVCommand& b, const Json::Value& j) {
                                     b.data = ovk::readReal(j, "velocity");
                                     const int unit = ovk::readInt(j, "vUnit");
                                     if (MoveCommand::flatSpeedShape(static_cast<Command::Type>(ovk::readInt(j, "type")))
                                         && ovk::hasMember(j, "vUnit") && unit >= 0 && unit <= 2)
                                         b.m_vUnit = unit;
                                 })
            .owned<ParaDecCommand>("ParaDEC", &M::ParaDEC,
                                   [](ParaDecCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "dec"); })
            .owned<ParaPlCommand>("ParaPL", &M::ParaPL,
                                  [](ParaPlCommand& b, const Json::Value& j) { b.data = ovk::readIntFromReal(j, "pl"); })
            .owned<ParaTimeCommand>("ParaTIME", &M::ParaTIME,
                                    [](ParaTimeCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "time"); })
            .owned<ParaSpinCommand>("ParaSPIN", &M::ParaSPIN,
                                    [](ParaSpinCommand& b, const Json::Value& j) { b.data = ovk::readInt(j, "spin"); })
            .owned<ParaSyncCommand>("ParaSYNC", &M::ParaSYNC,
                                    [](ParaSyncCommand& b, const Json::Value& j) { b.data = ovk::readInt(j, "sync"); })
            .position(&M::robotPos, &M::ownsRobotPos, [](const M& m) { return MoveCommand::takesPosition(m.type); });
    return table;
}

const ovk::CommandKinds s_moveKinds({1, 2, 3, 4, 5, 6, 28, 32, 33, 34, 54, 55, 56, 57, 58, 59, 60, 63, 64, 65, 66, 109},
                                    [](Command::Type t) -> Command* { return new MoveCommand(t); });

} // namespace

MoveCommand::MoveCommand(Type t)
    : Command(t)
{
}

MoveCommand::~MoveCommand()
{
    delete ParaV;
    delete ParaACC;
    delete ParaDEC;
    delete ParaPL;
    delete ParaTIME;
    delete ParaSPIN;
    delete ParaSYNC;
    // Only a position built for this move alone is freed; the job's
    // positions belong to the job.
    ovk::releasePosition(robotPos, ownsRobotPos);
}

bool MoveCommand::isMoveType(int type)
{
    switch (type) {
    case CMD_MOVJ: case CMD_MOVL: case CMD_MOVC: case CMD_MOVCA: case CMD_IMOV: case CMD_MOVS:
    case CMD_CIL: case CMD_MOVJEXT: case CMD_MOVLEXT: case CMD_MOVCEXT: case CMD_CILEXT_BEGIN:
    case CMD_CILEXT_MOVE: case CMD_MOVJDOUBLE: case CMD_MOVLDOUBLE: case CMD_MOVCDOUBLE:
    case CMD_MOVCADOUBLE: case CMD_SAMOV: case CMD_LASER_CIRCLE: case CMD_LASER_RECTANGLE:
    case CMD_LASER_MIDDLEHOLE: case CMD_LASER_HEX: case CMD_POLISH_EDGE:
        return true;
    default:
        return false;
    }
}

bool MoveCommand::takesPosition(int type)
{
    return type != CMD_CILEXT_BEGIN && type != CMD_CILEXT_MOVE;
}

Json::Value MoveCommand::toJson() const
{
    return fields().write(*this, Command::toJson());
}

void MoveCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    fields().read(*this, json, job);
}

RobotPos* MoveCommand::getRobotPos() const
{
    return robotPos;
}

std::string MoveCommand::getRobotPosId() const
{
    return positionId;
}

Json::Value MoveCommand::toPoint() const
{
    if (!robotPos)
        return Json::Value();
    Json::Value point(Json::objectValue);
    point["RobotPos"] = robotPos->toJson();
    return point;
}

// A missing binding writes the literal that reading the move's JSON form
// would make of the flat member, so a move the job-file reader built
// without some pieces still has a line, and its line does not change when
// it passes through JSON. Two exceptions keep what the flat member says:
// PL is written as the real `pl`, and a laser shape writes its flat speed
// in its flat unit `vUnit`, because the job-file reader fills exactly those
// two from the shape's line (VJ = 50 % must not come back as V = 50 mm/s).
std::string MoveCommand::speedText() const
{
    if (ParaV)
        return ParaV->toString();
    return ParaVCommand::text(0, velocity, std::string(), flatSpeedShape(type) ? vUnit : 1);
}

bool MoveCommand::flatSpeedShape(Type type)
{
    return type == CMD_LASER_CIRCLE || type == CMD_LASER_RECTANGLE || type == CMD_LASER_MIDDLEHOLE
           || type == CMD_LASER_HEX;
}

std::string MoveCommand::accText() const
{
    return ParaACC ? ParaACC->toString() : ParaAccCommand::text(0, acc, std::string());
}

std::string MoveCommand::decText() const
{
    return ParaDEC ? ParaDEC->toString() : ParaDecCommand::text(0, dec, std::string());
}

std::string MoveCommand::plText() const
{
    if (ParaPL)
        return ParaPL->toString();
    ovk::LineBuilder line;
    line << " PL = " << pl;
    return line.str();
}

std::string MoveCommand::timeText() const
{
    return ParaTIME ? ParaTIME->toString() : ParaTimeCommand::text(0, time, std::string());
}

std::string MoveCommand::spinText() const
{
    return ParaSPIN ? ParaSPIN->toString() : ParaSpinCommand::text(0, spin, std::string());
}

std::string MoveCommand::syncText() const
{
    return ParaSYNC ? ParaSYNC->toString() : ParaSyncCommand::text(0, sync, std::string());
}

std::string MoveCommand::toString() const
{
    ovk::LineBuilder line;

    // Head: keyword, target, shape numbers and speed. A position reference
    // (posidtype 1) stands where the key would; any other posidtype is
    // written with the key, so the line keeps its keyword and stays
    // readable.
    const std::string target = posidtype == 1 ? posidname : positionId;
    const std::string keyword = std::string(Command::keyword(type)) + " ";
    switch (type) {
    case CMD_MOVJ: case CMD_MOVL: case CMD_MOVC: case CMD_MOVCA: case CMD_MOVS: case CMD_CIL:
    case CMD_MOVJEXT: case CMD_MOVLEXT: case CMD_MOVCEXT: case CMD_MOVJDOUBLE: case CMD_MOVLDOUBLE:
    case CMD_MOVCDOUBLE: case CMD_MOVCADOUBLE: case CMD_POLISH_EDGE:
        line << keyword << target << speedText();
        break;
    case CMD_IMOV: case CMD_SAMOV:
        line << keyword << target << speedText() << imovecoord;
        break;
    case CMD_CILEXT_BEGIN: case CMD_CILEXT_MOVE:
        line << keyword << speedText();
        break;
    case CMD_LASER_CIRCLE:
        line << keyword << target << " R = " << radius << speedText();
        break;
    case CMD_LASER_RECTANGLE: case CMD_LASER_MIDDLEHOLE:
        line << keyword << target << " LENGTH = " << length << " WIDTH = " << width << speedText();
        break;
    case CMD_LASER_HEX:
        line << keyword << target << " SIDE = " << side << speedText();
        break;
    default:
        line << "///";
        break;
    }

    // Smoothing, acceleration, deceleration.
    switch (type) {
    case CMD_CILEXT_BEGIN: case CMD_CILEXT_MOVE: case CMD_LASER_CIRCLE: case CMD_LASER_RECTANGLE:
    case CMD_LASER_MIDDLEHOLE: case CMD_LASER_HEX:
        line << accText() << decText();
        if (type == CMD_LASER_CIRCLE)
            line << " M = " << margin;
        break;
    default:
        line << plText() << accText() << decText();
        break;
    }

    if (type == CMD_MOVCA || type == CMD_MOVCADOUBLE)
        line << spinText();
    if (type == CMD_MOVLEXT || type == CMD_MOVCEXT)
        line << syncText();
    if (type == CMD_CIL || type == CMD_CILEXT_BEGIN)
        line << " ID = " << para;
    if (type == CMD_POLISH_EDGE)
        line << " T = " << polish << " ID = " << polishID << " ANGLE = " << polishAngle;

    switch (type) {
    case CMD_MOVJ: case CMD_MOVL: case CMD_MOVC: case CMD_MOVCA: case CMD_IMOV: case CMD_MOVS:
    case CMD_CIL: case CMD_MOVJEXT: case CMD_MOVLEXT: case CMD_MOVCEXT: case CMD_MOVJDOUBLE:
    case CMD_MOVLDOUBLE: case CMD_MOVCDOUBLE: case CMD_MOVCADOUBLE: case CMD_SAMOV:
    case CMD_LASER_CIRCLE: case CMD_POLISH_EDGE:
        line << timeText();
        break;
    default:
        break;
    }
    return line.finish(*this);
}
