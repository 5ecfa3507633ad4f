#pragma once
// The working half of the controller link: a thread with its own event loop,
// the TCP socket to the controller, the socket check (connect, or send the
// heartbeat) and the watchdog (drop a silent connection), the manual stop and
// start, the change of address and the connect notices. The object itself
// belongs to the thread that creates it (the host thread); `run` executes on
// the link thread, so every internal connection is made direct.
#include "frame.h"
#include "ovk/hostbacklog.h"
#include "tcpsocket.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QEventLoop;
class QSemaphore;
class QTimer;

class TcpConnectModulePrivate : public QThread
{
    Q_OBJECT
public:
    // Longest time a connection attempt blocks the thread that makes it.
    static constexpr int kConnectTimeoutMs = 5000;
    // Longest time a thread waits for the socket's own thread to close it.
    static constexpr int kCrossThreadCloseMs = 3000;
    // Longest time startTcpThread waits for the thread to get ready.
    static constexpr int kStartWaitMs = 10000;
    // Longest time the thread is given to stop: an attempt under way and a
    // close handed to another thread fit into it.
    static constexpr int kStopWaitMs = 15000;
    // Most bytes the socket may hold that the system has not taken yet. Far
    // above the largest legitimate burst (a full continuous-motion queue is
    // 64 KiB), it only bites when the controller has stopped reading: frames
    // past it are dropped and their send returns false, and so is every
    // frame after them until the controller has taken the socket's bytes
    // below half of it. A stop (isStop) is never dropped there: it waits in
    // line and goes out once the controller reads (TcpSocket::writeKept),
    // and nothing sent after it goes out before it.
    static constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;
    // Most bytes the socket takes from the system before they are read; past
    // it TCP flow control holds the controller back. The receive buffer then
    // never holds more than this plus one unfinished frame.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;
    // Most frames, and most payload bytes, handed on by the reader whose
    // queued deliveries the host thread has not yet run. Past either the
    // reader stops taking bytes from the socket, so TCP holds the controller
    // back, until the host has caught up to half of both. What a host that
    // makes no call for a while (a plain C host) accumulates stays within
    // these, plus one arrival. Replies that a waiting query claims are
    // handled on the reading thread and do not count; while a query waits
    // and these are reached, the reader reads on for its reply and drops
    // the frames in front of it instead of keeping them.
    static constexpr int kMaxHostBacklogFrames = ovk::kMaxHostBacklogFrames;
    static constexpr qint64 kMaxHostBacklogBytes = ovk::kMaxHostBacklogBytes;
    // The controller's heartbeats are echoed at most at the rate of our own
    // (one per socket check), with this many in hand for a late pair: a peer
    // that mirrors every byte back cannot turn the echo into a loop.
    static constexpr int kEchoBurst = 3;
    // Junk the reader drops before it lets its thread's timers run (and
    // carries on in a later pass).
    static constexpr qint64 kJunkBytesPerPass = 64 * 1024;

    TcpConnectModulePrivate(const QString& ip, const quint16& port, const int& period);
    ~TcpConnectModulePrivate() override;

    // Starts the link thread and waits (at most kStartWaitMs) until its event
    // loop and timers exist. True when the thread runs and is ready; a second
    // call while it runs returns at once.
    bool startTcpThread();
    // Marks the object closing, ends the thread's loop and waits at most
    // `timeoutMs` for the thread to finish. True when it has finished.
    bool stopThread(int timeoutMs);

    // Frames the payload and hands the frame to the socket: only while
    // connected with no reconnect pending, only payloads up to 65535 bytes,
    // and only while the socket's unsent bytes stay within kMaxUnsentBytes.
    // True when handed over (no delivery confirmation).
    bool sendCommand(const quint16& command, const QByteArray& payload);
    // As sendCommand, and only on connection `epoch` (connectionEpoch): a
    // frame meant for a connection that has ended is not sent on the next.
    bool sendCommandOn(quint64 epoch, const quint16& command, const QByteArray& payload);
    // Hands the bytes over as they are, under the same conditions.
    bool sendRawData(const QByteArray& data);

    // See TcpConnectModule::framesSentByThisThread.
    static quint64 framesSentByThisThread();
    static quint64 framesDroppedAtBoundByThisThread();
    static quint64 lastSendEpochOfThisThread();
    static void markFramesOfThisThread(std::shared_ptr<std::atomic<qint64>> mark,
                                       std::shared_ptr<ovk::SendGate> gate = nullptr);
    // See TcpConnectModule::readPositionBeingDispatched.
    static qint64 readPositionBeingDispatched();

    // Whether a frame stops or halts the robot: stop job, pause job (and the
    // stop of a motion), the jog stop, servo off and the deadman release,
    // continuous motion's stop and suspend. Such a frame is never dropped
    // at kMaxUnsentBytes. Told by its command word, and for the servo and
    // deadman requests by the state they ask for, so that a stop is kept
    // whoever sends it: the C functions, the facade or a Qt host's own
    // request. The rule is ovk/stoprequests.h, which the C interface follows
    // too.
    static bool isStop(quint16 command, const QByteArray& payload);

    static quint32 crc32(const uchar* data, int len);
    static quint32 crc32(const QByteArray& data);

    // Manual stop: no attempts, no heartbeats, no sends until startConnectToC.
    void DisconnectToC();
    // Manual start: an attempt at once on the calling thread, which then owns
    // the socket; blocks for the attempt (at most kConnectTimeoutMs).
    void startConnectToC();
    // Ends a manual stop as a new link starts: the link thread (started
    // when it does not run) makes the attempt at its next socket check and
    // owns the socket, reading it whatever the calling thread does. False
    // when the thread did not get ready in time.
    bool restartOnLinkThread();
    // New controller address; the next attempt uses it.
    void resetIP(QString ip);
    void setLastPingTime(QDateTime time);
    QDateTime getLastPingTime() const;
    // Emits connectSucceed with the connected flag and returns it.
    bool returnConnectState();

    QString currentIp() const;
    // The thread that owns the current socket (null when there is none).
    QThread* socketThread() const;
    int receiveBufferSize() const;
    // Most bytes the receive buffer has held at once (after an arrival).
    int receiveBufferPeak() const;
    // Bytes handed to the current socket that the system has not taken yet.
    qint64 unsentBytes() const;
    // Of those, the bytes the socket itself holds (the rest is still on its
    // way to the socket's thread).
    qint64 socketBufferedBytes() const;
    // Stops waiting for the controller to read (past kMaxUnsentBytes).
    int stopsWaiting() const;
    // Frames and payload bytes handed on whose queued deliveries the host
    // thread has not run yet; whether reading waits for it. Frames that a
    // waiting query claims are handled on the reading thread and not counted.
    int hostBacklogFrames() const;
    qint64 hostBacklogBytes() const;
    bool readingPausedForHost() const { return readingPaused.load(); }
    // Frames dropped unread by the host because a query waited for a reply
    // behind them while the host's backlog was full (since construction).
    quint64 framesSkippedForReplies() const { return skippedForReplies.load(); }

    // See TcpConnectModule::setAwaitedReplies and replyAwaited.
    void setAwaitedReplies(std::function<bool(int)> hook);
    void resumeReadingForReply();
    // Connected, no reconnect pending, not stopped by hand.
    bool linkUp() const { return connected.load() && !needReconnect.load() && !handDisconnect.load(); }
    // A connection attempt is under way, on any thread.
    bool attemptUnderWay() const { return attempting.load(); }

    // The link's state; read and written by several threads.
    std::atomic<bool> handDisconnect{false}; // manual stop in force
    std::atomic<bool> closing{false};        // object being destroyed
    std::atomic<bool> needReconnect{false};  // next check makes a new connection
    std::atomic<bool> connected{false};      // socket connected, no loss since
    std::atomic<quint64> connectionEpoch{0}; // connections made so far

signals:
    void receivedData(quint16 command, QByteArray data);
    void connectSucceed(int state);
    void closeCurrentSocket();

protected:
    void run() override;

private slots:
    void closeCurrentSocketInNowThread();
    void onTcpSocketStateChanged(QAbstractSocket::SocketState socketState);
    void onTcpSocketReadyRead();
    void onTcpSocketCheck();
    void onCheckHeartBeat();
    // Runs on the host thread after the deliveries queued before it.
    void onHostDeliveredBatch();

private:
    // `epoch` 0: on whatever connection is up. `word`: the frame's command
    // word, for the debug lines (-1 for raw bytes); a `stop` is never
    // dropped at kMaxUnsentBytes.
    bool writeToSocket(const QByteArray& bytes, quint64 epoch = 0, int word = -1, bool stop = false);
    // Counts a frame dropped at kMaxUnsentBytes (under socketMutex); the
    // debug line when the controller has taken the queue again.
    void noteDropped(int word, qint64 size);
    void logDroppedSpell();
    bool closeSocket();
    void readSocket(TcpSocket* source);
    std::shared_ptr<TcpSocket> currentSocketCopy() const;
    static QByteArray heartbeatPayload();
    // A connection attempt (a socket or the link thread's timer) has ended.
    void attemptEnded();
    // False, and reading paused, when the host thread is too far behind the
    // frames handed on; the count of a frame about to be handed on.
    bool hostKeepsUp();
    void countHandedOn(const QByteArray& payload);
    // Posts the marker of the frames handed on since the last one.
    void postBacklogMarker();
    bool takeEchoToken();
    bool awaited(int word);

    QString ip;
    quint16 port;
    int period;
    std::shared_ptr<TcpSocket> socket;
    // Standard recursive mutexes: their ordering is visible to the thread
    // sanitizer, unlike the slow path of Qt's.
    std::shared_ptr<std::recursive_mutex> socketMutex;
    std::shared_ptr<std::recursive_mutex> pingMutex;
    std::shared_ptr<QSemaphore> startSemaphore;
    std::shared_ptr<QEventLoop> eventLoop;
    std::shared_ptr<QTimer> socketCheckTimer;
    std::shared_ptr<QTimer> heartBeatTimer;
    // Received bytes not yet consumed, with the cutter's state; under rxMutex.
    // Payloads on this link are JSON text: a complete frame with a good CRC
    // behind a head still waiting for its bytes marks that head as junk.
    ovk::FrameCutter rx{true, true};
    int rxPeak = 0;
    // Bytes read from the link so far, across connections: the position a
    // frame was read at. A frame's write mark is this count and what the
    // socket and the system held unread for the link as the frame was
    // taken: those bytes are the ones read next, numbered on from here.
    // Written on the socket's thread; shared with the sockets, which may
    // outlive this object when released late.
    std::shared_ptr<std::atomic<qint64>> bytesRead = std::make_shared<std::atomic<qint64>>(0);
    QDateTime lastPingTime;
    // Under socketMutex, for the current socket: a send past kMaxUnsentBytes
    // was refused, and every send since, until the controller has taken the
    // queue below half the bound (one debug line each way per spell).
    bool sendRefused = false;
    qint64 refusedFrames = 0;
    // What the spell dropped: frames and bytes by command word (-1: raw).
    std::map<int, std::pair<qint64, qint64>> refusedByWord;
    // Stops that waited in the spell (TcpSocket::writeKept).
    qint64 keptStops = 0;
    // A connection attempt is under way (made by this thread or another).
    std::atomic<bool> attempting{false};

    // What the host thread still has to deliver (under backlogMutex): the
    // batches whose markers are posted, and the totals including the batch
    // being read.
    // Each batch keeps the reader's references to its payloads: they are
    // dropped on the host thread after the batch's deliveries, so a payload
    // buffer shared with a queued delivery is never freed on the reading
    // thread while the host reads it.
    struct Batch {
        int frames = 0;
        qint64 bytes = 0;
        std::vector<QByteArray> payloads;
    };
    mutable std::mutex backlogMutex;
    std::deque<Batch> backlogBatches;
    int backlogFrames = 0;
    qint64 backlogBytes = 0;
    Batch batch;
    std::atomic<bool> readingPaused{false};
    std::atomic<quint64> skippedForReplies{0};

    // The hook of TcpConnectModule::setAwaitedReplies; called under its
    // mutex, so that removing it waits for a call under way.
    std::mutex awaitedMutex;
    std::function<bool(int)> awaitedHook;

    // Echo allowance for the controller's heartbeats (reading thread, under rxMutex).
    double echoTokens = kEchoBurst;
    QElapsedTimer echoClock;

    // The socket whose signals are served; signals of a released socket that
    // are still on their way are ignored.
    std::atomic<TcpSocket*> liveSocket{nullptr};
    // Guards rx against a reader of a previous socket on another thread.
    mutable std::mutex rxMutex;
    // Taken by `run` as its last step and by stopThread after the join: makes
    // the end of `run` visibly precede what the joining thread does next.
    std::mutex runEndMutex;
};
