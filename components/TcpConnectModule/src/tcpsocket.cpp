#include "tcpsocket.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <limits>

TcpSocket::TcpSocket(QObject* parent) : QTcpSocket(parent)
{
    // Both run on the socket's thread, where the write buffer may be read.
    connect(this, &QIODevice::bytesWritten, this, &TcpSocket::noteBuffered, Qt::DirectConnection);
    connect(this, &QAbstractSocket::stateChanged, this, &TcpSocket::noteBuffered, Qt::DirectConnection);
}

TcpSocket::~TcpSocket()
{
    // Pairs with releaseLater: whatever the releasing thread did with the
    // object visibly precedes its deletion here.
    std::lock_guard<std::mutex> lock(closeMutex);
}

void TcpSocket::releaseLater(QObject* owner)
{
    QObject::disconnect(this, nullptr, owner, nullptr);
    if (QThread::currentThread() == thread())
        abort();
    {
        std::lock_guard<std::mutex> lock(closeMutex);
    }
    deleteLater();
}

void TcpSocket::write(QByteArray data)
{
    writeBounded(data, std::numeric_limits<qint64>::max());
}

bool TcpSocket::writeBounded(const QByteArray& data, qint64 limit, std::function<void()> written)
{
    const qint64 size = data.size();
    // Reserve the bytes first, so that writers on several threads cannot
    // pass the limit together.
    qint64 queued = queuedBytes.load();
    do {
        const qint64 unsent = queued + bufferedBytes.load();
        if (size > limit || unsent > limit - size)
            return false;
    } while (!queuedBytes.compare_exchange_weak(queued, queued + size));
    if (QThread::currentThread() == thread()) {
        // What other threads handed over first: frames keep their order.
        writeQueued();
        writeNow(data, std::move(written));
        return true;
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        first = pending.empty();
        pending.push_back(Handed{data, std::move(written)});
    }
    // One call takes everything pending when it runs.
    if (first)
        QMetaObject::invokeMethod(this, "writeQueued", Qt::QueuedConnection);
    return true;
}

void TcpSocket::writeQueued()
{
    std::deque<Handed> taken;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        taken.swap(pending);
    }
    for (Handed& handed : taken)
        writeNow(handed.data, std::move(handed.written));
}

void TcpSocket::writeNow(const QByteArray& data, std::function<void()> written)
{
    // A socket that is no longer open takes nothing: the frame is dropped,
    // and nothing waits for it to be taken.
    const qint64 accepted = isWritable() ? QTcpSocket::write(data) : -1;
    if (accepted > 0) {
        handedToQt += accepted;
        if (written && accepted == data.size())
            awaitingTake.push_back(Awaited{handedToQt, std::move(written)});
    }
    // Hand the bytes to the system now rather than on the next pass of
    // the event loop: a blocking query waits for this frame's reply.
    flush();
    // Counted in the socket's buffer before they leave the queued count, so
    // a concurrent writer never sees them in neither.
    noteBuffered();
    queuedBytes.fetch_sub(data.size());
}

void TcpSocket::noteBuffered()
{
    noteTaken();
    bufferedBytes.store(bytesToWrite());
}

void TcpSocket::noteTaken()
{
    // An abort empties the write buffer before the state says so; bytes it
    // dropped were never taken. So the count is read only while connected
    // (closing: the rest is still being written), and the waiting frames go
    // unmarked once the connection is gone.
    const SocketState now = state();
    if (now != ConnectedState && now != ClosingState) {
        awaitingTake.clear();
        return;
    }
    const qint64 taken = handedToQt - bytesToWrite();
    while (!awaitingTake.empty() && awaitingTake.front().end <= taken) {
        const std::function<void()> written = std::move(awaitingTake.front().written);
        awaitingTake.pop_front();
        written();
    }
}

qint64 TcpSocket::unsentBytes() const
{
    return queuedBytes.load() + bufferedBytes.load();
}

void TcpSocket::closeNow()
{
    // Qt's close of a socket still connecting only marks it to close once
    // connected: the attempt would go on, and its notifier could fire after
    // the library is done with it (at process exit, on torn-down globals).
    // Nothing is written before a connection exists, so nothing is lost.
    const SocketState now = state();
    if (now == HostLookupState || now == ConnectingState)
        abort();
    else
        close();
}

bool TcpSocket::closeOnOwnThread(int timeoutMs)
{
    if (QThread::currentThread() == thread()) {
        closeNow();
        return true;
    }
    // The caller keeps the socket alive while it waits; when it gives up,
    // the posted close still runs before any later deleteLater.
    std::unique_lock<std::mutex> lock(closeMutex);
    const std::uint64_t ticket = ++closesRequested;
    lock.unlock();
    QMetaObject::invokeMethod(this, "closeRequested", Qt::QueuedConnection);
    lock.lock();
    return closeDone.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                              [&] { return closesDone >= ticket; });
}

void TcpSocket::closeRequested()
{
    closeNow();
    std::lock_guard<std::mutex> lock(closeMutex);
    closesDone = closesRequested;
    closeDone.notify_all();
}

void TcpSocket::resumeReading()
{
    emit readingResumed();
}
