#pragma once
// The link's TCP socket. A QTcpSocket may only be used on the thread it
// belongs to; `write` therefore moves itself to that thread when it is called
// from another one, so any thread may hand bytes to the socket.
#include "sendgate.h"

#include <QByteArray>
#include <QTcpSocket>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit TcpSocket(QObject* parent = nullptr);
    ~TcpSocket() override;

    // Closes the socket on its own thread (an attempt still connecting is
    // abandoned at once). From another thread the close is posted there and
    // the caller waits at most `timeoutMs` for it; when that thread does not
    // get to it in time the close still happens later.
    // Returns true when the close has run before the call returned.
    bool closeOnOwnThread(int timeoutMs);

    // Cuts the socket off from `owner`'s slots and hands it to its own thread
    // for deletion (aborting the connection first when that is this thread).
    // Safe from any thread, also from inside one of the socket's signals.
    void releaseLater(QObject* owner);

    // The count of bytes the owner has read from the link's sockets so far
    // (across connections), kept by the owner; set before the socket is used.
    void countReadsIn(std::shared_ptr<const std::atomic<qint64>> readCount);
    // Every byte received for the link so far: what the owner has read,
    // what this socket holds unread, and what the system holds for it. On
    // the socket's thread only.
    qint64 bytesReceived() const;

    // Called with bytesReceived as the system took a frame's last byte.
    using Written = std::function<void(qint64 received)>;
    // Hands the bytes to the socket unless the bytes not yet passed to the
    // system (queued for the socket's thread or buffered in the socket) would
    // then exceed `limit`; false, with nothing written, in that case. Safe
    // from any thread; from another thread the write is queued as by `write`.
    // `written` runs on the socket's thread once the system has taken the
    // last of these bytes, and never when they are dropped (the socket
    // refused them, was closed or aborted first). Its count is taken just
    // before the flush that handed the last byte to the system when a
    // write's own flush did; when the system took it only later, from what
    // the socket still held (the peer was slow to read), as the socket
    // learns that it did.
    // With a `gate`, the bytes are written only if it lets them pass as
    // they are written (sendgate.h), and only while the socket's own write
    // buffer is empty: straight to the system, never behind bytes the
    // system has not taken; dropped otherwise. Once passed they go whole.
    using Gate = std::shared_ptr<ovk::SendGate>;
    bool writeBounded(const QByteArray& data, qint64 limit, Written written = nullptr, Gate gate = nullptr);
    // On the socket's thread: writes what other threads handed over and is
    // still waiting for this thread's event loop. The reader calls it
    // between the frames it hands on, so that a request never waits behind
    // a whole arrival of reports.
    void writePending();
    // Bytes accepted by write/writeBounded that the system has not taken yet
    // (as last seen on the socket's thread). Safe from any thread.
    qint64 unsentBytes() const;
    // Of those, the bytes in the socket's own write buffer: the system took
    // no more when they were written.
    qint64 bufferedUnsentBytes() const { return bufferedBytes.load(); }

signals:
    // Asked for by resumeReading: bytes may wait in the socket although no
    // new arrival will announce them.
    void readingResumed();

public slots:
    // Writes the bytes on the socket's thread; from another thread the call is
    // queued there and returns at once (frames from one thread keep their order).
    void write(QByteArray data);
    // Emits readingResumed on the socket's thread (invoked there by name).
    void resumeReading();

private slots:
    void closeRequested();
    // Writes what other threads handed over, in order.
    void writeQueued();

private:
    struct Handed {
        QByteArray data;
        Written written;
        Gate gate;
    };
    // Bytes the system has taken so far, and what waits for them.
    struct Awaited {
        qint64 end;  // counted in `handedToQt`
        Written written;
    };
    void closeNow();
    void writeNow(const QByteArray& data, Written written, const Gate& gate);
    // On the socket's thread, as the write buffer changes: notes what the
    // system has taken (noteTaken) and what the buffer still holds.
    void noteBuffered();
    // On the socket's thread: runs `written` of every frame the system has
    // taken by now; drops them all once the connection is gone.
    void noteTaken();

    // Bytes queued for the socket's thread and not yet written into the
    // socket, and the socket's own write buffer as of its last change.
    std::atomic<qint64> queuedBytes{0};
    std::atomic<qint64> bufferedBytes{0};
    // Bytes handed over by other threads, taken by the socket's thread. They
    // travel under a lock of ours rather than as arguments of a queued call:
    // the buffers are then released by threads whose order the sanitizer
    // sees, never inside Qt while another thread still reads them.
    std::mutex pendingMutex;
    std::deque<Handed> pending;
    // Whether `pending` holds anything: the reader looks between frames
    // without taking the lock.
    std::atomic<bool> anyPending{false};
    // On the socket's thread only: bytes handed to the socket since it was
    // made, and the frames whose last byte the system has not yet taken.
    qint64 handedToQt = 0;
    std::deque<Awaited> awaitingTake;
    // On the socket's thread, while writeNow hands bytes to the system:
    // bytesReceived as it was just before (kNoCount when nothing waited
    // for the bytes to be taken, and outside writeNow).
    static constexpr qint64 kNoCount = -1;
    qint64 receivedBeforeFlush = kNoCount;
    std::shared_ptr<const std::atomic<qint64>> readByOwner;
    std::mutex closeMutex;
    std::condition_variable closeDone;
    std::uint64_t closesRequested = 0;
    std::uint64_t closesDone = 0;
};
