/*
 * A plain C host program: connects to the controller at the address given,
 * installs the message callback, switches the servo on, reads the current
 * position, commands one joint move, runs a job by name and disconnects.
 *
 *     example_host 127.0.0.1 [JOBNAME]
 *
 * Exits with 0 only when the controller answered what the program asked:
 * the servo is on and the position came. Otherwise it moves nothing, runs
 * no job and exits with 1: a move computed from a position that never came
 * could go anywhere.
 */
#include "ovk_host.h"

#include <stdio.h>

static void on_message(const char* text)
{
    printf("controller says: %s\n", text);
}

int main(int argc, char** argv)
{
    char* address = argc > 1 ? argv[1] : "127.0.0.1";
    const char* job = argc > 2 ? argv[2] : "DEMO";
    double position[6] = {0, 0, 0, 0, 0, 0};
    double target[6];
    int servo_on;
    int position_came = 0;
    int i;

    setErrorHandle(on_message);
    printf("connecting to %s ...\n", address);
    if (!connect_robot(address)) {
        printf("no connection to %s\n", address);
        return 1;
    }
    printf("connected: %s\n", connection_status() ? "yes" : "no");

    /* True only once the controller has reported the servo on (state 1):
       on a new connection the state held before is 0. */
    servo_on = servo_power_on();
    printf("servo on: %s\n", servo_on ? "confirmed" : "not confirmed (no reply, or the servo stayed off)");

    /* A query that gets no reply within its bound leaves the values held
       before, all 0 on a new connection; C cannot tell them from an answer
       by anything else. So all zeros count as no answer (a robot standing
       exactly at zero on every axis is taken for one as well). */
    get_current_position(position, 0 /* joint frame */);
    for (i = 0; i < 6; ++i)
        if (position[i] != 0.0)
            position_came = 1;
    position_came = position_came && connection_status();
    printf("current joint position (%s):", position_came ? "answered" : "no answer");
    for (i = 0; i < 6; ++i)
        printf(" %.4f", position[i]);
    printf("\n");

    if (servo_on && position_came) {
        /* One joint move: the first axis ten degrees further, at 20 %. */
        for (i = 0; i < 6; ++i)
            target[i] = position[i];
        target[0] += 10.0;
        robot_movj(target, 20, 0 /* joint frame */, 50, 50);
        printf("joint move to axis 1 = %.4f requested\n", target[0]);

        run_job(job);
        printf("run of job %s requested\n", job);
    } else {
        printf("no move requested and no job run: the controller did not answer what was asked\n");
    }

    disconnect_robot();
    printf("disconnected: %s\n", connection_status() ? "no" : "yes");
    return servo_on && position_came ? 0 : 1;
}
