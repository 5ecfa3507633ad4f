#pragma once
// Press-tending instructions (keywords PH_...): moves to the safe and upper
// positions of the previous and the local station and to the pick and drop
// positions, the handling steps around picking and dropping, fixtures,
// punch start and wait, input wait, output, and multiple punching. PH_PALON
// and PH_PALOFF (203, 204) belong to the palletizing instructions.
#include "command.h"

#include <json/value.h>
#include <string>

class RobotPos;

class NEWPUNCHCommand : public Command {
public:
    explicit NEWPUNCHCommand(Type type) : Command(type) {}
    ~NEWPUNCHCommand() override;

    std::string toString() const override;
    // "RobotPos" whenever a position is set.
    Json::Value toJson() const override;
    // Takes "RobotPos" only for the movement kinds (183..192).
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    RobotPos* getRobotPos() const override;
    std::string getRobotPosId() const override;

    // PH_TOPREVSAFEPOS (183) .. PH_REACHDROPPOS (192).
    static bool isMovementType(int type);

    std::string positionId;          // key of the target (movement kinds)
    double V = 0.0;                  // speed of the movement kinds
    int pl = 0;                      // " PL = "
    int workstation = 0;             // 0 " LOCAL", 1 " PREV"
    int notice = 0;                  // 0 " NOTICE", 1 " UNNOTICE"
    int fixture = 0;                 // "FIXTURE_ID = "
    int time = 0;                    // after the fixture number
    int waitInValue = 0;             // input of PH_WAITDIN (0..9)
    int waitInState = 0;
    int outValue = 0;                // output of PH_DOUT (0..7)
    int outState = 0;
    int palletOn = 0;                // 1: kinds 187..192 write " ID = "
    int ID = 1;
    int sync = 0;                    // " SYNC = " (E/GE key with MovL)
    int vUnit = 1;                   // 0 cm/s, 1 mm/s, 2 %; another value writes no unit
    std::string moveType = "MovJ";   // "MovJ" or "MovL"
    RobotPos* robotPos = nullptr;    // the job's position, or an own copy
    bool ownsRobotPos = false;       // robotPos was built for this instruction alone
};
