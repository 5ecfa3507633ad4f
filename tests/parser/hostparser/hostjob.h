#pragma once
// What a host does with jobs: a job of one joint move, stored with
// storeFile and opened again with ProgramJOB::open.
#include <memory>
#include <string>

#include "jobopen.h"
#include "movecommand.h"
#include "program.h"

namespace hostjob {

const char kRobot[] = "R_GENERAL_6S";
const char kCooperative[] = "NoCooperative";

// NOP, MOVJ P0001 at 20 %, END.
inline std::unique_ptr<ProgramJOB> makeJob(const char* name)
{
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen(name, kRobot, kCooperative));
    auto* target = new RobotPos;
    target->setPosKey("P0001");
    for (double value : {0.0, 10.0, 20.0, 0.0, -30.0, 0.0})
        target->appendValue(value);
    job->insertPosition("P0001", target);
    auto* move = new MoveCommand(Command::CMD_MOVJ);
    move->positionId = "P0001";
    move->robotPos = target;
    move->ParaV = new ParaVCommand;
    move->ParaV->data = 20;
    move->ParaV->m_vUnit = 2;
    Command* line = move;
    job->insertCommand(1, line);
    return job;
}

struct Opened {
    std::unique_ptr<ProgramJOB> job;
    int err = -100;
};

inline Opened open(const std::string& path)
{
    Opened o;
    o.job.reset(ProgramJOB::open(path.c_str(), kRobot, o.err, kCooperative));
    return o;
}

} // namespace hostjob
