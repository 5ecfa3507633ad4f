#pragma once
// Position calculation instructions. They name positions by key (P0001) or,
// with `posidtype` not 0, by a position reference in `posidname`, and hold
// no RobotPos: the controller carries them out when it runs the job.
//   READPOS (92), POSADD/POSSUB/POSSET (93), COPYPOS (118),
//   POS_REACHABLE (133), POSADDALL/POSSUBALL/POSSETALL (140), POS_STRETCH (175)
#include "command.h"

#include <json/value.h>
#include <string>
#include <vector>

// READPOS (92): one component of a position into a variable.
class READPOSCommand : public Command {
public:
    explicit READPOSCommand(Type t) : Command(t) {}
    ~READPOSCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string varname = "D001";
    std::string positionId;        // empty: the current position (CURPOS)
    std::string coord = "RF";
    int axis = 1;
    int posidtype = 0;             // 0: by positionId, else by posidname
    std::string posidname;
};

// 93: POSADD / POSSUB / POSSET by `caltype` 0 / 1 / 2, on one component.
class POSCALCommand : public Command {
public:
    explicit POSCALCommand(Type t) : Command(t) {}
    ~POSCALCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int caltype = 0;
    std::string positionId;
    std::string coord = "RF";
    int axis = 1;
    int datatype = 0;              // kind of the operand (reader's record)
    std::string desData = "0";     // operand: number or variable, as written
    int posidtype = 0;
    std::string posidname;
};

// 140: POSADDALL / POSSUBALL / POSSETALL by `caltype` 0 / 1 / 2, on all
// components.
class POSCALALLCommand : public Command {
public:
    static const int kOperandCount = 14;

    explicit POSCALALLCommand(Type t);
    ~POSCALALLCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int caltype = 0;
    std::string positionId;
    std::string coord = "RF";
    int datatype[kOperandCount] = {};
    int posidtype = 0;
    std::string posidname;
    std::string calData[kOperandCount];   // all "0"
    int calDataCount = 0;                 // operands the reader stored so far; not in JSON
};

// COPYPOS (118): a position, or some of its axes, to another position.
class COPYPOSCommand : public Command {
public:
    explicit COPYPOSCommand(Type t) : Command(t) {}
    ~COPYPOSCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    // Appends the axes of "cpaxles" to `cpaxles` (not emptied first).
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string cpposId;           // source key; empty: the current position
    int cppostype = 0;             // 0: source by cpposId, 1: by cpposname
    std::string cpposname;
    std::string cpdposId;          // destination key
    int cpdpostype = 0;            // 0: destination by cpdposId, 1: by cpdposname
    std::string cpdposname;
    int cpaxletype = 0;            // 1: the line lists `cpaxles`
    std::vector<int> cpaxles;
};

// POS_STRETCH (175): positions derived from two or three points and two
// lengths.
class STRETCHCommand : public Command {
public:
    explicit STRETCHCommand(Type t) : Command(t) {}
    ~STRETCHCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string position1Id;
    std::string position2Id;       // arc form only
    std::string position3Id;
    std::string position1OutId;
    std::string position2OutId;
    double stretchL1 = 0.0;
    double stretchL2 = 0.0;
    int stretchType = 0;           // 0 LINE, 1 ARC
};

// POS_REACHABLE (133): whether a position is reachable by MOVJ / MOVL.
class POS_REACHABLECommand : public Command {
public:
    explicit POS_REACHABLECommand(Type t) : Command(t) {}
    ~POS_REACHABLECommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int m_varType = 0;             // kind of the result variable (reader's record)
    std::string positionId;
    int moveType = 0;              // 0 MOVJ, 1 MOVL
    std::string m_varname = "A001";
};
