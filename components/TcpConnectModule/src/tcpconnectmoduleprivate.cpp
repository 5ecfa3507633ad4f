#include "tcpconnectmoduleprivate.h"

#include "frame.h"
#include "jsonwriter.h"
#include "ovk/tsanlock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

#include <json/value.h>

namespace {
constexpr quint16 kHeartbeatWord = 0x7266;
constexpr quint16 kHeartbeatAnswerWord = 0x7267;

// Drops the reader's own reference to a payload the dispatcher has passed
// on. When the host thread has already run the queued calls that carried
// the payload, this frees the buffer; what orders that free after the host
// thread's reads is the buffer's reference count, whose other half Qt
// changes inside QtCore (the queued call's argument copy), where
// ThreadSanitizer does not see it. Its pass suppresses races on this one
// frame (tests/link/tsan_suppressions.cpp), so the frame must stay a call.
Q_NEVER_INLINE void dropDeliveredPayload(QByteArray& payload)
{
    payload = QByteArray();
}
} // namespace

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

bool TcpConnectModulePrivate::sendCommand(const quint16& command, const QByteArray& payload)
{
    QByteArray frame;
    if (!ovk::buildFrame(command, payload, frame))
        return false;
    return writeToSocket(frame);
}

bool TcpConnectModulePrivate::sendRawData(const QByteArray& data)
{
    return writeToSocket(data);
}

bool TcpConnectModulePrivate::writeToSocket(const QByteArray& bytes)
{
    if (needReconnect.load())
        return false;
    if (!connected.load())
        return false;
    std::lock_guard<std::recursive_mutex> lock(*socketMutex);
    if (socket && !socket->writeBounded(bytes, kMaxUnsentBytes)) {
        // The controller has stopped taking bytes: drop rather than queue.
        refusedFrames.fetch_add(1);
        if (!sendRefused.exchange(true))
            qDebug() << "send queue full (controller not reading): frames dropped";
        return false;
    }
    if (sendRefused.load() && sendRefused.exchange(false))
        qDebug() << "send queue drained:" << refusedFrames.exchange(0) << "frames were dropped";
    return true;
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
    // Never more than kReadBufferBytes: the socket takes no more from the system.
    const QByteArray incoming = source->readAll();
    std::unique_lock<std::mutex> rx(rxMutex);
    ovk::compactFrameBuffer(rxBuffer, rxStart);
    rxBuffer.append(incoming);
    rxPeak = qMax(rxPeak, rxBuffer.size());
    for (;;) {
        quint16 word = 0;
        QByteArray payload;
        // The offset lives in the object, so a reader re-entered from a slot
        // behind the dispatcher carries on where this one stopped.
        if (!ovk::takeFrame(rxBuffer, rxStart, word, payload, true)) {
            ovk::compactFrameBuffer(rxBuffer, rxStart);
            return;
        }
        // The dispatcher and the slots behind it run without the buffer lock.
        rx.unlock();
        if (word == kHeartbeatWord) {
            sendCommand(kHeartbeatWord, payload);
        } else if (word == kHeartbeatAnswerWord) {
            setLastPingTime(QDateTime::currentDateTime());
        } else {
            setLastPingTime(QDateTime::currentDateTime());
            emit receivedData(word, payload);
        }
        dropDeliveredPayload(payload);
        rx.lock();
    }
}

int TcpConnectModulePrivate::receiveBufferSize() const
{
    std::lock_guard<std::mutex> rx(rxMutex);
    return rxBuffer.size() - rxStart;
}

int TcpConnectModulePrivate::receiveBufferPeak() const
{
    std::lock_guard<std::mutex> rx(rxMutex);
    return rxPeak;
}

qint64 TcpConnectModulePrivate::unsentBytes() const
{
    const std::shared_ptr<TcpSocket> current = currentSocketCopy();
    return current ? current->unsentBytes() : 0;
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
    std::lock_guard<std::recursive_mutex> lock(*socketMutex);
    if (needReconnect.load()) {
        qDebug() << "重置网络连接 尝试连接IP" << ip << "端口 :" << port
                 << QTime::currentTime().toString("hh:mm:ss.zzz");
        needReconnect.store(false);
        connected.store(false);
        setLastPingTime(QDateTime::currentDateTime());

        // The previous socket may belong to another thread and may even be
        // emitting right now: it is cut off from this object and handed to
        // its own thread for deletion instead of being deleted here.
        TcpSocket* raw = new TcpSocket();
        raw->setReadBufferSize(kReadBufferBytes);
        liveSocket.store(raw);
        socket = std::shared_ptr<TcpSocket>(raw, [owner = this](TcpSocket* s) { s->releaseLater(owner); });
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
                    onTcpSocketStateChanged(state);
                },
                Qt::DirectConnection);
        connect(raw, &QIODevice::readyRead, this,
                [this, raw]() {
                    if (liveSocket.load() == raw)
                        readSocket(raw);
                },
                Qt::DirectConnection);
        raw->connectToHost(ip, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        // Success and failure both arrive through the state handler.
        raw->waitForConnected(kConnectTimeoutMs);
    } else if (connected.load()) {
        sendCommand(kHeartbeatWord, heartbeatPayload());
    }
}

void TcpConnectModulePrivate::onCheckHeartBeat()
{
    if (!connected.load())
        return;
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
            std::lock_guard<std::mutex> rx(rxMutex);
            rxBuffer.clear();
            rxStart = 0;
        }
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
