#pragma once
// Spraying instructions: SPRAY_ON, SPRAY_OFF, SPRAY_CHANGE, SPRAY_MOVE and
// SPRAY_STARTPOS. The two moves carry motion parameter bindings; their plain
// numbers (V, PL, ACC, DEC, time) travel in JSON as well and become literal
// bindings when a binding object is absent.
#include "command.h"
#include "motionparams.h"

#include <json/value.h>
#include <string>

class SPRAYCommand : public Command {
public:
    explicit SPRAYCommand(Type type) : Command(type) {}
    ~SPRAYCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    // Makes all five bindings new (from their objects or as literals of the
    // plain members); the job is not used.
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    // Owned bindings; any may be null. A move whose line needs a missing
    // binding writes the literal that reading its plain number would make.
    ParaVCommand* ParaV = nullptr;
    ParaPlCommand* ParaPL = nullptr;
    ParaAccCommand* ParaACC = nullptr;
    ParaDecCommand* ParaDEC = nullptr;
    ParaTimeCommand* ParaTIME = nullptr;

    int gunID = 1;     // " G = "
    int seqID = 1;     // " T = "
    int traID = 1;     // "ID = " of SPRAY_MOVE / SPRAY_STARTPOS
    int colorID = 1;   // " COLOR = "
    int anaID = 1;     // " AO = "; 0 writes flow, sector and atom
    double flow = 0.0;
    double sector = 0.0;
    double atom = 0.0;
    double V = 0.0;    // plain numbers (JSON only)
    int PL = 0;
    double ACC = 0.0;
    double DEC = 0.0;
    int point = 1;     // " POINT = " of SPRAY_STARTPOS
    int time = 0;
};
