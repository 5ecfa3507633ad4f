#pragma once
// Compound and external-axis motion instructions: MOVCOMM (a move kind with
// its motion parameters and no target), EXTMOV / ENDEXTMOV, READLINEAR /
// ENDREADLINEAR, GEARIN / ENDGEARIN, MRESET and DRAG_TRAJECTORY.
#include "command.h"

#include <json/value.h>
#include <string>

class ParaVCommand;
class ParaPlCommand;
class ParaAccCommand;
class ParaDecCommand;
class ParaTimeCommand;

// MOVCOMM (101). The line uses only the bindings; the flat fields travel in
// JSON, and reading JSON always ends with all five bindings (a missing
// binding object becomes a literal of the flat member).
class MOVCOMMCommand : public Command {
public:
    explicit MOVCOMMCommand(Type t) : Command(t) {}
    ~MOVCOMMCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string moveType = "MovJ";  // "MovJ", "MovL", "MovS" or "MovC"
    double V = 0.0;                 // flat speed
    int vUnit = 0;                  // unit code of V; JSON only
    int PL = 0;
    double ACC = 0.0;
    double DEC = 0.0;
    int time = 0;
    // Owned bindings; null until set by the reader or by paraFormJson.
    ParaVCommand* ParaV = nullptr;
    ParaPlCommand* ParaPL = nullptr;
    ParaAccCommand* ParaACC = nullptr;
    ParaDecCommand* ParaDEC = nullptr;
    ParaTimeCommand* ParaTIME = nullptr;
};

// EXTMOV (144), ENDEXTMOV (145).
class EXTMOVCommand : public Command {
public:
    explicit EXTMOVCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    // The teach box's form of the line: the axis number 1..3 is written as
    // O1..O3; an EXTMOV for any other axis has an empty line.
    virtual std::string toTeachBoxString() const;

    int extaxle = 1;                     // external axis
    int movtype = 0;                     // 0 FOLLOW, 1 CONST
    int speedtype = 0;                   // CONST: 0 handvalue, 1 the variable varname
    std::string varname;
    double handvalue = 0.0;
    double speedproportionfactor = 0.0;  // FOLLOW speed ratio

private:
    std::string lineWithAxis(const std::string& axis) const;
};

// READLINEAR (146), ENDREADLINEAR (147).
class READLINEARCommand : public Command {
public:
    explicit READLINEARCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int vartype = 0;       // JSON only
    std::string varname;
};

// GEARIN (148), ENDGEARIN (150).
class GEARINCommand : public Command {
public:
    explicit GEARINCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int mainAxle = 1;
    int followAxle = 1;
    double proportionfactor = 1.0;
};

// MRESET (149).
class MRESETCommand : public Command {
public:
    explicit MRESETCommand(Type t = CMD_MRESET) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int exterAxis = 0;
};

// DRAG_TRAJECTORY (172).
class DragCommand : public Command {
public:
    explicit DragCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string trackName;
    int trackSpeed = 10;
};
