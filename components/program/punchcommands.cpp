#include "punchcommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"
#include "robotpos.h"

namespace {

const char kUnknown[] = "#UNKNOWN COMMAND!!";

const ovk::FieldTable<PUNCHCommand>& fields()
{
    using P = PUNCHCommand;
    static const auto table =
        ovk::FieldTable<P>()
            .text("positionId", &P::positionId)
            .position(&P::robotPos, &P::ownsRobotPos, [](const P& p) { return PUNCHCommand::isMovementType(p.type); })
            .real("V", &P::V)
            .integer("markPoint", &P::markPoint)
            .integer("unDelete", &P::unDelete)
            // Written as a real but read back as an integer, as the
            // controller's own reader does.
            .realFromInt("time", &P::time)
            .text("moveType", &P::moveType)
            .integer("step", &P::step);
    return table;
}

const ovk::CommandKinds s_punchKinds({160, 161, 162, 163, 164, 165, 166, 167, 168, 169},
                                     [](Command::Type t) -> Command* { return new PUNCHCommand(t); });

} // namespace

PUNCHCommand::~PUNCHCommand()
{
    // Only a position built for this instruction alone is freed; the job's
    // positions belong to the job.
    ovk::releasePosition(robotPos, ownsRobotPos);
}

bool PUNCHCommand::isMovementType(int type)
{
    switch (type) {
    case CMD_PUNCH_MOVE: case CMD_PUNCH_PICKSAFEPOS: case CMD_PUNCH_PICKUPPERPOS: case CMD_PUNCH_PICKPOS:
    case CMD_PUNCH_LAYSAFEPOS: case CMD_PUNCH_LAYUPPERPOS: case CMD_PUNCH_LAYPOS:
        return true;
    default:
        return false;
    }
}

Json::Value PUNCHCommand::toJson() const
{
    return fields().write(*this, Command::toJson());
}

void PUNCHCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    fields().read(*this, json, job);
}

RobotPos* PUNCHCommand::getRobotPos() const
{
    return robotPos;
}

std::string PUNCHCommand::getRobotPosId() const
{
    return positionId;
}

std::string PUNCHCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_PUNCH:
        line << "PUNCH " << unDelete;
        break;
    case CMD_PUNCH_PICK:
    case CMD_PUNCH_LAY:
        line << keyword(type) << " " << time << " " << unDelete;
        break;
    default:
        if (!isMovementType(type)) {
            line << kUnknown;
            break;
        }
        line << keyword(type);
        // Another move type writes no move piece: the key then follows the
        // keyword directly.
        if (moveType == "MovJ")
            line << " MovJ ";
        else if (moveType == "MovL")
            line << " MovL ";
        else if (ovk::isMoveWord(moveType))
            // Another move word the reader took: written back with it.
            line << ' ' << moveType << ' ';
        line << positionId << " " << V << " " << markPoint;
        if (type == CMD_PUNCH_PICKSAFEPOS || type == CMD_PUNCH_PICKUPPERPOS || type == CMD_PUNCH_LAYSAFEPOS
            || type == CMD_PUNCH_LAYUPPERPOS)
            line << " " << step;
        break;
    }
    return line.finish(*this);
}
