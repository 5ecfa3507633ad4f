#pragma once
// Palletizing instructions (PALCommand): pallet on/off, grippers, pallet
// description, the three pallet moves PALENTER / PALSHIFT / PALREAL with
// their motion bindings, pallet clear, the press-tending PH_PALON /
// PH_PALOFF and the operand-list instructions PALLET_POS and
// PAL_SET_EXAMPLE.
#include "command.h"

#include <json/value.h>
#include <string>

class ParaVCommand;
class ParaPlCommand;
class ParaAccCommand;
class ParaDecCommand;
class ParaTimeCommand;

// PALON (71), PALGRIPPER (72), PALLET (73), PALENTER (74), PALSHIFT (75),
// PALREAL (76), PALCLEAR (77), PALOFF (78), PH_PALON (203), PH_PALOFF (204),
// PALLET_POS (218), PAL_SET_EXAMPLE (219).
class PALCommand : public Command {
public:
    static const int kPointOperands = 10;
    static const int kNumOperands = 3;

    explicit PALCommand(Type t) : Command(t) {}
    ~PALCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    // Always ends with all five bindings (literals of "V", "PL", "ACC",
    // "DEC" and "time" where the JSON has no binding object).
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 1;
    int STACKTYPE = 0;
    int NUM = 0;
    int MULTIPAL = 0;
    int tool = 0;                 // number of grippers
    int xyOpt = 0;                // PALENTER: ON when not 0
    int zOpt = 0;                 // PALENTER: ON when not 0
    int Posture = 0;
    std::string moveType = "MovC";   // "MovJ", "MovL" or "MovC"
    double V = 0.0;               // plain values (JSON only)
    int PL = 0;
    double ACC = 0.0;
    double DEC = 0.0;
    int time = 0;
    int m_pointVariableType[kPointOperands] = {};
    int m_numVariableType[kNumOperands] = {};   // 0 integer literal, 1 variable
    // Operand counters of the job-file reader; neither in JSON nor in the line.
    int numVariableCount = 0;     // numeric operands filled (at most 3)
    int pointVariableCount = 1;   // next position operand slot (1..9)
    int operandCount = 0;         // position operands met on the line
    ParaVCommand* ParaV = nullptr;        // owned
    ParaPlCommand* ParaPL = nullptr;      // owned
    ParaAccCommand* ParaACC = nullptr;    // owned
    ParaDecCommand* ParaDEC = nullptr;    // owned
    ParaTimeCommand* ParaTIME = nullptr;  // owned
    int vUnit = 0;                // unit of the plain speed (JSON only)
    std::string pointVariableName[kPointOperands];
    std::string PalVar = "[-]";
    std::string PalLevel = "[-]";
    std::string VARNAME = "[-]";
    std::string PalNumber = "[-]";
    std::string variableData[kNumOperands];
};
