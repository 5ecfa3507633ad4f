// Every C function before any connect_robot: nothing is sent, nothing blocks,
// no facade and no application object is made, and each returns its value
// for that case. Functions not built into the library yet are skipped (they
// are referenced weakly), so the table covers each one as it lands.
#include "ovk_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <string>

#pragma weak servo_power_on
#pragma weak servo_power_off
#pragma weak set_servo_state
#pragma weak get_servo_state
#pragma weak clear_servo_error
#pragma weak get_current_mode
#pragma weak set_current_mode
#pragma weak get_current_coord
#pragma weak set_current_coord
#pragma weak get_jogging_speed
#pragma weak set_jogging_speed
#pragma weak get_robot_running_state
#pragma weak start_jogging
#pragma weak stop_jogging
#pragma weak robot_movj
#pragma weak robot_movl
#pragma weak robot_movc
#pragma weak robot_movca
#pragma weak robot_movs
#pragma weak robot_extra_movj
#pragma weak robot_extra_movl
#pragma weak robot_extra_movc
#pragma weak get_current_position
#pragma weak get_current_sync_position
#pragma weak set_dout
#pragma weak set_aout
#pragma weak get_dout
#pragma weak get_din
#pragma weak get_aout
#pragma weak get_ain
#pragma weak set_global_variant
#pragma weak get_global_variant
#pragma weak get_global_var
#pragma weak set_GPosition
#pragma weak get_GPosition
#pragma weak open_job
#pragma weak run_job
#pragma weak step_job
#pragma weak continue_run
#pragma weak continue_job
#pragma weak pause_job
#pragma weak stop_job
#pragma weak set_runs
#pragma weak delete_job
#pragma weak download_job
#pragma weak upload_job
#pragma weak set_axis_zero_position
#pragma weak set_zero_pos_shift
#pragma weak get_single_cycle
#pragma weak four_point_mark
#pragma weak four_point_calculation
#pragma weak ask_four_point
#pragma weak result_for_DH
#pragma weak set_user_coord_number
#pragma weak switch_tool_hand
#pragma weak get_current_tool_hand
#pragma weak set_tool_hand_param
#pragma weak query_tool_hand_param
#pragma weak get_motor_vel
#pragma weak get_motor_torque
#pragma weak get_motor_overload
#pragma weak send_continuous_motion_queue
#pragma weak continuous_motion_mode
#pragma weak continuous_motion_start
#pragma weak continuous_motion_suspend
#pragma weak continuous_motion_stop

namespace {

// Marks an output array so that a write into it shows.
constexpr double kUntouched = -12345.5;

template <typename F>
bool present(F* f) { return f != nullptr; }

TEST(CapiGuard, EveryFunctionWithoutAFacade)
{
    const auto t0 = std::chrono::steady_clock::now();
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

    int skipped = 0;
#define OVK_VOID(fn, ...) \
    if (present(fn)) fn(__VA_ARGS__); else ++skipped
#define OVK_VALUE(fn, expected, ...) \
    if (present(fn)) EXPECT_EQ(fn(__VA_ARGS__), expected) << #fn; else ++skipped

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
    OVK_VALUE(continue_job, 0);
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
    // Nothing blocked: every query of a facade would wait for a reply.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(gRobot, nullptr) << "only connect_robot makes a facade";
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "only connect_robot makes the application object";
    if (skipped > 0)
        std::printf("%d functions not built yet, skipped\n", skipped);
}

} // namespace
