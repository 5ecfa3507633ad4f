#pragma once
// Messaging instructions: the controller's message channels (OPENMSG,
// CLOSEMSG, MSG_CONN_ST, SENDMSG, PARSEMSG), communication data (READCOMM),
// operator texts (PRINTMSG, WINDOW) and position messages (READPOSMSG,
// SETPOSMSG). Several default variable names are spelt with the letter O in
// place of zero ("AOO1", "GIOO1"); they are kept exactly so.
#include "command.h"

#include <json/value.h>
#include <string>

// SENDMSG (94).
class SENDMSGCommand : public Command {
public:
    explicit SENDMSGCommand(Type t) : Command(t) {}
    ~SENDMSGCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string sendChar;   // text sent
    int ID = 1;             // message channel
};

// MSG_CONN_ST (95).
class MSG_CONN_STCommand : public Command {
public:
    explicit MSG_CONN_STCommand(Type t) : Command(t) {}
    ~MSG_CONN_STCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int m_varType = 0;                   // kind of the result variable (reader's record)
    std::string m_valueName = "AOO1";    // receives the connection state
    int ID = 1;
};

// PARSEMSG (96).
class PARSEMSGCommand : public Command {
public:
    explicit PARSEMSGCommand(Type t) : Command(t) {}
    ~PARSEMSGCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int expvarType = 0;                  // kind of the result variable (reader's record)
    std::string explainValue = "GIOO1";  // receives the result
    int ID = 1;
    int clearCache = 0;
};

// READCOMM (110).
class READCOMMCommand : public Command {
public:
    explicit READCOMMCommand(Type t) : Command(t) {}
    ~READCOMMCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 1;
    int commType = 0;                    // 0 Ethernet, 1 Modbus
    std::string positionId;              // position that receives the data
    std::string m_varname = "GIOO1";
};

// OPENMSG (115), CLOSEMSG (116).
class OPENCLOSEMSGCommand : public Command {
public:
    explicit OPENCLOSEMSGCommand(Type t) : Command(t) {}
    ~OPENCLOSEMSGCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 1;
};

// PRINTMSG (120).
class PRINTMSGCommand : public Command {
public:
    explicit PRINTMSGCommand(Type t) : Command(t) {}
    ~PRINTMSGCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string printChar;
    int printType = 0;                   // 0, 1 or 2
};

// READPOSMSG (173).
class READPOSMSGCommand : public Command {
public:
    explicit READPOSMSGCommand(Type t) : Command(t) {}
    ~READPOSMSGCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int varType = 0;                     // kind of the result variable (reader's record)
    std::string positionId;
    std::string varName = "I001";
    int message = 0;                     // 0 TCS, 1 UCS, 2 CSTYPE, 3 ANGLEUNIT, 4 SHARP
};

// SETPOSMSG (207).
class SETPOSMSGCommand : public Command {
public:
    static const int kValueCount = 5;

    explicit SETPOSMSGCommand(Type t);
    ~SETPOSMSGCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int posidtype = 0;                   // 0: by positionId, else by posidname
    std::string positionId;
    std::string posidname;
    int posDataType[kValueCount] = {};   // kind of each value (reader's record)
    std::string posData[kValueCount];    // all "0": numbers or variable names
    int posDataCount = 0;                // values the reader stored so far; not in JSON
};

// WINDOW (208): a text with one to three choices.
class WINDOWCommand : public Command {
public:
    explicit WINDOWCommand(Type t) : Command(t) {}
    ~WINDOWCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    std::string text1;                   // window text
    std::string text2;                   // choice texts
    std::string text3;
    std::string text4;
    std::string variable;                // receives the chosen value
    int count = 1;                       // number of choices, 1..3
    int value1 = 0;
    int value2 = 0;
    int value3 = 0;
};
