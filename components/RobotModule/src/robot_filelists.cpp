// The controller's file-list replies: the job-file sums (0x5533), parts of a
// robot's job-file list (0x5534), the end of the lists (0x5535), and the log
// and ENI lists (0x5543, 0x5546). The facade does not read them; it re-emits
// each one unparsed on its own thread, where a file channel takes them.
#include "robot.h"

#include "tcpconnectmodule.h"

void Robot::wireFileLists()
{
    // Auto connections: the link emits on its own thread, so the relays run
    // queued on the facade's thread, in the order the replies arrived.
    connectLink(SIGNAL(recvJobSumlist(QByteArray)), SLOT(robot_net_slot_JobSumlist(QByteArray)));
    connectLink(SIGNAL(recvJobFileList(QByteArray)), SLOT(robot_net_slot_JobFileList(QByteArray)));
    connectLink(SIGNAL(recvJobFileInfoFinish()), SLOT(robot_net_slot_JobFileInfoFinish()));
    connectLink(SIGNAL(recvControlLoglist(QByteArray)), SLOT(robot_net_slot_ControlLogList(QByteArray)));
    connectLink(SIGNAL(recvControlENIlist(QByteArray)), SLOT(robot_net_slot_ControlENIList(QByteArray)));
}

void Robot::robot_net_slot_JobSumlist(QByteArray data)
{
    emit robot_job_Sum_list(data);
}

void Robot::robot_net_slot_JobFileList(QByteArray data)
{
    emit robot_job_File_list(data);
}

void Robot::robot_net_slot_JobFileInfoFinish()
{
    emit robot_job_File_Info_Finish();
}

void Robot::robot_net_slot_ControlLogList(QByteArray data)
{
    emit robot_ControlLog_list(data);
}

void Robot::robot_net_slot_ControlENIList(const QByteArray& data)
{
    emit robot_ControlENI_list(data);
}
