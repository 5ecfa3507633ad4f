#pragma once
// The robot facade: one controller connection. The Robot owns the controller
// link, keeps the last value the controller reported for each state item,
// sends requests, handles the link's notifications and re-emits what it learns
// as Qt signals. Host programs (and the C interface) reach the current facade
// through getInstance / getInstanceIP.
//
// The facade's code is split by family: robot.cpp holds the object, the
// singleton and the constructor; each family of requests and reply slots
// lives in robot_<family>.cpp together with its wiring function
// wire<Family>(), which makes that family's connections to the link and which
// the constructor calls.
//
// Threads: the Robot belongs to the thread that constructs it (the host
// thread). Reply slots connected directly to the link run on the link thread;
// every field they write is either atomic or guarded by valuesMutex, and
// blocking queries order those writes before the host's reads through the
// rendezvous (robot_func_sync_init / wait / done).
#include "robottype.h"
#include "showmessage.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QTimer;
enum OperationMode : int;
class TcpConnectModule;
class TcpUpDownFile;

// Waits `ms` milliseconds while processing the calling thread's Qt events
// (same as Robot::Delayms).
void Delayms(unsigned int ms);

class Robot : public QObject
{
    Q_OBJECT
public:
    // Upper bound of one blocking wait for a reply (robot_func_sync_wait).
    static constexpr int kSyncWaitTimeoutMs = 3000;
    // Longest slice of event processing inside Delayms.
    static constexpr int kDelaySliceMs = 100;
    // Port and period of the controller link.
    static constexpr quint16 kLinkPort = 6001;
    static constexpr int kLinkPeriod = 300000;

    // Motor speed or torque of the current robot: robot joints and their
    // maxima (7 each), outer axes and their maxima (5 each).
    struct MotorValues {
        std::array<double, 7> axes{};
        std::array<double, 7> maxAxes{};
        std::array<double, 5> sync{};
        std::array<double, 5> maxSync{};
    };
    // Motor overload: robot joints (7) and outer axes (5).
    struct MotorLoad {
        std::array<double, 7> axes{};
        std::array<double, 5> sync{};
    };

    explicit Robot(QString ip, QObject* parent = nullptr);
    ~Robot() override;

    // ---- singleton (host thread only) ----
    // The current facade; a new one with an empty address when there is none.
    // For host programs: code inside the library uses the facade it was
    // given (or currentInstance()) and never makes one as a side effect.
    static Robot* getInstance();
    // The current facade; a new one with `ip` when there is none (an existing
    // facade keeps its own address).
    static Robot* getInstanceIP(QString ip);
    // The current facade or null; never creates one.
    static Robot* currentInstance();
    // Forgets `robot` as the singleton when it is the current one; the next
    // getInstanceIP makes a new facade. Whoever made `robot` keeps it.
    static void forgetInstance(Robot* robot);
    // How many of this facade's calls of the host's message callback are
    // running now: while one is, the facade's reply slot is on the stack
    // below it, and the facade must not be freed.
    int messageCallbacksRunning() const { return callbacksRunning.load(); }
    // For whoever frees replaced facades (the C interface): a hook run on
    // the facade's own thread each time a message callback of it has
    // returned, and when a request made by askOwnThread comes through there.
    // One hook per process; null for none.
    using OwnThreadHook = void (*)(Robot*);
    static void setOwnThreadHook(OwnThreadHook hook);
    // From any thread: the facade's thread runs the hook when it next
    // processes its events (never, once the facade is gone).
    void askOwnThread();
    // The message handlers' call of the host's callback: counted while it
    // runs, the hook told when it returned. Nothing is called once the
    // callbacks were ended.
    void callMessageHandler(OvkMessageHandler handler, const QByteArray& message);
    // From the moment this returns no message callback of this facade starts
    // (the C interface's disconnect ends them with the connection), until
    // resumeMessageCallbacks. Does not wait.
    void endMessageCallbacks();
    void resumeMessageCallbacks();
    // Waits until no message callback of this facade runs on another thread
    // than the calling one. One on the calling thread's own stack (the call
    // comes from inside it) is not waited for. Hold no lock that a callback
    // may take when calling in.
    void awaitMessageCallbacks();

    // ---- plain accessors ----
    int get_servo_state() const { return servoState.load(); }
    // The "status" of the servo reply handled last, whichever robot it was
    // about and whether or not it was taken as the servo state: what a
    // servo request's own reply said (read it in awaitReplies' copyOut).
    int get_servo_reply_status() const { return servoReplyStatus.load(); }
    int get_teach_mode() const { return operationMode.load(); }
    int get_deadman_state() const { return deadmanState.load(); }
    unsigned char get_coord_state() const { return coordState.load(); }
    // The frame of the coordinate reply handled last, whichever robot it
    // was about and whether or not it was taken as the coordinate state:
    // what a coordinate query's own reply said (read it in awaitReplies'
    // copyOut, as the reply is handled).
    unsigned char get_coord_reply() const { return coordReply.load(); }
    bool get_jogTimer_state() const { return jogging.load(); }
    bool get_fb_state() const { return fbState; }
    int get_morerobot_R1_servo_state() const { return robotServoState[0].load(); }
    int get_morerobot_R2_servo_state() const { return robotServoState[1].load(); }
    int get_morerobot_R3_servo_state() const { return robotServoState[2].load(); }
    int get_morerobot_R4_servo_state() const { return robotServoState[3].load(); }
    int get_toolCoord() const { return toolNumber.load(); }
    // As get_coord_reply, for the tool reply: its tool number.
    int get_tool_reply() const { return toolReply.load(); }
    int get_userCoord() const { return userNumber.load(); }
    int get_robot_sum() const { return robotSum.load(); }
    bool get_apply() const { return applyDH.load(); }
    int getSyncAxisNumStateFlag() const { return syncAxisNumStateFlag.load(); }
    int get_currentrobot_state() const { return runStatus.load(); }
    double get_varValue() const { return varValue; }
    std::string get_log() const;
    bool get_zero_set_mode() const { return zeroSetMode; }
    // The link's own state (TcpConnectModule::isLinkConnected): every thread
    // sees a connect or a loss at once, not when the host thread next handles
    // the connect notice.
    bool getIsConnected() const;
    QString getControllerID() const;
    QString getIp() const { return ip; }

    // ---- link control and sending (robot_link.cpp) ----
    // Starts the link thread; returns when its event loop and timers exist.
    void startTcpThread();
    // Ends the link thread of a facade that will not be used again (stopped
    // by hand and replaced): its thread, timers and descriptors go now, not
    // when the facade is freed. The link object stays, so a thread still
    // holding the facade may call it (it sends nothing).
    void stopLinkThread();
    // True while no request can reach the controller: stopped by hand, or
    // the link is not connected (its own state, not the connect notice).
    bool linkDown() const;
    // True from a manual stop until the next manual start.
    bool get_handDisConnect() const;
    // True while the link is connected or connecting (TcpConnectModule::
    // isLinkActive): false for a link never started or stopped by hand.
    bool linkActive() const;
    // True when this facade and its link both name the controller at `ip`
    // (the link's address changes with robot_setwd_slot_changeIP, the
    // facade's, which the file channel uses, does not).
    bool addressedTo(const QString& ip) const;
    // Hands one request to the link; true when the frame reached the socket.
    // Any thread may call it.
    bool sendCommandData(const quint16& command, const QByteArray& payload);
    bool sendRawData(const QByteArray& data);
    // Asks the controller for its identity (0x5052).
    void getID();
    // Asks for the current robot's run state (0x3D02).
    void getRobotState();
    // Waits `ms` milliseconds while processing the calling thread's events,
    // in slices of at most kDelaySliceMs, sleeping while there are none.
    static void Delayms(unsigned int ms);
    // Refreshes the link's last-heartbeat time (file-channel traffic).
    void setLastDataRecvTime(QDateTime time);

    // ---- blocking rendezvous (robot_link.cpp) ----
    // Protocol: robot_func_sync_init(); send the request; robot_func_sync_wait();
    // then read the stored values. Several threads may wait at once: each
    // wait ends at the first wake-up after its own init, whatever reply
    // caused it (these waits do not match replies to requests; awaitReplies
    // does).
    void robot_func_sync_init();
    // Waits for the next robot_func_sync_done, at most kSyncWaitTimeoutMs
    // (or `timeoutMs`), and always leaves the mutex unlocked. True when
    // woken, false on time-out (the stored values are then the ones held
    // before), when the waits were cancelled, or when the calling thread had
    // not taken the mutex with robot_func_sync_init. A `timeoutMs` of 0 only
    // takes a wake-up that already came. Woken by a mode reply, it returns
    // no earlier than the pause that reply asks for (200 ms after it).
    bool robot_func_sync_wait();
    bool robot_func_sync_wait(int timeoutMs);
    // Called by the waking reply slots after they stored their values: wakes
    // every robot_func_sync_wait, and ends the awaitReplies whose claim is on
    // the reply being handled (the frame's word, TcpConnectModule::
    // wordBeingDispatched, with no key). Called by anything else (no frame
    // being handled), it ends no awaitReplies.
    void robot_func_sync_done();
    // Ends every wait now under way on this facade, unanswered (false): no
    // reply can come once the link is stopped. robot_DisconnectToC calls it.
    void robot_func_sync_cancel();
    // init + send + wait in one call; returns robot_func_sync_wait's result.
    bool robot_func_sync_request(quint16 command, const QByteArray& payload);

    // ---- matched replies (robot_link.cpp, replyclaims.cpp) ----
    // How long a claim on a reply stays after its request went out when its
    // query gave up waiting (twice the query's bound when that is longer): a
    // reply that comes that late still ends no later query of its kind, and
    // the next query of that kind waits for the claim to end (within its own
    // bound) before it sends (a request that acts goes out behind it).
    static constexpr int kReplyClaimLapseMs = 2 * kSyncWaitTimeoutMs;
    // The kind of a reply: its command word and, for the replies that carry
    // the key of their request (replyCarriesKey), that key; empty for the
    // others. `anyKey`: any key of a word that carries one (a wait on the
    // word alone).
    struct ReplyKind {
        quint16 word = 0;
        std::string key;
        bool anyKey = false;
        bool operator<(const ReplyKind& other) const
        {
            if (word != other.word)
                return word < other.word;
            if (anyKey != other.anyKey)
                return anyKey < other.anyKey;
            return key < other.key;
        }
    };
    // True for the replies that name what they answer: 0x560C (one global
    // variable) carries the variable's name as "varName", 0x5606 (one global
    // position) the position's name as "posName", 0x2003 (servo) the robot
    // it is about as "robot" (its key is that number in decimal, "0" when
    // it names none), and so do 0x2203 (coordinate frame), 0x380C (tool
    // number) and 0x2A07 (torques), whose key is that number when it can be
    // read (a reply without one answers no query keyed by a robot). A query
    // of them about a robot claims that robot's key: its answer is the
    // reply about the robot its request named, whatever selection reports
    // came between the request and the reply.
    static bool replyCarriesKey(quint16 word);
    // A blocking query that ends on its own reply. Waits for its turn: until
    // no other request's claim is on any of the given kinds, and no query
    // that came earlier waits for one of them (turns go in the order the
    // queries came). Then claims them, runs `send` (which sends the
    // request), and waits until the first of them is handled; the turn and
    // the reply together take at most `timeoutMs`. It ends at once,
    // unanswered, when the link is lost or stopped, and when no frame of
    // `send` went out (then nothing claims a reply). So at most one request
    // of a kind is outstanding: untagged replies cannot be given to the
    // wrong request. A claim left when the query ends (the second reply of
    // a call that asks twice, or a reply that is late) still takes its
    // reply, and lapses kReplyClaimLapseMs after its request went out (twice
    // `timeoutMs` when that is longer, so a claim lasts at least as long as
    // its query waits), or with the connection; a reply later than that
    // answers the next request of its kind when one is out. A request is
    // written only while its query waits: one still waiting for the link
    // thread when the wait ends is dropped, with its claim. A reply that
    // asks for a pause before its query goes on (the mode reply) ends the
    // wait at once; the call returns once the pause has passed.
    // `copyOut` copies the stored values out: when a reply ended the wait it
    // runs on the thread that handled the reply, right after it stored its
    // values, so it sees that reply's values and no later one's; otherwise
    // it runs on the caller after the wait (the values stored before). True
    // when a reply ended the wait. `sent`, when given, tells whether the
    // request went out (set as the call returns). Any thread but the one that reads the
    // link's socket, and any number of threads at once. That reader is the
    // link thread, except after robot_startConnectToC: the thread that
    // called it made the connection and reads its socket, but only while it
    // processes its Qt events, which it does not while it waits here; its
    // own query then gets no reply and ends at the bound. On that thread
    // process events (Delayms) until the reply's values have come, or ask
    // from another thread.
    //
    // The replies a query can wait for, by the request that draws them:
    //   servo on/off 0x2001 (sendServoRequest)  0x2003 about the robot the
    //                                           request named, keyed by its
    //                                           "robot" (ReplyKind{0x2003, "1"})
    //   deadman 0x2301                          0x2303
    //   operation mode 0x2102                   0x2103; the query returns 200 ms
    //                                           after it; none while the link is
    //                                           down, nor one with a mode outside 0..2
    //   jog frame 0x2202                        0x2203 about the robot the request
    //                                           named, keyed by its "robot" (stored
    //                                           only when about the current robot);
    //                                           none while getSyncAxisNumStateFlag() is 7
    //   jog speed 0x2602                        0x2603
    //   tool number 0x380B                      0x380C, keyed by its "robot" (stored
    //                                           only for the current robot)
    //   run state 0x3D02 (getRobotState)        0x3D03 (not the 0x4919 and
    //                                           0x9103 run-state reports)
    //   position 0x2F07 (getRobotPosition)      0x2F08
    //   outer axes 0x7012 (getRobotSyncPosition) 0x7013 in the joint frame
    //   motor speed, torque, overload           0x2A05, 0x2A07 (keyed by its
    //     (0x2A04, 0x2A06, 0x2A0A)              "robot", stored only for the
    //                                           current robot), 0x2A0B
    //   I/O images 0x3602, 0x3605, 0x3608, 0x360A  0x3603, 0x3606, 0x3609, 0x360B
    //   one global variable 0x560B              0x560C, keyed by "varName"
    //   one global position 0x5605              0x5606, keyed by "posName" (kept
    //                                           for the robot it names, 14 values)
    //   four-point result 0x7201                0x7204
    //   DH result 0x7205 (resultsInDHPara)      0x7206
    //   four-point data 0x7207                  0x7208
    //   tool data 0x3806                        0x3807
    //   zero point 0x3301                       0x3303
    //   single turn 0x3309                      0x330A
    // A keyed reply is awaited with its key (the vector form:
    // ReplyKind{0x560C, "GD001"}); waited for by its word alone (the
    // initializer-list form), any reply of that word ends the wait, and the
    // wait takes turns with every keyed query of the word.
    //
    // Requests that act (actAndAwaitReply) take no turn, and the replies of
    // a kind answer its requests in the order they went out: see there.
    bool awaitReplies(const std::vector<ReplyKind>& kinds, const std::function<void()>& send,
                      const std::function<void()>& copyOut, int timeoutMs = kSyncWaitTimeoutMs,
                      bool* sent = nullptr);
    bool awaitReplies(std::initializer_list<quint16> replyWords, const std::function<void()>& send,
                      const std::function<void()>& copyOut, int timeoutMs = kSyncWaitTimeoutMs,
                      bool* sent = nullptr);
    // A request that acts on the robot (servo on, the deadman release):
    // `send` runs at once, never held back by a claim of its kinds, whoever
    // left it; its claims line up behind those. Replies of a kind answer
    // the claims on it in the order their requests went out: a reply goes
    // to the oldest claim still out (one whose wait has ended takes it for
    // nobody), so this request's reply is the one after the replies of the
    // requests in front. It waits for it as awaitReplies does (at most
    // `timeoutMs`, and `copyOut` as there); when a reply goes to a request
    // in front meanwhile, it waits on until its own claim lapses
    // (kReplyClaimLapseMs after it went out, or twice `timeoutMs`): its own
    // reply may come as late as that one did, and no later request could
    // take it meanwhile. A request in front that is never answered lapses
    // in turn, and a claim whose wait ran that long lapses as it ends, so
    // one unanswered request leaves at most the next one unanswered.
    // `drawn` are replies it draws besides its answer (servo on in teach
    // mode sends the deadman request with the servo request, and only the
    // servo reply tells what became of the servo): they are claimed with
    // `kinds`, in line as those, and the reply that reaches such a claim is
    // taken for nobody, before or after the answer: a drawn reply ends no
    // wait. True when its own reply came; `sent` as above.
    //
    // `asks` is the value the request asks for (servo on asks for 1, and so
    // does its deadman request; the deadman release for 0), or kAsksNothing.
    // A servo or deadman reply reports a value: it goes to the oldest claim
    // on its kind whose request asked for that value (so the release is
    // answered by the reply that says 0, whatever deadman request of servo
    // on is still unanswered in front), and only when no claim asked for it
    // to the oldest claim, as above, except one with `onlyAsked`, which
    // nothing but a reply that reports its value answers (the release ends
    // on the 0 alone). Every other request still waiting whose request
    // asked for that value is answered by it too (it is what they all
    // asked for: a servo reply about robot R that says 1 answers each servo
    // on about R waiting for its reply, also one behind a request that is
    // never answered), and its claim on the kind goes with that answer.
    // Every reply answers only requests written before it arrived; a reply
    // that reports another value answers only the claim it goes to.
    //
    // `handedOver`, when given, runs once `send` has returned, before the
    // wait (its time counts against the bound): the C interface delivers
    // the host thread's pending reports there. Until it has returned the
    // request does not count as waiting, so the link does not read on for
    // its reply past the reports it holds for the host thread (dropping
    // them) while that thread is about to deliver them.
    static constexpr int kAsksNothing = std::numeric_limits<int>::min();
    bool actAndAwaitReply(const std::vector<ReplyKind>& kinds, const std::function<void()>& send,
                          int timeoutMs = kSyncWaitTimeoutMs, bool* sent = nullptr, int asks = kAsksNothing,
                          bool onlyAsked = false);
    bool actAndAwaitReply(const std::vector<ReplyKind>& kinds, const std::vector<ReplyKind>& drawn,
                          const std::function<void()>& send, const std::function<void()>& copyOut,
                          int timeoutMs = kSyncWaitTimeoutMs, bool* sent = nullptr, int asks = kAsksNothing,
                          bool onlyAsked = false, const std::function<void()>& handedOver = nullptr);
    // For a reply slot that serves keyed queries: as robot_func_sync_done,
    // and it ends only the query whose key is `key`, or one that waits for
    // the word alone. A null `key` (a reply whose key cannot be read) ends
    // only a wait on the word alone.
    void robot_func_sync_done_keyed(const std::string* key);
    // For the mode reply slot: as robot_func_sync_done, and the query it
    // ends (also a robot_func_sync_wait it wakes) returns no earlier than
    // `pauseMs` after now. The reading thread does not wait.
    void robot_func_sync_done_paused(int pauseMs);

    // ---- positions and motor data (robot_positions.cpp) ----
    // Position query 0x2F07 for the current robot in frame `coord`.
    void getRobotPosition(int coord);
    // Position query 0x7012 of the synchronised outer axes (frame 0).
    void getRobotSyncPosition();
    // Copies of the last stored answers; each writes exactly the stated
    // number of doubles (a null pointer is skipped).
    void robot_get_current_position(double* out) const;                  // 6
    void robot_get_current_sync_position(double* out) const;             // 5
    void robot_get_motor_vel(double* vel, double* maxVel, double* velSync,
                             double* maxVelSync) const;                  // 7, 7, 5, 5
    void robot_get_motor_torque(double* torq, double* maxTorq, double* torqSync,
                                double* maxTorqSync) const;              // 7, 7, 5, 5
    // The values of the torque reply handled last, whichever robot it was
    // about (read it in awaitReplies' copyOut, as the reply is handled).
    void robot_get_motor_torque_reply(double* torq, double* maxTorq, double* torqSync,
                                      double* maxTorqSync) const;        // 7, 7, 5, 5
    void robot_get_motor_overload(double* load, double* loadSync) const; // 7, 5

    // ---- I/O, global variables, global positions (robot_io.cpp) ----
    // I/O image queries 0x3602, 0x3605, 0x3608, 0x360A (empty payload).
    void getDout();
    void getDin();
    void getAout();
    void getAin();
    // Variable query 0x560B; the kind comes from the name's prefix.
    void getGlobalVariant(std::string name);
    // Global position query 0x5605 for the current robot, or for `robot`.
    void getGlobalPosition(std::string name);
    void getGlobalPosition(const std::string& name, int robot);
    // Copies of the I/O images, 16 doubles each, and of the last global
    // position, 14 doubles (a null pointer is skipped).
    void robot_get_dout(double* out) const;
    void robot_get_din(double* out) const;
    void robot_get_aout(double* out) const;
    void robot_get_ain(double* out) const;
    void robot_get_global_position(double* out) const;
    // The stored value of a global variable by name ("GI", "GD", "GB" and
    // the number in its last three characters); 0.0 for another prefix or a
    // number outside the tables. A null name reads as an empty one.
    double robot_get_global_variant(const char* name) const;
    // Kind number of a variable name on the wire: "GB" 1, "GI" 2, "GD" 3,
    // anything else 0 (case-sensitive).
    static int globalVariantKind(const std::string& name);
    // Table index of a variable name: the integer value of its last three
    // characters, 0 when they are not one; may lie outside the tables
    // (999 is the last valid number, a name like GI-12 gives -12).
    static int globalVariantIndex(const std::string& name);
    // Number of entries of each global-variable table (numbers 0..999).
    static constexpr int kGlobalVarCount = 1000;
    // The last value a reply carried for one name, kept apart from every
    // other name (the tables above share a slot between names that end in
    // the same three digits): what a query for that name falls back on when
    // its own reply does not come. False when no reply about that name was
    // stored. A variable's value is given as robot_get_global_variant gives
    // it (a boolean as 1.0 or 0.0) by the kind its reply named, and kept
    // only for a number the tables hold; a position is kept for the robot
    // its reply named, 14 values, and looked up for the current robot or
    // for `robot`.
    bool robot_get_global_variant_of(const std::string& name, double& value) const;
    bool robot_get_global_position_of(const std::string& name, double* out) const;
    bool robot_get_global_position_of(int robot, const std::string& name, double* out) const;
    // How many names of each the facade keeps, and how many bytes of name
    // text they may hold together (names longer than 256 bytes lower the
    // count). A new name beyond either bound drops the name whose last
    // reply came longest ago. A name whose request could not be sent (its
    // JSON over 65535 bytes) can never be asked for and is not kept.
    static constexpr std::size_t kValuesKeptByName = 4096;
    static constexpr std::size_t kNameBytesKept = 1024 * 1024;

    // ---- file channel starters (robot_filechannel.cpp, component ovk_filechannel) ----
    // Each makes a new file-channel object for this facade (kept in
    // upDownFile, released by itself when its transfer ends): the job-file
    // synchronisation, and the upload of job files named "R1".."R4" + name.
    void downLoadJobFile();
    void setUpLoadJobFileName(QStringList names);
    // The same; `undecodable` names (made readable) the host's job files
    // whose names are not valid UTF-8, which cannot be named to the
    // controller: the upload reports each and counts it as not uploaded.
    void setUpLoadJobFileName(QStringList names, QStringList undecodable);
    // A transfer lives on the facade's own thread, the host thread, and
    // moves on only while that thread processes its events: a start made
    // on any other thread (which may run no event loop at all) would never
    // move, never reach its bounds and keep its connection for good. These
    // starters, and the C interface's, so run `start` there: at once when
    // called on that thread, otherwise handed over (it runs when the host
    // thread next processes its events, in the order handed over). When
    // that thread has ended, or runs no Qt event dispatcher, nothing could
    // run it: nothing starts, a debug line names `what` and why, and false
    // is returned.
    bool startOnOwnThread(const char* what, std::function<void()> start);

    // ---- motion state (robot_motion.cpp) ----
    // True when the servo state is 1; otherwise logs servo and deadman state.
    bool get_servo_deadman_state();
    // Jog speed last reported (0x2603): 1..100 percent, 101..103 increments.
    int get_cur_speed() const { return curSpeed.load(); }
    // Shortest spacing of the teach-box line reports (0x3502), on a
    // monotonic clock; info and warning reports restart it as well.
    static constexpr int kLineReportSpacingMs = 200;
    // Notes "a report just arrived" for that throttle (host thread).
    void markReport();

    // ---- jogging (robot_jog.cpp) ----
    // Period of the repeated jog request in teach mode.
    static constexpr int kJogRepeatMs = 200;
    // Any thread may start and stop a jog. The timer belongs to the
    // facade's thread and repeats there, while that thread processes events;
    // from another thread the first request leaves at once, the timer is
    // started on the facade's thread, and a stop takes effect at once: no
    // repeat leaves after it returned.
    // Starts jogging robot axis 1..7: one request at once, repeated every
    // kJogRepeatMs in teach mode. Needs servo state 3 and the link up; the
    // jog belongs to that connection: when it ends, whatever the cause, the
    // repetition ends and no step goes out on a later connection.
    void startJogTimer(int axis, bool positive);
    // Stops the repetition without telling the controller.
    void StopJogTimer();
    // Stops the repetition and sends the stop request 0x2902 for `axis`.
    void stopJointJog(int axis);
    // 1: the jog keys One..Five drive the outer axes O1..O5 (codes 8..12);
    // the controller's robot-selection report resets it to 0.
    void setOuterAxisJog(int flag) { outerAxisJog = flag; }
    int getOuterAxisJog() const { return outerAxisJog; }

    // ---- servo, mode, speed, stop, error clear (robot_servo.cpp) ----
    // Number of entries of the jog-speed scale VELOCITY.
    static constexpr int kVelocityCount = 24;
    void robot_servo_on();     // 0x2001 status 1, for the current robot
    void robot_servo_off();    // 0x2001 status 0, for the current robot
    // The servo request 0x2001 {"robot": robot, "status": status}: for a
    // caller that has decided on the robot already (servo_power_on awaits
    // the reply about the robot its request named).
    void sendServoRequest(int robot, int status);
    // The deadman request may go out: teach mode, servo state 1 or 3.
    bool deadmanRequestAllowed() const;
    // The deadman request 0x2301 {"deadman": status}, without looking at
    // the state: for a caller that has decided already (servo_power_on
    // decides once, and claims the deadman reply only when it sends it).
    void sendDeadmanRequest(int status);
    void changeTeachMode();    // 0x2101 mode 0, straight to the link
    // Selects the scale entry for `speed` (1..100 percent, 101..103 the
    // increments); other values keep the selection. Sends nothing.
    void setSpeedIndex(qint8 speed);
    // The scale entry selected by setSpeedIndex.
    unsigned char get_robot_speed() const;
    void emit_RobotSpeedAcc();
    void emit_RobotSpeedDec();
    void pauseRobotMove();     // 0x2401 type 1
    // 0x2401 type 5, then 0x2314, through the current facade (none: nothing).
    static void SendSTOPRobot();
    // 0x3002 in teach mode with the servo running and the deadman held.
    void robotReturnZero();

    // ---- job control (robot_jobs.cpp) ----
    // Requests only: nothing is awaited and nothing is checked (the guards
    // on the running and servo state belong to the callers). Names travel
    // as given, as UTF-8 JSON text, without an extension.
    void delete_job(QString name);            // 0x3111, current robot
    void open_job(QString name);              // 0x3114, always robot 1
    void step_job(QString name, int line);    // 0x2501 one line
    void run_job(QString name);               // 0x2501 from the start
    bool continue_job();                      // 0x2501 continueRun 1; true when sent
    void continue_run();                      // 0x2501 moveToPos
    // The controller's last answer to an upload request ("no" at start).
    void setUploadAnswer(QString answer);

    // ---- start-up queries (robot_startup.cpp) ----
    // Asks for mode, robot count and selection, waits twice 500 ms (events
    // processed), then for the selected robot's state. Sends only.
    void robot_teachBoxStateInit();

    // ---- reply relays (robot_relays.cpp) ----
    // Empty: the monitor light has no output on this controller link.
    void light_switch(unsigned int, unsigned int);
    // Calls light_switch(0, 1).
    void monitor_light_on();

    // ---- parameter-file names and page pictures (robot_paramfiles.cpp) ----
    // Fills configFileNamesMulti and configFileNamesSingle (file name to
    // translated title); the constructor's last step.
    void initConfigFileNameMap();
    // Asks the controller which parameter files an export (true) or import
    // (false) concerns (0x5507), through the current facade; sends nothing
    // when there is none. The answer arrives as robot_FileName_Need_DownOrUp.
    void getConFigFileNameList(bool isExport);
    // Lookups in the table that fits the controller's robot count (the
    // single-robot table while robotSum <= 1); names are case-sensitive.
    bool checkConFigFileName(QString name) const;
    // The title of `name`, empty when the table has no such file.
    QString getChineseConFigFileName(QString name) const;
    // Style sheet of a menu button showing picture `name` (".png" added),
    // preferring <application dir>/change/img over the host's resources.
    QString getPagePicture(QString name) const;
    // Icon path of picture `name` (extension included), same preference.
    QString getPagePictureIcon(QString name) const;

    // ---- robot types (robot_robottype.cpp) ----
    // Id text of the stored kind ("R_GENERAL_6S" .. "R_DELTA"); empty for
    // R_NULL and for any value outside the enumeration.
    QString getCurRobotType();
    // Display title of the kind with id text `id`; tr("无") for an unknown id.
    QString getRobotTypeFromMap(QString id);
    // Id text of the first kind (in key order) with display title `title`;
    // tr(" R_NULL") (leading blank) for an unknown title.
    QString getRobotTypeEnglishNameFromMap(QString title);
    // Controller type code of the robot-type report -> RobotType (R_NULL for
    // every code outside 1..20).
    static RobotType robotTypeFromControllerCode(int code);
    // Joint count of a controller type code; 0 when the report stores none
    // (codes outside 1..19).
    static int axisCountOfControllerCode(int code);

    // ---- robot lists, bus and axes (robot_lists.cpp) ----
    // Copies of the power-on display of virtual axes: seven robot axes, five
    // outer axes.
    QList<int> getRobotFictitious();
    QList<int> getRobotSyncFictitious();
    // Loads the current robot's power-on display from fictitiousAxes (a list
    // of exactly 12 entries); anything else changes nothing.
    void changePowerOnShow();

    // ---- DH result, calibration, zero point, single cycle ----
    // (robot_dh.cpp) Asks for the DH calculation result (0x7205, empty);
    // the answer 0x7206 stores the apply flag (get_apply).
    void resultsInDHPara();
    // (robot_calibration.cpp) Four-point tool calculation 0x7201
    // {"ParamOf4Points": [a, b]}; sends only.
    void sendAllToolData(double a, double b);
    // Copies of the stored calibration values; each writes exactly the stated
    // number of doubles (a null pointer is skipped).
    void robot_ask_four(double* out) const;            // 9: four-point data
    void robot_calculation_result(double* out) const;  // 5: four-point result
    void robot_get_tool_param(double* out) const;      // 6: x, y, z, A, B, C
    // Also writes each of the 7 values as a debug message.
    void robot_get_single_cycle(double* out) const;    // 7: single-turn values
    // Zero-point acknowledgement flag: cleared before a 0x3301 request, set
    // by the 0x3303 reply.
    void setZeroState() { zeroState.store(false); }
    bool getZeroState() const { return zeroState.load(); }

public slots:
    bool getRecRunModeSpeed() { return recRunModeSpeed.load(); }
    void setRecRunModeSpeed(bool ok) { recRunModeSpeed.store(ok); }
    bool getTeachboxFinishInit() { return teachboxFinishInit.load(); }
    void setTeachboxFinishInit(bool ok) { teachboxFinishInit.store(ok); }
    QSharedPointer<TcpConnectModule> getSharePoint();

    // link control (robot_link.cpp)
    // Restarts a link stopped by hand: one connection attempt at once on
    // the calling thread (up to 5 s), which owns that connection's socket
    // from then on and reads it only while it processes events.
    void robot_startConnectToC();
    // Restarts a link stopped by hand as a new facade's link starts: its
    // link thread (started when it does not run) connects at its next
    // socket check and reads the socket, so blocking queries from any other
    // thread get their replies (connect_robot's take-on of a host's facade).
    void restartLinkThread();
    void robot_DisconnectToC();
    void robot_setwd_slot_changeIP(QString ip);

    // connection and controller status (robot_status.cpp)
    void robot_net_slot_connectSucceed(int state);
    // Takes a selection report and emits robot_change_CurRobot, both now
    // (the link's reports take these steps apart: takeSelection below).
    void robot_net_slot_changeRobot(QByteArray whichRobot);
    void robot_net_slot_robotSum(QByteArray data);
    void robot_net_slot_ControlNumber(QByteArray data);
    void robot_net_slot_SocketState(QByteArray data);

    // controller messages (robot_messages.cpp)
    void robot_net_slot_errProcess(const QByteArray& parameter);
    void robot_net_slot_warnProcess(const QByteArray& parameter);
    void robot_net_slot_infoProcess(const QByteArray& parameter);

    // ---- further families add their slots below, one block each ----
    // start-up queries            (robot_startup.cpp)
    // motion state                (robot_motion.cpp)
    void robot_net_slot_servoChangedProcess(QByteArray data);      // 0x2003, direct
    void robot_net_slot_modeProcess(const QByteArray& data);       // 0x2103, direct
    void robot_net_slot_coordChangedProcess(const QByteArray& data); // 0x2203, direct
    void robot_net_slot_deadmanChangedProcess(const QByteArray& data); // 0x2303, direct
    void robot_net_slot_velocityProcess(const QByteArray& data);   // 0x2603, direct
    void robot_net_slot_ToolChangedProcess(QByteArray data);       // 0x380C, direct
    void robot_net_slot_prorunstatus(QByteArray data);  // 0x3D03, 0x4919, 0x9103, direct
    void robot_net_slot_DeadManMode(const QByteArray& data);       // 0x2306
    void robot_net_slot_teachtype(const QByteArray& data);         // 0x2106
    void robot_net_slot_recvCOOPERATIVE(const QByteArray& data);   // 0x7017
    void robot_net_slot_BWBCommandStatus(const QByteArray& data);  // 0x3502
    // positions and motor data    (robot_positions.cpp)
    void robot_net_slot_MoreRobotCurPosition(QByteArray data);   // 0x2F08, direct
    void robot_net_slot_curEXPosition(QByteArray data);          // 0x7013, direct
    void robot_net_slot_receiveMotorSpeed(QByteArray data);      // 0x2A05, direct
    void robot_net_slot_receiveMotorTorque(QByteArray data);     // 0x2A07, direct
    void slot_robotNetSlotReceivedMotorLoad(QByteArray data);    // 0x2A0B, direct
    void robot_net_slot_positionProcess(QVector<double> pos, int coord, int robot);
    void robot_net_slot_receiveUnsafePoint(QByteArray data);     // 0x2F16
    // I/O, variables, global pos. (robot_io.cpp)
    void robot_net_slot_doutProcess(QByteArray data);            // 0x3603, direct
    void robot_net_slot_dinProcess(QByteArray data);             // 0x3606, direct
    void robot_net_slot_aoutProcess(QByteArray data);            // 0x3609, direct
    void robot_net_slot_ainProcess(QByteArray data);             // 0x360B, direct
    void robot_net_slot_receiveOneGlobalVariant(QByteArray data); // 0x560C, direct
    void robot_net_slot_receiveGlobalPosition(QByteArray data);  // 0x5606, direct
    void robot_net_slot_ModbusState(QByteArray data);            // 0x5719
    void robot_net_slot_ModbusIoState(QByteArray data);          // 0x5033
    // jogging                     (robot_jog.cpp)
    // One jog request 0x2901 when the state allows it.
    void robot_key_slot_axisProcess(const qint8& axis, const qint8& operation);
    void startJogOneAxisNegativeDirection();
    void startJogOneAxisPositiveDirection();
    void startJogTwoAxisNegativeDirection();
    void startJogTwoAxisPositiveDirection();
    void startJogThreeAxisNegativeDirection();
    void startJogThreeAxisPositiveDirection();
    void startJogFourAxisNegativeDirection();
    void startJogFourAxisPositiveDirection();
    void startJogFiveAxisNegativeDirection();
    void startJogFiveAxisPositiveDirection();
    void startJogSixAxisNegativeDirection();
    void startJogSixAxisPositiveDirection();
    void startJogSevenAxisNegativeDirection();
    void startJogSevenAxisPositiveDirection();
    void startJogO1AxisNegativeDirection();
    void startJogO1AxisPositiveDirection();
    void startJogO2AxisNegativeDirection();
    void startJogO2AxisPositiveDirection();
    void startJogO3AxisNegativeDirection();
    void startJogO3AxisPositiveDirection();
    void startJogO4AxisNegativeDirection();
    void startJogO4AxisPositiveDirection();
    void startJogO5AxisNegativeDirection();
    void startJogO5AxisPositiveDirection();
    void robot_net_slot_jointInchSpeed(QByteArray data);           // 0x2606
    void robot_net_slot_rectInchSpeed(QByteArray data);            // 0x2609
    void robot_net_slot_sensitivity(QByteArray data);              // 0x260C
    // servo, mode, speed, stop    (robot_servo.cpp)
    // Deadman switch 0x2301, only in teach mode with servo state 1 or 3.
    void robot_key_slot_saftySwitchProcess(int status);
    void robot_net_slot_returnZero();
    // Servo error clear 0x3201, refused while a servo runs.
    void robot_key_slot_errClearProcess();
    // job control                 (robot_jobs.cpp)
    void robot_net_slot_JobStatusProcess(QByteArray data);        // 0x4919, 0x9103
    void robot_net_slot_stepEndProcess(QByteArray data);          // 0x3501
    void robot_net_slot_RobotCycleIndex(QByteArray data);         // 0x5013
    void robot_net_slot_UploadAnswer(QByteArray data);            // 0x5502
    void robot_net_slot_recvProSelfStart(QByteArray data);        // 0x5083
    // reply relays                (robot_relays.cpp): re-emit reports unparsed
    // robot state, positions, programs and I/O
    void robotNetSlotReceivedPosOver(const QByteArray& data); // 0x2A09
    void robotNetSlotReceivedTrackingError(const QByteArray& data); // 0x2A16
    void slot_receivedOverlordProtect(const QByteArray& data); // 0x2A19
    void robot_net_slot_programTitle(const QByteArray& data); // 0x2C03
    void robot_net_slot_ControlComCycle(const QByteArray& data); // 0x2E09
    void robot_net_slot_RobotTypeSlave(const QByteArray& data); // 0x2E16, payload dropped
    void robot_net_slot_RobotSyncAxle(const QByteArray& data); // 0x2E19
    void robot_net_slot_ENI(const QByteArray& data); // 0x2E1C
    void robot_net_slot_MoreRobotResetPosition(const QByteArray& data); // 0x2F06
    void slot_doubleRobotCurPosition(const QByteArray& data); // 0x2F11
    void robot_net_slot_receiveReservation(const QByteArray& data); // 0x2F1C
    void slot_receivedMainJob(const QByteArray& data); // 0x3119
    void robot_net_slot_receiveCollisionDetectDragTeach(const QByteArray& data); // 0x3205
    void robot_net_slot_receiveClearCollision(const QByteArray& data); // 0x3207
    void robot_net_slot_EncoderState(const QByteArray& data); // 0x3306
    void robot_net_slot_ControlVersion(const QByteArray& data); // 0x3403
    void robot_net_slot_JobfiletoLine(const QByteArray& data); // 0x3504
    void robot_net_slot_DecareParam(const QByteArray& data); // 0x3B06
    void robot_net_slot_EncoderPara(const QByteArray& data); // 0x3B09
    void robot_net_slot_interfereRange(const QByteArray& data); // 0x3F09
    void slot_robotCurRunLine(const QByteArray& data); // 0x9106
    // welding
    void robot_net_slot_weldData(const QByteArray& data); // 0x4003
    void robot_net_slot_matchData(const QByteArray& data); // 0x4006
    void robot_net_slot_arcsetData(const QByteArray& data); // 0x4009
    void robot_net_slot_waveweldData(const QByteArray& data); // 0x400D
    void robot_net_slot_WaveIUMatch(const QByteArray& data); // 0x400F
    void robot_net_slot_weldIOData(const QByteArray& data); // 0x4013
    void robot_net_slot_receiveWeldMonitor(const QByteArray& data); // 0x4016
    void robot_net_slot_receiveWeldEnableState(const QByteArray& data); // 0x401C
    void robot_net_slot_receivedWelder(const QByteArray& data); // 0x401F
    void robot_net_slot_receivedWelderState(const QByteArray& data); // 0x4023
    void slot_receivedWeldParaNotes(const QByteArray& data); // 0x4025
    void robot_net_slot_receiveWeldRecord(const QByteArray& data); // 0x4027
    void robot_net_slot_receiveWeldAdjustment(const QByteArray& data); // 0x402A
    void robot_net_slot_receiveWeldIntersectionPoint(const QByteArray& data); // 0x4053
    void robot_net_slot_receiveWeldIntersectionCal(const QByteArray& data); // 0x4054
    void robot_net_slot_receiveWeldIntersectionPara(const QByteArray& data); // 0x4057
    void robot_net_slot_receiveOuterWeldTorchParam(const QByteArray& data); // 0x4063
    void robot_net_slot_receiveOuterWeldType(const QByteArray& data); // 0x4067
    // vision
    void robot_net_slot_visionParameter(const QByteArray& data); // 0x4103
    void robot_net_slot_visionPosParameter(const QByteArray& data); // 0x4106, 0x4115
    void robot_net_slot_receiveVisionDebugPosList(const QByteArray& data); // 0x4108
    void robot_net_slot_visionPosGeture(const QByteArray& data); // 0x4111
    void robot_net_slot_visionPostrytakephoto(const QByteArray& data); // 0x4113
    void robot_net_slot_visionIp(const QByteArray& data); // 0x4115
    // laser sensor, seam finding and arc tracking
    void robot_net_slot_LaserParameter(const QByteArray& data); // 0x4132
    void slot_receivedSensorType(const QByteArray& data); // 0x4135
    void robot_net_slot_TrackParameter(const QByteArray& data); // 0x4138
    void robot_net_slot_SearchParameter(const QByteArray& data); // 0x413B
    void robot_net_slot_LaserCalibate(const QByteArray& data); // 0x4141
    void robot_net_slot_LaserCalibateReCord(const QByteArray& data); // 0x4143
    void robot_net_slot_LaserCalibateResult(const QByteArray& data); // 0x4146
    void slot_receivedCalibrated(const QByteArray& data); // 0x414A
    void robot_net_slot_ArcTrackCOMM(const QByteArray& data); // 0x4152
    void robot_net_slot_ArcTrackCOMP(const QByteArray& data); // 0x4155
    void robot_net_slot_ArcHTrackCOMP(const QByteArray& data); // 0x4158
    void slot_receivedArcSearch(const QByteArray& data); // 0x4162
    void robot_net_slot_ArcVolTrackCOMP(const QByteArray& data); // 0x4166
    void slot_receivedTrackSensorType(const QByteArray& data); // 0x4171
    void robot_net_slot_TCPParameter(const QByteArray& data); // 0x4182
    // palletising, controller address, laser cutting and polishing
    void robot_net_slot_palletLocATPara(const QByteArray& data); // 0x4243
    void robot_net_slot_pieceLocAT(const QByteArray& data); // 0x4249
    void robot_net_slot_receiveControlIp(const QByteArray& data); // 0x4303
    void robot_net_slot_receiveConntrollerInitState(const QByteArray& data); // 0x4306
    void robot_net_slot_receiveChangeIosetData(const QByteArray& data); // 0x4403
    void robot_net_slot_receiveLaserTechParam(const QByteArray& data); // 0x4406
    void robot_net_slot_receiveChangeLaserAnalog(const QByteArray& data); // 0x4409
    void robot_net_slot_receiveCutTechParam(const QByteArray& data); // 0x440C
    void robot_net_slot_currentState(const QByteArray& data); // 0x440F
    void robot_net_slot_shotParameter(const QByteArray& data); // 0x4413
    void robot_net_slot_receiveChangeLaserAnalogSet(const QByteArray& data); // 0x4419
    void robot_net_slot_receivePolishPara(const QByteArray& data); // 0x4603
    // conveyor tracking
    void robot_net_slot_trackConBasic(const QByteArray& data); // 0x4803
    void robot_net_slot_trackConTool(const QByteArray& data); // 0x4806
    void robot_net_slot_trackSpeed(const QByteArray& data); // 0x4808
    void robot_net_slot_TrackConUerPoint(const QByteArray& data); // 0x480F
    void robot_net_slot_trackConCalibration(const QByteArray& data); // 0x4813
    void robot_net_slot_trackConSensorPos(const QByteArray& data); // 0x4817
    void robot_net_slot_trackConCaliSensorPoint(const QByteArray& data); // 0x4819
    void robot_net_slot_trackConCaliSensorPos(const QByteArray& data); // 0x481D
    void robot_net_slot_trackConPosr(const QByteArray& data); // 0x4832
    void robot_net_slot_calibrationPos(const QByteArray& data); // 0x4834
    void robot_net_slot_receiveWaitPoint(const QByteArray& data); // 0x483C
    void robot_net_slot_receiveCalibarteRespond(const QByteArray& data); // 0x483E
    // controller reports: running time, clock, backup, servo, history, auto run
    void robot_net_slot_runningtime(const QByteArray& data); // 0x5023
    void robot_net_slot_SysClock(const QByteArray& data); // 0x505C
    void robot_net_slot_recvBackup(const QByteArray& data); // 0x5066
    void robot_net_slot_recvBackupRestore(const QByteArray& data); // 0x5068
    void robot_net_slot_recvServoPara(const QByteArray& data); // 0x5073
    void robot_net_slot_receivehistorycmd(const QByteArray& data); // 0x5093
    void robot_net_slot_RunModeAutoMan(const QByteArray& data); // 0x50A3
    void slot_recvGAutoRun(const QByteArray& data); // 0x50C3
    void slot_recvGAutoRunState(const QByteArray& data); // 0x50C6
    // file lists (the other file-list relays are in robot_filelists.cpp)
    void robot_net_slot_FileNamesNeedDownOrUp(const QByteArray& data); // 0x5508
    // variables and global positions
    void robot_net_slot_receiveAllglobalPosition(const QByteArray& data); // 0x5603
    void robot_net_slot_receiveGlobalVariant(const QByteArray& data); // 0x5609
    void robot_net_slot_receiveLocalVariantPosP(const QByteArray& data); // 0x5613
    void robot_net_slot_receiveLocalVariantPosE(const QByteArray& data); // 0x5616
    void robot_net_slot_receiveLocalVariantValue(const QByteArray& data); // 0x5619
    // modbus and screwing
    void robot_net_slot_receivedModbusProgram(const QByteArray& data); // 0x5703
    void robot_net_slot_receivedModbusSlaveParameter(const QByteArray& data); // 0x5713
    void slot_receivedModbusModbusCheckHeart(const QByteArray& data); // 0x5717
    void robot_net_slot_receivedUploadEnable(const QByteArray& data); // 0x5723
    void robot_net_slot_receivedUploadPara(const QByteArray& data); // 0x5726
    void robot_net_slot_receivedDAformat(const QByteArray& data); // 0x5729
    void robot_net_slot_receivedScrewPara(const QByteArray& data); // 0x5733
    void robot_net_slot_receivedScrewIO(const QByteArray& data); // 0x5736
    void robot_net_slot_receivedScrewState(const QByteArray& data); // 0x5739
    void robot_net_slot_receivedModbusMasterParameter(const QByteArray& data); // 0x5746
    // outer axes
    void robot_net_slot_outterAxisPos(const QByteArray& data); // 0x7003
    void robot_net_slot_outterAxisState(const QByteArray& data); // 0x7004
    void slot_receivedSyncCalibration(const QByteArray& data); // 0x7006
    void slot_receivedSyncPositionerNum(const QByteArray& data); // 0x700B
    void robot_net_slot_outterJointPara(const QByteArray& data); // 0x7023
    void slot_robot_net_slot_SyncJogSpeed(const QByteArray& data); // 0x7026
    void slot_robot_net_slot_SyncEncodeOverflow(const QByteArray& data); // 0x7029
    void robot_net_slot_outterZeroPoint(const QByteArray& data); // 0x7033
    void robot_net_slot_OuterSingleCycle(const QByteArray& data); // 0x7037
    void robotNetSlotOutterAxisCalResult(const QByteArray& data); // 0x7043
    // calibration, 3D mouse, dynamics, collision, drag teaching, brake, remote
    void robot_net_slot_receivedAllowCalibration(const QByteArray& data); // 0x710E
    void robot_net_slot_receivedThreeMouse(const QByteArray& data); // 0x7303
    void robot_net_slot_received3DMousePoint(const QByteArray& data); // 0x7306
    void robot_net_slot_received3DMouseMark(const QByteArray& data); // 0x7309
    void robot_net_slot_receivedDynaPara(const QByteArray& data); // 0x7403
    void robot_net_slot_receivedDynaIdentify(const QByteArray& data); // 0x7405
    void robot_net_slot_receivedCollision(const QByteArray& data); // 0x7408
    void robot_net_slot_receivedCollisionPara(const QByteArray& data); // 0x740B
    void robot_net_slot_receivedTorqFeedback(const QByteArray& data); // 0x740E
    void robot_net_slot_receivedDragPara(const QByteArray& data); // 0x7506
    void robot_net_slot_TrackData(const QByteArray& data); // 0x7603
    void robot_net_slot_SafeCheck(const QByteArray& data); // 0x7605
    void robot_net_slot_IdentificationData(const QByteArray& data); // 0x7607
    void robot_net_slot_Finish(const QByteArray& data); // 0x7608
    void robot_net_slot_TrackRange(const QByteArray& data); // 0x7609
    void robot_net_slot_ErrorStop(const QByteArray& data); // 0x760A
    void robot_net_slot_receiveBrakeAvoidCrushed(const QByteArray& data); // 0x7703
    void robot_net_slot_receiveBrakeAvoidCrushedDelay(const QByteArray& data); // 0x7706
    void robot_net_slot_receiveBrakeAvoidCrushedParam(const QByteArray& data); // 0x7709
    void robot_net_slot_receiveBrakeAvoidCrushedRecordtorq(const QByteArray& data); // 0x770C
    void robot_net_slot_receiveRemoteCtl(const QByteArray& data); // 0x7803
    // punching and press tending
    void slot_receivedMaterialState(const QByteArray& data); // 0x8002
    void slot_receivedControlMode(const QByteArray& data); // 0x8005
    void slot_receivedPunchAmount(const QByteArray& data); // 0x8007
    void slot_receivedPunchEnable(const QByteArray& data); // 0x800B
    void slot_receivedFixtrueAct(const QByteArray& data); // 0x8010
    void robot_net_slot_PunchState(const QByteArray& data); // 0x8014
    void slot_receivedPunchPopup(const QByteArray& data); // 0x8015
    void robot_net_slot_ProcessNum(const QByteArray& data); // 0x801A
    void robot_net_slot_ProcessParame(const QByteArray& data); // 0x801D
    void robot_net_slot_CommunicationStatus(const QByteArray& data); // 0x8022
    void robot_net_slot_feederStationSetting(const QByteArray& data); // 0x802C
    void robot_net_slot_PunchIOPort(const QByteArray& data); // 0x8030
    void robot_net_slot_PunchIOStatus(const QByteArray& data); // 0x8033
    void robot_net_slot_PunchInterferenceSingle(const QByteArray& data); // 0x8035
    void robot_net_slot_PunchInterference(const QByteArray& data); // 0x8038
    void robot_net_slot_PunchFixture(const QByteArray& data); // 0x803B
    void slot_receivedPunchDelayTime(const QByteArray& data); // 0x803F
    void slot_receivedPunchTrack(const QByteArray& data); // 0x8042
    void slot_receivedPunchPoint(const QByteArray& data); // 0x8045
    void robot_net_slot_CurTopPoint(const QByteArray& data); // 0x804D
    void robot_net_slot_punch_variable_cylinder_param(const QByteArray& data); // 0x8050
    void slot_receivedRunStatus(const QByteArray& data); // 0x8052
    // bus and payload
    void robot_net_slot_receiveCanOpenPara(const QByteArray& data); // 0x8106
    void robot_net_slot_receivePayloadPara(const QByteArray& data); // 0x8132
    void robot_net_slot_receivePayloadNumPara(const QByteArray& data); // emitted by nothing
    void robot_net_slot_receiveAutoModifyAccPara(const QByteArray& data); // 0x8142
    void robot_net_slot_receiveReceiveAutoModifyAccThresholdpara(const QByteArray& data); // 0x8149
    // not connected by the constructor: a host connects them
    void robot_net_slot_receiveTransCoordPos(const QByteArray& data); // 0x2A13
    void robot_net_slot_receivedIODinAlarm(const QByteArray& data); // 0x2F43
    void robot_net_slot_receivedIODoutAlarm(const QByteArray& data); // 0x2F46
    void robot_net_slot_receivedIODinPortName(const QByteArray& data); // 0x2F49
    void robot_net_slot_receivedIODoutPortName(const QByteArray& data); // 0x2F4C
    void robot_net_slot_receivedIOAIPortName(const QByteArray& data); // 0x2F4F
    void robot_net_slot_receivedIOAOPortName(const QByteArray& data); // 0x2F52
    void robot_net_slot_receivePalletData(const QByteArray& data); // 0x4233
    void robot_net_slot_receivedDragSwitch(const QByteArray& data); // emitted by nothing
    // members that differ from the pattern
    // Every word without a notification of its own (robot_received_data).
    void robot_net_slot_receivedDataProcess(quint16 cmd, QByteArray data);
    void robot_net_slot_runningStatusProcess(quint8 runningStatus);
    void robot_net_slot_forcedInputProcess(QByteArray data);       // 0x360E: ends here
    void robot_net_slot_forcedAnalogInputProcess(QByteArray data); // 0x3613: ends here
    // 0x3F06: emits the range texts "maxX minX maxY minY maxZ minZ".
    void robot_net_slot_visionRange(QByteArray data);
    // Emit their signal when a host calls them; nothing in the library does.
    void servoerrordelete();
    void setWeldManulOperateVisible(int ok);
    // file lists (robot_filelists.cpp): re-emit the controller's file-list
    // replies unparsed, on the facade's thread
    void robot_net_slot_JobSumlist(QByteArray data);               // 0x5533
    void robot_net_slot_JobFileList(QByteArray data);              // 0x5534
    void robot_net_slot_JobFileInfoFinish();                       // 0x5535
    void robot_net_slot_ControlLogList(QByteArray data);           // 0x5543
    void robot_net_slot_ControlENIList(const QByteArray& data);    // 0x5546
    // parameter-file names: plain members above (robot_paramfiles.cpp)
    // robot parameters, calibration (robot_params*.cpp)
    // robot types                 (robot_robottype.cpp)
    void reSetRobotType(RobotType type);
    void robot_net_slot_robotType(const QByteArray& data);          // 0x2E03
    // joint parameters            (robot_joints.cpp)
    void robot_net_slot_jointPara(QByteArray data);                 // 0x3B03
    // robot lists, bus and axes   (robot_lists.cpp)
    void robot_net_slot_PresentRobot(QByteArray data);              // 0x3E03
    void robot_net_slot_ServoList(const QByteArray& data);          // 0x2E0F
    void robot_net_slot_receiveBusType(const QByteArray& data);     // 0x8103
    void robot_net_slot_recvInterpolationMode(QByteArray data);     // 0x2803
    void slot_robotSyncGroundRail(const QByteArray& data);          // 0x700F
    // Not connected by the library; {"AxisNum": n} with n <= 3 is signalled.
    void robot_net_slot_receiveOutterAxisCount(QByteArray data);
    void slot_showIsFictitious(int axis1, int axis2, int axis3, int axis4,
                               int axis5, int axis6, int axis7);
    void slot_showOutIsFictitious(int out1, int out2, int out3, int out4, int out5);
    // DH reports                  (robot_dh.cpp)
    void robot_net_slot_DHParaValue(QByteArray data);               // 0x3E05
    void robot_net_slot_dhParaState(QByteArray data);               // 0x3A03
    // calibration                 (robot_calibration.cpp)
    void robot_net_slot_received4Point(const QByteArray& data);     // 0x7208, direct
    void robot_net_slot_countSuccessFor4(const QByteArray& data);   // 0x7204, direct
    void robot_net_slot_receivedresultForDH(const QByteArray& data); // 0x7206, direct
    void robot_net_slot_keepToolCheck(QByteArray data);             // 0x3803
    void robot_net_slot_countSuccess(QByteArray data);              // 0x3804
    void robot_net_slot_receive7MarkedPoint(QByteArray data);       // 0x3813
    void slot_receivedAllToolCheck(QByteArray data);                // 0x3816
    void robot_net_slot_keepToolCheckFor20(QByteArray data);        // 0x7103
    void robot_net_slot_countSuccessFor20(QByteArray data);         // 0x7104
    void robot_net_slot_ResetResultToZeroPoint(QByteArray data);    // 0x7106
    void robot_net_slot_receive20PointState(QByteArray data);       // 0x7108
    void robot_net_slot_receive20MarkedPoint(QByteArray data);      // 0x710B
    // tool data and user frames   (robot_frames.cpp)
    void robot_net_slot_countToolData(QByteArray data);             // 0x3807
    // Stores the tool's x..C for query_tool_hand_param and wakes it.
    void robot_net_slot_storeToolData(QByteArray data);             // 0x3807, direct
    void robot_net_slot_userReply(QByteArray data);                 // 0x3C09
    void robot_net_slot_userCheck(QByteArray data);                 // 0x3C04
    void robot_net_slot_userSuc(QByteArray data);                   // 0x3C02
    void robot_net_slot_receiveUser(QByteArray data);               // 0x3C0C
    void robot_net_slot_userNote(QByteArray data);                  // 0x3C0F
    // zero point and single cycle (robot_frames.cpp)
    void robot_net_slot_zeroSuccess(QByteArray data);               // 0x3303, direct
    void robot_net_slot_SingleCycleValue(QByteArray data);          // 0x330A, direct
    // file channel starters       (robot_files.cpp)

signals:
    // connection and controller status
    void robot_connect_succeed(int state);
    void robot_change_CurRobot(int mode, int robot);
    void robot_change_RobotSum(int sum);
    // controller messages
    void robot_servo_err_info(QString errorstr);
    // to the link
    void send_Stop_Move_Command(int axis);
    void setLastPingTime(QDateTime lastime);

    // ---- further families add their signals below, one block each ----
    // motion state (the direct slots emit on the link thread)
    void robot_servo_changed(QByteArray servoStatus);
    void updateR1MotButtonText();
    void updateR2MotButtonText();
    void updateR3MotButtonText();
    void updateR4MotButtonText();
    void show_hide_Axis_widget(int status);
    void robot_mode_changed(OperationMode mode);
    void robot_coord_changed(unsigned char coord);
    void deadmanStateChange(int state);
    void robot_speed_changed(signed char speed);
    void robot_tool_changed(int tool);
    void pro_run_status(QByteArray status);
    void deadmanModeChange(bool ishardWired, int port1, int port2);
    void signal_updateTeachtype(QString text);
    void robot_recvCOOPERATIVE(QByteArray payload);
    void robot_BWB_command(int robot, int line);
    // jogging
    void robot_jointInchSpeed_data_check(int axis, QByteArray text);
    void robot_rectInchSpeed_data_check(QByteArray text);
    void robot_sensitivity_data_check(QByteArray text);
    // servo, mode, speed
    void robot_acc_speed();
    void robot_dec_speed();
    // positions and motor data (emitted on the link thread)
    void receive_moreRobot_CurPosition(QByteArray position, QByteArray degrees);
    void robot_tool_receiveMotorSpeed(QByteArray text);
    void robot_tool_receiveMotorTorque(QByteArray text);
    void robot_tool_receiveMotorTorqueTheo(QByteArray text);
    void signal_robotReceivedMotorLoad(QByteArray text);
    void robot_position_update(QVector<double> pos, int coord, int robot);
    // I/O, global variables, global positions
    void robot_dout_display(QByteArray states);
    void robot_din_display(QByteArray states);
    void robot_get_oneglobalVariant(QByteArray payload);
    void robot_rec_globalPosition(QByteArray payload);
    void robot_Modbus_State(QByteArray state);
    void robot_Modbus_Io_State(QByteArray state);
    // job control and job status
    void robot_job_status(int rtype, int jobStatus, int continueRun);
    void robotp_jstatus(int robotp, int jStatus);
    void robot_step_end(int robot, QString jobfile, int line);
    void robot_cycletimes_update(int robot, int count);
    void RobotCycleIndex(int robot, int RunCycle, int totalCycle);
    void sPBtnState(int robot, int RunCycle, int totalCycle);
    // file lists (a host connects them to the file channel's slots)
    void robot_job_Sum_list(QByteArray data);
    void robot_job_File_list(QByteArray data);
    void robot_job_File_Info_Finish();
    void robot_ControlLog_list(QByteArray data);
    void robot_ControlENI_list(QByteArray data);
    // reply relays (emitted on the facade's thread)
    // robot state, positions, programs and I/O
    void robotReceivedPosOver(QByteArray data);
    void robotReceivedTrackingError(QByteArray data);
    void robotReceivedOverlordProtect(QByteArray data);
    void robot_programtitle_reflash(QByteArray data);
    void receive_ControlComCycle(QByteArray data);
    void signal_updateRobotTypeSlave();
    void robot_RobotSyncAxle(QByteArray data);
    void robot_ENI(QByteArray data);
    void receive_moreRobot_ResetPosition(QByteArray data);
    void signal_doubleRobotPosition(QByteArray data);
    void robot_receiveReservation(QByteArray data);
    void signal_mainJob(QByteArray data);
    void robot_receiveCollisionDetectDragTeach(QByteArray data);
    void robot_receiveClearCollision(QByteArray data);
    void robot_mtservo_error(QByteArray data);
    void robot_Rec_ControlVersion(QByteArray data);
    void robot_JobfiletoLine(QByteArray data);
    void robot_Decare_Param(QByteArray data);
    void robot_EncoderPara(QByteArray data);
    void robot_interfereIO_data(QByteArray data);
    void signal_curRunLine(QByteArray data);
    // welding
    void robot_weldCheckData(QByteArray data);
    void robot_match_data_check(QByteArray data);
    void robot_arcset_data_check(QByteArray data);
    void robot_waveweld_data_check(QByteArray data);
    void robot_waveweld_IUmatch(QByteArray data);
    void robot_weldIO_data_get(QByteArray data);
    void robot_receiveWeldMonitor(QByteArray data);
    void robot_weldEnableState(QByteArray data);
    void robot_receivedWelder(QByteArray data);
    void robot_receivedWelderState(QByteArray data);
    void signal_weldParaNotes(QByteArray data);
    void robot_receivedWeldRecord(QByteArray data);
    void robot_receiveWeldAdjustment(QByteArray data);
    void robot_get_weldIntersectionPoint(QByteArray data);
    void robot_get_weldIntersectionCal(QByteArray data);
    void robot_get_weldIntersectionPara(QByteArray data);
    void robot_receiveOuterWeldTorchParam(QByteArray data);
    void robot_receiveOuterWeldType(QByteArray data);
    // vision
    void robot_vision_para(QByteArray data);
    void robot_visionpos_para(QByteArray data);
    void robot_receiveVisionDebugPosList(QByteArray data);
    void robot_visionposgesture_para(QByteArray data);
    void robot_visionpostrytakephoto_para(QByteArray data);
    void robot_vision_ip(QByteArray data);
    // laser sensor, seam finding and arc tracking
    void robot_laser_para(QByteArray data);
    void signal_sensorType(QByteArray data);
    void robot_track_para(QByteArray data);
    void robot_search_para(QByteArray data);
    void robot_laser_Calibate(QByteArray data);
    void robot_laser_CalibateReCord(QByteArray data);
    void robot_laser_CalibateResult(QByteArray data);
    void signal_calibrated(QByteArray data);
    void robot_arc_TrackCOMM(QByteArray data);
    void robot_arc_TrackCOMP(QByteArray data);
    void robot_arc_hTrackCOMP(QByteArray data);
    void signal_arcSearchPara(QByteArray data);
    void robot_arc_vol_TrackCOMP(QByteArray data);
    void signal_trackSensorType(QByteArray data);
    void robot_tcp_para(QByteArray data);
    // palletising, controller address, laser cutting and polishing
    void robot_pallet_LocATPara(QByteArray data);
    void robot_piece_LocAT(QByteArray data);
    void robot_receiveControlIp(QByteArray data);
    void robot_receiveConntrollerInitState(QByteArray data);
    void robot_recLaserChangerIoSet(QByteArray data);
    void robot_recLaserTechParam(QByteArray data);
    void robot_recLaserChangerAnalog(QByteArray data);
    void robot_recCutTechParam(QByteArray data);
    void robot_change_CurrentState(QByteArray data);
    void robot_change_ShotParameter(QByteArray data);
    void robot_recLaserChangerAnalogSet(QByteArray data);
    void robot_Polish_Para(QByteArray data);
    // conveyor tracking
    void robot_trackConBasic_para(QByteArray data);
    void robot_trackConTool_para(QByteArray data);
    void robot_trackSpeed_para(QByteArray data);
    void robot_TrackConUerPoint_para(QByteArray data);
    void robot_trackConCalibration_para(QByteArray data);
    void robot_trackConSensorPos_para(QByteArray data);
    void robot_trackConCaliSensorPoint_para(QByteArray data);
    void robot_trackConCaliSensorPos_para(QByteArray data);
    void robot_trackConPosr_para(QByteArray data);
    void robot_calibrationPos_para(QByteArray data);
    void robot_WaitPoint(QByteArray data);
    void robot_CalibarteRespond(QByteArray data);
    // controller reports: running time, clock, backup, servo, history, auto run
    void robot_runningtime_update(QByteArray data);
    void robot_ControlSys_Clock(QByteArray data);
    void signal_receiveBackupParam(QByteArray data);
    void signal_receiveBackupRestoreParam(QByteArray data);
    void receive_servo_Param(QByteArray data);
    void receive_his_cmd(QByteArray data);
    void robot_runModeAutoMan(QByteArray data);
    void signal_gloablAutoRun(QByteArray data);
    void signal_gloablAutoRunState(QByteArray data);
    // file lists (the other file-list relays are in robot_filelists.cpp)
    void robot_FileName_Need_DownOrUp(QByteArray data);
    // variables and global positions
    void robot_rec_allGlobalPosition(QByteArray data);
    void robot_get_globalVariant(QByteArray data);
    void robot_receiveLocalVariantPosP(QByteArray data);
    void robot_receiveLocalVariantPosE(QByteArray data);
    void robot_receiveLocalVariantValue(QByteArray data);
    // modbus and screwing
    void robot_receivedModbusProgram_reflash(QByteArray data);
    void robot_receivedModbusSlaveParameter(QByteArray data);
    void robot_receivedModbusCheckHeart(QByteArray data);
    void robot_receivedUploadEnable(QByteArray data);
    void robot_receivedUploadPara(QByteArray data);
    void robot_receivedDAformat(QByteArray data);
    void robotReceivedScrewPara(QByteArray data);
    void robotReceivedScrewIO(QByteArray data);
    void robotReceivedScrewState(QByteArray data);
    void robot_receivedModbusMasterParameter(QByteArray data);
    // outer axes
    void robot_syncAxis_pos(QByteArray data);
    void robot_syncAxis_state(QByteArray data);
    void signal_syncCalibationState(QByteArray data);
    void signal_syncPositionerNum(QByteArray data);
    void robot_syncJoint_para(QByteArray data);
    void signal_robot_syncJogSpeed_data(QByteArray data);
    void signal_robot_syncEncodeOverflow_data(QByteArray data);
    void robot_syncZeroPoint(QByteArray data);
    void robot_syncSingleCycle(QByteArray data);
    void robotSyncAxisCalResult(QByteArray data);
    // calibration, 3D mouse, dynamics, collision, drag teaching, brake, remote
    void signal_receivedAllowCalibration(QByteArray data);
    void robot_threeMouse_para(QByteArray data);
    void robot_3DMouse_Point(QByteArray data);
    void robot_3DMouse_Mark(QByteArray data);
    void robot_dynaPara(QByteArray data);
    void robot_dynaIdentify(QByteArray data);
    void robot_collision(QByteArray data);
    void robot_collisionPara(QByteArray data);
    void robot_torqFeedback(QByteArray data);
    void robot_DragPara(QByteArray data);
    void robot_TrackData(QByteArray data);
    void robot_SafeCheck(QByteArray data);
    void robot_IdentificationData(QByteArray data);
    void robot_Finish(QByteArray data);
    void robot_TrackRange(QByteArray data);
    void robot_ErrorStop(QByteArray data);
    void robot_receiveBrakeAvoidCrushed(QByteArray data);
    void robot_receiveBrakeAvoidCrushedDelay(QByteArray data);
    void robot_receiveBrakeAvoidCrushedParam(QByteArray data);
    void robot_receiveBrakeAvoidCrushedRecordtorq(QByteArray data);
    void robot_receiveRemoteCtl(QByteArray data);
    // punching and press tending
    void signal_receivedMaterialState(QByteArray data);
    void signal_receivedControlMode(QByteArray data);
    void signal_receivedPunchAmount(QByteArray data);
    void signal_receivedPunchEnable(QByteArray data);
    void signal_receivedFixtrueAct(QByteArray data);
    void signal_punch_state(QByteArray data);
    void signal_receivedPunchPopup(QByteArray data);
    void signal_ProcessNum(QByteArray data);
    void signal_ProcessParame(QByteArray data);
    void signal_CommunicationStatus(QByteArray data);
    void signal_feederStationSet(QByteArray data);
    void singal_Punch_IOPort(QByteArray data);
    void singal_Punch_IOStatus(QByteArray data);
    void singal_Punch_InterferenceSingle(QByteArray data);
    void singal_Punch_Interference(QByteArray data);
    void singal_Punch_IOFixture(QByteArray data);
    void signal_receivedPunchDelayTime(QByteArray data);
    void signal_receivedPunchTrack(QByteArray data);
    void signal_receivedPunchPoint(QByteArray data);
    void signal_CurTopPoint(QByteArray data);
    void singal_Punch_variable_cylinder_param(QByteArray data);
    void signal_receivedRunStatus(QByteArray data);
    // bus and payload
    void robot_receiveCanOpenPara(QByteArray data);
    void robot_receivePayloadPara(QByteArray data);
    void robot_receivePayloadNumPara(QByteArray data);
    void robot_receiveAutoModifyAccPara(QByteArray data);
    void robot_receiveReceiveAutoModifyAccThresholdpara(QByteArray data);
    // not connected by the constructor: a host connects them
    void robot_receiveTransCoordPos(QByteArray data);
    void robot_receivedIODinAlarm(QByteArray data);
    void robot_receivedIODoutAlarm(QByteArray data);
    void robot_receivedIODinPortName(QByteArray data);
    void robot_receivedIODoutPortName(QByteArray data);
    void robot_receivedIOAIPortName(QByteArray data);
    void robot_receivedIOAOPortName(QByteArray data);
    void robot_receivePalletData(QByteArray data);
    void robot_DragSwitch(QByteArray data);
    // relays that differ from the pattern
    void robot_received_data(quint16 cmd, QByteArray data);
    void robot_running_status_changed(quint8 mode);
    void robot_visionRange_data_check(QByteArray text);
    void robot_servoerrordelete();
    void robot_weldManulOperateVisible(int ok);
    // straight from link notifications (no slot between)
    void signal_receivedReceiveRemotePara(QByteArray data);        // 0x2C06
    void signal_ReceivevisualCarbinPara(QByteArray data);          // 0x4119
    void signal_receiveVisualCarbinPoint(QByteArray data);         // 0x411B
    void signal_receiveCaculateVisualCarbinPoint(QByteArray data); // 0x4120
    void signal_caculateVisualCarbinPointFinish(QByteArray data);  // 0x4121
    void robot_Spray_Analog(QByteArray data);                      // 0x4703
    void robot_Spray_Digital(QByteArray data);                     // 0x4706
    void robot_Spray_Sequence(QByteArray data);                    // 0x4709
    void robot_Spray_TrackPara(QByteArray data);                   // 0x470C
    void robot_Spray_HandOperatOne(QByteArray data);               // 0x4713
    void robot_Spray_HandOperatTwo(QByteArray data);               // 0x4716
    void robot_Spray_HandOperatThree(QByteArray data);             // 0x4719
    void receive_threeD_mouse_port(QByteArray data);               // 0x730D
    void signal_DragTrackName(QByteArray data);                    // 0x7502
    void robot_DragTrajParaOnOff(QByteArray data);                 // 0x7509
    void robot_DragTrajState(QByteArray data);                     // 0x750B
    void robot_DragMode(QByteArray data);                          // 0x7511
    // declared for host programs; nothing in the library emits them
    void robot_job_continueRun(bool);
    void robot_aout_display(QByteArray);
    void robot_ain_display(QByteArray);
    void robot_weld_data_check(QByteArray);
    void robot_interfereRange_data_check(QByteArray);
    void robot_err_info();
    void robot_forcedInputProcess(QByteArray, QByteArray);
    void robot_forcedAnalogInputProcess(QByteArray, QList<double>&);
    void receive_IO_Param(QByteArray param);
    void robot_DoutState_update(QByteArray);
    void robot_laser_Manufacturer(QByteArray);
    void sig_show_click_btn(QString btnName);
    void receive_IOFUNC_state(QByteArray);
    void robot_sync_returnZero();
    void robot_point_reset();
    void robot_pallet_ToolParameter(QByteArray);
    void robot_palleteasy_ToolParameter(QByteArray);
    void robot_switchpalletmode(QByteArray);
    void robot_pallet_TrayParameter(QByteArray);
    void robot_pallet_PositionParameter(QByteArray);
    void robot_palleteasy_PositionParameter(QByteArray);
    void robot_pallet_ApproachParameter(QByteArray);
    void robot_pallet_OverlappingModel(QByteArray);
    void robot_pallet_PlaneModel(QByteArray);
    void robot_pallet_ChangeModel(QByteArray);
    void robot_pallet_PlanePreview(QByteArray);
    void robot_pallet_State(QByteArray);
    void robot_SyncAxis_num();
    void robot_curExPosition(QByteArray);
    void robot_IO_config(QByteArray);
    void robot_pallet_WorkpieceParameter(QByteArray);
    void robot_get_controlnum(QString);
    void robot_ServoList(QByteArray);
    void robot_RobotTypeSlave(QByteArray);
    void robot_tool_receiveWeldState(QByteArray);
    void robot_tool_receiveSafetySet(QByteArray);
    void singal_Punch_variable_cylinder_IO_param(QByteArray);
    void signal_changePrevPunchSum();
    void signal_StationSet(QByteArray);
    void signal_changeLocalPunchSum();
    void signal_OnlineParame(QByteArray);
    void signal_changeOnlineStationType();
    // robot types
    void robot_change_CurRobotType(RobotType type);
    // joint parameters (also emitted by the DH parameter reports)
    void robot_joint_para(int axis, QByteArray text);
    // robot lists, bus and axes
    void receivePresentRobotList(QStringList names);
    void signal_updateRobotServoList();
    void robot_interpolationMode_data_check(QByteArray text);
    void signal_robotSyncGroundRail(QByteArray payload);
    void robot_tool_receiveOutterAxisCount(int count);
    // declared for host programs; the library neither emits nor connects them
    void signal_ChangePowerOnShow(int axis1, int axis2, int axis3, int axis4,
                                  int axis5, int axis6, int axis7);
    void signal_changeOutPowerOnShow(int out1, int out2, int out3);
    // DH reports (robot_joint_para above carries their joint records)
    void robot_user_dhParaState(QStringList list);
    void robot_user_dhcoord(QString upsideDown);
    void signal_robotUserDhpitch(double pitch);
    void signal_DHreviewFinish();
    // four-point calibration and DH result (emitted on the link thread)
    void robot_received4Point(const QByteArray& data);
    void robot_count_successFor4(const QByteArray& data);
    void robot_receivedresultForDH(const QByteArray& data);
    // seven- and twenty-point calibration
    void robot_tool_check(int pointNum, QByteArray pos);
    void robot_tool_receive7MarkedPoint(int pointNum, QByteArray pos);
    void signal_toolStatus(QByteArray status);
    void robot_count_success(int result);
    void robot_tool_checkFor20(int pointNum, QByteArray pos);
    void robot_tool_receive20MarkedPoint(int pointNum, QByteArray pos);
    void robot_tool_receive20PointState(QByteArray data);
    void robot_count_successFor20(int result, double distance);
    void robot_ResetResult_ToZeroPoint(int apply);
    // tool data and user frames
    void robot_tool_count_check(int toolNum, QVector<double> values, QByteArray note);
    void robot_usercoords_reply(int userNum, QString inquire, QVector<double> values, bool status);
    void robot_usercoords_check(int userNum, QString inquire, QVector<double> values, bool status);
    void robot_user_suc(bool result, bool O, bool X, bool Y);
    void robot_usercoords_inuse(int userNum);
    void robot_usercoords_note(QString note);
    // zero point and single cycle (emitted on the link thread)
    void robot_zero_success(QByteArray data);
    void robot_singlevalue(QByteArray data);

protected:
    // Connects the link notification `signal` (SIGNAL(...)) to `method` of
    // this facade (SLOT(...) or SIGNAL(...) for a straight relay), by
    // signature text. Logs and returns false when the connection fails.
    bool connectLink(const char* signal, const char* method,
                     Qt::ConnectionType type = Qt::AutoConnection);

    // Wiring, one function per family; the constructor calls each once.
    void wireLink();      // robot_link.cpp
    void wireStatus();    // robot_status.cpp
    void wireMessages();  // robot_messages.cpp
    void wirePositions(); // robot_positions.cpp
    void wireIo();        // robot_io.cpp
    void wireMotionState(); // robot_motion.cpp
    void wireJogging();     // robot_jog.cpp
    void wireJobs();        // robot_jobs.cpp
    void wireFileLists();   // robot_filelists.cpp
    void wireRelays();      // robot_relays.cpp
    void wireRobotTypes();      // robot_robottype.cpp
    void wireJointParameters(); // robot_joints.cpp
    void wireRobotLists();      // robot_lists.cpp
    // Fills robotTypeNames (constructor, after the connections).
    void initRobotTypeNames();  // robot_robottype.cpp
    void wireDh();          // robot_dh.cpp
    void wireCalibration(); // robot_calibration.cpp
    void wireFrames();      // robot_frames.cpp
    // further families: void wire<Family>();

public:
    // ---- fields, in order of declaration ----
    // Written on the link thread: atomics, or arrays under valuesMutex.
    // Written by connect and disconnect, read by the jog keys and the file
    // channel, possibly on different host threads.
    static std::atomic<Robot*> _pInstance;

    double yConversionRatio = 0.0;
    std::atomic<int> outerAxisJog{0};
    std::array<QList<int>, 4> fictitiousAxes;
    TcpUpDownFile* upDownFile = nullptr;
    std::string lastLogText;                         // under valuesMutex
    QSharedPointer<TcpConnectModule> link;
    std::atomic<unsigned char> coordState{0};
    std::atomic<unsigned char> coordReply{0};
    unsigned char speedIndex = 2;
    std::atomic<int> servoState{0};
    std::atomic<int> servoReplyStatus{0};
    std::atomic<int> deadmanState{0};
    std::atomic<int> toolNumber{0};
    std::atomic<int> toolReply{0};
    std::atomic<int> userNumber{0};
    std::atomic<int> robotServoState[4] = {{0}, {0}, {0}, {0}};
    std::atomic<int> operationMode{0};
    QString teachTypeText;
    bool fbState = false;
    bool zeroSetMode = false;
    RobotType robotType = R_NULL;
    int robotAxisCount = 0;
    std::atomic<int> robotSum{1};
    std::atomic<int> runStatus{0};
    std::atomic<int> syncAxisNumStateFlag{0};  // set by the host, read by the link thread
    QString uploadAnswer;
    std::atomic<bool> isConnected{false};
    QTimer* jogTimer = nullptr;
    std::atomic<bool> recRunModeSpeed{false};
    std::atomic<bool> teachboxFinishInit{false};
    std::atomic<bool> jogging{false};
    QDateTime lastDataRecvTime;                      // under valuesMutex
    QList<int> robotFictitious;
    QList<int> robotSyncFictitious;
    QList<QString> slaveTypeList;
    QList<QString> slaveTypeEnglishList;
    QList<int> servoNumList;
    QList<int> ioNumList;
    QList<int> slaveNumList;
    QList<QString> servoSlaveTypeList;
    QList<QString> servoSlaveTypeEnglishList;
    QList<QString> slaveNameList;
    QMap<QString, QString> robotTypeNames;
    QTime lastReportTime;
    // Monotonic twin of lastReportTime that the line-report throttle uses.
    std::chrono::steady_clock::time_point lastReportClock = std::chrono::steady_clock::now();
    int busType = 0;
    QMap<QString, QString> configFileNamesMulti;
    QMap<QString, QString> configFileNamesSingle;
    std::atomic<bool> zeroState{false};
    std::array<double, 6> toolParam{};
    std::array<double, 6> currentPosition{};         // under valuesMutex
    std::array<double, 5> currentSyncPosition{};     // under valuesMutex
    std::array<double, 14> globalPosition{};         // under valuesMutex
    // Values by name: at most kValuesKeptByName names and kNameBytesKept
    // bytes of name text; the name whose last value came longest ago goes
    // first. Each name is held once (the order refers to the map's keys).
    template <typename Key, typename Value>
    struct ValuesByName {
        struct Slot {
            Value value;
            typename std::list<const Key*>::iterator place;
        };
        std::map<Key, Slot> values;
        std::list<const Key*> order;  // oldest first
        std::size_t nameBytes = 0;
        static std::size_t bytesOf(const std::string& name) { return name.size(); }
        static std::size_t bytesOf(const std::pair<int, std::string>& key) { return key.second.size(); }
        void store(const Key& key, const Value& value)
        {
            auto it = values.find(key);
            if (it != values.end()) {
                it->second.value = value;
                order.splice(order.end(), order, it->second.place);
                return;
            }
            const std::size_t bytes = bytesOf(key);
            if (bytes > kNameBytesKept)
                return;
            while (!order.empty() && (values.size() >= kValuesKeptByName || nameBytes + bytes > kNameBytesKept)) {
                auto oldest = values.find(*order.front());
                nameBytes -= bytesOf(oldest->first);
                order.pop_front();
                values.erase(oldest);
            }
            it = values.emplace(key, Slot{value, order.end()}).first;
            it->second.place = order.insert(order.end(), &it->first);
            nameBytes += bytes;
        }
        bool find(const Key& key, Value& value) const
        {
            auto it = values.find(key);
            if (it == values.end())
                return false;
            value = it->second.value;
            return true;
        }
    };
    ValuesByName<std::string, double> globalVariantByName;                          // under valuesMutex
    ValuesByName<std::pair<int, std::string>, std::array<double, 14>> globalPositionByName; // under valuesMutex
    MotorValues motorTorque;                         // under valuesMutex
    MotorValues motorTorqueReply;                    // under valuesMutex
    MotorValues motorVel;                            // under valuesMutex
    MotorLoad motorOverload;                         // under valuesMutex
    // Global variables by number, 0..999 for every kind.
    std::array<int, kGlobalVarCount> globalInt{};             // under valuesMutex
    std::array<double, kGlobalVarCount> globalDouble{};       // under valuesMutex
    std::array<unsigned char, kGlobalVarCount> globalBool{};  // under valuesMutex
    std::array<double, 9> fourPointData{};           // under valuesMutex
    std::array<double, 5> fourPointResult{};         // under valuesMutex
    std::array<double, 16> doutValues{};             // under valuesMutex
    std::array<double, 16> dinValues{};              // under valuesMutex
    std::array<double, 16> aoutValues{};             // under valuesMutex
    std::array<double, 16> ainValues{};              // under valuesMutex
    std::array<double, 7> singleCycle{};             // under valuesMutex
    double varValue = 0.0;
    std::atomic<bool> socketOpen{false};
    std::atomic<bool> applyDH{false};
    QMutex syncMutex;
    QWaitCondition syncCondition;
    std::atomic<int> curSpeed{0};
    QString ip;
    QString controllerID;                            // under valuesMutex
    // Windows library only: the line the controller last reported as "num"
    // in a 0x3504 reply (0 before the first). The reply slot writes it and
    // get_job_running_lines reads it, both on the facade's thread. The member
    // is there in both libraries (the Linux one never writes it) so that the
    // class has one layout and the Windows variant can share every object
    // file whose source does not itself depend on the variant.
    int jobRunningLine = 0;

    // Guards the non-atomic fields marked above, which one thread writes while
    // another reads them. Hold it only while copying values in or out; never
    // while calling out (signals, the message callback, the link).
    mutable QMutex valuesMutex;

private:
    // Rendezvous bookkeeping, under syncMutex: the number of wake-ups so far
    // (a wait ends only on a wake-up after its own init; each waiter keeps
    // its mark per thread), the number of cancellations (each ends every wait
    // begun before it) and the thread that holds the mutex between
    // robot_func_sync_init and the start of its wait.
    quint64 syncGeneration = 0;
    quint64 syncCancels = 0;
    std::atomic<Qt::HANDLE> syncOwner{nullptr};
    // Counts one more wake-up or cancellation and wakes every waiter.
    void advanceSync(quint64& counter);

    // Matched replies (replyclaims.h): the claims on replies, and one
    // request from its turn to its reply. The book has a mutex of its own,
    // never syncMutex, which a host's robot_func_sync_init holds until its
    // wait while the link thread must go on reading.
    class ClaimBook;
    class OutstandingRequest;
    std::unique_ptr<ClaimBook> claimBook;
    // awaitReplies and actAndAwaitReply: the steps of one request.
    bool runRequest(const std::vector<ReplyKind>& kinds, const std::vector<ReplyKind>& drawn,
                    const std::function<void()>& send, const std::function<void()>& copyOut, int timeoutMs,
                    bool* sent, bool acts, int asks, bool onlyAsked,
                    const std::function<void()>& handedOver = nullptr);
    // The rendezvous waiters' pause: a wake-up counted after syncPauseMark
    // returns no earlier than syncResumeAt (under syncMutex).
    quint64 syncPauseMark = 0;
    std::chrono::steady_clock::time_point syncResumeAt{};
    // The reply being handled has been stored: ends the query that claimed
    // it (`key` null: a reply whose key cannot be read, which ends only a
    // wait on its word alone), wakes the rendezvous waiters. `reports`: the
    // value the reply reports, for the replies that answer a request by
    // what it asked for (servo, deadman); null for the others.
    void finishReply(const std::string* key, int pauseMs, const int* reports = nullptr);
    // A reply about a robot other than the selection it came under: it ends
    // the query whose request named that robot (its claim on `key`) and
    // then wakes the rendezvous waiters too; when no such query waits, it
    // wakes nothing. True when it ended one.
    bool finishReplyIfAwaited(const std::string& key);
    // The link's question: does a query wait for `word` (-1: for anything)?
    bool replyAwaited(int word);
    quint64 linkEpoch() const;

    // The selected robot (MoreRobot::g_CurRobot) as the reports delivered
    // on the facade's thread found it: while selection reports taken on the
    // link thread still wait to be announced there (selectionsUntold), the
    // one before them (selectionTold); otherwise the selection itself. The
    // report handlers on the facade's thread judge a report by it (the
    // error report a servo error, the self-start report its robot);
    // currentRobotOfDeliveredReports is the robot number of that selection,
    // the stand-in while all robots were selected (as MoreRobot::
    // getCurrentRobot). The handlers on the link thread read the selection
    // itself: it is the one their report came under.
    std::mutex selectionMutex;
    int selectionsUntold = 0;  // under selectionMutex
    int selectionTold = 1;     // under selectionMutex
    int standInTold = 1;       // under selectionMutex
    int selectionOfDeliveredReports();
    int currentRobotOfDeliveredReports();

    // Running message callbacks of this facade (robot_messages.cpp).
    std::atomic<int> callbacksRunning{0};
    // Hands a controller message to the host's callback, or holds it while
    // a callback runs on this thread: at most the newest ovk::
    // kMaxHostBacklogFrames messages and kMaxHostBacklogBytes of them, the
    // oldest dropped and counted in the log (robot_messages.cpp).
    void deliverMessage(const QString& prefix, const std::string& text);

    // Orders the jog timer's repeats with stops from other threads: a repeat
    // tests `jogging` and sends under it, a stop clears `jogging` under it, so
    // no repeat can leave after a stop has returned (robot_jog.cpp). Every
    // start and stop also draws a new ticket, under it: a timer start handed
    // to the facade's thread runs only while its ticket is the last one.
    QMutex jogMutex;
    quint64 jogTicket = 0;
    // The connection the running jog was started on (under jogMutex): its
    // steps go out on that one only, and the repetition ends with it.
    quint64 jogEpoch = 0;
    // One jog request 0x2901 when the state allows it, under jogMutex; with
    // an `epoch`, only on that connection.
    void sendJogStepLocked(qint8 axis, qint8 operation, quint64 epoch, bool ownThread);
    // Has the facade's thread stop the jog timer and, with a `start` slot,
    // attach and start it, unless another start or a stop drew a later
    // ticket meanwhile (applyJogTimer).
    void handOverJogTimer(quint64 ticket, void (Robot::*start)());
    // Ends a jog repetition from any thread: no repeat sends after it.
    void endJogRepeats();
    quint64 handedJogTicket = 0;                 // under jogMutex
    void (Robot::*handedJogStart)() = nullptr;   // under jogMutex

    // Under callbackMutex: the threads the running message callbacks run on
    // and whether callbacks were ended (robot_messages.cpp).
    std::mutex callbackMutex;
    std::condition_variable callbackReturned;
    std::vector<std::thread::id> callbackThreads;
    bool callbacksEnded = false;

private slots:
    // Queued by handOverJogTimer and askOwnThread; by name, so that the
    // call carries nothing the posting thread wrote for it.
    void applyJogTimer();
    void runOwnThreadHook();
    // The controller's selection report (0x5003), in two steps. On the link
    // thread as it is read: the selection (and the outer-axis jog, which it
    // turns off) is taken. Queued to the facade's thread, in order with the
    // other reports: robot_change_CurRobot is emitted. A report that does
    // not parse changes nothing and emits nothing. A host that calls
    // robot_net_slot_changeRobot itself does both at once.
    void takeSelection(QByteArray whichRobot);
    void announceSelection(QByteArray whichRobot);

private:
    Q_DISABLE_COPY(Robot)
};
