#pragma once
// The robot's own moves: one class for the 22 move kinds (MOVJ, MOVL, MOVC,
// MOVCA, IMOV, MOVS, CIL, MOVJEXT, MOVLEXT, MOVCEXT, CILEXT_BEGIN,
// CILEXT_MOVE, the four DOUBLE moves, SAMOV, the four laser shapes and
// POLISH_EDGE). The kind selects the keyword and the fields the line uses.
//
// The motion parameters exist twice: as flat numbers, which the JSON form
// always carries, and as bindings, which can name a variable and which the
// line uses. Reading JSON makes all seven bindings (from the binding objects,
// or as literals from the flat numbers; a laser shape's speed literal takes
// the flat unit too). A move built by other means may
// lack any binding; its line then writes the literal that reading its JSON
// form would build from the flat number, except that PL is written as the
// real `pl` and a laser shape writes its flat speed in its flat unit `vUnit`
// (the job-file reader fills only those flat fields from a shape's line).
//
// The line of a joint or linear move, for example
//   MOVJ P0001 VJ = 50 % PL = 0 ACC = 20 DEC = 20 0
// ends in the move's time parameter: a blank and the number (or the name of
// the variable that supplies it) of the time binding ParaTIME, with no
// keyword; 0 when the move sets no time. A move without ParaTIME writes its
// flat `time` there. Every move kind but CILEXT_BEGIN, CILEXT_MOVE and the
// laser rectangle, middle hole and hexagon ends in it (before the
// " DISABLE" of a disabled move).
#include "command.h"
#include "motionparams.h"

#include <json/value.h>
#include <string>

class RobotPos;

class MoveCommand : public Command {
public:
    explicit MoveCommand(Type type);
    ~MoveCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    RobotPos* getRobotPos() const override;
    // positionId, also when the target is a position reference.
    std::string getRobotPosId() const override;
    // {"RobotPos": the position's JSON} when a position is set, else null.
    virtual Json::Value toPoint() const;

    // Whether a move of `type` carries a target position (all but
    // CILEXT_BEGIN and CILEXT_MOVE).
    static bool takesPosition(int type);
    // Whether `type` is one of the 22 move kinds.
    static bool isMoveType(int type);
    // Whether a move of `type` is a laser shape, whose speed without a
    // binding is its flat speed in its flat unit `vUnit`, also when its JSON
    // form is read.
    static bool flatSpeedShape(Type type);

    // Flat parameters (JSON only; the line uses the bindings).
    double velocity = 0.0;
    // Unit code of `velocity` in the JSON form (0 cm/s, 1 mm/s, 2 %). The
    // line does not take it: the speed binding ParaV decides the unit
    // (ParaV->m_vUnit, 2 for a joint speed in per cent), and a move without
    // ParaV writes `velocity` in mm/s (the four laser shapes in `vUnit`).
    // Set the speed through ParaV.
    int vUnit = 0;
    double acc = 0.0;
    double dec = 0.0;
    double pl = 0.0;
    // Shapes (laser kinds).
    double radius = 0.0;
    double side = 0.0;
    double length = 0.0;
    double width = 0.0;
    double margin = 0.0;
    int spin = 0;
    int sync = 0;
    int time = 0;
    int ctype = 0;             // CTYPE number of the line; JSON only

    // Target: the key of a stored position (posidtype 0) or a position
    // reference through an integer variable (posidtype 1, no position).
    std::string positionId;
    RobotPos* robotPos = nullptr;   // the job's position, or an own one
    bool ownsRobotPos = false;      // robotPos was built for this move alone

    std::string imovecoord = "UF";  // IMOV, SAMOV
    int para = 0;                   // ID of CIL, CILEXT_BEGIN
    int polish = 0;                 // POLISH_EDGE: T, ID, ANGLE
    int polishID = 1;
    double polishAngle = 0.0;
    std::string posidname;
    int posidtype = 0;

    // Owned bindings; any may be null.
    ParaVCommand* ParaV = nullptr;
    ParaAccCommand* ParaACC = nullptr;
    ParaDecCommand* ParaDEC = nullptr;
    ParaPlCommand* ParaPL = nullptr;
    ParaTimeCommand* ParaTIME = nullptr;
    ParaSpinCommand* ParaSPIN = nullptr;
    ParaSyncCommand* ParaSYNC = nullptr;

private:
    // Line pieces of the bindings, or of the literal standing in for a
    // missing one.
    std::string speedText() const;
    std::string accText() const;
    std::string decText() const;
    std::string plText() const;
    std::string timeText() const;
    std::string spinText() const;
    std::string syncText() const;
};
