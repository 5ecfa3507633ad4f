// The facade's two file-transfer starters. Each transfer gets a file-channel
// object of its own; an earlier one goes on with its own connection, unless
// it has made no progress for a while (then it is cancelled and reported as
// failed, so a stuck transfer cannot keep its connection and buffers). The
// object is made, and its transfer runs, on the facade's own thread,
// whichever thread starts it.
#include "robot.h"

#include "tcpupdownfile.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <memory>

bool Robot::startOnOwnThread(const char* what, std::function<void()> start)
{
    QThread* const own = thread();
    if (QThread::currentThread() == own) {
        start();
        return true;
    }
    // The hand-over is an event queued to this facade: dropped with the
    // facade should it go first (it then starts nothing and holds nothing).
    // A host thread that ends after this look leaves it unrun the same way.
    const char* why = nullptr;
    if (!own || own->isFinished())
        why = "the host thread (the facade's own, the thread of connect_robot) has ended";
    else if (!QAbstractEventDispatcher::instance(own))
        why = "the host thread (the facade's own, the thread of connect_robot) runs no Qt event loop";
    if (why) {
        qDebug().noquote() << what << "refused: a transfer runs only on the host thread, and" << why
                           << "(nothing started)";
        return false;
    }
    // A hand-over dropped unrun (the facade was replaced and freed first)
    // says so as it goes.
    struct HandOver {
        explicit HandOver(const char* w) : what(w) {}
        ~HandOver()
        {
            if (!ran)
                qDebug() << what << "not started: the connection went before the host thread took the start over";
        }
        HandOver(const HandOver&) = delete;
        HandOver& operator=(const HandOver&) = delete;
        const char* const what;
        bool ran = false;
    };
    const auto handOver = std::make_shared<HandOver>(what);
    QMetaObject::invokeMethod(
        this,
        [handOver, start = std::move(start)] {
            handOver->ran = true;
            start();
        },
        Qt::QueuedConnection);
    return true;
}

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
    startOnOwnThread("downLoadJobFile",
                     [this] { TcpUpDownFile::newFacadeTransfer(this)->startDownLoadJobFileFromController(); });
}

void Robot::setUpLoadJobFileName(QStringList names)
{
    setUpLoadJobFileName(names, QStringList());
}

void Robot::setUpLoadJobFileName(QStringList names, QStringList undecodable)
{
    startOnOwnThread("setUpLoadJobFileName",
                     [this, names, undecodable] { TcpUpDownFile::startHostJobUpload(this, names, undecodable); });
}
