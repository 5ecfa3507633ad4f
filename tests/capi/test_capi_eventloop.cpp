// A host with its own Qt event loop whose only C calls are made in its
// message callback: on each error report it disconnects and connects again.
// The replaced facades go with their link threads and sockets as the loop
// runs on. Loopback address 127.0.27.9.
#include "capitestutil.h"
#include "morerobot.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using capitest::addr;
using ovksim::ControllerSimulator;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBoundMs = 60000;
constexpr const char* kAddress = "127.0.27.9";

std::atomic<int> callbacks{0};
std::atomic<int> reconnected{0};

// The host's callback: start over on every controller error.
void startOver(const char*)
{
    ++callbacks;
    disconnect_robot();
    if (connect_robot(addr(kAddress)))
        ++reconnected;
}

} // namespace

TEST(CapiEventLoop, SixtyCallbackOnlyReconnectsKeepThreadsFdsAndMemoryFlat)
{
    constexpr int kWarmUp = 3;
    constexpr int kReconnects = 60;
    capitest::HostApplication host;
    QCoreApplication& app = host.get();

    ControllerSimulator sim(kAddress);
    ASSERT_TRUE(sim.start());
    MoreRobot::g_CurRobot = 1;
    setErrorHandle(&startOver);
    ASSERT_TRUE(connect_robot(addr(kAddress)));

    // Measured on the host thread (by the poll below) between two
    // reconnects, once the warm-up is done.
    std::atomic<bool> measured{false};
    int threads = 0;
    int fds = 0;
    long long heap = 0;

    // The controller: an error report on each new connection, once the
    // callback that made it has counted it and the simulator holds that
    // connection (a report pushed to the one it replaces would be lost with
    // it). The reports that went out are counted, so that a run that stops
    // short says whether the report or its callback was missing.
    std::atomic<int> pushed{0};
    std::atomic<bool> stop{false};
    std::thread controller([&] {
        for (int i = 0; i < kWarmUp + kReconnects && !stop.load(); ++i) {
            if (!capitest::eventually([&] { return reconnected.load() == i && sim.link().acceptedCount() == i + 1; },
                                      kBoundMs))
                break;
            if (i == kWarmUp && !capitest::eventually([&] { return measured.load(); }, kBoundMs))
                break;
            if (!sim.link().push(0x2B03, "{\"data\":\"servo alarm\",\"type\":1}\n"))
                break;
            ++pushed;
        }
    });

    // The loop runs until the last reconnect and then until what it freed
    // has gone, within the bound.
    bool settled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!measured.load() && reconnected.load() == kWarmUp) {
            threads = capitest::threadCount();
            fds = capitest::fdCount();
            heap = capitest::heapInUse();
            measured = true;
        }
        if (reconnected.load() < kWarmUp + kReconnects)
            return;
        settled = capitest::threadCount() <= threads + 3 && capitest::fdCount() <= fds + 3;
        if (settled)
            app.quit();
    });
    poll.start(20);
    QTimer::singleShot(kBoundMs * 4, &app, &QCoreApplication::quit);
    app.exec();
    stop = true;
    controller.join();
    setErrorHandle(nullptr);

    EXPECT_EQ(reconnected.load(), kWarmUp + kReconnects)
        << pushed.load() << " reports pushed, " << sim.link().acceptedCount() << " connections accepted";
    EXPECT_EQ(callbacks.load(), kWarmUp + kReconnects);
    EXPECT_TRUE(settled) << capitest::threadCount() << " threads (" << threads << " before), "
                         << capitest::fdCount() << " fds (" << fds << " before)";
    const long long grown = capitest::heapInUse() - heap;
    EXPECT_LT(grown, 1024 * 1024) << "heap grew by " << grown << " bytes";
    EXPECT_EQ(sim.link().acceptedCount(), 1 + kWarmUp + kReconnects);
    disconnect_robot();
}
