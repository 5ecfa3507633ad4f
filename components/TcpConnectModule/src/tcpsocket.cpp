#include "tcpsocket.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <limits>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#endif

TcpSocket::TcpSocket(QObject* parent) : QTcpSocket(parent)
{
    // Both run on the socket's thread, where the write buffer may be read.
    connect(this, &QIODevice::bytesWritten, this, &TcpSocket::onBytesWritten, Qt::DirectConnection);
    connect(this, &QAbstractSocket::stateChanged, this, &TcpSocket::onBytesWritten, Qt::DirectConnection);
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

void TcpSocket::countReadsIn(std::shared_ptr<const std::atomic<qint64>> readCount)
{
    readByOwner = std::move(readCount);
}

qint64 TcpSocket::bytesReceived() const
{
    qint64 inSystem = 0;
    const qintptr descriptor = socketDescriptor();
    if (descriptor != -1) {
#ifdef _WIN32
        u_long n = 0;
        if (::ioctlsocket(static_cast<SOCKET>(descriptor), FIONREAD, &n) == 0)
            inSystem = static_cast<qint64>(n);
#else
        int n = 0;
        if (::ioctl(static_cast<int>(descriptor), FIONREAD, &n) == 0)
            inSystem = n;
#endif
    }
    return (readByOwner ? readByOwner->load() : 0) + bytesAvailable() + inSystem;
}

void TcpSocket::write(QByteArray data)
{
    writeBounded(data, std::numeric_limits<qint64>::max());
}

bool TcpSocket::reserve(qint64 size, qint64 limit)
{
    // Reserve the bytes first, so that writers on several threads cannot
    // pass the limit together.
    qint64 queued = queuedBytes.load();
    do {
        const qint64 unsent = queued + bufferedBytes.load();
        if (size > limit || unsent > limit - size)
            return false;
    } while (!queuedBytes.compare_exchange_weak(queued, queued + size));
    return true;
}

bool TcpSocket::writeBounded(const QByteArray& data, qint64 limit, Written written, Gate gate)
{
    if (anyKept.load() || !reserve(data.size(), limit))
        return false;
    hand(data, std::move(written), std::move(gate));
    return true;
}

void TcpSocket::hand(const QByteArray& data, Written written, Gate gate)
{
    if (QThread::currentThread() == thread()) {
        // What other threads handed over first: frames keep their order.
        writeQueued();
        writeNow(data, std::move(written), gate);
        return;
    }
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        first = pending.empty();
        pending.push_back(Handed{data, std::move(written), std::move(gate)});
        anyPending.store(true);
    }
    // One call takes everything pending when it runs.
    if (first)
        QMetaObject::invokeMethod(this, "writeQueued", Qt::QueuedConnection);
}

bool TcpSocket::writeKept(const QByteArray& data, qint64 limit, Written written, int kind, Kept& kept)
{
    if (data.size() > limit)
        return false;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        // The room is looked at under the line's lock: the socket's thread
        // makes room before it looks at the line under that lock, so either
        // this frame finds the room or that thread finds this frame.
        if (keptLine.empty() && reserve(data.size(), limit)) {
            kept = Kept::Handed;
        } else {
            kept = Kept::Waits;
            int ofKind = 0;
            for (auto it = keptLine.begin(); it != keptLine.end();) {
                if (it->data == data) {
                    // Its place goes to this one, at the end of the line:
                    // a stop after everything handed over before it.
                    Written earlier = std::move(it->written);
                    if (earlier) {
                        written = written ? Written([earlier, later = std::move(written)](qint64 received) {
                            earlier(received);
                            later(received);
                        })
                                          : std::move(earlier);
                    }
                    it = keptLine.erase(it);
                    kept = Kept::Replaced;
                    continue;
                }
                ofKind += it->kind == kind ? 1 : 0;
                ++it;
            }
            if (ofKind >= kMaxKeptOfKind) {
                for (auto it = keptLine.begin(); it != keptLine.end(); ++it) {
                    if (it->kind == kind) {
                        keptLine.erase(it);
                        kept = Kept::Displaced;
                        break;
                    }
                }
            }
            first = keptLine.empty();
            keptLine.push_back(KeptFrame{data, std::move(written), kind});
            keptLimit = limit;
            anyKept.store(true);
        }
    }
    if (kept != Kept::Handed) {
        // The room may have come already, with nothing left to announce it.
        if (first)
            QMetaObject::invokeMethod(this, "afterWrite", Qt::QueuedConnection);
        return true;
    }
    hand(data, std::move(written), nullptr);
    return true;
}

int TcpSocket::keptWaiting() const
{
    std::lock_guard<std::mutex> lock(keptMutex);
    return static_cast<int>(keptLine.size());
}

void TcpSocket::onBytesWritten()
{
    noteBuffered();
    afterWrite();
}

void TcpSocket::afterWrite()
{
    if (writeDepth == 0 && anyKept.load())
        writeKeptLine();
}

void TcpSocket::writeKeptLine()
{
    ++writeDepth;
    // What other threads handed over before stays in front.
    writeQueued();
    for (;;) {
        KeptFrame next;
        {
            std::lock_guard<std::mutex> lock(keptMutex);
            if (keptLine.empty())
                break;
            const SocketState now = state();
            if (now != ConnectedState) {
                // The connection is gone (or not yet there): the line goes
                // with it, as the bytes the socket held do.
                keptLine.clear();
                anyKept.store(false);
                break;
            }
            if (!reserve(keptLine.front().data.size(), keptLimit))
                break;
            next = std::move(keptLine.front());
            keptLine.pop_front();
            anyKept.store(!keptLine.empty());
        }
        writeNow(next.data, std::move(next.written), nullptr);
    }
    --writeDepth;
}

void TcpSocket::writePending()
{
    if (anyPending.load())
        writeQueued();
}

void TcpSocket::writeQueued()
{
    std::deque<Handed> taken;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        taken.swap(pending);
        anyPending.store(false);
    }
    ++writeDepth;
    for (Handed& handed : taken)
        writeNow(handed.data, std::move(handed.written), handed.gate);
    --writeDepth;
    afterWrite();
}

void TcpSocket::writeNow(const QByteArray& data, Written written, const Gate& gate)
{
    ++writeDepth;
    writeFrame(data, std::move(written), gate);
    --writeDepth;
    afterWrite();
}

void TcpSocket::writeFrame(const QByteArray& data, Written written, const Gate& gate)
{
    if (gate) {
        // Written only while its sender still waits for it, and only when
        // the system can take it now: behind bytes this socket still holds
        // (the controller has stopped reading) it would leave only when the
        // controller reads again, after its call returned, and draw a reply
        // for nobody. Dropped otherwise, and nothing waits for it to be
        // taken. A frame that passes goes whole, also when the system takes
        // only part of it now: the rest of a frame cannot be held back
        // without cutting the stream. Frames without a gate (requests that
        // act) are never dropped here.
        if (!gate->pass([&] { writeFrame(data, std::move(written), nullptr); }, bytesToWrite() == 0))
            queuedBytes.fetch_sub(data.size());
        return;
    }
    // A socket that is no longer open takes nothing: the frame is dropped,
    // and nothing waits for it to be taken.
    const qint64 accepted = isWritable() ? QTcpSocket::write(data) : -1;
    if (accepted > 0) {
        handedToQt += accepted;
        if (written && accepted == data.size())
            awaitingTake.push_back(Awaited{handedToQt, std::move(written)});
    }
    // What had arrived is counted just before the flush hands the bytes to
    // the system, and that count goes with every frame the flush completes.
    // The peer can answer a frame only once it has the frame's last byte,
    // which leaves in that flush: nothing counted before it can be the
    // answer, however fast the answer comes. Counted after the flush, an
    // answer that arrived while this thread was held up between the two
    // (a loaded machine) would be counted with the bytes before the frame,
    // and its query would wait in vain. The price is the instant between
    // the count and the flush: bytes arriving just then count as after it.
    receivedBeforeFlush = awaitingTake.empty() ? kNoCount : bytesReceived();
    // Hand the bytes to the system now rather than on the next pass of
    // the event loop: a blocking query waits for this frame's reply.
    flush();
    // Counted in the socket's buffer before they leave the queued count, so
    // a concurrent writer never sees them in neither.
    noteBuffered();
    receivedBeforeFlush = kNoCount;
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
    // Outside writeNow the system took the bytes while the event loop
    // wrote what the socket still held (the peer was slow to read): the
    // call is over by the time this runs, so the count is taken now. A
    // peer that answered in between would have read the whole frame and
    // replied in those instants.
    qint64 received = receivedBeforeFlush;
    while (!awaitingTake.empty() && awaitingTake.front().end <= taken) {
        const Written written = std::move(awaitingTake.front().written);
        awaitingTake.pop_front();
        if (received == kNoCount)
            received = bytesReceived();
        written(received);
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
