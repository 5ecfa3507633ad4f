#ifndef OVK_HOST_H
#define OVK_HOST_H
/*
 * ovk_host: the flat C interface of the robot controller library.
 *
 * Each function acts on the facade made by the last connect_robot (a stop,
 * see Threads: on the facade current when it was called, also when a
 * callback it delivers replaces it); before
 * the first connect_robot every function but connect_robot and
 * setErrorHandle sends nothing and returns at once with false, 0, 0.0 (or
 * "error" for show_log).
 *
 * Threads. The functions may be called from several threads. The thread
 * that called connect_robot is the host thread of that connection: the
 * message callback (setErrorHandle) and the jog repeats of start_jogging run
 * on it, and only while it calls into the library or runs a Qt event loop
 * (a thread that blocks gets neither until it does). Without a Qt
 * application object of the host's own, every call made on the host thread
 * delivers what is pending there, within the call: a slow callback makes
 * the call as long (3,000 pending reports to a callback that takes 100 ms:
 * 5 minutes, a stop's call too). A call delivers first, before it acts
 * (servo_power_on too: the host has seen what the controller said before
 * the servo goes on), except a stop: stop_job, pause_job, stop_jogging,
 * servo_power_off with its deadman release, set_servo_state(0),
 * continuous_motion_stop and continuous_motion_suspend. A stop hands its
 * request over to the link thread, which writes it at once (between the
 * frames it reads), and delivers the pending reports right after the
 * hand-over, within the same call (servo_power_off before it waits for its
 * reply, with what the link reads meanwhile; while it waits, 3 s at most,
 * the link reads on to the reply as for any query and keeps 4,096 more
 * reports for the host thread, dropping what it reads beyond them with a
 * debug line: of a burst pending, of which the link holds 4,096, every
 * report arrives up to 8,192, and of more the first 8,192, the rest in
 * front of the reply being dropped as far as the link reads them within
 * the wait). So a stop, on any thread, is written within a frame's handling
 * on the link thread, however many reports wait on the host thread and
 * however slow the callback; some callbacks may run before the system has
 * taken its bytes (the link thread writes while the host thread delivers),
 * but the stop does not wait for them. Every request names the robot the
 * controller last reported selected (see Robot number), also while that
 * report still waits on the host thread, from any thread.
 * connect_robot calls run one at a time in the process (the callback may
 * call it); disconnect_robot does not wait behind them: it ends a
 * connect_robot in progress, which then returns false. Once disconnect_robot
 * has returned, no message callback of the
 * connection it ended starts; one running on another thread has returned
 * by then (one that made the call is not waited for). A message callback
 * never runs inside another: reports that reach the thread while one runs
 * (its connect_robot processes the thread's events while it waits, and so
 * may the host's own code) are delivered once it has returned, each once
 * and in the order they came. At most the newest 4096 of them, and 4 MiB of
 * their text, are held meanwhile (a callback that stays, showing a message
 * to the operator, holds no more): the oldest go first, and a debug line
 * gives how many went. Blocking queries from any number of threads wait
 * side by side, but queries of one kind take turns (see Blocking queries).
 * disconnect_robot, from any thread, ends the blocking queries waiting on
 * that connection; stop_jogging, servo_power_off and set_servo_state(0) end
 * a running jog from any thread (a servo turned back on later does not
 * bring it back). A connection that a later connect_robot replaces is
 * released once no call uses it any more, on its own host thread (at its
 * next call into the library, or as it ends), or after that thread has
 * ended. While the process exits (main has returned or exit() was called),
 * calls from other threads return their values for no connection.
 *
 * Results come back by value or in double arrays that the caller supplies
 * with room for the number of values given at each function. A null output
 * array is not written; a null text argument is taken as an empty text.
 * Texts are NUL-terminated UTF-8. A text that is not well-formed UTF-8 is
 * refused by every function that takes one (also in the records of
 * send_continuous_motion_queue): nothing is sent, and the function returns
 * at once with false, 0 or 0.0, leaving its output array as it was.
 *
 * A request made while the controller link is down is dropped silently;
 * upload_job and download_job then start nothing. A call that reports
 * success (true, 1, or continue_job's 0) does so only for a request that
 * went out and, where it waits, a reply of its kind that came while the
 * request was out: its own, unless a stray reply of its kind came first
 * (one more than 6 seconds late, or a report sent unasked: see Stray
 * replies). While the link is down,
 * after disconnect_robot, and when the reply does not come, servo_power_on,
 * result_for_DH and set_axis_zero_position report failure (continue_job:
 * 1), whatever was stored before.
 *
 * The send bound. While the controller does not read, the library keeps at
 * most 4 MiB of requests that the system has not taken (on top of what the
 * system's own buffers hold). A request past it is dropped, as is every
 * request after it (queries, moves, servo_power_on's requests, heartbeats)
 * until the controller has taken all but 2 MiB of them; sending then
 * resumes. A debug line names the first request dropped (command word and
 * size), and another, as sending resumes, how many were dropped of each
 * command word. A stop is never dropped there: the requests of stop_job,
 * pause_job, stop_jogging, servo_power_off (its release),
 * set_servo_state(0), continuous_motion_stop and continuous_motion_suspend
 * wait in line and go out as soon as the controller reads, after
 * everything sent before them; every other request is dropped while one
 * waits, so nothing sent after a stop goes out before it. A stop identical
 * to one still waiting takes that one's place at the end of the line; of
 * one command word at most 16 different stops wait, the oldest giving way.
 * The line goes with the connection, and its stops are not sent on the next
 * one. How long a stop can wait there is the link's watchdog's to say: it
 * ends a connection on which nothing has come from the controller for 7
 * seconds (it looks every 2 seconds, so it ends 7 to 9 s after the last
 * frame; a frame either way on the file channel counts too, and so does the
 * time the link holds its reading for a host thread that is behind), and
 * reconnects. So a stop waits in line at most about 9 s while the
 * controller sends nothing, and as long as the controller keeps sending
 * without reading. A blocking call whose request was dropped at the bound
 * returns at once and logs 请求未发出，不等待回复 (request not sent, no
 * reply waited for).
 *
 * Blocking queries. A query waits for the reply to its own request and
 * returns the values that reply stored. What a host may rely on:
 * - Its answer. A reply of its kind ends its wait: the reply's command word
 *   and, for get_global_variant, get_global_var and get_GPosition, the name
 *   the reply carries. A reply or report of another kind ends no wait, nor
 *   does a reply that had arrived before the system took its request's
 *   bytes, however long it then waited to be read (reading waits while the
 *   host thread is behind on the link's reports). What had arrived is
 *   counted just before the library hands the request's last byte to the
 *   system (when the controller is slow to read, as the library learns that
 *   the system took it): a reply that comes in the instant between counts
 *   as after the request.
 * - Its bound. The turn and the reply together take at most 3 seconds
 *   (get_current_mode and continue_job then go on 200 ms after the mode
 *   reply: 3.2 seconds). Without its reply by then a query returns the
 *   values held as its wait ends. While the link is down, or once it is
 *   lost or stopped, a query returns those values at once.
 * - Turns. At most one request of a kind is out at a time: a query whose
 *   kind has a request out waits for its turn, in the order the queries
 *   came; queries of different kinds wait side by side. A query whose
 *   bound has passed when its turn comes sends nothing.
 * - Written. A query's request is written (handed to the system) only
 *   while its call waits, and only straight to the system: one that would
 *   still wait to be written as the call gives up, or wait behind bytes
 *   the system has not taken (a controller that stopped reading), is
 *   dropped, and the query sends nothing and gets no reply. A frame the
 *   system took in part goes whole (the stream cannot be cut): the one
 *   case where bytes of a query's request leave after its call. What the
 *   system has taken waits in its buffers while the controller does not
 *   read; a reply to it later than 6 seconds is a stray reply (see Stray
 *   replies). Stops are never dropped (see The send bound).
 * - Late and lost replies. A request stays out until its reply comes, or 6
 *   seconds after it was sent: a reply that comes after its query gave up,
 *   within those 6 seconds, counts for nobody. So queries of a kind made
 *   one at a time against a controller that answers each request once, in
 *   order, within 3 seconds of the call never run into their bound; one
 *   that answers later answers no query. When the controller drops a
 *   request, only the queries of its kind made within 6 seconds after it
 *   was sent may run into their bound (they wait for its turn and may send
 *   nothing): made one at a time, the next one; the ones after get their
 *   own replies.
 * - Requests that act. servo_power_on's requests and servo_power_off's
 *   release wait for no turn: they go out at once, also while a request of
 *   their kind is out unanswered. servo_power_on ends on the servo reply
 *   about its robot, servo_power_off only on the deadman reply that says 0
 *   (see there). Such a call leaves a reply that does not say what it asked
 *   for to a request in front of it and then waits on for its own, at most
 *   until 6 seconds after its request went out. A request the controller
 *   never answers leaves at most the next such call without its reply; the
 *   call after that one is answered at once again, a refusal too.
 * - Reports. A query's reply reaches it while the host thread leaves the
 *   link's reports undelivered: while the link holds as many undelivered
 *   frames as it keeps and a query waits, the frames in front of its reply
 *   that would wait for the host thread are dropped.
 *
 * Stray replies. The controller's replies carry no request number, so the
 * library cannot tell a reply to the request that is out from a report the
 * controller sends unasked, a second reply to one request, or a reply later
 * than 6 seconds (such as the reply to a request that waited in the
 * system's buffers while the controller did not read). A reply that
 * arrived before a query's request was written is never its answer; a
 * stray reply of the kind a query waits for, coming while that query's
 * request is out, is taken as its answer. The query's own reply then comes
 * while the next query of the kind has
 * its request out and is taken as that one's answer, and so on: each
 * following query of the kind gets the values of the request before it,
 * for as long as a request of the kind is out whenever a reply of it
 * comes. With queries of one kind from several threads back to back that
 * can go on for thousands of queries. It ends when a reply finds no
 * request of its kind out. A host that needs every answer to be its own
 * asks for a kind from one thread only, and leaves a pause between two
 * queries of that kind a little longer than the controller takes to
 * answer: a stray reply then shifts at most the one query it came into.
 */

#ifdef __cplusplus
#include <string>
#else
#include <stdbool.h>
#endif

#include "showmessage.h" /* showMessage, setErrorHandle, OvkMessageHandler */

/* In C the functions' bool is C99's _Bool (<stdbool.h>). A C89 program
   gets it too, from gcc and clang, which take _Bool in a declaration
   marked __extension__ without a complaint even under -pedantic-errors. */
#if defined(__GNUC__) && !defined(__cplusplus) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
#define OVK_HOST_API __extension__ __attribute__((visibility("default")))
#elif defined(__GNUC__)
#define OVK_HOST_API __attribute__((visibility("default")))
#else
#define OVK_HOST_API
#endif

#ifdef __cplusplus
class Robot;
extern "C" {
/* The facade the C functions act on; null until the first connect_robot.
   Kept (stopped) after disconnect_robot until a later connect_robot, which
   replaces it. Written by connect_robot only (with release ordering): read
   it with acquire ordering from another thread, and use it only while no
   connect_robot can replace it. */
extern OVK_HOST_API Robot* gRobot;
#else
/* Opaque to C callers. */
OVK_HOST_API extern void* gRobot;
#endif

/* ---- what the values mean ----
 *
 * Blocking calls. A call marked "blocks" is a query: it waits for its reply
 * at most 3 seconds (Robot::kSyncWaitTimeoutMs), and not at all while the
 * link is down. When the bound passes it returns the values held before,
 * which are 0 until a reply of that kind has stored some (the named queries
 * get_global_variant, get_global_var and get_GPosition give NaN then, see
 * there): a caller cannot tell them from a fresh 0 by the value. It can
 * tell by connection_status()
 * (false: the link is down or was lost, so nothing could answer) and by the
 * library's debug line on standard error, 等待控制器回复超时 3000 ms
 * (waiting for the controller's reply timed out), with （请求未发出）
 * (request not sent) when the bound ended before its request was written;
 * a query whose request was dropped before its bound (behind bytes a
 * controller that stopped reading has not taken: see Blocking queries,
 * Written; or at the send bound: see The send bound) logs
 * 请求未发出，不等待回复 (request not sent, no reply waited for) instead,
 * as it returns. A C++ host that needs to
 * know calls Robot::awaitReplies itself, which returns whether the reply
 * came. Every call not marked "blocks" sends its request (or nothing) and
 * returns at once, without waiting for the controller to act on it.
 *
 * Servo state (get_servo_state, servo_power_on), 0 to 3: 0 off; 1 on,
 * which servo_power_on reports as success and continue_job needs; 3
 * running, which jogging needs; set_axis_zero_position is refused in the
 * states 2 and 3. In teach mode the library keeps a servo report only when
 * it is about the selected robot.
 *
 * Operation mode: 0 teach, 1 remote, 2 run.
 *
 * Coordinate frame (`coord`): 0 joint, 1 Cartesian (the robot's base), 2
 * tool, 3 user.
 *
 * Positions: 6 values per robot position, axis 1 to 6 in the joint frame
 * (degrees for a turning axis), x, y, z (mm) and A, B, C (degrees) in the
 * Cartesian, tool and user frames, as the controller carries them on the
 * wire; the library neither converts them nor checks them against the frame.
 *
 * Move speeds and accelerations (`vel`, `acc`, `dec`): whole numbers sent
 * unchanged, in the units the controller takes them in (its job lines write
 * a joint speed in per cent, VJ = 20 %, and a linear speed in mm/s,
 * V = 100 mm/s); the library checks no range.
 *
 * Jog speed: 1 to 100 per cent of the jog speed; 101, 102 and 103 are the
 * fixed inching steps (1 mm or 0.1 degree, 0.1 mm or 0.01 degree, 0.01 mm or
 * 0.001 degree per step, in the Cartesian frames or in the joint frame).
 *
 * Running state (get_robot_running_state): 2 while a job runs, when
 * open_job, run_job and step_job send nothing; other values are the
 * controller's codes of a job that does not run (0 until a report came).
 *
 * Robot number: requests carry the robot the controller has selected
 * (1 to 4); the controller's selection report changes it as the link reads
 * it, for every request made from then on, on any thread, whether or not
 * the report has reached the host thread yet ("all robots selected": the
 * robot that stands for them, and 0 in the requests that name all robots:
 * pause_job, stop_job, set_runs, set_servo_state, set_GPosition). The
 * report's signal (Robot::robot_change_CurRobot) comes on the host thread,
 * in order with the other reports. The selection is the process's, and the
 * library does not ask for it as it connects: after a reconnect (and after
 * disconnect_robot and a new connect_robot) requests name the selection
 * last reported on the earlier connection (robot 1 before any report)
 * until the controller reports its selection again. A C++ host can ask for
 * it with Robot::robot_teachBoxStateInit (the selection query among the
 * start-up queries); no function here asks. A call about the robot (get_current_coord,
 * get_current_tool_hand, get_GPosition, get_motor_torque, servo_power_on) is
 * answered by the reply about the robot its request named, also when the
 * controller reports another robot selected between the request and the
 * reply (a pendant switching robots): the call returns that reply's values
 * at once. A report no call asked for counts as the selected robot's
 * (servo state in teach mode, frame, tool, torques, the last global
 * position, servo errors) only when it is about the robot selected when the
 * controller sent it: by the selection reports before it, in the order the
 * link read them.
 */

/* ---- connection, global state and messages ---- */

/* Connects to the controller at `ip` (port 6001); blocks up to about five
   seconds. Returns false at once, sending nothing, while the process's
   facade is connected or connecting, whoever made it (a C++ host's own
   Robot::getInstanceIP facade too): it never attaches to a connection made
   for another controller. A host's facade that was never started and
   names another address is left to whoever made it: the call connects to
   `ip`; one that names `ip` is taken on and connected as one this call
   makes (its link thread connects and reads the replies, so blocking
   queries from this thread get their answers), and stays its maker's (the
   library never frees a host's own facade). A facade the host stopped
   with Robot::robot_DisconnectToC is forgotten by that stop: the call
   makes a facade of its own. Otherwise it
   waits up to about five seconds (five waits of one second) for the
   connection and returns whether it came up. While it waits, the calling
   thread's Qt events are processed; this thread is the host thread of the
   connection from then on. A controller that refuses, or one that leaves the
   handshake unanswered (a full listen queue, packets dropped), returns false
   after those five seconds. A disconnect_robot meanwhile, from another
   thread, a timer or the callback, ends the wait: the call returns false.
   When the message callback reconnects during the wait, that connect_robot
   starts the new connection and returns without waiting (false unless it is
   up already); this call then waits for that connection instead, within the
   same five waits, and returns its state. On success the controller's
   identity is asked for (download_job names its job store after it).
   A lost connection is made again by the link by itself. */
OVK_HOST_API bool connect_robot(const char* ip);
/* Sends the disconnect notice (once) and stops the link; no reconnection.
   Ends a connect_robot in progress and every blocking query waiting on the
   connection. From then on no message callback of this connection starts;
   waits for one still running on another thread. */
OVK_HOST_API void disconnect_robot(void);
/* Whether the link to the controller is up, as the link sees it now: every
   thread sees a loss, a disconnect_robot or a new connection at once. No
   traffic. */
OVK_HOST_API bool connection_status(void);
/* setErrorHandle(void (*)(const char*)) and the exported callback pointer
   showMessage are declared in showmessage.h. The callback receives the
   controller's error, warning and info reports as "错误： ", "警告： " or
   "消息： " followed by the report's text (UTF-8), on the host thread,
   never inside another callback (see Threads). connect_robot called from
   the callback connects and returns its result as anywhere else. */

/* ---- servo, modes, coordinates, speed and jogging ---- */

/* Switches the servo on; blocks (at most 3 seconds, or longer behind an
   earlier call's unanswered request: see below). Sends the servo request
   for the selected robot (while all robots are selected, for the one that
   stands for them) and, when the call finds teach mode with the servo
   state 1 or 3, the deadman request too, both at once: a request an
   earlier call left unanswered never holds them back. Its answer is the
   servo reply about the robot its request named, in every mode, whichever
   of the two replies comes first: a servo reply about another robot and
   the deadman reply end no wait. True when that reply came and says 1;
   false otherwise (no such reply within the bound, or one that says
   another state, with a debug line giving that state and the deadman
   state), whatever servo state was held before or is stored after: in
   teach mode the library keeps a servo report as the servo state only
   when it is about the selected robot, so with all robots selected
   get_servo_state may still say another state after a true. Every
   servo_power_on about a robot asks for the same state: a servo reply
   about that robot that says 1, arriving after this call's request was
   written and while it waits, answers it, also while an earlier call's
   request about the robot is still unanswered (a controller that ignored
   that request and answers this one at once); a reply that arrived before
   this call's request was written answers it in no case. A reply that says another state goes to the oldest
   request about the robot still out: while an earlier call's request is
   unanswered, such a reply is that one's, and this call waits on for the
   one after (see Blocking queries: up to 6 seconds after its request once
   that earlier reply has come). A servo reply later than 6 seconds may
   count as the reply of the next servo_power_on (replies carry no request
   number). */
OVK_HOST_API bool servo_power_on(void);
/* Releases the deadman switch: in teach mode with the servo state 1 or 3
   sends the deadman request (0) at once, never held back behind another
   request, and blocks for its reply; otherwise sends nothing and returns
   at once. Its reply is the deadman reply that says 0, and no other: a
   deadman reply that says 1 (servo_power_on's, first or repeated) ends no
   release; the 0 answers it also while a deadman request that asked for 1
   is unanswered in front of it (such as servo_power_on's, when the
   controller reports the deadman only when it changes). It waits at most 3 seconds, unless a deadman reply goes to a
   request in front of it meanwhile: then until 6 seconds after its
   request went out, as its own reply may be as late as that one was.
   Stops a running jog first, from any thread. A stop (see Threads): on the
   host thread the reports pending there are delivered once the release is
   handed over, before the wait (the link reads on for the reply only once
   they are, so none of them is dropped), and what came during the wait as
   the call ends. */
OVK_HOST_API void servo_power_off(void);
/* Sends the servo state `status` (0 to 3, as get_servo_state) for the
   selected robot (0 while all robots are selected); no check. With 0 a
   stop (see Threads); with any other value the pending reports are
   delivered first. */
OVK_HOST_API void set_servo_state(signed char status);
/* The servo state last reported (0 to 3, see above); no traffic, does not
   block. 0 until the first report. */
OVK_HOST_API int get_servo_state(void);
/* Asks the controller to clear the selected robot's servo error. */
OVK_HOST_API void clear_servo_error(void);
/* The operation mode (0 teach, 1 remote, 2 run); blocks (the bound above).
   The controller's answer returns no sooner than 200 ms after it came; an
   answer with a mode outside 0 to 2 is not taken. */
OVK_HOST_API int get_current_mode(void);
/* Sends the operation mode `mode` (0 teach, 1 remote, 2 run) unchanged. */
OVK_HOST_API void set_current_mode(int mode);
/* The jog coordinate frame (0 to 3, see above) of the selected robot;
   blocks (the bound above). Only an answer about the robot the request
   named is taken (see Robot number). */
OVK_HOST_API int get_current_coord(void);
/* Sends the jog coordinate frame `coord` (0 to 3) unchanged. */
OVK_HOST_API void set_current_coord(int coord);
/* The jog speed (1 to 103, see above); blocks (the bound above). */
OVK_HOST_API int get_jogging_speed(void);
/* Sends the jog speed; values below 0 are sent as 0, above 103 as 103. */
OVK_HOST_API void set_jogging_speed(int speed);
/* The running state (2 while a job runs, see above); blocks (the bound
   above). */
OVK_HOST_API int get_robot_running_state(void);
/* Jogs robot axis `axis` (1 to 7) in the positive (true) or negative
   direction: one request at once, repeated every 200 ms in teach mode (once
   more only, 200 ms later, in the other modes) until stop_jogging or a new
   start_jogging. Needs the servo state 3 and the link up: otherwise nothing
   is sent and a debug line says so. Any other axis sends nothing. A jog
   belongs to the connection it was started on: when that connection ends,
   whatever the cause, the repeats end, and no step of the jog goes out on
   the connection the library makes again by itself; after it, only a new
   start_jogging jogs. While the facade's
   outer-axis jog is on (Robot::setOuterAxisJog(1); the controller's robot
   selection report turns it off), axes 1 to 5 jog the external axes O1 to
   O5 and axes 6 and 7 send nothing. The repeats run on the host thread
   while it processes events (a C host: while it calls into the library). */
OVK_HOST_API void start_jogging(int axis, bool positive);
/* Ends the repetition at once, from any thread, and sends the stop request
   for `axis`, also when no jog runs. A stop (see Threads). */
OVK_HOST_API void stop_jogging(int axis);

/* ---- moves and positions ---- */

/* Moves send one request and return at once: the controller plans and
   carries the move out. A null position sends nothing. `coord` is the frame
   the positions are given in; pos: 6 values (units above). */
/* Joint move to pos. */
OVK_HOST_API void robot_movj(double* pos, int vel, int coord, int acc, int dec);
/* Linear move to pos. */
OVK_HOST_API void robot_movl(double* pos, int vel, int coord, int acc, int dec);
/* Arc through p1, p2 and p3 (6 values each). */
OVK_HOST_API void robot_movc(double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec);
/* Full circle through p1, p2 and p3 (6 values each). */
OVK_HOST_API void robot_movca(double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec);
/* Move through `count` points, each an array of 6 values. A count of 0 or
   less sends the request without points. */
OVK_HOST_API void robot_movs(int count, double** points, int vel, int coord, int acc, int dec);
/* Moves that carry the external axes with the robot: 12 values per
   position, passed on in order (the controller defines them axis by
   axis). */
OVK_HOST_API void robot_extra_movj(double* pos, int vel, int coord, int acc, int dec);
OVK_HOST_API void robot_extra_movl(double* pos, int vel, int coord);
OVK_HOST_API void robot_extra_movc(double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec);
/* The robot's current position, 6 values into out; blocks (the bound
   above). `coord` is the frame asked for, but the position is stored
   whatever frame the reply reports: the values are those the controller
   sent. */
OVK_HOST_API void get_current_position(double* out, int coord);
/* The position of the 5 synchronised external axes into out; blocks (the
   bound above). Only an answer in the joint frame (0) is taken. */
OVK_HOST_API void get_current_sync_position(double* out);

/* ---- I/O, global variables and global positions ---- */

/* Sets digital output `port` to `status` (0 or 1), analog output `port` to
   `value`; sent unchanged. */
OVK_HOST_API void set_dout(int port, int status);
OVK_HOST_API void set_aout(int port, double value);
/* The 16 digital outputs, digital inputs (0 or 1 each), analog outputs and
   analog inputs into out (16 values each); each blocks (the bound above). */
OVK_HOST_API void get_dout(double* out);
OVK_HOST_API void get_din(double* out);
OVK_HOST_API void get_aout(double* out);
OVK_HOST_API void get_ain(double* out);
/* Global variables are named by kind and a three-digit number: "GInnn"
   integer, "GDnnn" real, "GBnnn" boolean (1.0 true, 0.0 false); the kind
   is case-sensitive. set_global_variant sends any name (another kind goes
   out as kind 0). */
OVK_HOST_API void set_global_variant(const char* name, double value);
/* The value of the global variable `name`; blocks (the bound above). 0.0
   for a name of another kind (asked for all the same). Without its reply
   within the bound: the value the last reply about this very name carried
   (never another variable's), or NaN when none has; a host tells by
   isnan(). NaN is no value the controller sends, and no request carries it
   on: a move, a position or a variable set from it is not sent. The
   library remembers the values of the last 4096 names answered, fewer when
   the names are long (1 MiB of name text in all); a name answered before
   those reads NaN again without its reply. A name whose request would not
   fit in a frame (65535 bytes) cannot be asked for and is not remembered. */
OVK_HOST_API double get_global_variant(const char* name);
/* get_global_var(std::string): see the C++ section below. */
/* Sets the global position `name` in frame `coord`: pos and ext, 7 values
   each (the robot's, then the external axes'). A null array sends
   nothing. */
OVK_HOST_API void set_GPosition(const char* name, int coord, double* pos, double* ext);
/* The global position `name`, 14 values into out (7 robot values, then 7
   external-axis values) of the selected robot; blocks (the bound above).
   An answer of another length stores nothing; one about another robot is
   kept for that robot, and is not this call's. Without a stored answer the
   values are those the last answer about this very name (for the robot the
   request named) stored, never another position's, or 14 NaN when none has (tell
   by isnan(); see get_global_variant, also for how many names are
   remembered). */
OVK_HOST_API void get_GPosition(const char* name, double* out);

/* ---- job control and job-file transfer ---- */

/* Job names are sent as given (UTF-8, without extension). While the running
   state is 2 open_job, run_job and step_job send nothing; run_job and
   step_job send nothing either while the servo state is 0. Nothing reports
   these refusals. */
/* Opens the job on the controller (always for robot 1). */
OVK_HOST_API void open_job(const char* name);
/* Runs the job from its first line. */
OVK_HOST_API void run_job(const char* name);
/* Runs line `line` of the job. */
OVK_HOST_API void step_job(const char* name, int line);
OVK_HOST_API void continue_run(void);
/* Continues the paused job; blocks while it asks for the operation mode (the
   bound above). Returns 0 when the request was sent, 1 when the mode is not
   run (2) or did not come, or the request could not be sent (before
   connect_robot, the link down), 2 when the servo state is not 1 (nothing
   is sent then). */
OVK_HOST_API int continue_job(void);
/* Pause and stop the running job of the selected robot (0, every robot,
   while all robots are selected); stops (see Threads). */
OVK_HOST_API void pause_job(void);
OVK_HOST_API void stop_job(void);
/* Sends the run setting `index` for the selected robot. */
OVK_HOST_API void set_runs(int index);
/* Deletes the job `name` (.JBR) on the controller. */
OVK_HOST_API void delete_job(const char* name);
/* Where job files go. The application directory is the folder of the host's
   executable. Both transfers return at once, without waiting for the
   controller or the file channel's connection, and go on on the host
   thread, only while it processes events (a C host: while it calls into the
   library); each call starts a new transfer and replaces the one before.
   Called on another thread, the start is handed to the host thread and
   made there when it next processes events (upload_job opens and lists
   the store's folders then), and the transfer runs there to its end, or to
   the bound of a controller that stops answering, as if the host thread
   had called; its connection and memory go when it ends. A start handed
   over that finds the link down by then starts nothing, with a debug line.
   While no thread can run it (the host thread has ended, or runs no Qt
   event loop), the call is refused at once with a debug line
   ("upload_job refused: a transfer runs only on the host thread, ...")
   and starts nothing.
   download_job synchronises the local job store of the connected
   controller, <application directory>/<controller ID>/robotJob/R1 to R4
   (one folder per robot; <application directory>/robotJob/R1 to R4 until
   the controller's identity has come), with the controller's job files: a
   job whose local copy differs is downloaded and replaces it once it has
   arrived whole; a local job file the controller does not list is uploaded
   to it (never one it listed, and never one whose name is not valid UTF-8;
   never one to a controller path another robot listed, as when two robots
   share a folder; never two to one controller path: when two robots that
   share a folder each hold a local-only file of one name, neither goes;
   each such file is named in the debug output and counted as not
   uploaded); empty local job files are removed. A listed name that is no
   file name of its folder (an absolute path, "./A.JBR", "..", an empty
   name, or one holding "/", "\", ":" or a zero byte) is skipped, named in
   the debug output and counted as not synchronised; a local job of every
   name it could stand for (the part before a zero byte, the part after
   the last "/", "\" or ":", the last component of the cleaned path, "\"
   and ":" read as "/" or not) is not uploaded from any robot sharing that
   folder, nor one to the path an absolute name gives; the rest
   synchronises.
   Only plain files are read, replaced and removed, and a download is
   written only into a new file the library creates beside the job and
   renames onto it once it arrived whole, never through a link: a listed
   job whose local entry is a symbolic link (to a file or to nothing), a
   FIFO, a device node, a socket or a folder, or becomes one while the job
   arrives, is left as it is, named in the debug output and not
   synchronised; folders on the way may be links (an application directory
   or store on another disk works as any other). From its start to its
   last upload it works only inside the folders it opened then (a robot
   folder missing then is made in the store's folder when a job is
   fetched into it, never through a link at its name): a folder, job or
   temporary file another program swaps for a link meanwhile is never
   followed, and a job whose name no longer holds the file the library
   wrote is named in the debug output ("job file cannot be stored") and
   not synchronised. A
   replaced job keeps its permission bits only (no set-ID or sticky bit);
   temporary files a killed host left (".ovk-download-" and 16 small
   hexadecimal digits, plain files of the host's user) are removed, a
   user's own file of another name never. At its end the debug
   output counts and names the listed jobs it left neither the same here
   nor fetched, and the local-only jobs it did not upload. At its start,
   within the call and
   before the controller is asked for its lists, it removes (once the
   identity has come), with all they hold, the other folders of the
   application directory whose names have 16 characters and that hold a
   robotJob folder: the job stores of other controllers. They are gone
   whatever follows, also when the lists then never come, but for what
   the system does not let the host's user remove (a sub-folder it may not
   write, or anything once no descriptor is left, also with none free at
   the start) and a mount point, never entered nor removed, its files all
   kept: another file system, a folder or a file bind-mounted in a store,
   a store that is a mount point itself (left whole). Where the system gives no
   mount information (statx's mount-root attribute, Linux 5.8 on) only
   another device tells a mount: a bind mount of the same disk is then
   emptied, its mount point left. The debug output names such a store and
   why, and the rest goes on. No link is followed; a folder that another
   program moves out of a store while the removal is inside it is emptied
   where it went and kept there, one moved out before is untouched. A
   host that
   works with two controllers keeps only the connected one's. When the
   controller's job lists do not come whole (30 s without an answer or a
   further part, or an end of the lists with fewer or more names than the
   controller announced), or the link goes meanwhile, it ends, reported in
   the debug output, without changing a file of the connected controller's
   store or sending one. */
OVK_HOST_API void download_job(void);
/* Uploads every plain file of <application directory>/robotJob/R1 to R4
   (not the controller's own store that download_job fills) to the
   controller, folder by folder from R1 to R4 and, within a folder, newest
   first (then by name), each under its bare file name (the Windows
   library: under job/R1/ to job/R4/ followed by it); hidden files (a name
   beginning with ".") and backups (a name ending in ".bak", or ".bak" and
   digits) stay on the host, unnamed, also in its debug listing of the
   files. Two files that would go to one controller path are neither sent:
   both are named in the debug output and counted as not uploaded. With
   bare names that is one name in two robot folders (R1/A.JBR and
   R2/A.JBR); the Windows library's paths keep the robot folders apart, so
   there no two files of the store go to one path. A file whose name the
   controller cannot take (one holding "\" or ":", or not
   valid UTF-8) is skipped, named in the debug output; the others go. Each
   folder is opened once: the files are sent from the folders they were
   listed in, so a folder another program swaps for a link meanwhile sends
   nothing of what the link names. A file that cannot be opened when its
   turn comes (removed after the listing, unreadable, or no plain file any
   more: a link, a FIFO or a device put there is never opened) stops the
   upload there; the debug output says how many files were not
   uploaded. */
OVK_HOST_API void upload_job(void);

/* ---- frames, zero point, calibration and motor data ---- */

/* Sets axis `axis`'s zero point; blocks (the bound above). 1 when a
   confirmation came while this call's request was out; 0 when none came
   within the bound, when the servo state is 2 or 3 (nothing is sent then),
   and before connect_robot. A confirmation that comes after the bound
   counts for nobody until 6 seconds after the request; one that comes
   later still may count as the confirmation of the next
   set_axis_zero_position (replies carry no request number). */
OVK_HOST_API int set_axis_zero_position(int axis);
/* Shifts the zero point of axis 1 to 6 by `shift` degrees (-360 to 360);
   anything else sends nothing. */
OVK_HOST_API void set_zero_pos_shift(int axis, double shift);
/* The single-turn values of the 7 axes into out; blocks (the bound
   above). */
OVK_HOST_API void get_single_cycle(double* out);
/* Four-point tool calibration: marks point `pointNum` with `status`. */
OVK_HOST_API void four_point_mark(int pointNum, int status);
/* Runs the four-point calculation with the parameters a and b; blocks (the
   bound above). out: 5 values, the result (1 done, 0 failed: all five 0)
   and the two lengths and two angle deviations. */
OVK_HOST_API void four_point_calculation(double a, double b, double* out);
/* The four-point data, 9 values into out: the 4 point states, 2 lengths, 2
   angle deviations and the result; blocks (the bound above). */
OVK_HOST_API void ask_four_point(double* out);
/* Whether the controller applies its DH calculation result; blocks (the
   bound above). False without its reply within the bound. A reply that
   comes after the bound counts for nobody until 6 seconds after the
   request; one that comes later still may count as the reply of the next
   result_for_DH (replies carry no request number). */
OVK_HOST_API bool result_for_DH(void);
/* Calibrates user frame `userNum` and selects it for the selected robot. */
OVK_HOST_API void set_user_coord_number(int userNum);
/* Selects tool `toolNum` for the selected robot. */
OVK_HOST_API void switch_tool_hand(int toolNum);
/* The selected robot's current tool number; blocks (the bound above).
   Only an answer about the robot the request named is taken (see Robot
   number). */
OVK_HOST_API int get_current_tool_hand(void);
/* Sets tool `toolNum`: p holds 6 values x, y, z (mm), A, B, C (degrees).
   A null p sends nothing. */
OVK_HOST_API void set_tool_hand_param(int toolNum, double* p);
/* Tool `toolNum`'s x, y, z, A, B, C into out (6 values); blocks (the bound
   above). */
OVK_HOST_API void query_tool_hand_param(int toolNum, double* out);
/* Motor speeds and torques: 7 values for the robot's axes, their 7 maxima,
   5 values for the synchronised external axes and their 5 maxima; each
   blocks (the bound above). Only a torque answer about the robot the
   request named is taken (see Robot number): without one, the values held
   before. */
OVK_HOST_API void get_motor_vel(double* vel, double* maxVel, double* velSync, double* maxVelSync);
OVK_HOST_API void get_motor_torque(double* torq, double* maxTorq, double* torqSync, double* maxTorqSync);
/* Motor overloads: 7 values for the robot's axes and 5 for the external
   axes; blocks (the bound above). */
OVK_HOST_API void get_motor_overload(double* load, double* loadSync);

/* ---- continuous motion ---- */

/* send_continuous_motion_queue(cmdPara*, unsigned): see the C++ section. */
/* mode 1 opens the continuous-motion mode; any other value closes it and
   puts the controller back into teach mode. */
OVK_HOST_API void continuous_motion_mode(int mode);
/* Start, suspend and stop the execution of the queue sent. Suspend and
   stop are stops (see Threads). */
OVK_HOST_API void continuous_motion_start(void);
OVK_HOST_API void continuous_motion_suspend(void);
OVK_HOST_API void continuous_motion_stop(void);

#ifdef __cplusplus
} /* extern "C" */

/* ---- functions and records that carry standard-library strings ---- */

/* One instruction of a continuous-motion queue. Which fields are read
   depends on typeCode: 1 MOVJ, 2 MOVL, 3 MOVC, 4 MOVS, 5 MOVCA,
   9/11 ARCON, 10/12 ARCOFF, 13 SEARCH_START, 14 SEARCH_STATIC,
   15 SEARCH_DYNAMIC, 16 SEARCH_CALC, 17 SEARCH_END, 18 SEARCH_OFFSET,
   19 SEARCH_OFFSETEND, 20 DOUT, 21 DIN, 22 SETINT, 23 SETDOUBLE,
   24 SETBOOL, 25 SWITCHTOOL, 26 SWITCHUSER, 28 TIMER; other codes are
   skipped. moveVelocity, moveAcc, moveDec: as vel, acc and dec of the
   moves above; movePl: the smoothing level (PL); movePos: the target, 6
   robot values then the external axes' (units above); timerDuration: the
   TIMER's time T, in seconds as the controller reads it. Values are sent
   unchanged. The layout is that of the library's own compiler and standard
   library: a record is valid only for a library built the same way. */
struct cmdPara {
    double moveVelocity;
    double moveAcc;
    double moveDec;
    double movePl;
    int moveSpin;
    double movePos[13];
    char moveReserved[48];
    int arcParameterId;
    int searchStartId;
    int searchStartSenseType;
    int searchStaticId;
    int searchStaticTableId;
    std::string searchStaticOutId;
    double searchStaticDelay;
    int searchCalcArtifactType;
    int searchCalcType;
    std::string searchCalcOutId;
    std::string searchCalcPos1Id;
    std::string searchCalcPos2Id;
    std::string searchCalcPos3Id;
    std::string searchCalcPos4Id;
    std::string searchCalcPos5Id;
    std::string searchCalcPos6Id;
    int searchCalcCoordNum;
    double searchCalcLength;
    std::string searchDynamicPos1Id;
    int searchDynamicId;
    int searchDynamicTableId;
    int searchDynamicPointEffet;
    double searchDynamicVelocity;
    int searchDynamicPl;
    double searchDynamicAcc;
    std::string searchDynamicOutId;
    double searchDynamicDelay;
    int searchEndId;
    std::string searchOffsetPos1Id;
    std::string dinVarKind;
    std::string doutValueKind;
    std::string dinVarName;
    std::string doutVarName;
    int ioPortId;
    int ioPortKind;
    int doutValue;
    std::string setVarName;
    std::string setSourceName;
    std::string setReserved;
    int setIntValue;
    double setDoubleValue;
    bool setBoolValue;
    std::string toolNumKind;
    std::string toolNumVarName;
    int toolNum;
    std::string userNumKind;
    std::string userNumVarName;
    int userNum;
    int frameReserved;
    double timerDuration;
    int typeCode;
};

/* C linkage (unmangled names) with C++ strings as the interface has them:
   these three are for C++ hosts; a C host cannot call them (they are not
   declared for it). clang notes that a function of C linkage returns a C++
   class; that is their interface, so the note is left out here. */
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {
/* The controller's last error, warning or info text (bare, without the
   prefix the callback gets); empty before the first; "error" before the
   first connect_robot. */
OVK_HOST_API std::string show_log();
/* The value of the global variable `name` ("GInnn", "GDnnn", "GBnnn");
   0.0 for any other name. Without its reply as get_global_variant. */
OVK_HOST_API double get_global_var(std::string name);
/* Sends records[0 .. count-1] as one continuous-motion queue. The whole
   queue travels in one frame: a queue whose request would exceed 65535
   bytes is not sent (a debug message says so), nor is one with a record
   that cannot be converted. */
#ifndef OVK_WINDOWS_BUILD
/* (The Windows library has its own record and queue: ovk_host_win.h.) */
OVK_HOST_API void send_continuous_motion_queue(cmdPara* records, unsigned int count);
#endif
} /* extern "C" */
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

/* Does nothing; returns 0. */
OVK_HOST_API int mainB(int argc, char** argv);
#endif /* __cplusplus */

#endif /* OVK_HOST_H */
