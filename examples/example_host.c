/*
 * A plain C host program: connects to the controller at the address given,
 * installs the message callback, switches the servo on, reads the current
 * position, commands one joint move, runs a job by name and disconnects.
 *
 *     example_host 127.0.0.1 [JOBNAME]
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
    int i;

    setErrorHandle(on_message);
    printf("connecting to %s ...\n", address);
    if (!connect_robot(address)) {
        printf("no connection to %s\n", address);
        return 1;
    }
    printf("connected: %s\n", connection_status() ? "yes" : "no");

    printf("servo on: %s\n", servo_power_on() ? "ok" : "refused");

    get_current_position(position, 0 /* joint frame */);
    printf("current joint position:");
    for (i = 0; i < 6; ++i)
        printf(" %.4f", position[i]);
    printf("\n");

    /* One joint move: the first axis ten degrees further, at 20 %. */
    for (i = 0; i < 6; ++i)
        target[i] = position[i];
    target[0] += 10.0;
    robot_movj(target, 20, 0 /* joint frame */, 50, 50);
    printf("joint move to axis 1 = %.4f sent\n", target[0]);

    run_job(job);
    printf("run request for job %s sent\n", job);

    /* Later C functions go here as they are added to the example. */

    disconnect_robot();
    printf("disconnected: %s\n", connection_status() ? "no" : "yes");
    return 0;
}
