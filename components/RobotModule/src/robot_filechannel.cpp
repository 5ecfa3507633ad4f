// The facade's two file-transfer starters. Each transfer gets a file-channel
// object of its own; an earlier one goes on with its own connection, unless
// it has made no progress for a while (then it is cancelled and reported as
// failed, so a stuck transfer cannot keep its connection and buffers).
#include "robot.h"

#include "tcpupdownfile.h"

TcpUpDownFile* TcpUpDownFile::newFacadeTransfer(Robot* facade)
{
    if (facade->upDownFile)
        facade->upDownFile->cancelIfStuck();
    auto* channel = new TcpUpDownFile(facade, nullptr);
    channel->setReleaseWhenDone(true);
    facade->upDownFile = channel;
    return channel;
}

TcpUpDownFile* TcpUpDownFile::startHostJobUpload(Robot* facade, const QStringList& names,
                                                 const QStringList& undecodable, const int* folders)
{
    TcpUpDownFile* channel = newFacadeTransfer(facade);
    for (const QString& shown : undecodable)
        channel->noteNotUploaded(shown, QStringLiteral("the name is not valid UTF-8"));
    channel->startJobUpload(names, hostJobStore(), folders);
    return channel;
}

void Robot::downLoadJobFile()
{
    TcpUpDownFile::newFacadeTransfer(this)->startDownLoadJobFileFromController();
}

void Robot::setUpLoadJobFileName(QStringList names)
{
    setUpLoadJobFileName(names, QStringList());
}

void Robot::setUpLoadJobFileName(QStringList names, QStringList undecodable)
{
    TcpUpDownFile::startHostJobUpload(this, names, undecodable);
}
