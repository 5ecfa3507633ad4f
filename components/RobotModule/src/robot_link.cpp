// Link control, sending, the event-processing wait and the blocking
// rendezvous of the facade.
#include "robot.h"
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
#include <iterator>
#include <thread>

namespace {
constexpr quint16 kSetOperationMode = 0x2101;
constexpr quint16 kIdentityQuery = 0x5052;
constexpr quint16 kRunStateQuery = 0x3D02;
} // namespace

void Robot::wireLink()
{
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
    // The matched queries end too: counted under their mutex, so a query
    // between its look and its wait cannot miss the notice.
    {
        std::lock_guard<std::mutex> lock(claimsMutex);
        ++claimCancels;
    }
    claimsCondition.notify_all();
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

void Robot::finishReply(const std::string* key, int pauseMs)
{
    // Only a waking slot runs inside the dispatcher; a call from anywhere
    // else ends no matched query.
    const int word = TcpConnectModule::wordBeingDispatched();
    if (word >= 0 && key) {
        bool ended = false;
        {
            std::lock_guard<std::mutex> lock(claimsMutex);
            ended = matchReplyLocked(word, *key, pauseMs);
        }
        if (ended)
            claimsCondition.notify_all();
    }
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

namespace {
// A waiting query looks at the link this often: a loss or a stop ends it
// without a notice having to reach it.
constexpr int kLinkLookMs = 20;
} // namespace

bool Robot::awaitReplies(std::initializer_list<quint16> replyWords, const std::function<void()>& send,
                         const std::function<void()>& copyOut, int timeoutMs, bool* sent)
{
    std::vector<ReplyKind> kinds;
    for (quint16 word : replyWords)
        kinds.push_back(ReplyKind{word, std::string()});
    return awaitReplies(kinds, send, copyOut, timeoutMs, sent);
}

bool Robot::claimLive(const ReplyClaim& claim, std::chrono::steady_clock::time_point now, quint64 epoch) const
{
    // Epoch 0: its request is being sent, the connection not known yet.
    return (claim.epoch == 0 || claim.epoch == epoch) && now < claim.lapse;
}

bool Robot::awaitReplies(const std::vector<ReplyKind>& kinds, const std::function<void()>& send,
                         const std::function<void()>& copyOut, int timeoutMs, bool* sentOut)
{
    using Clock = std::chrono::steady_clock;
    if (sentOut)
        *sentOut = false;
    auto ticket = std::make_shared<ReplyTicket>();
    ticket->copyOut = copyOut;
    // A cancellation ends every wait begun before it (disconnect_robot,
    // the process exiting).
    const quint64 cancelMark = claimCancels.load();
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const auto lapseAfter = std::chrono::milliseconds(kReplyClaimLapseMs);

    // The turn: while another query's claim is on one of these kinds, its
    // request is out and unanswered, and the controller's replies carry no
    // request number; a second request of the kind would let its reply be
    // taken for the first one's. The wait counts against this query's bound.
    bool turnMissed = false;
    bool linkLost = false;
    {
        std::unique_lock<std::mutex> lock(claimsMutex);
        ++queriesWaiting;
        bool askedLink = false;
        for (;;) {
            const auto now = Clock::now();
            const quint64 epoch = linkEpoch();
            bool busy = false;
            for (const ReplyKind& kind : kinds) {
                auto it = replyClaims.find(kind);
                if (it != replyClaims.end() && claimLive(it->second, now, epoch))
                    busy = true;
            }
            if (!busy)
                break;
            if (!getIsConnected() || claimCancels.load() != cancelMark) {
                linkLost = true;
                break;
            }
            if (now >= deadline) {
                turnMissed = true;
                break;
            }
            if (!askedLink && link) {
                // The reply that ends the claim in front must be read even
                // while reading waits for a host thread that is behind.
                askedLink = true;
                lock.unlock();
                link->replyAwaited();
                lock.lock();
                continue;
            }
            claimsCondition.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(kLinkLookMs)));
        }
        if (turnMissed || linkLost) {
            --queriesWaiting;
        } else {
            // Claims that lapsed or belong to an earlier connection go now:
            // keyed kinds (any name a host may ask for) would pile up.
            const auto now = Clock::now();
            const quint64 current = linkEpoch();
            for (auto it = replyClaims.begin(); it != replyClaims.end();)
                it = claimLive(it->second, now, current) ? std::next(it) : replyClaims.erase(it);
            // Epoch 0 until the request is out: the connection it goes out
            // on is known only then, and a reply may come before that.
            for (const ReplyKind& kind : kinds)
                replyClaims[kind] = ReplyClaim{ticket, 0, now + lapseAfter};
        }
    }
    if (turnMissed || linkLost) {
        if (turnMissed)
            qDebug() << tr("等待控制器回复超时") << timeoutMs << "ms";
        else
            qDebug() << tr("链路未连接，不再等待回复");
        if (copyOut)
            copyOut();
        return false;
    }

    const quint64 sentBefore = TcpConnectModule::framesSentByThisThread();
    send();
    const bool sent = TcpConnectModule::framesSentByThisThread() != sentBefore;
    const quint64 epoch = TcpConnectModule::lastSendEpochOfThisThread();
    if (sentOut)
        *sentOut = sent;
    {
        std::lock_guard<std::mutex> lock(claimsMutex);
        if (!sent) {
            // Nothing answers a request that did not go out: its claims go
            // at once. A reply a claim took meanwhile was not this query's.
            dropClaimsLocked(ticket, kinds);
            ticket->answered = false;
        } else {
            const auto lapse = Clock::now() + lapseAfter;
            for (const ReplyKind& kind : kinds) {
                auto it = replyClaims.find(kind);
                if (it != replyClaims.end() && it->second.ticket == ticket) {
                    it->second.epoch = epoch;
                    it->second.lapse = lapse;
                }
            }
        }
    }
    if (!sent)
        claimsCondition.notify_all();
    // Reading may be paused for a host thread that is behind (this one,
    // perhaps): the reply is read through for this query.
    if (sent && link)
        link->replyAwaited();

    bool answered = false;
    Clock::time_point resumeAt{};
    bool dropped = false;
    {
        std::unique_lock<std::mutex> lock(claimsMutex);
        while (!ticket->answered) {
            // A request that did not go out (the link was down, or came up
            // only after the send was refused) is answered by nothing.
            if (!sent || !getIsConnected() || linkEpoch() != epoch || claimCancels.load() != cancelMark) {
                linkLost = true;
                break;
            }
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            claimsCondition.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(kLinkLookMs)));
        }
        answered = ticket->answered;
        resumeAt = ticket->resumeAt;
        ticket->waiting = false;
        ticket->copyOut = nullptr;
        --queriesWaiting;
        // Claims of a lost connection can never be answered. A query that
        // ran into its bound keeps its claims: its reply may still come, and
        // must not end the next query of its kind.
        if (!answered && linkLost)
            dropped = dropClaimsLocked(ticket, kinds);
    }
    if (dropped)
        claimsCondition.notify_all();
    if (answered) {
        if (resumeAt > Clock::now())
            std::this_thread::sleep_until(resumeAt);
        return true;
    }
    // A request that did not go out was not waited for: nothing to report.
    if (!linkLost)
        qDebug() << tr("等待控制器回复超时") << timeoutMs << "ms";
    else if (sent)
        qDebug() << tr("链路未连接，不再等待回复");
    if (copyOut)
        copyOut();
    return false;
}

bool Robot::dropClaimsLocked(const std::shared_ptr<ReplyTicket>& ticket, const std::vector<ReplyKind>& kinds)
{
    bool dropped = false;
    for (const ReplyKind& kind : kinds) {
        auto it = replyClaims.find(kind);
        if (it != replyClaims.end() && it->second.ticket == ticket) {
            replyClaims.erase(it);
            dropped = true;
        }
    }
    return dropped;
}

bool Robot::matchReplyLocked(int word, const std::string& key, int pauseMs)
{
    auto it = replyClaims.find(ReplyKind{static_cast<quint16>(word), key});
    if (it == replyClaims.end())
        return false;
    const ReplyClaim claim = std::move(it->second);
    replyClaims.erase(it);
    const auto now = std::chrono::steady_clock::now();
    // Lapsed, or made on an earlier connection: the reply is nobody's.
    if (!claimLive(claim, now, linkEpoch()))
        return true;
    ReplyTicket& ticket = *claim.ticket;
    // The claim of a query that has ended (a late reply, or the second reply
    // of a call that asked twice) takes the reply, which ends nobody.
    if (ticket.waiting && !ticket.answered) {
        // Copied now: the link thread stores the next reply of this kind
        // only after this call returns.
        if (ticket.copyOut)
            ticket.copyOut();
        ticket.answered = true;
        ticket.resumeAt = now + std::chrono::milliseconds(pauseMs);
    }
    return true;
}

bool Robot::replyAwaited(int word)
{
    std::lock_guard<std::mutex> lock(claimsMutex);
    if (word < 0)
        return queriesWaiting > 0;
    const auto now = std::chrono::steady_clock::now();
    const quint64 epoch = linkEpoch();
    for (auto it = replyClaims.lower_bound(ReplyKind{static_cast<quint16>(word), std::string()});
         it != replyClaims.end() && it->first.word == word; ++it)
        if (claimLive(it->second, now, epoch))
            return true;
    return false;
}
