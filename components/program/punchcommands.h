#pragma once
// Punching instructions: PUNCH, PUNCH_PICK, PUNCH_LAY and the seven movement
// kinds (PUNCH_MOVE and the safe, upper and final positions of picking and
// laying), which move to a stored position with a plain speed.
#include "command.h"

#include <json/value.h>
#include <string>

class RobotPos;

class PUNCHCommand : public Command {
public:
    explicit PUNCHCommand(Type type) : Command(type) {}
    ~PUNCHCommand() override;

    std::string toString() const override;
    // "RobotPos" whenever a position is set.
    Json::Value toJson() const override;
    // Takes "RobotPos" only for the movement kinds.
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    RobotPos* getRobotPos() const override;
    std::string getRobotPosId() const override;

    // PUNCH_MOVE, PUNCH_PICKSAFEPOS, PUNCH_PICKUPPERPOS, PUNCH_PICKPOS,
    // PUNCH_LAYSAFEPOS, PUNCH_LAYUPPERPOS, PUNCH_LAYPOS.
    static bool isMovementType(int type);

    std::string positionId;          // key of the target (movement kinds)
    int markPoint = 0;
    int unDelete = 1;                // PUNCH, PUNCH_PICK, PUNCH_LAY
    double V = 0.0;                  // speed of the movement kinds
    double time = 0.0;               // PUNCH_PICK, PUNCH_LAY
    std::string moveType = "MovJ";   // "MovJ" or "MovL"
    RobotPos* robotPos = nullptr;    // the job's position, or an own copy
    bool ownsRobotPos = false;       // robotPos was built for this instruction alone
    int step = 1;                    // safe and upper position kinds
};
