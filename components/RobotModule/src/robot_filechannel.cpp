// The facade's two file-transfer starters. Each transfer gets a file-channel
// object of its own; an earlier one goes on with its own connection, unless
// it has made no progress for a while (then it is cancelled and reported as
// failed, so a stuck transfer cannot keep its connection and buffers).
#include "robot.h"

#include "tcpupdownfile.h"

void Robot::downLoadJobFile()
{
    if (upDownFile)
        upDownFile->cancelIfStuck();
    auto* channel = new TcpUpDownFile(this, nullptr);
    channel->setReleaseWhenDone(true);
    upDownFile = channel;
    channel->startDownLoadJobFileFromController();
}

void Robot::setUpLoadJobFileName(QStringList names)
{
    setUpLoadJobFileName(names, QStringList());
}

void Robot::setUpLoadJobFileName(QStringList names, QStringList undecodable)
{
    if (upDownFile)
        upDownFile->cancelIfStuck();
    auto* channel = new TcpUpDownFile(this, nullptr);
    channel->setReleaseWhenDone(true);
    upDownFile = channel;
    for (const QString& shown : undecodable)
        channel->noteNotUploaded(shown, QStringLiteral("the name is not valid UTF-8"));
    channel->setUpLoadJobFileName(names);
}
