#pragma once
// I/O instructions: DOUT, DIN, AOUT, AIN, PULSEOUT and READ_DOUT (IOCommand),
// AITOON / AITOOFF (AITOCommand) and FORCESET (FORCESETCommand).
#include "command.h"

#include <json/value.h>
#include <string>

class ParaVarCommand;

// DOUT (16), DIN (17), AOUT (20), AIN (21), PULSEOUT (22), READ_DOUT (99).
// The digital forms take their port from ParaGroup (a number or a variable);
// reading JSON always ends with a binding (a literal 0 when the JSON has no
// "ParaGroup").
class IOCommand : public Command {
public:
    explicit IOCommand(Type t) : Command(t) {}
    ~IOCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int group = -1;                       // JSON only
    int groupValue = -1;                  // JSON only
    std::string groupType;                // port designator, e.g. "OT#", "IN#"
    int portId = -1;                      // analog port of AOUT / AIN
    double portValue = -1.0;              // value of DOUT / AOUT when !valueIsVariant
    bool valueIsVariant = false;          // DOUT / AOUT take the variable varName
    int varType = 0;                      // JSON only
    std::string varName;                  // value of DOUT / AOUT, or destination of DIN / AIN / READ_DOUT
    int sum = 0;                          // PULSEOUT SUM
    int rate = 0;                         // PULSEOUT RATE
    double time = 0.0;                    // DOUT T
    int errorHanding = 0;                 // last number of the DOUT line
    ParaVarCommand* ParaGroup = nullptr;  // owned: port of DOUT / DIN / READ_DOUT

private:
    std::string portText() const;
};

// AITOON (18), AITOOFF (19): couples an analog input to an analog output.
class AITOCommand : public Command {
public:
    explicit AITOCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ain = 1;
    int aout = 1;
    double para1 = 0.0;
    double para2 = 0.0;
    double para3 = 0.0;
};

// FORCESET (43). Writes its line whatever its kind.
class FORCESETCommand : public Command {
public:
    explicit FORCESETCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int gVarType = 2;                  // JSON only
    std::string gVarName = "GIOO1";    // letters O, as the controller spells it
};
