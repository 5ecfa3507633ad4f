// Link control, sending, the event-processing wait and the blocking
// rendezvous of the facade.
#include "robot.h"
#include "replyclaims.h"
#include "ovk/tsanlock.h"

#include "jsonwriter.h"
#include "morerobot.h"
#include "tcpconnectmodule.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <json/value.h>

#include <algorithm>
#include <thread>

namespace {
constexpr quint16 kSetOperationMode = 0x2101;
constexpr quint16 kIdentityQuery = 0x5052;
constexpr quint16 kRunStateQuery = 0x3D02;
} // namespace

void Robot::wireLink()
{
    // First: the link asks it from its first frame on (replyAwaited).
    claimBook.reset(new ClaimBook(ClaimBook::LinkView{
        [this] { return getIsConnected(); },
        [this] { return linkEpoch(); },
        [this] {
            if (link)
                link->replyAwaited();
        },
    }));
    QObject::connect(this, SIGNAL(send_Stop_Move_Command(int)),
                     link.data(), SLOT(sendStopMoveCommand(int)), Qt::AutoConnection);
    QObject::connect(this, SIGNAL(setLastPingTime(QDateTime)),
                     link.data(), SLOT(setLastPingTime(QDateTime)), Qt::AutoConnection);
    // Removed by the destructor, which waits for a call under way.
    link->setAwaitedReplies([this](int word) { return replyAwaited(word); });
}

void Robot::startTcpThread()
{
    if (link && !link->startTcpThread())
        qDebug() << tr("链路线程启动超时");
}

void Robot::robot_startConnectToC()
{
    if (link)
        link->startConnectToC();
}

void Robot::restartLinkThread()
{
    if (link && !link->restartOnLinkThread())
        qDebug() << tr("链路线程启动超时");
}

void Robot::stopLinkThread()
{
    if (link)
        link->stopTcpThread();
}

bool Robot::linkDown() const
{
    return !getIsConnected();
}

bool Robot::getIsConnected() const
{
    return link && link->isLinkConnected();
}

quint64 Robot::linkEpoch() const
{
    return link ? link->connectionEpoch() : 0;
}

void Robot::robot_DisconnectToC()
{
    if (link)
        link->DisconnectToC();
    // Only this facade is forgotten: when another one has become the current
    // facade meanwhile (a callback reconnected), it stays.
    Robot* self = this;
    _pInstance.compare_exchange_strong(self, nullptr);
    // Nothing can answer a query on a stopped link; no waiter should sit
    // out its bound.
    robot_func_sync_cancel();
}

void Robot::robot_setwd_slot_changeIP(QString ip)
{
    // Robot::ip keeps the old address: the file channel goes on using it.
    if (link)
        link->resetIP(ip);
}

bool Robot::get_handDisConnect() const
{
    return link ? link->get_handDisConnect() : false;
}

bool Robot::linkActive() const
{
    return link && link->isLinkActive();
}

bool Robot::addressedTo(const QString& address) const
{
    return ip == address && link && link->address() == address;
}

bool Robot::sendCommandData(const quint16& command, const QByteArray& payload)
{
    if (command == kSetOperationMode) {
        setRecRunModeSpeed(false);
        const QDateTime now = QDateTime::currentDateTime();
        ovk::MutexLocker locker(&valuesMutex);
        lastDataRecvTime = now;
    }
    return link ? link->sendCommand(command, payload) : false;
}

bool Robot::sendRawData(const QByteArray& data)
{
    return link ? link->sendRawData(data) : false;
}

void Robot::getID()
{
    sendCommandData(kIdentityQuery, QByteArray());
}

void Robot::getRobotState()
{
    Json::Value root(Json::objectValue);
    root["robot"] = MoreRobot::getCurrentRobot();
    // Straight to the link, not through sendCommandData.
    if (link)
        link->sendCommand(kRunStateQuery, ovk::compactPayload(root));
}

void Robot::setLastDataRecvTime(QDateTime time)
{
    {
        ovk::MutexLocker locker(&valuesMutex);
        lastDataRecvTime = time;
    }
    emit setLastPingTime(time);
}

void Robot::Delayms(unsigned int ms)
{
    if (ms == 0)
        return;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = static_cast<qint64>(ms);

    QThread* const thread = QThread::currentThread();
    // A thread that has an event dispatcher, or can get one from the
    // application object, runs an event loop; any other thread has nothing
    // that could be delivered to it.
    const bool canLoop = QAbstractEventDispatcher::instance(thread) != nullptr
                         || QCoreApplication::instance() != nullptr;
    if (!canLoop) {
        qint64 left;
        while ((left = total - clock.elapsed()) > 0)
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kDelaySliceMs)));
        return;
    }

    // Each slice runs the thread's event loop until a timer of at most
    // kDelaySliceMs ends it: events are handled as they arrive, and the
    // thread sleeps in between instead of polling.
    QEventLoop loop;
    QTimer slice;
    slice.setSingleShot(true);
    slice.setTimerType(Qt::PreciseTimer);
    QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
    qint64 left;
    while ((left = total - clock.elapsed()) > 0) {
        slice.start(static_cast<int>(std::min<qint64>(left, kDelaySliceMs)));
        loop.exec(QEventLoop::AllEvents);
        slice.stop();
    }
}

void Delayms(unsigned int ms)
{
    Robot::Delayms(ms);
}

// ---- rendezvous -------------------------------------------------------------

namespace {

// What a waiter took at robot_func_sync_init and carries to its own
// robot_func_sync_wait: the facade and the wake-up count at that moment.
// Kept per thread, not on the facade: with several waiting threads, a later
// init on another thread must not move the mark of a waiter that was already
// woken but has not yet taken the mutex back.
struct SyncTicket {
    const Robot* robot = nullptr;
    quint64 generation = 0;
    quint64 cancels = 0;
};
thread_local SyncTicket syncTicket;

} // namespace

void Robot::robot_func_sync_init()
{
    ovk::lock(syncMutex);
    syncOwner.store(QThread::currentThreadId());
    syncTicket.robot = this;
    syncTicket.generation = syncGeneration;
    syncTicket.cancels = syncCancels;
}

bool Robot::robot_func_sync_wait()
{
    return robot_func_sync_wait(kSyncWaitTimeoutMs);
}

bool Robot::robot_func_sync_wait(int timeoutMs)
{
    // Without the mutex from robot_func_sync_init the wait would be undefined;
    // refuse it instead (the caller reads the stored values either way).
    if (syncOwner.load() != QThread::currentThreadId()) {
        qDebug() << tr("等待回复前未加锁");
        return false;
    }
    // This thread's marks from its init: any wake-up after it ends the wait,
    // none from before it does; so does a cancellation after it.
    const bool own = syncTicket.robot == this;
    const quint64 mark = own ? syncTicket.generation : syncGeneration;
    const quint64 cancelMark = own ? syncTicket.cancels : syncCancels;
    syncTicket = SyncTicket();
    // The wait gives the mutex up: from here on this thread is not its owner
    // (another thread's init may take it meanwhile).
    syncOwner.store(nullptr);
    if (timeoutMs > 0) {
        QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
        while (syncGeneration == mark && syncCancels == cancelMark
               && ovk::wait(syncCondition, syncMutex, deadline)) {
        }
    }
    const bool woken = syncGeneration != mark;
    const bool cancelled = syncCancels != cancelMark;
    // A mode reply after this wait began asks its waiters to hold back a
    // moment; the pause is theirs, not the reading thread's.
    const auto resumeAt = woken && syncPauseMark > mark ? syncResumeAt : std::chrono::steady_clock::time_point();
    ovk::unlock(syncMutex);
    if (resumeAt > std::chrono::steady_clock::now())
        std::this_thread::sleep_until(resumeAt);
    if (!woken && cancelled)
        qDebug() << tr("链路已停止，不再等待回复");
    else if (!woken && timeoutMs > 0)
        qDebug() << tr("等待控制器回复超时") << timeoutMs << "ms";
    return woken;
}

void Robot::robot_func_sync_cancel()
{
    advanceSync(syncCancels);
    // The matched requests end too.
    claimBook->cancelAll();
}

void Robot::robot_func_sync_done()
{
    static const std::string noKey;
    finishReply(&noKey, 0);
}

void Robot::robot_func_sync_done_keyed(const std::string* key)
{
    finishReply(key, 0);
}

void Robot::robot_func_sync_done_paused(int pauseMs)
{
    static const std::string noKey;
    finishReply(&noKey, std::max(pauseMs, 0));
}

void Robot::finishReply(const std::string* key, int pauseMs, const int* reports)
{
    // Only a waking slot runs inside the dispatcher; a call from anywhere
    // else ends no matched query.
    const int word = TcpConnectModule::wordBeingDispatched();
    if (word >= 0)
        claimBook->takeReply(word, key, pauseMs, reports, TcpConnectModule::readPositionBeingDispatched());
    if (pauseMs > 0) {
        const auto resumeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
        if (syncOwner.load() == QThread::currentThreadId()) {
            syncPauseMark = syncGeneration + 1;
            syncResumeAt = resumeAt;
        } else {
            ovk::MutexLocker locker(&syncMutex);
            syncPauseMark = syncGeneration + 1;
            syncResumeAt = resumeAt;
        }
    }
    advanceSync(syncGeneration);
}

void Robot::advanceSync(quint64& counter)
{
    // A waking slot (or a cancel) that runs on the very thread that took the
    // mutex (it processed events between init and wait) already holds it;
    // locking the non-recursive mutex again would hang that thread.
    if (syncOwner.load() == QThread::currentThreadId()) {
        ++counter;
        return;
    }
    {
        ovk::MutexLocker locker(&syncMutex);
        ++counter;
    }
    // Woken after the unlock, the waiter finds the mutex free instead of
    // waking only to sleep on it once more.
    syncCondition.wakeAll();
}

bool Robot::robot_func_sync_request(quint16 command, const QByteArray& payload)
{
    robot_func_sync_init();
    sendCommandData(command, payload);
    return robot_func_sync_wait();
}

// ---- matched replies --------------------------------------------------------

bool Robot::finishReplyIfAwaited(const std::string& key)
{
    const int word = TcpConnectModule::wordBeingDispatched();
    if (word < 0 || !claimBook->takeReply(word, &key, 0, nullptr, TcpConnectModule::readPositionBeingDispatched()))
        return false;
    advanceSync(syncGeneration);
    return true;
}

bool Robot::awaitReplies(std::initializer_list<quint16> replyWords, const std::function<void()>& send,
                         const std::function<void()>& copyOut, int timeoutMs, bool* sent)
{
    // A word that carries a key, named alone: any reply of that word.
    std::vector<ReplyKind> kinds;
    for (quint16 word : replyWords)
        kinds.push_back(ReplyKind{word, std::string(), replyCarriesKey(word)});
    return awaitReplies(kinds, send, copyOut, timeoutMs, sent);
}

bool Robot::awaitReplies(const std::vector<ReplyKind>& kinds, const std::function<void()>& send,
                         const std::function<void()>& copyOut, int timeoutMs, bool* sent)
{
    return runRequest(kinds, {}, send, copyOut, timeoutMs, sent, false, kAsksNothing, false);
}

bool Robot::actAndAwaitReply(const std::vector<ReplyKind>& kinds, const std::function<void()>& send,
                             int timeoutMs, bool* sent, int asks, bool onlyAsked)
{
    return runRequest(kinds, {}, send, nullptr, timeoutMs, sent, true, asks, onlyAsked);
}

bool Robot::actAndAwaitReply(const std::vector<ReplyKind>& kinds, const std::vector<ReplyKind>& drawn,
                             const std::function<void()>& send, const std::function<void()>& copyOut,
                             int timeoutMs, bool* sent, int asks, bool onlyAsked,
                             const std::function<void()>& handedOver)
{
    return runRequest(kinds, drawn, send, copyOut, timeoutMs, sent, true, asks, onlyAsked, handedOver);
}

bool Robot::runRequest(const std::vector<ReplyKind>& kinds, const std::vector<ReplyKind>& drawn,
                       const std::function<void()>& send, const std::function<void()>& copyOut, int timeoutMs,
                       bool* sent, bool acts, int asks, bool onlyAsked,
                       const std::function<void()>& handedOver)
{
    if (sent)
        *sent = false;
    OutstandingRequest request(*claimBook, kinds, drawn, copyOut, timeoutMs,
                               acts ? OutstandingRequest::Urgency::Acts : OutstandingRequest::Urgency::Query, asks,
                               onlyAsked);
    if (!request.takeTurn())
        return request.giveUp();
    request.send(send);
    if (handedOver)
        handedOver();
    const bool replied = request.awaitReply();
    // Known for certain only now: a query's request still waiting to be
    // written when its call gave up was dropped.
    if (sent)
        *sent = request.wentOut();
    return replied;
}

bool Robot::replyAwaited(int word)
{
    return claimBook->awaited(word);
}
