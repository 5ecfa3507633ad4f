#ifndef OVK_HOST_H
#define OVK_HOST_H
/*
 * ovk_host: the flat C interface of the robot controller library.
 *
 * Each function acts on the facade made by the last connect_robot; before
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
 * first delivers what is pending there. connect_robot calls run one at a
 * time in the process (the callback may call it); disconnect_robot does not
 * wait behind them: it ends a connect_robot in progress, which then returns
 * false. Once disconnect_robot has returned, no message callback of the
 * connection it ended starts; one running on another thread has returned
 * by then (one that made the call is not waited for). Blocking queries
 * from any number of threads wait side by side, but queries of one kind
 * take turns (see Blocking queries). disconnect_robot, from any thread,
 * ends the blocking queries waiting on that connection; stop_jogging and
 * servo_power_off end a running jog from any thread. A connection that a later connect_robot
 * replaces is released once no call uses it any more, on its own host
 * thread (at its next call into the library, or as it ends), or after that
 * thread has ended. While the process exits (main has returned or exit()
 * was called), calls from other threads return their values for no
 * connection.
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
 * success (true, or 1) does so only for a request that went out: while the
 * link is down, and after disconnect_robot, servo_power_on, result_for_DH
 * and set_axis_zero_position report failure, whatever was stored before.
 *
 * Blocking queries. A query waits for the reply that answers its own request
 * and returns the values that reply stored, as that reply left them. Its
 * kind is the reply it waits for: the reply's command word and, for
 * get_global_variant, get_global_var and get_GPosition, the variable or
 * position name the reply carries (a reply with another name, or with no
 * readable name, ends no such query). At most one request of a kind is out
 * at a time: a query whose kind has a request out waits for its turn, and
 * the turn and the reply together take at most 3 seconds (get_current_mode
 * and continue_job then go on 200 ms after the mode reply, so they may take
 * 3.2 seconds). Queries of different kinds wait side by side. A reply or
 * report of another kind does not end the wait. The controller's replies
 * carry no request number: a reply of the very kind a query waits for that
 * arrives while its request is out is taken as its reply, be it an unasked
 * report or a second reply to an earlier request; one that arrives while no
 * request of its kind is out ends nothing. servo_power_on, which sends two
 * requests, returns on the first of their two replies; the other one ends
 * no later query. Without its reply within the 3 seconds a query returns
 * the values held before, and its request stays out until its reply comes,
 * or 6 seconds after it was sent: that reply ends no later query. The next
 * query of that kind waits for it and may run into its 3 seconds as well,
 * sending nothing (it then returns the values held before); it never gets
 * another request's values. So when the controller drops a request, only
 * the queries of that kind made in the next 6 seconds may run into their
 * bound. This holds while the controller answers each request once, in the
 * order the requests came, and within 6 seconds: a reply later than that,
 * or one that answers another request than the one in front, is taken by
 * whichever query of its kind is waiting then. A query made while the
 * link is down returns the values held before at once, and one waiting when
 * the link is lost or stopped returns them at once. A query's reply reaches
 * it even while the host thread has left the link's reports undelivered for
 * long: while the link holds as many undelivered frames as it keeps, and a
 * query waits, the frames in front of its reply that would wait for the host
 * thread are dropped.
 */

#ifdef __cplusplus
#include <string>
#else
#include <stdbool.h>
#endif

#include "showmessage.h" /* showMessage, setErrorHandle, OvkMessageHandler */

#if defined(__GNUC__)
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
extern OVK_HOST_API void* gRobot;
#endif

/* ---- connection, global state and messages ---- */

/* Connects to the controller at `ip` (port 6001). Returns false at once when
   a facade is connected or connecting; otherwise waits up to about five
   seconds (five waits of one second) for the connection and returns whether
   it came up. A controller that refuses, or one that leaves the handshake
   unanswered (a full listen queue, packets dropped), returns false after
   those five seconds. A disconnect_robot meanwhile, from another thread, a
   timer or the callback, ends the wait: the call returns false. When the
   message callback reconnects during the wait, that connect_robot starts
   the new connection and returns without waiting (false unless it is up
   already); this call then waits for that connection instead, within the
   same five waits, and returns its state. */
OVK_HOST_API bool connect_robot(char* ip);
/* Sends the disconnect notice (once) and stops the link; no reconnection.
   Ends a connect_robot in progress. From then on no message callback of
   this connection starts; waits for one still running on another thread. */
OVK_HOST_API void disconnect_robot(void);
/* Whether the link to the controller is up, as the link sees it now: every
   thread sees a loss, a disconnect_robot or a new connection at once. */
OVK_HOST_API bool connection_status(void);
/* setErrorHandle(void (*)(const char*)) and the exported callback pointer
   showMessage are declared in showmessage.h. */

/* ---- servo, modes, coordinates, speed and jogging ---- */

OVK_HOST_API bool servo_power_on(void);
OVK_HOST_API void servo_power_off(void);
OVK_HOST_API void set_servo_state(signed char status);
OVK_HOST_API int get_servo_state(void);
OVK_HOST_API void clear_servo_error(void);
OVK_HOST_API int get_current_mode(void);
OVK_HOST_API void set_current_mode(int mode);
OVK_HOST_API int get_current_coord(void);
OVK_HOST_API void set_current_coord(int coord);
OVK_HOST_API int get_jogging_speed(void);
OVK_HOST_API void set_jogging_speed(int speed);
OVK_HOST_API int get_robot_running_state(void);
OVK_HOST_API void start_jogging(int axis, bool positive);
OVK_HOST_API void stop_jogging(int axis);

/* ---- moves and positions ---- */

/* pos: 6 values; coord: 0 joint, 1 Cartesian, 2 tool, 3 user. */
OVK_HOST_API void robot_movj(double* pos, int vel, int coord, int acc, int dec);
OVK_HOST_API void robot_movl(double* pos, int vel, int coord, int acc, int dec);
OVK_HOST_API void robot_movc(double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec);
OVK_HOST_API void robot_movca(double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec);
/* points: `count` arrays of 6 values. */
OVK_HOST_API void robot_movs(int count, double** points, int vel, int coord, int acc, int dec);
/* With external axes: 12 values per position. */
OVK_HOST_API void robot_extra_movj(double* pos, int vel, int coord, int acc, int dec);
OVK_HOST_API void robot_extra_movl(double* pos, int vel, int coord);
OVK_HOST_API void robot_extra_movc(double* p1, double* p2, double* p3, int vel, int coord, int acc, int dec);
/* out: 6 values. */
OVK_HOST_API void get_current_position(double* out, int coord);
/* out: 5 values. */
OVK_HOST_API void get_current_sync_position(double* out);

/* ---- I/O, global variables and global positions ---- */

OVK_HOST_API void set_dout(int port, int status);
OVK_HOST_API void set_aout(int port, double value);
/* out: 16 values each. */
OVK_HOST_API void get_dout(double* out);
OVK_HOST_API void get_din(double* out);
OVK_HOST_API void get_aout(double* out);
OVK_HOST_API void get_ain(double* out);
/* name: "GInnn", "GDnnn" or "GBnnn". */
OVK_HOST_API void set_global_variant(const char* name, double value);
OVK_HOST_API double get_global_variant(const char* name);
/* get_global_var(std::string): see the C++ section below. */
/* pos and ext: 7 values each. */
OVK_HOST_API void set_GPosition(const char* name, int coord, double* pos, double* ext);
/* out: 14 values. */
OVK_HOST_API void get_GPosition(const char* name, double* out);

/* ---- job control and job-file transfer ---- */

OVK_HOST_API void open_job(const char* name);
OVK_HOST_API void run_job(const char* name);
OVK_HOST_API void step_job(const char* name, int line);
OVK_HOST_API void continue_run(void);
OVK_HOST_API int continue_job(void);
OVK_HOST_API void pause_job(void);
OVK_HOST_API void stop_job(void);
OVK_HOST_API void set_runs(int index);
OVK_HOST_API void delete_job(const char* name);
OVK_HOST_API void download_job(void);
OVK_HOST_API void upload_job(void);

/* ---- frames, zero point, calibration and motor data ---- */

/* 1 when the zero point was confirmed, else 0 (also 0 before connect_robot). */
OVK_HOST_API int set_axis_zero_position(int axis);
OVK_HOST_API void set_zero_pos_shift(int axis, double shift);
/* out: 7 values. */
OVK_HOST_API void get_single_cycle(double* out);
OVK_HOST_API void four_point_mark(int pointNum, int status);
/* out: 5 values. */
OVK_HOST_API void four_point_calculation(double a, double b, double* out);
/* out: 9 values. */
OVK_HOST_API void ask_four_point(double* out);
OVK_HOST_API bool result_for_DH(void);
OVK_HOST_API void set_user_coord_number(int userNum);
OVK_HOST_API void switch_tool_hand(int toolNum);
OVK_HOST_API int get_current_tool_hand(void);
/* p: 6 values x, y, z, A, B, C. */
OVK_HOST_API void set_tool_hand_param(int toolNum, double* p);
/* out: 6 values. */
OVK_HOST_API void query_tool_hand_param(int toolNum, double* out);
/* 7, 7, 5 and 5 values. */
OVK_HOST_API void get_motor_vel(double* vel, double* maxVel, double* velSync, double* maxVelSync);
OVK_HOST_API void get_motor_torque(double* torq, double* maxTorq, double* torqSync, double* maxTorqSync);
/* 7 and 5 values. */
OVK_HOST_API void get_motor_overload(double* load, double* loadSync);

/* ---- continuous motion ---- */

/* send_continuous_motion_queue(cmdPara*, unsigned): see the C++ section. */
/* mode 1 opens the continuous-motion mode; any other value closes it and
   puts the controller back into teach mode. */
OVK_HOST_API void continuous_motion_mode(int mode);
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
   skipped. The layout is that of the library's own compiler and standard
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

extern "C" {
/* The controller's last error, warning or info text (bare, without the
   prefix the callback gets); empty before the first; "error" before the
   first connect_robot. */
OVK_HOST_API std::string show_log();
/* The value of the global variable `name` ("GInnn", "GDnnn", "GBnnn");
   0.0 for any other name. */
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

/* Does nothing; returns 0. */
OVK_HOST_API int mainB(int argc, char** argv);
#endif /* __cplusplus */

#endif /* OVK_HOST_H */
