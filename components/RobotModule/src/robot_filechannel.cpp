// The facade's two file-transfer starters. Each transfer gets a file-channel
// object of its own; an earlier one goes on with its own connection.
#include "robot.h"

#include "tcpupdownfile.h"

void Robot::downLoadJobFile()
{
    auto* channel = new TcpUpDownFile(this, nullptr);
    channel->setReleaseWhenDone(true);
    upDownFile = channel;
    channel->startDownLoadJobFileFromController();
}

void Robot::setUpLoadJobFileName(QStringList names)
{
    auto* channel = new TcpUpDownFile(this, nullptr);
    channel->setReleaseWhenDone(true);
    upDownFile = channel;
    channel->setUpLoadJobFileName(names);
}
