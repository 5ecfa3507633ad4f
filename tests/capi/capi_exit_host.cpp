// A plain C host that leaves while its threads are inside the library: it
// connects to the controller at argv[1], starts eight threads that call in
// without pause (state reads, the log text, a blocking query, a request,
// a jog stop, and on one thread disconnect and connect again), and once
// every thread has made its first call and argv[3] more milliseconds have
// passed it leaves, by returning from main ("return") or by exit(0)
// ("exit"). Run by test_capi_lifetime, which expects exit code 0 and no
// sanitizer report.
#include "ovk_host.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int kThreads = 8;
std::atomic<int> calls[kThreads];
char* address = nullptr;

void callIn(int k)
{
    for (;;) {
        switch (k % 4) {
        case 0:
            connection_status();
            get_servo_state();
            show_log();
            break;
        case 1:
            get_current_mode();
            break;
        case 2:
            set_jogging_speed(50);
            stop_jogging(1);
            break;
        default:
            if (k == 3) {
                disconnect_robot();
                connect_robot(address);
            } else {
                get_robot_running_state();
            }
            break;
        }
        ++calls[k];
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    address = argv[1];
    const bool viaExit = std::strcmp(argv[2], "exit") == 0;
    if (!connect_robot(address))
        return 3;
    for (int k = 0; k < kThreads; ++k)
        std::thread(callIn, k).detach();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int k = 0; k < kThreads; ++k) {
        while (calls[k].load() < 1) {
            if (std::chrono::steady_clock::now() > end)
                return 4;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    if (viaExit)
        std::exit(0);
    return 0;
}
