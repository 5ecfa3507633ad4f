#pragma once
// Seam finding (SeamFindCommand) and touch search (SEARCHCommand)
// instructions.
#include "command.h"

#include <json/value.h>
#include <string>

class RobotPos;
class ParaVCommand;
class ParaAccCommand;
class ParaPlCommand;

// SEARCH_INITIALIZE (134), SEARCH_MEASURE (135), SEARCH_CORR (136),
// SEARCH_CANCELCORR (137), SEARCH_CALBR (138), SEARCH_OFF (139).
class SeamFindCommand : public Command {
public:
    explicit SeamFindCommand(Type t) : Command(t) {}

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int m_searchNetID = 0;
    int m_searchProID = 0;
    int m_searchCorrect = 0;
    int m_searchFeaturePA = 0;
    int m_searchFeaturePB = 0;
    int m_searchFeaturePC = 0;
    int m_searchWorkPieNum = 0;
    int m_searchtaskNum = 0;
    int m_searchUserCoord = 0;
    int m_searchToolCoord = 0;
};

// SEARCH_START (151), SEARCH_STATIC (152), SEARCH_DYNAMIC (153),
// SEARCH_CALC (154), SEARCH_END (155), SEARCH_OFFSET (156),
// SEARCH_OFFSETEND (157). The continuous-motion queue builds these with the
// constructor and sets the plain fields only; reading JSON always ends with
// the three motion bindings (literals of "velocity", "acc" and "pl" when the
// JSON has none).
class SEARCHCommand : public Command {
public:
    explicit SEARCHCommand(Type t) : Command(t) {}
    ~SEARCHCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    // Only SEARCH_DYNAMIC takes the embedded position ("RobotPos"/"noFile").
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    RobotPos* getRobotPos() const override;

    std::string position1Id;        // also the position of SEARCH_DYNAMIC and SEARCH_OFFSET
    std::string position2Id;
    std::string position3Id;
    std::string position4Id;
    std::string position5Id;
    std::string position6Id;
    std::string positionOutId;      // result position
    int searchParacoordinate = 1;
    double length = 0.0;
    int ID = 1;
    int tableID = 1;
    int senseType = 1;
    int pointEffet = 0;             // SEARCH_DYNAMIC: 0 motion bindings, 1 table and result
    int artifactType = 0;
    int calculType = 0;
    int coordNum = 1;
    int pl = 0;
    double velocity = 0.0;
    double acc = 0.0;
    double delay = 0.0;
    RobotPos* robotPos = nullptr;   // dynamic search position: the job's, or an own one
    bool ownsRobotPos = false;      // robotPos was built for this instruction alone
    ParaVCommand* ParaV = nullptr;      // owned
    ParaAccCommand* ParaACC = nullptr;  // owned
    ParaPlCommand* ParaPL = nullptr;    // owned
    std::string posidname;          // written in place of position1Id when posidtype is 1
    int posidtype = 0;
};
