// Every C function before any connect_robot: nothing is sent, nothing blocks,
// no facade and no application object is made, and each returns its value
// for that case. The program links the shared library itself, so a function
// it does not export fails the build here, and each is looked up by name in
// the loaded library as a host that loads it at run time would.
#include "ovk_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>


namespace {

// Marks an output array so that a write into it shows.
constexpr double kUntouched = -12345.5;
// The longest a blocking query waits for its reply (ovk_host.h).
constexpr long long kQueryWaitMs = 3000;

// Every C function of ovk_host.h, as a host finds it by name.
const char* const kExported[] = {
    "servo_power_on",
    "servo_power_off",
    "set_servo_state",
    "get_servo_state",
    "clear_servo_error",
    "get_current_mode",
    "set_current_mode",
    "get_current_coord",
    "set_current_coord",
    "get_jogging_speed",
    "set_jogging_speed",
    "get_robot_running_state",
    "start_jogging",
    "stop_jogging",
    "robot_movj",
    "robot_movl",
    "robot_movc",
    "robot_movca",
    "robot_movs",
    "robot_extra_movj",
    "robot_extra_movl",
    "robot_extra_movc",
    "get_current_position",
    "get_current_sync_position",
    "set_dout",
    "set_aout",
    "get_dout",
    "get_din",
    "get_aout",
    "get_ain",
    "set_global_variant",
    "get_global_variant",
    "get_global_var",
    "set_GPosition",
    "get_GPosition",
    "open_job",
    "run_job",
    "step_job",
    "continue_run",
    "continue_job",
    "pause_job",
    "stop_job",
    "set_runs",
    "delete_job",
    "download_job",
    "upload_job",
    "set_axis_zero_position",
    "set_zero_pos_shift",
    "get_single_cycle",
    "four_point_mark",
    "four_point_calculation",
    "ask_four_point",
    "result_for_DH",
    "set_user_coord_number",
    "switch_tool_hand",
    "get_current_tool_hand",
    "set_tool_hand_param",
    "query_tool_hand_param",
    "get_motor_vel",
    "get_motor_torque",
    "get_motor_overload",
    "send_continuous_motion_queue",
    "continuous_motion_mode",
    "continuous_motion_start",
    "continuous_motion_suspend",
    "continuous_motion_stop",
    "connect_robot", "disconnect_robot", "connection_status", "show_log", "gRobot", "setErrorHandle", "showMessage",
};

TEST(CapiGuard, EveryFunctionIsExportedByName)
{
    for (const char* name : kExported)
        EXPECT_NE(::dlsym(RTLD_DEFAULT, name), nullptr) << name << " is not exported";
}

TEST(CapiGuard, EveryFunctionWithoutAFacade)
{
    double out[32];
    double out2[32], out3[32], out4[32];
    for (double& d : out) d = kUntouched;
    for (double& d : out2) d = kUntouched;
    for (double& d : out3) d = kUntouched;
    for (double& d : out4) d = kUntouched;
    double pos[12] = {0};
    double* points[1] = {pos};
    char name[] = "GI001";

    EXPECT_EQ(gRobot, nullptr);
    EXPECT_FALSE(connection_status());
    EXPECT_EQ(show_log(), "error");
    disconnect_robot();
    EXPECT_EQ(mainB(0, nullptr), 0);

    // The longest single call: a query of a facade would wait for its reply,
    // up to the 3 seconds ovk_host.h gives it; without a facade none waits
    // (each call takes microseconds).
    long long slowestMs = 0;
    const char* slowest = "";
    const auto timed = [&](const char* fn, const std::function<void()>& call) {
        const auto t0 = std::chrono::steady_clock::now();
        call();
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - t0).count();
        if (ms > slowestMs) {
            slowestMs = ms;
            slowest = fn;
        }
    };
#define OVK_VOID(fn, ...) timed(#fn, [&] { fn(__VA_ARGS__); })
#define OVK_VALUE(fn, expected, ...) timed(#fn, [&] { EXPECT_EQ(fn(__VA_ARGS__), expected) << #fn; })

    OVK_VALUE(servo_power_on, false);
    OVK_VOID(servo_power_off);
    OVK_VOID(set_servo_state, 1);
    OVK_VALUE(get_servo_state, 0);
    OVK_VOID(clear_servo_error);
    OVK_VALUE(get_current_mode, 0);
    OVK_VOID(set_current_mode, 1);
    OVK_VALUE(get_current_coord, 0);
    OVK_VOID(set_current_coord, 1);
    OVK_VALUE(get_jogging_speed, 0);
    OVK_VOID(set_jogging_speed, 10);
    OVK_VALUE(get_robot_running_state, 0);
    OVK_VOID(start_jogging, 1, true);
    OVK_VOID(stop_jogging, 1);
    OVK_VOID(robot_movj, pos, 10, 0, 10, 10);
    OVK_VOID(robot_movl, pos, 10, 0, 10, 10);
    OVK_VOID(robot_movc, pos, pos, pos, 10, 0, 10, 10);
    OVK_VOID(robot_movca, pos, pos, pos, 10, 0, 10, 10);
    OVK_VOID(robot_movs, 1, points, 10, 0, 10, 10);
    OVK_VOID(robot_extra_movj, pos, 10, 0, 10, 10);
    OVK_VOID(robot_extra_movl, pos, 10, 0);
    OVK_VOID(robot_extra_movc, pos, pos, pos, 10, 0, 10, 10);
    OVK_VOID(get_current_position, out, 0);
    OVK_VOID(get_current_sync_position, out);
    OVK_VOID(set_dout, 1, 1);
    OVK_VOID(set_aout, 1, 1.5);
    OVK_VOID(get_dout, out);
    OVK_VOID(get_din, out);
    OVK_VOID(get_aout, out);
    OVK_VOID(get_ain, out);
    OVK_VOID(set_global_variant, name, 1.0);
    OVK_VALUE(get_global_variant, 0.0, name);
    OVK_VALUE(get_global_var, 0.0, std::string("GD001"));
    OVK_VOID(set_GPosition, "GP0001", 0, pos, pos);
    OVK_VOID(get_GPosition, "GP0001", out);
    OVK_VOID(open_job, "JOB");
    OVK_VOID(run_job, "JOB");
    OVK_VOID(step_job, "JOB", 2);
    OVK_VOID(continue_run);
    // Not 0, which says the request was sent.
    OVK_VALUE(continue_job, 1);
    OVK_VOID(pause_job);
    OVK_VOID(stop_job);
    OVK_VOID(set_runs, 1);
    OVK_VOID(delete_job, "JOB");
    OVK_VOID(download_job);
    OVK_VOID(upload_job);
    // Not 1: a zero point that was never set is not reported as confirmed.
    OVK_VALUE(set_axis_zero_position, 0, 1);
    OVK_VOID(set_zero_pos_shift, 1, 0.5);
    OVK_VOID(get_single_cycle, out);
    OVK_VOID(four_point_mark, 1, 1);
    OVK_VOID(four_point_calculation, 1.0, 2.0, out);
    OVK_VOID(ask_four_point, out);
    OVK_VALUE(result_for_DH, false);
    OVK_VOID(set_user_coord_number, 1);
    OVK_VOID(switch_tool_hand, 1);
    OVK_VALUE(get_current_tool_hand, 0);
    OVK_VOID(set_tool_hand_param, 1, pos);
    OVK_VOID(query_tool_hand_param, 1, out);
    OVK_VOID(get_motor_vel, out, out2, out3, out4);
    OVK_VOID(get_motor_torque, out, out2, out3, out4);
    OVK_VOID(get_motor_overload, out, out2);
    OVK_VOID(send_continuous_motion_queue, nullptr, 0u);
    OVK_VOID(continuous_motion_mode, 1);
    OVK_VOID(continuous_motion_start);
    OVK_VOID(continuous_motion_suspend);
    OVK_VOID(continuous_motion_stop);
#undef OVK_VOID
#undef OVK_VALUE

    // Without a facade no output array is written.
    for (double* a : {out, out2, out3, out4})
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(a[i], kUntouched);
    // Nothing blocked: no call waited as a query waits for its reply.
    EXPECT_LT(slowestMs, kQueryWaitMs) << slowest;
    EXPECT_EQ(gRobot, nullptr) << "only connect_robot makes a facade";
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "only connect_robot makes the application object";
}

} // namespace
