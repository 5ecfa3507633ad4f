// Job-file transfers through the C interface: synchronise the local job store
// with the controller's job files, and upload the host's job files. Both hand
// over to a new file-channel object and return; the transfer goes on as the
// host thread's events are processed (each C call delivers them to a host
// without an event loop of its own). Called on another thread, the whole
// start is handed to the host thread (Robot::startOnOwnThread): the object
// is made there, the store's folders are opened and listed there, and the
// transfer runs there to its end, as if the host thread had called.
#include "capi_internal.h"

#include "tcpupdownfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <unistd.h>

namespace {

// The file channel that the last download_job wired to the facade's
// file-list signals.
QPointer<TcpUpDownFile> wiredChannel;

// The facade's job-file list replies go to `channel` only: a plain C host
// cannot connect them itself, and a replaced channel must not act on the
// lists of a newer synchronisation.
void wireJobLists(Robot* robot, TcpUpDownFile* previous, TcpUpDownFile* channel)
{
    const QPointer<TcpUpDownFile> olds[] = {previous, wiredChannel};
    for (const QPointer<TcpUpDownFile>& old : olds) {
        if (!old || old == channel)
            continue;
        QObject::disconnect(robot, &Robot::robot_job_Sum_list, old, &TcpUpDownFile::recvJobFileSumList);
        QObject::disconnect(robot, &Robot::robot_job_File_list, old, &TcpUpDownFile::recvJobFileList);
        QObject::disconnect(robot, &Robot::robot_job_File_Info_Finish, old,
                            &TcpUpDownFile::recvJobFileInfoFinish);
        // A synchronisation of ours still waiting for its lists can never go
        // on now; it is idle (no connection, no open file), so it goes at
        // once, reported. One that has decided finishes its transfers by
        // itself.
        if (old->getReleaseWhenDone() && old->transType == TRANS_JOB_DOWNLOAD && !old->syncDecided) {
            old->abandonListWait(QStringLiteral("a new synchronisation replaced it"));
            delete old.data();
        }
    }
    wiredChannel = channel;
    if (!channel)
        return;
    QObject::connect(robot, &Robot::robot_job_Sum_list, channel, &TcpUpDownFile::recvJobFileSumList,
                     Qt::UniqueConnection);
    QObject::connect(robot, &Robot::robot_job_File_list, channel, &TcpUpDownFile::recvJobFileList,
                     Qt::UniqueConnection);
    QObject::connect(robot, &Robot::robot_job_File_Info_Finish, channel,
                     &TcpUpDownFile::recvJobFileInfoFinish, Qt::UniqueConnection);
}

// The link went down (or connect_robot replaced the facade) while a
// handed-over start waited for the host thread: nothing starts, as for a
// call made while it is down, but the host is told. A call on the host
// thread has looked already.
bool linkWentDown(Robot* robot, bool handedOver, const char* what)
{
    if (!handedOver || !robot->linkDown())
        return false;
    qDebug() << what << "not started: the link went down before the host thread took the start over";
    return true;
}

void startSynchronisation(Robot* robot, bool handedOver)
{
    if (linkWentDown(robot, handedOver, "download_job"))
        return;
    const QPointer<TcpUpDownFile> previous = robot->upDownFile;
    // The start only sends the list request; the replies are delivered as
    // events later, after the wiring below.
    robot->downLoadJobFile();
    wireJobLists(robot, previous.data(), robot->upDownFile);
}

void startHostUpload(Robot* robot, bool handedOver)
{
    if (linkWentDown(robot, handedOver, "upload_job"))
        return;
    const QString store = TcpUpDownFile::hostJobStore();
    qDebug() << "upload_job: application directory" << TcpUpDownFile::storeBaseDirectory();

    // Each folder is opened this once: its files are listed through it, and
    // the transfer sends them from it (its own copy) until it ends.
    int folders[4] = {-1, -1, -1, -1};
    QStringList names;
    QStringList undecodable;
    for (int k = 1; k <= 4; ++k) {
        const QString prefix = QStringLiteral("R") + QString::number(k);
        const QString folder = store + QLatin1Char('/') + prefix;
        qDebug() << "upload_job: folder" << folder;
        folders[k - 1] = ovk::openFolder(QFile::encodeName(folder).constData());
        QList<TcpUpDownFile::JobFolderFile> files;
        QList<QByteArray> undecodableNames;
        TcpUpDownFile::listJobFolder(folders[k - 1], files, undecodableNames);
        // Backups stay on the host unnamed, as hidden files do (the
        // listing leaves those out).
        for (const TcpUpDownFile::JobFolderFile& file : files) {
            if (!TcpUpDownFile::isBackupName(file.name))
                names.append(prefix + file.name);
        }
        for (const QByteArray& name : undecodableNames) {
            if (!TcpUpDownFile::isBackupName(QString::fromLatin1(name)))
                undecodable.append(prefix + TcpUpDownFile::readableName(name));
        }
    }
    qDebug() << "upload_job: files" << names;
    // The channel names those it cannot send, and counts them.
    TcpUpDownFile::startHostJobUpload(robot, names, undecodable, folders);
    for (const int fd : folders) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Runs `start` on the host thread: now on it, otherwise handed over (it
// then finds the facade as it is when the host thread takes it over).
void onHostThread(Robot* robot, const char* what, void (*start)(Robot*, bool))
{
    if (QThread::currentThread() == robot->thread()) {
        start(robot, false);
        return;
    }
    robot->startOnOwnThread(what, [robot, start] { start(robot, true); });
}

} // namespace

extern "C" {

void download_job(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    // While the link is down (lost, or stopped by disconnect_robot) nothing
    // starts: the list request would be dropped, and the local store would
    // be emptied for lists that never come.
    if (!robot || robot->linkDown())
        return;
    onHostThread(robot, "download_job", &startSynchronisation);
}

void upload_job(void)
{
    ovk::capi::CApiEntry entry;
    Robot* robot = entry.robot();
    // While the link is down (lost, or stopped by disconnect_robot) nothing
    // starts: no file channel is opened to a controller the host has let go.
    if (!robot || robot->linkDown())
        return;
    onHostThread(robot, "upload_job", &startHostUpload);
}

} // extern "C"
