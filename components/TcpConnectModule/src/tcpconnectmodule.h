#pragma once
// The public face of the controller link. The facade owns one and talks to
// the controller only through it: it starts the link thread, sends frames,
// stops, starts and re-addresses the connection, reports file-channel
// traffic, and receives the link's notifications as Qt signals. The link's
// own small set of requests are public slots for Qt host programs.
#include "commandtable.h"
#include "sendgate.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TcpConnectModulePrivate;

// The controller's operation mode.
enum OperationMode : int {
    OPERATION_MODE_TEACH = 0,
    OPERATION_MODE_REMOTE = 1,
    OPERATION_MODE_RUN = 2,
};

// The coordinate frame of jogging and of positions ("coord").
enum CoordinationMode : qint8 {
    COORDINATION_JOINT = 0,
    COORDINATION_RECT = 1,
    COORDINATION_TOOL = 2,
    COORDINATION_USER = 3,
};

// An error number of the controller; any 32-bit value may be passed.
enum ErrorList : qint32 {
    ERROR_LIST_NONE = 0,
};

class TcpConnectModule : public QObject
{
    Q_OBJECT
public:
    // Servo power as the controller's servo request carries it.
    enum ServoStatus : qint8 {
        SERVO_OFF = 0,
        SERVO_ON = 1,
    };
    Q_ENUM(ServoStatus)

    TcpConnectModule(const QString& ip, const quint16& port, const int& period);
    ~TcpConnectModule() override;

    // Starts the link thread; returns once its loop and timers exist (true),
    // or false when it did not get ready in time. The first connection
    // attempt follows one socket-check interval later.
    bool startTcpThread();
    // Ends the link thread (at most TcpConnectModulePrivate::kStopWaitMs);
    // for a link that is stopped by hand and will not be started again.
    bool stopTcpThread();
    // Frames and sends; true when the frame was handed to the socket. False
    // while not connected, reconnecting, stopped by hand, for a payload over
    // 65535 bytes, or while the controller has stopped reading and the
    // socket already holds TcpConnectModulePrivate::kMaxUnsentBytes unsent
    // (the frame is dropped, not queued). A stop
    // (TcpConnectModulePrivate::isStop) is never dropped there: it waits in
    // line for the controller to read, and counts as handed over. Safe from
    // any thread.
    bool sendCommand(const quint16& command, const QByteArray& payload);
    // As sendCommand, and only while connection `epoch` (connectionEpoch)
    // is the one up: a frame meant for a connection that has ended is not
    // sent on the next one.
    bool sendCommandOn(quint64 epoch, const quint16& command, const QByteArray& payload);
    // Sends the bytes unframed, under the same conditions.
    bool sendRawData(const QByteArray& data);
    // New controller address (stored only while stopped by hand).
    void resetIP(QString ip);
    // Manual stop: closes the connection and stops reconnecting.
    void DisconnectToC();
    // Manual start: connects at once on the calling thread (blocks up to 5 s).
    void startConnectToC();
    // Manual start on the link thread, as a new link starts: the thread
    // (started when it does not run) connects at its next socket check and
    // reads the socket. False when the thread did not get ready in time.
    bool restartOnLinkThread();
    // True from DisconnectToC until startConnectToC.
    bool get_handDisConnect();
    // True while a frame can reach the controller: connected, no reconnect
    // pending, not stopped by hand. The link's own state, which every thread
    // sees at once (the connect notice reaches the host thread only when it
    // next handles its events).
    bool isLinkConnected() const;
    // True while the link is connected or connecting: up, or not stopped by
    // hand with its thread running or an attempt under way. False for a
    // link never started, or stopped by hand.
    bool isLinkActive() const;
    // The controller address the link connects to (resetIP changes it).
    QString address() const;
    // Counts the connections made so far: a reply read on a later connection
    // never answers a request sent on an earlier one.
    quint64 connectionEpoch() const;
    // Frames the calling thread has handed to a socket so far (any link): a
    // request whose frame did not go out gets no reply to wait for.
    static quint64 framesSentByThisThread();
    // Frames the calling thread had dropped at the send bound so far (any
    // link; TcpConnectModulePrivate::kMaxUnsentBytes): a request that did
    // not go out for that says so rather than that the link was down.
    static quint64 framesDroppedAtBoundByThisThread();
    // The connection (connectionEpoch) the calling thread's last frame went
    // out on.
    static quint64 lastSendEpochOfThisThread();
    // What had arrived when a request went out: every byte received for the
    // link (counted across connections, as the reading numbers them) as the
    // system took the last byte of the request's first frame, whether the
    // library had read it or it still waited in the socket or the system;
    // kNotWritten until then. A frame whose last byte is past that count
    // arrived after the request was written, and only such a frame can be
    // its reply, however long the bytes before it wait to be read.
    static constexpr qint64 kNotWritten = -1;
    using WriteMark = std::shared_ptr<std::atomic<qint64>>;
    static WriteMark newWriteMark();
    // Until it is called again with null: `mark` is set, on the socket's
    // thread, as the system takes each frame the calling thread hands to a
    // socket (the first one sets it). A frame that the socket refuses,
    // drops or never writes (closed first) sets nothing. With a `gate`, each
    // of those frames is written only if the gate lets it pass as it is
    // written (a query's request, once its call has given up, is dropped
    // instead: sendgate.h).
    using WriteGate = std::shared_ptr<ovk::SendGate>;
    static void markFramesOfThisThread(WriteMark mark, WriteGate gate = nullptr);
    // The command word of the frame whose notifications the calling thread
    // is running now (inside the dispatcher), or -1 outside of one.
    static int wordBeingDispatched();
    // The read position (as WriteMark counts it) of the last byte of the
    // frame being dispatched on the calling thread; -1 outside of one, or
    // for a frame that did not come from the socket.
    static qint64 readPositionBeingDispatched();
    // The reply arrived after the request of `mark` was written.
    static bool readAfterWrite(const WriteMark& mark, qint64 readPosition);

    // Replies that blocking queries wait for. The hook answers, on the
    // reading thread, whether a frame with `word` answers a query that is
    // waiting (`word` -1: whether any query waits). Such a frame is handled
    // on the reading thread and is not counted against the host thread's
    // backlog; while that backlog is full and a query waits, the reader goes
    // on reading, hands the awaited frames on and drops the others. An empty
    // hook removes it; once set it is called no more.
    using AwaitedReplies = std::function<bool(int word)>;
    void setAwaitedReplies(AwaitedReplies hook);
    // A query has started to wait: reading paused for the host resumes for
    // its reply.
    void replyAwaited();

    // Parse-checking emitters: emit the notification with the payload as
    // received only when the payload (up to its first zero byte) is JSON.
    void receivedServoStatusJudge(const QByteArray& data);
    void receivedSpeedInfoJudge(const QByteArray& data);
    void receivedCurrentUserCoordsJudge(const QByteArray& data);
    void receivedToolInfoJudge(const QByteArray& data);

signals:
    OVK_DISPATCH_SIGNALS
    // The connect notice: 1 connected; 0 lost, closed or stopped.
    void connectSucceed(int);

public slots:
    // Traffic on the file channel counts as a sign of life of the controller.
    void setLastPingTime(QDateTime rectime);
    // Relays the link's connect notice; true when the value is not 0.
    bool onConnectSucceed(int state);

    // The link's own requests. "robot" is the current robot selection.
    bool setServoStatus(const TcpConnectModule::ServoStatus& servoStatus);
    bool getRobotRunStatus();
    bool getServoStatus();
    bool setOperationMode(const OperationMode& operationMode);
    bool getOperationMode();
    bool setCoordinationMode(const CoordinationMode& coordinationMode);
    bool getCoordinationMode();
    bool setSpeed(const signed char& speed);
    bool getSpeed();
    bool getSelectTool();
    bool setTestMode(signed char testMode);
    bool getTestMode();
    bool clearError(ErrorList error);
    bool clearAllError();
    bool getPosition();
    bool sendDeadmanCommand(uchar status);
    void sendStopMoveCommand(int axis);

private slots:
    // The dispatcher: turns a received command word into its notification.
    void onReceivedData(quint16 command, QByteArray data);

private:
    std::shared_ptr<TcpConnectModulePrivate> linkPrivate;
};

Q_DECLARE_METATYPE(OperationMode)
Q_DECLARE_METATYPE(CoordinationMode)
Q_DECLARE_METATYPE(ErrorList)
