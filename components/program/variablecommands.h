#pragma once
// Variable and arithmetic instructions: declarations and assignments
// (INT, DOUBLE, BOOLEAN, SETINT, SETDOUBLE, SETBOOL), arithmetic and
// trigonometric operations on two operands (ADD, SUB, MUL, DIV, MOD, SIN,
// COS, ATAN) and the bit logic LOGICAL_OP.
#include "command.h"

#include <json/value.h>
#include <string>

class ParaVarCommand;

// INT (35), DOUBLE (37), BOOLEAN (39), SETINT (40), SETDOUBLE (41),
// SETBOOL (42). The line writes `strValue`; the typed literals travel in
// JSON (the continuous-motion queue fills them for SETINT/SETDOUBLE/SETBOOL).
class VARCommand : public Command {
public:
    explicit VARCommand(Type t) : Command(t) {}
    ~VARCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    // True for the declarations INT, DOUBLE and BOOLEAN.
    bool haveVariable() const override;

    std::string key = "I000";    // variable declared or set
    // 0 number; variable beginning with 1 B/A, 2 I, 3 D, 4 GB/GA, 5 GI, 6 GD
    int varType = 0;
    int intValue = 0;
    double doubleValue = 0.0;
    bool boolValue = false;
    std::string strValue = "0";  // the value as written: number or variable
};

// ADD (44) ... MOD (48), SIN (102), COS (103), ATAN (104).
class OPCommand : public Command {
public:
    explicit OPCommand(Type t) : Command(t) {}
    ~OPCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    // Always ends with both operands: a missing "paraSourceGroup" becomes a
    // literal of "key" read as a number, a missing "paraValueGroup" one of
    // "desValue" (a text there reads as 0).
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string key = "I000";                   // JSON only
    int desType = 2;                            // JSON only
    std::string desValue = "0";                 // JSON only
    ParaVarCommand* paraSourceGroup = nullptr;  // owned: first operand
    ParaVarCommand* paraValueGroup = nullptr;   // owned: second operand
};

// LOGICAL_OP (121): answer = first AND/OR second, or NOT first. Kinds use
// the value-binding numbering: 1 I, 2 D, 3 B/A, 4 GI, 5 GD, 6 GB/GA.
class LOGICAL_OPCommand : public Command {
public:
    LOGICAL_OPCommand() : Command(CMD_LOGICAL_OP) {}
    ~LOGICAL_OPCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int answerType = 6;
    std::string answerName = "GA001";
    int firstType = 6;
    std::string firstName = "GA001";
    int secondType = 6;
    std::string secondName = "GA001";
    int logicalType = 0;  // 0 AND, 1 OR, 2 NOT
};
