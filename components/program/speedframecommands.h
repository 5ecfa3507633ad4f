#pragma once
// Speed, frame and payload instructions: SPEED, SWITCHTOOL / SWITCHUSER /
// USERCOORD_TRANS, USERFRAME_SET, TOOLFRAME_SET, TOFFSETON / TOFFSETOFF,
// SWITCHSYNC and SWITCHPAYLOAD. They set the robot's working context and own
// nothing but their texts.
#include "command.h"

#include <json/value.h>
#include <string>

// SPEED (30): the program speed in per cent, or a variable.
class SysSettingCommand : public Command {
public:
    SysSettingCommand() : Command(CMD_SPEED) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    // "speedType" is read as a real and truncated toward zero.
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    double D_speed = 0.0;    // the speed as a number (per cent)
    std::string S_speed;     // the speed as a variable name
    int sUnit = 2;           // carried in JSON only
    int speedType = 0;       // 0: D_speed; otherwise the variable S_speed
};

// SWITCHTOOL (49), SWITCHUSER (50), USERCOORD_TRANS (117).
class COORDCommand : public Command {
public:
    explicit COORDCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int coordNum = 0;                // frame number
    int coordType = 0;               // 0 tool, 1 user; JSON only
    int varType = 0;                 // 0: coordNum; otherwise the variable valueName
    std::string valueName = "I001";  // variable holding the frame number
    int CoordA = 1;                  // USERCOORD_TRANS numbers
    int CoordB = 1;
    int CoordC = 1;
};

// USERFRAME_SET (97).
class UserCommand : public Command {
public:
    explicit UserCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 1;                    // frame number
    int varType = 0;               // 0: the line ends with m_newValue; otherwise m_varName
    std::string m_newValue;        // new value as text
    std::string coord;             // text between the frame number and the value
    std::string m_varName = " ";   // variable that supplies the value
};

// TOOLFRAME_SET (98): the twin of UserCommand for tool frames.
class ToolCommand : public Command {
public:
    explicit ToolCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 1;
    int varType = 0;
    std::string m_newValue;
    std::string coord;
    std::string m_varName = " ";
};

// TOFFSETON (141), TOFFSETOFF (142): a tool offset of seven values.
class TOFFSETCommand : public Command {
public:
    explicit TOFFSETCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    // Reads exactly elements 0..6 of "calData" and "datatype".
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string coord = "RF";                                  // frame code of the offset
    std::string calData[7] = {"0", "0", "0", "0", "0", "0", "0"};  // number or variable name each
    int datatype[7] = {0, 0, 0, 0, 0, 0, 0};                  // JSON only
};

// SWITCHSYNC (51).
class SWITCHSYNCCommand : public Command {
public:
    explicit SWITCHSYNCCommand(Type t = CMD_SWITCHSYNC) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int syncgroup = 0;
};

// SWITCHPAYLOAD (216).
class SWICHPAYLOADCommand : public Command {
public:
    explicit SWICHPAYLOADCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string stringVar = " ";  // payload as a variable name
    int intVar = 0;               // payload number
    int posIDType = 0;            // 0: intVar; 1: stringVar; other values write no payload
};
