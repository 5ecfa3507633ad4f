#pragma once
// Conveyor tracking instructions: CONVEYOR_ON, CONVEYOR_OFF,
// CONVEYOR_CHECKPOS, CONVEYOR_CHECKEND, CONVEYOR_POS and CONVEYOR_REMOVE.
// CONVEYOR_ON tracks towards a stored position (by key or by name) or the
// target OUTP with a speed and an acceleration binding.
#include "command.h"
#include "motionparams.h"

#include <json/value.h>
#include <string>

class RobotPos;

class CONYTRACKCommand : public Command {
public:
    explicit CONYTRACKCommand(Type type) : Command(type) {}
    ~CONYTRACKCommand() override;

    std::string toString() const override;
    // "vUnit", "V" and "ACC" are read but never written; "RobotPos" is
    // written whenever m_postype is 0 and a position is set.
    Json::Value toJson() const override;
    // Makes both bindings new; takes "RobotPos" only for CONVEYOR_ON with
    // m_postype 0.
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    RobotPos* getRobotPos() const override;
    std::string getRobotPosId() const override;

    int ID = 1;                      // conveyor number
    std::string m_positionId;        // key of the target (posidtype 0, CONVEYOR_POS)
    RobotPos* robotPos = nullptr;    // the job's position, or an own copy
    bool ownsRobotPos = false;       // robotPos was built for this instruction alone
    int vUnit = 1;                   // read from JSON only
    int m_postype = 0;               // CONVEYOR_ON: 0 a position, otherwise OUTP
    double V = 0.0;                  // plain speed (read only)
    double ACC = 0.0;                // plain acceleration (read only)
    // Owned bindings; either may be null (the line then writes the literal
    // of V in mm/s or of ACC).
    ParaVCommand* ParaV = nullptr;
    ParaAccCommand* ParaACC = nullptr;
    std::string posidname;           // target name (posidtype 1)
    int posidtype = 0;               // 0 by key, 1 by name
    int removeType = 0;              // operand of CONVEYOR_REMOVE
};
