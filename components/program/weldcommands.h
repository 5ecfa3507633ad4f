#pragma once
// Arc welding instructions: arc on/off with its parameter set and start/end
// values, ARCSET, wave welding, wire feed, reference point and spot weld
// (ARCCommand); TIG welding (TIGWeldCommand); arc seam tracking
// (ARCTRACKCommand); built-in arc functions (ARCBUILTINCommand); process
// line (CRAFTLINECommand); weld paths (PathCommand).
#include "command.h"

#include <json/value.h>
#include <string>
#include <vector>

class RobotPos;

// ARCON (23), ARCOFF (24), ARCSET (25), WVON (26), WVOFF (27), FEEDWIRE (70),
// REFP (176), SPOTWELD (177). One object carries the fields of every kind;
// each kind writes only its own in its line, but the JSON form carries all.
class ARCCommand : public Command {
public:
    explicit ARCCommand(Type t) : Command(t) {}
    ~ARCCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    // Only REFP takes the embedded position ("RobotPos"/"noFile").
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    RobotPos* getRobotPos() const override;

    double voltage = 0.0;
    double current = 0.0;
    int arcsetRamp = 0;                 // 1: ARCSET writes the ramp time
    double arcsetTime_ms = -99999.0;
    double arcsetDistance = -99999.0;   // JSON only
    int arcParameterId = 0;
    double feedtime = 0.0;
    int refpPointNum = 0;
    int autoCorrection = 0;
    double correctionSpeed = 0.0;
    std::string positionId;             // REFP position key
    RobotPos* robotPos = nullptr;       // REFP position: the job's, or an own one
    bool ownsRobotPos = false;          // robotPos was built for this instruction alone
    double generatingOfArcCurrent = 99999.0;
    double generatingOfArcVoltage = 99999.0;
    double generatingOfArcTime = 99999.0;
    double weldCurrent = 99999.0;
    double weldVoltage = 99999.0;
    int anamorphismFlag = 0;
    int startUpAgainFlag = 0;
    int generatingOfArcAgainFlag = 0;
    double quenchingOfArcCurrent = 99999.0;
    double quenchingOfArcVoltage = 99999.0;
    double quenchingOfArcTime = 99999.0;
    int quenchingAnamorphismFlag = 0;
    int preventStickingWireFlag = 0;
    int useTemp = 0;
};

// TIGWELDON (67), TIGWELDOFF (68).
class TIGWeldCommand : public Command {
public:
    explicit TIGWeldCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    double timeOFTIG = 0.0;   // used when typeOFTIG is 1
    double l1 = 0.0;          // used when typeOFTIG is 2
    double l2 = 0.0;          // always used
    int typeOFTIG = 0;        // 1 time and L2, 2 L1 and L2, other L2 alone
};

// ARCTRACKON / ARCVTRACKON (158; isArcTracking chooses), ARCTRACKOFF (159).
class ARCTRACKCommand : public Command {
public:
    explicit ARCTRACKCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 1;
    bool isArcTracking = true;
};

// ARCBUILTIN (170): a numbered built-in arc function and its arguments.
class ARCBUILTINCommand : public Command {
public:
    explicit ARCBUILTINCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 0;
    std::vector<double> Value;
};

// CRAFTLINE (89).
class CRAFTLINECommand : public Command {
public:
    explicit CRAFTLINECommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int line = 1;
};

// WELDPATHSTART (178), WELDPATHSTOP (179), WELDPATHOFFSET (180),
// WELDPATHCOUNT (181), STARTOFFSETWELD (182).
class PathCommand : public Command {
public:
    explicit PathCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int initialPath = 0;
    double xOffset = 0.0;
    double yOffset = 0.0;
    double zOffset = 0.0;
    double aOffset = 0.0;
    double bOffset = 0.0;
    double cOffset = 0.0;
    int targetPath = 0;
    std::string varName = "I000";
    int usePath = 0;
};
