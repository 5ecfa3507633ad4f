#pragma once
// Laser seam tracking (TRACKCommand), laser on/off (LASERCommand) and
// polishing (POLISHCommand) instructions.
#include "command.h"

#include <json/value.h>
#include <string>

// LASERTRACK_ON (85), LASERTRACK_OFF (86).
class TRACKCommand : public Command {
public:
    explicit TRACKCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 1;             // tracking parameter number
    int segmentParam = 1;   // segment parameter number
    double delay = 0.0;
};

// LASER_ON (61), LASER_OFF (62).
class LASERCommand : public Command {
public:
    explicit LASERCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 1;   // laser parameter number
};

// POLISH_CONTINUE (131), POLISH_OFF (132).
class POLISHCommand : public Command {
public:
    explicit POLISHCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int times = 0;
    int angle = 0;
    int polishID = 1;
    int time = 0;
};
