#pragma once
// Vision and screwing instructions. VisionCommand: VISION_RUN, VISION_TRG,
// VISION_POSNUM, VISION_POS (fills a stored position), VISION_CLEAR and
// VISION_END. SCREWCommand: SCREW (tighten, unscrew or free turning with a
// variable operand).
#include "command.h"

#include <json/value.h>
#include <string>

class RobotPos;

class VisionCommand : public Command {
public:
    explicit VisionCommand(Type type) : Command(type) {}
    ~VisionCommand() override;

    std::string toString() const override;
    // "RobotPos" whenever a position is set.
    Json::Value toJson() const override;
    // Takes "RobotPos" only for VISION_POS.
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    RobotPos* getRobotPos() const override;
    std::string getRobotPosId() const override;

    int ID = 1;
    std::string m_positionId;        // key of the position VISION_POS fills
    RobotPos* robotPos = nullptr;    // the job's position, or an own copy
    bool ownsRobotPos = false;       // robotPos was built for this instruction alone
    std::string M_STRPOSNUM = "0";   // operand of VISION_POSNUM as written
};

class SCREWCommand : public Command {
public:
    explicit SCREWCommand(Type type) : Command(type) {}
    ~SCREWCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int screwID = 1;
    int screwType = 0;               // 0 TIGHT, 1 UNSCREW, 2 FREE
    // Kind of varName by its first letters: 0 I, 1 D, 2 B/A, 3 GI, 4 GD,
    // 5 GB/GA. JSON only; the line does not use it.
    int varType = 3;
    std::string varName = "GI001";
    double maxSpinTime = 0.0;        // FREE only
};
