#include "tcpconnectmoduleprivate.h"

#include "frame.h"
#include "jsonread.h"
#include "jsonwriter.h"
#include "ovk/stoprequests.h"
#include "ovk/tsanlock.h"
#include "tcpconnectmodule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

#include <json/value.h>

namespace {
constexpr quint16 kHeartbeatWord = 0x7266;
constexpr quint16 kHeartbeatAnswerWord = 0x7267;
thread_local quint64 framesSent = 0;
thread_local quint64 framesDroppedAtBound = 0;
thread_local quint64 lastSendEpoch = 0;
thread_local std::shared_ptr<std::atomic<qint64>> frameMark;
thread_local std::shared_ptr<ovk::SendGate> frameGate;
// The read position of the frame being dispatched on this thread; a reader
// re-entered from a slot sets its own and puts the outer one back.
thread_local qint64 dispatchPosition = -1;
// A command word as the debug lines name it (-1: bytes sent raw).
QString wordText(int word)
{
    return word < 0 ? QStringLiteral("raw bytes")
                    : QStringLiteral("0x") + QString::number(word, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// How many stops waited in a spell, for its last line.
QString keptText(qint64 stops)
{
    return stops > 0 ? QStringLiteral("; %1 stops waited for the controller to read").arg(stops) : QString();
}

// A frame as the debug lines name it: its command word and size.
QString frameText(int word, qint64 size)
{
    return wordText(word) + QStringLiteral(" of %1 bytes").arg(size);
}
} // namespace

quint64 TcpConnectModulePrivate::framesSentByThisThread()
{
    return framesSent;
}

quint64 TcpConnectModulePrivate::framesDroppedAtBoundByThisThread()
{
    return framesDroppedAtBound;
}

quint64 TcpConnectModulePrivate::lastSendEpochOfThisThread()
{
    return lastSendEpoch;
}

void TcpConnectModulePrivate::markFramesOfThisThread(std::shared_ptr<std::atomic<qint64>> mark,
                                                     std::shared_ptr<ovk::SendGate> gate)
{
    frameMark = std::move(mark);
    frameGate = std::move(gate);
}

qint64 TcpConnectModulePrivate::readPositionBeingDispatched()
{
    return dispatchPosition;
}

TcpConnectModulePrivate::TcpConnectModulePrivate(const QString& ip, const quint16& port, const int& period)
    : ip(ip),
      port(port),
      period(period),
      socketMutex(std::make_shared<std::recursive_mutex>()),
      pingMutex(std::make_shared<std::recursive_mutex>()),
      startSemaphore(std::make_shared<QSemaphore>(0)),
      lastPingTime(QDateTime::currentDateTime())
{
    // Made here rather than on the link thread, so that the connection is
    // complete before any thread can emit the request.
    connect(this, &TcpConnectModulePrivate::closeCurrentSocket, this,
            &TcpConnectModulePrivate::closeCurrentSocketInNowThread, Qt::DirectConnection);
}

TcpConnectModulePrivate::~TcpConnectModulePrivate()
{
    if (!stopThread(kStopWaitMs)) {
        // Only reachable when something keeps the thread from ever returning
        // to its loop; the owner (TcpConnectModule) avoids this path by
        // keeping such an object alive instead of destroying it.
        qWarning() << "link thread did not stop in time; terminating it";
        terminate();
        wait(kStopWaitMs);
    }
    std::lock_guard<std::recursive_mutex> lock(*socketMutex);
    liveSocket.store(nullptr);
    socket.reset();
}

bool TcpConnectModulePrivate::startTcpThread()
{
    if (isRunning())
        return true;
    start(QThread::InheritPriority);
    if (!ovk::tryAcquire(*startSemaphore, 1, kStartWaitMs)) {
        qWarning() << "link thread did not get ready in time";
        return false;
    }
    return true;
}

bool TcpConnectModulePrivate::stopThread(int timeoutMs)
{
    closing.store(true);
    // Ends the thread's event loop, also when it has not entered it yet.
    exit(0);
    if (!wait(static_cast<unsigned long>(timeoutMs < 0 ? 0 : timeoutMs)))
        return false;
    std::lock_guard<std::mutex> ended(runEndMutex);
    return true;
}

void TcpConnectModulePrivate::run()
{
    eventLoop = std::make_shared<QEventLoop>();
    socketCheckTimer = std::make_shared<QTimer>();
    connect(socketCheckTimer.get(), &QTimer::timeout, this, &TcpConnectModulePrivate::onTcpSocketCheck,
            Qt::DirectConnection);
    socketCheckTimer->setInterval(period / 180);
    heartBeatTimer = std::make_shared<QTimer>();
    connect(heartBeatTimer.get(), &QTimer::timeout, this, &TcpConnectModulePrivate::onCheckHeartBeat,
            Qt::DirectConnection);
    heartBeatTimer->setInterval(period / 150);
    socketCheckTimer->start();
    heartBeatTimer->start();

    needReconnect.store(true);
    ovk::release(*startSemaphore);
    eventLoop->exec();

    socketCheckTimer.reset();
    heartBeatTimer.reset();
    {
        // A socket of another thread (made by a manual start) is left to the
        // destructor, which normally runs on that thread and can abort it.
        std::lock_guard<std::recursive_mutex> lock(*socketMutex);
        if (socket && socket->thread() == QThread::currentThread()) {
            liveSocket.store(nullptr);
            socket.reset();
        }
    }
    // A socket of this thread was handed to deleteLater; free it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    eventLoop.reset();
    std::lock_guard<std::mutex> ended(runEndMutex);
}

// ---------------------------------------------------------------- writing

quint32 TcpConnectModulePrivate::crc32(const uchar* data, int len)
{
    return ovk::frameCrc32(data, len);
}

quint32 TcpConnectModulePrivate::crc32(const QByteArray& data)
{
    return ovk::frameCrc32(data);
}

bool TcpConnectModulePrivate::isStop(quint16 command, const QByteArray& payload)
{
    // The one rule of stops, which the C interface follows too.
    const ovk::StopRule* rule = ovk::stopRuleFor(command);
    if (rule == nullptr)
        return false;
    if (rule->zeroMember == nullptr)
        return true;
    Json::Value request;
    int asked = -1;
    return ovk::jsonread::parsePayload(payload, request)
           && ovk::jsonread::readIntMember(request, rule->zeroMember, asked) && ovk::isStopRequest(command, asked);
}

bool TcpConnectModulePrivate::sendCommand(const quint16& command, const QByteArray& payload)
{
    QByteArray frame;
    if (!ovk::buildFrame(command, payload, frame))
        return false;
    return writeToSocket(frame, 0, command, isStop(command, payload));
}

bool TcpConnectModulePrivate::sendCommandOn(quint64 epoch, const quint16& command, const QByteArray& payload)
{
    QByteArray frame;
    if (!ovk::buildFrame(command, payload, frame))
        return false;
    return writeToSocket(frame, epoch, command, isStop(command, payload));
}

bool TcpConnectModulePrivate::sendRawData(const QByteArray& data)
{
    return writeToSocket(data);
}

bool TcpConnectModulePrivate::writeToSocket(const QByteArray& bytes, quint64 epoch, int word, bool stop)
{
    if (needReconnect.load())
        return false;
    if (!connected.load())
        return false;
    std::lock_guard<std::recursive_mutex> lock(*socketMutex);
    if (!socket)
        return false;
    // Looked at under the socket mutex, connected first: a new connection
    // counts its epoch before it is marked connected, and its socket
    // replaces the old one under this mutex.
    if (epoch != 0 && (!connected.load() || connectionEpoch.load() != epoch))
        return false;
    if (sendRefused && !stop) {
        // A controller that has stopped reading gets nothing until it has
        // taken half the bound: a small frame that happens to fit the last
        // bytes would otherwise slip through, mid-stall.
        if (socket->unsentBytes() > kMaxUnsentBytes / 2) {
            noteDropped(word, bytes.size());
            return false;
        }
        logDroppedSpell();
    }
    // Marked by the socket's thread once the system took the frame, with
    // every byte received by then: a reply among them came before it,
    // however long it then waits to be read.
    TcpSocket::Written written;
    if (frameMark && frameMark->load() == TcpConnectModule::kNotWritten) {
        written = [mark = frameMark](qint64 received) {
            qint64 unmarked = TcpConnectModule::kNotWritten;
            mark->compare_exchange_strong(unmarked, received);
        };
    }
    if (stop) {
        // Never dropped: past the bound it waits for the controller to read.
        TcpSocket::Kept kept = TcpSocket::Kept::Handed;
            if (!socket->writeKept(bytes, kMaxUnsentBytes, std::move(written), word, kept))
            return false;
        if (kept != TcpSocket::Kept::Handed) {
            // One line for the first that waits, and for each that gave
            // way; the line as sending resumes counts them all.
            sendRefused = true;
            if (keptStops++ == 0 || kept == TcpSocket::Kept::Displaced)
                qDebug().noquote() << QStringLiteral("send queue full (controller not reading): stop %1 waits "
                                                     "until it reads%2")
                                          .arg(frameText(word, bytes.size()),
                                               kept == TcpSocket::Kept::Displaced
                                                   ? QStringLiteral("; the oldest of the %1 stops of its word that "
                                                                    "waited gave way to it")
                                                         .arg(TcpSocket::kMaxKeptOfKind)
                                                   : QString());
        }
    } else if (!socket->writeBounded(bytes, kMaxUnsentBytes, std::move(written), frameGate)) {
        // The controller has stopped taking bytes (or a stop waits for it
        // to): drop rather than queue.
        sendRefused = true;
        noteDropped(word, bytes.size());
        return false;
    }
    ++framesSent;
    // Under the socket mutex: a new connection counts only once its socket
    // has replaced this one.
    lastSendEpoch = connectionEpoch.load();
    return true;
}

void TcpConnectModulePrivate::noteDropped(int word, qint64 size)
{
    // Called on the thread that sent the frame: its call learns why nothing
    // went out.
    ++framesDroppedAtBound;
    if (refusedFrames == 0) {
        const std::shared_ptr<TcpSocket> current = socket;
        qDebug().noquote() << QStringLiteral("send queue full (controller not reading, %1 bytes unsent): %2 "
                                             "dropped; every frame but a stop is dropped until the controller "
                                             "has taken all but %3 bytes")
                                  .arg(current ? current->unsentBytes() : 0)
                                  .arg(frameText(word, size))
                                  .arg(kMaxUnsentBytes / 2);
    }
    ++refusedFrames;
    std::pair<qint64, qint64>& ofWord = refusedByWord[word];
    ++ofWord.first;
    ofWord.second += size;
}

void TcpConnectModulePrivate::logDroppedSpell()
{
    if (refusedFrames > 0) {
        QString what;
        qint64 bytes = 0;
        for (const auto& dropped : refusedByWord) {
            bytes += dropped.second.second;
            what += QStringLiteral(" %1 x%2 (%3 bytes)")
                        .arg(wordText(dropped.first))
                        .arg(dropped.second.first)
                        .arg(dropped.second.second);
        }
        qDebug().noquote() << QStringLiteral("send queue drained: %1 frames (%2 bytes) were dropped:%3%4")
                                  .arg(refusedFrames)
                                  .arg(bytes)
                                  .arg(what, keptText(keptStops));
    } else {
        qDebug().noquote() << QStringLiteral("send queue drained%1").arg(keptText(keptStops));
    }
    sendRefused = false;
    refusedFrames = 0;
    refusedByWord.clear();
    keptStops = 0;
}

// ---------------------------------------------------------------- reading

void TcpConnectModulePrivate::onTcpSocketReadyRead()
{
    TcpSocket* current = liveSocket.load();
    if (current != nullptr && current->thread() == QThread::currentThread())
        readSocket(current);
}

void TcpConnectModulePrivate::readSocket(TcpSocket* source)
{
    if (needReconnect.load() || closing.load())
        return;
    // While the host thread is behind, the bytes stay in the socket (and,
    // past its read buffer, with the controller); resumed by the host, or
    // read through for a query that waits for its reply behind them.
    if (readingPaused.load() && !awaited(-1))
        return;
    std::unique_lock<std::mutex> lock(rxMutex);
    rx.setDropBudget(kJunkBytesPerPass);
    bool readDone = false;
    bool yield = false;
    quint64 skipped = 0;
    for (;;) {
        quint16 word = 0;
        QByteArray payload;
        // Too far ahead of the host: what is buffered is cut once reading
        // resumes, unless a query waits for a reply that may be behind it.
        const bool behind = !hostKeepsUp();
        if (behind) {
            lock.unlock();
            const bool replyWaited = awaited(-1);
            lock.lock();
            if (!replyWaited)
                break;
        }
        // The cutter's offset lives in the object, so a reader re-entered
        // from a slot behind the dispatcher carries on where this one stopped.
        if (!rx.take(word, payload)) {
            if (rx.dropBudgetSpent()) {
                // A slice of junk is done: the heartbeat and the watchdog
                // get their turn before the next one.
                yield = true;
                break;
            }
            // Bytes are taken from the socket only once everything cut from
            // the last ones is handed on: the buffer holds at most one
            // arrival (never more than kReadBufferBytes, the socket takes no
            // more from the system) and one unfinished frame.
            if (readDone)
                break;
            readDone = true;
            // What a host thread handed over meanwhile leaves before the
            // next arrival is read (see below).
            lock.unlock();
            source->writePending();
            lock.lock();
            const QByteArray arrival = source->readAll();
            rx.append(arrival);
            bytesRead->fetch_add(arrival.size());
            rxPeak = qMax(rxPeak, rx.size());
            continue;
        }
        // Its last byte's position: what is still buffered came after it.
        const qint64 readAt = bytesRead->load() - rx.size();
        const bool echo = word == kHeartbeatWord && takeEchoToken();
        // The dispatcher and the slots behind it run without the buffer lock.
        lock.unlock();
        // Requests a host thread handed over are written between the frames
        // read, not after the whole arrival: under a stream of reports a
        // request that acts (stop, servo off) would otherwise wait behind
        // thousands of them, and a query's request could go out after its
        // call gave up.
        source->writePending();
        const bool heartbeat = word == kHeartbeatWord || word == kHeartbeatAnswerWord;
        // A reply that a query waits for is handled here, on the reading
        // thread, and waits for nobody: it is not part of the host's backlog.
        const bool claimed = !heartbeat && awaited(word);
        if (behind && !heartbeat && !claimed) {
            // No room left for the host and a query waits behind this frame:
            // it is dropped, so the reply gets through with memory bounded.
            ++skipped;
            setLastPingTime(QDateTime::currentDateTime());
            lock.lock();
            continue;
        }
        if (!heartbeat && !claimed)
            countHandedOn(payload);
        if (word == kHeartbeatWord) {
            if (echo)
                sendCommand(kHeartbeatWord, payload);
        } else if (word == kHeartbeatAnswerWord) {
            setLastPingTime(QDateTime::currentDateTime());
        } else {
            setLastPingTime(QDateTime::currentDateTime());
            const qint64 outer = dispatchPosition;
            dispatchPosition = readAt;
            emit receivedData(word, payload);
            dispatchPosition = outer;
        }
        lock.lock();
    }
    lock.unlock();
    if (skipped > 0)
        ovk::logDropped("host thread behind while a query waits: frames dropped so far to reach its reply:",
                        skippedForReplies.fetch_add(skipped), skipped);
    postBacklogMarker();
    if (yield)
        QMetaObject::invokeMethod(source, "resumeReading", Qt::QueuedConnection);
}

bool TcpConnectModulePrivate::awaited(int word)
{
    std::lock_guard<std::mutex> lock(awaitedMutex);
    return awaitedHook && awaitedHook(word);
}

void TcpConnectModulePrivate::setAwaitedReplies(std::function<bool(int)> hook)
{
    std::lock_guard<std::mutex> lock(awaitedMutex);
    awaitedHook = std::move(hook);
}

void TcpConnectModulePrivate::resumeReadingForReply()
{
    if (!readingPaused.load())
        return;
    // The bytes waiting in the socket are announced by no new arrival.
    const std::shared_ptr<TcpSocket> current = currentSocketCopy();
    if (current)
        QMetaObject::invokeMethod(current.get(), "resumeReading", Qt::QueuedConnection);
}

bool TcpConnectModulePrivate::takeEchoToken()
{
    const double interval = qMax(1, period / 180);
    if (!echoClock.isValid()) {
        echoClock.start();
    } else {
        echoTokens = qMin<double>(kEchoBurst, echoTokens + echoClock.restart() / interval);
    }
    if (echoTokens < 1.0)
        return false;
    echoTokens -= 1.0;
    return true;
}

bool TcpConnectModulePrivate::hostKeepsUp()
{
    if (readingPaused.load())
        return false;
    std::lock_guard<std::mutex> lock(backlogMutex);
    if (backlogFrames < kMaxHostBacklogFrames && backlogBytes < kMaxHostBacklogBytes)
        return true;
    readingPaused.store(true);
    qDebug() << "reports wait for the host thread:" << backlogFrames << "frames," << backlogBytes
             << "bytes; reading paused";
    return false;
}

void TcpConnectModulePrivate::countHandedOn(const QByteArray& payload)
{
    std::lock_guard<std::mutex> lock(backlogMutex);
    ++backlogFrames;
    backlogBytes += payload.size();
    ++batch.frames;
    batch.bytes += payload.size();
    batch.payloads.push_back(payload);
}

void TcpConnectModulePrivate::postBacklogMarker()
{
    {
        std::lock_guard<std::mutex> lock(backlogMutex);
        if (batch.frames == 0)
            return;
        backlogBatches.push_back(std::move(batch));
        batch = Batch();
    }
    // Queued behind every delivery the frames of the batch caused (events of
    // one thread run in the order they were posted). By name: a queued
    // functor would carry an object of ours across threads.
    QMetaObject::invokeMethod(this, "onHostDeliveredBatch", Qt::QueuedConnection);
}

void TcpConnectModulePrivate::onHostDeliveredBatch()
{
    bool resume = false;
    Batch delivered;
    {
        std::lock_guard<std::mutex> lock(backlogMutex);
        if (backlogBatches.empty())
            return;
        delivered = std::move(backlogBatches.front());
        backlogBatches.pop_front();
        backlogFrames -= delivered.frames;
        backlogBytes -= delivered.bytes;
        if (readingPaused.load() && backlogFrames <= kMaxHostBacklogFrames / 2
            && backlogBytes <= kMaxHostBacklogBytes / 2) {
            readingPaused.store(false);
            resume = true;
        }
    }
    // The payloads go here, after the deliveries that shared them.
    delivered.payloads.clear();
    if (!resume)
        return;
    // The bytes waiting in the socket are announced by no new arrival.
    const std::shared_ptr<TcpSocket> current = currentSocketCopy();
    if (current)
        QMetaObject::invokeMethod(current.get(), "resumeReading", Qt::QueuedConnection);
}

int TcpConnectModulePrivate::hostBacklogFrames() const
{
    std::lock_guard<std::mutex> lock(backlogMutex);
    return backlogFrames;
}

qint64 TcpConnectModulePrivate::hostBacklogBytes() const
{
    std::lock_guard<std::mutex> lock(backlogMutex);
    return backlogBytes;
}

int TcpConnectModulePrivate::receiveBufferSize() const
{
    std::lock_guard<std::mutex> lock(rxMutex);
    return rx.size();
}

int TcpConnectModulePrivate::receiveBufferPeak() const
{
    std::lock_guard<std::mutex> lock(rxMutex);
    return rxPeak;
}

qint64 TcpConnectModulePrivate::unsentBytes() const
{
    const std::shared_ptr<TcpSocket> current = currentSocketCopy();
    return current ? current->unsentBytes() : 0;
}

qint64 TcpConnectModulePrivate::socketBufferedBytes() const
{
    const std::shared_ptr<TcpSocket> current = currentSocketCopy();
    return current ? current->bufferedUnsentBytes() : 0;
}

int TcpConnectModulePrivate::stopsWaiting() const
{
    const std::shared_ptr<TcpSocket> current = currentSocketCopy();
    return current ? current->keptWaiting() : 0;
}

// ---------------------------------------------------------------- connection life

QByteArray TcpConnectModulePrivate::heartbeatPayload()
{
    Json::Value request(Json::objectValue);
    request["time"] = static_cast<Json::UInt64>(QDateTime::currentSecsSinceEpoch());
    return ovk::compactPayload(request);
}

void TcpConnectModulePrivate::onTcpSocketCheck()
{
    if (handDisconnect.load() || closing.load())
        return;
    if (!needReconnect.load()) {
        if (connected.load())
            sendCommand(kHeartbeatWord, heartbeatPayload());
        return;
    }
    TcpSocket* raw = nullptr;
    std::shared_ptr<TcpSocket> previous;
    QString host;
    quint16 hostPort = 0;
    {
        // The lock only guards the swap: an attempt that hangs (a network
        // that drops packets) must not hold up the manual stop, the address
        // change or a sender for its whole length.
        std::lock_guard<std::recursive_mutex> lock(*socketMutex);
        if (!needReconnect.exchange(false))
            return;   // another thread has just made the attempt
        qDebug() << "重置网络连接 尝试连接IP" << ip << "端口 :" << port
                 << QTime::currentTime().toString("hh:mm:ss.zzz");
        connected.store(false);
        attempting.store(true);
        setLastPingTime(QDateTime::currentDateTime());

        // The previous socket may belong to another thread and may even be
        // emitting right now: it is cut off from this object and handed to
        // its own thread for deletion instead of being deleted here.
        raw = new TcpSocket();
        raw->setReadBufferSize(kReadBufferBytes);
        raw->countReadsIn(bytesRead);
        connect(raw, &QAbstractSocket::stateChanged, this,
                [this, raw](QAbstractSocket::SocketState state) {
                    if (liveSocket.load() != raw)
                        return;
                    // A frame that follows another without a reply in
                    // between (stop jogging after jogging) must leave at
                    // once, not wait for the controller's delayed ACK. The
                    // option only takes once the connection exists.
                    if (state == QAbstractSocket::ConnectedState)
                        raw->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                    if (state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState)
                        attemptEnded();
                    onTcpSocketStateChanged(state);
                },
                Qt::DirectConnection);
        const auto read = [this, raw]() {
            if (liveSocket.load() == raw)
                readSocket(raw);
        };
        connect(raw, &QIODevice::readyRead, this, read, Qt::DirectConnection);
        connect(raw, &TcpSocket::readingResumed, this, read, Qt::DirectConnection);
        previous = std::move(socket);
        socket = std::shared_ptr<TcpSocket>(raw, [owner = this](TcpSocket* s) { s->releaseLater(owner); });
        liveSocket.store(raw);
        // A new connection starts with a clean send bound.
        sendRefused = false;
        refusedFrames = 0;
        refusedByWord.clear();
        keptStops = 0;
        host = ip;
        hostPort = port;
    }
    previous.reset();
    raw->connectToHost(host, hostPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (QThread::currentThread() == this) {
        // The link thread stays in its loop meanwhile (closes handed to it
        // run at once); a timer ends an attempt that has not connected.
        QTimer::singleShot(kConnectTimeoutMs, raw, [raw] {
            if (raw->state() != QAbstractSocket::ConnectedState)
                raw->abort();
        });
    } else {
        // A manual start blocks its caller for the attempt, as before, but
        // holds no lock while it waits. Success and failure both arrive
        // through the state handler.
        raw->waitForConnected(kConnectTimeoutMs);
    }
}

void TcpConnectModulePrivate::attemptEnded()
{
    if (!attempting.exchange(false))
        return;
    // The next attempt comes one whole interval after this one ended, not
    // at once because the interval ran out while the attempt waited.
    if (QThread::currentThread() == this && socketCheckTimer)
        socketCheckTimer->start();
}

void TcpConnectModulePrivate::onCheckHeartBeat()
{
    if (!connected.load())
        return;
    if (readingPaused.load()) {
        // The controller's frames wait for us, not the other way round.
        setLastPingTime(QDateTime::currentDateTime());
        return;
    }
    const qint64 silentSecs = getLastPingTime().secsTo(QDateTime::currentDateTime());
    if (silentSecs < 7)
        return;
    qDebug() << "连接超时 主动断开";
    closeSocket();
    needReconnect.store(true);
    connected.store(false);
    emit connectSucceed(0);
}

void TcpConnectModulePrivate::onTcpSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    if (needReconnect.load() || closing.load())
        return;
    if (socketState == QAbstractSocket::UnconnectedState) {
        connected.store(false);
        returnConnectState();
        if (!closing.load()) {
            emit closeCurrentSocket();
            needReconnect.store(true);
            connected.store(false);
            emit connectSucceed(0);
        }
    } else if (socketState == QAbstractSocket::ConnectedState) {
        // Bytes left over from an earlier connection can never complete a
        // frame of this one; a stale header would stall it until the watchdog.
        {
            std::lock_guard<std::mutex> lock(rxMutex);
            rx.clear();
        }
        ++connectionEpoch;
        connected.store(true);
        setLastPingTime(QDateTime::currentDateTime());
        emit connectSucceed(1);
    }
}

std::shared_ptr<TcpSocket> TcpConnectModulePrivate::currentSocketCopy() const
{
    std::lock_guard<std::recursive_mutex> lock(*socketMutex);
    return socket;
}

bool TcpConnectModulePrivate::closeSocket()
{
    // Not under socketMutex: the close may have to wait for another thread.
    const std::shared_ptr<TcpSocket> current = currentSocketCopy();
    if (!current)
        return false;
    if (!current->closeOnOwnThread(kCrossThreadCloseMs))
        qDebug() << "socket close handed to its thread";
    return true;
}

void TcpConnectModulePrivate::closeCurrentSocketInNowThread()
{
    if (closeSocket())
        qDebug() << "关闭网络连接";
}

void TcpConnectModulePrivate::DisconnectToC()
{
    handDisconnect.store(true);
    emit closeCurrentSocket();
    qDebug() << "手动停止";
    needReconnect.store(false);
    connected.store(false);
    emit connectSucceed(0);
}

void TcpConnectModulePrivate::startConnectToC()
{
    qDebug() << "手动开始";
    handDisconnect.store(false);
    needReconnect.store(true);
    connected.store(false);
    onTcpSocketCheck();
}

bool TcpConnectModulePrivate::restartOnLinkThread()
{
    qDebug() << "手动开始";
    // Due before the stop ends: a socket check in between finds either
    // the stop or the attempt due, never a stopped link without one.
    needReconnect.store(true);
    connected.store(false);
    handDisconnect.store(false);
    return startTcpThread();
}

void TcpConnectModulePrivate::resetIP(QString newIp)
{
    {
        std::lock_guard<std::recursive_mutex> lock(*socketMutex);
        ip = newIp;
    }
    emit closeCurrentSocket();
    needReconnect.store(true);
    connected.store(false);
    returnConnectState();
}

bool TcpConnectModulePrivate::returnConnectState()
{
    const bool state = connected.load();
    emit connectSucceed(state ? 1 : 0);
    return state;
}

void TcpConnectModulePrivate::setLastPingTime(QDateTime time)
{
    std::lock_guard<std::recursive_mutex> lock(*pingMutex);
    lastPingTime = time;
}

QDateTime TcpConnectModulePrivate::getLastPingTime() const
{
    std::lock_guard<std::recursive_mutex> lock(*pingMutex);
    return lastPingTime;
}

QString TcpConnectModulePrivate::currentIp() const
{
    std::lock_guard<std::recursive_mutex> lock(*socketMutex);
    return ip;
}

QThread* TcpConnectModulePrivate::socketThread() const
{
    const std::shared_ptr<TcpSocket> current = currentSocketCopy();
    return current ? current->thread() : nullptr;
}
