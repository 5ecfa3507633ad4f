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
    // While a kept frame waits (writeKept), every frame is refused here: it
    // would overtake that one.
    using Gate = std::shared_ptr<ovk::SendGate>;
    bool writeBounded(const QByteArray& data, qint64 limit, Written written = nullptr, Gate gate = nullptr);
    // What became of a frame handed to writeKept.
    enum class Kept {
        Handed,    // handed to the socket as by writeBounded
        Waits,     // past the limit: it waits in line
        Replaced,  // waits, in the place of an identical one that waited
        Displaced, // waits; the oldest one of its kind gave way
    };
    // Most frames of one kind that wait at once.
    static constexpr int kMaxKeptOfKind = 16;
    // As writeBounded, for a frame that must not be dropped (a stop): past
    // `limit` it waits in line instead, and the socket's thread writes the
    // line, in order, once the system has taken enough for each frame;
    // frames handed over before it stay in front of it, and no frame
    // handed to writeBounded meanwhile goes out before it. Its memory stays
    // bounded: a frame identical to one that waits takes that one's place
    // at the end of the line (that one's `written` runs with its own), and
    // of the frames of one `kind` (the command word) at most
    // kMaxKeptOfKind wait, the oldest giving way to a new one. The line
    // goes with the connection. A frame larger than `limit` is refused
    // (false, `kept` not set: it never fits).
    bool writeKept(const QByteArray& data, qint64 limit, Written written, int kind, Kept& kept);
    // Frames waiting in the line of writeKept. Safe from any thread.
    int keptWaiting() const;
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
    // On the socket's thread, once a write is over: writes what waits in the
    // line of writeKept, as far as there is room.
    void afterWrite();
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
    void writeFrame(const QByteArray& data, Written written, const Gate& gate);
    // Hands reserved bytes over: written now on the socket's thread (after
    // what other threads handed over), queued for it from another.
    void hand(const QByteArray& data, Written written, Gate gate);
    // Reserves `size` bytes of the unsent count within `limit`.
    bool reserve(qint64 size, qint64 limit);
    void writeKeptLine();
    // On the socket's thread: the system took bytes, or the state changed.
    void onBytesWritten();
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
    // The line of writeKept, under keptMutex; `anyKept` tells writers
    // without the lock whether it holds anything.
    struct KeptFrame {
        QByteArray data;
        Written written;
        int kind = 0;
    };
    mutable std::mutex keptMutex;
    std::deque<KeptFrame> keptLine;
    qint64 keptLimit = 0;
    std::atomic<bool> anyKept{false};
    // On the socket's thread: writes under way (writeNow, writeQueued and
    // the line itself); the line is written only once they are over, so
    // that nothing handed over before a kept frame is overtaken by it.
    int writeDepth = 0;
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
