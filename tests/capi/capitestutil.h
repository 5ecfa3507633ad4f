#pragma once
// Helpers of the C-interface tests: the simulator on an address of its own,
// polling a condition through the C interface (each call delivers the host
// thread's pending events), and the process's thread count and heap use.
#include "controllersim.h"
#include "hosttestutil.h"
#include "ovk_host.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <functional>
#include <memory>
#include <thread>

namespace capitest {

// Milliseconds from `a` to `b` on the steady clock.
inline long long msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

// Addresses as the tests spell them.
inline char* addr(const char* a) { return const_cast<char*>(a); }

// A reply payload as the controller sends it: compact JSON and a line feed.
inline QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// The JSON object of a request's payload (empty when it holds none).
inline QJsonObject parse(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// A position reply for robot 1 whose six values alternate `a` and `b`, so a
// test can tag a reply with what its request asked for and its number.
inline QByteArray positionReply(double a, double b)
{
    return json(QJsonObject{{"pos", QJsonArray{a, b, a, b, a, b}}, {"robot", 1}});
}

// Milliseconds a call of `f` takes.
inline long long timed(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return msBetween(t0, std::chrono::steady_clock::now());
}

// Counts, while it lives, the blocking queries whose wait ran out its bound
// unwoken (the facade says so when it gives up): none means a reply woke
// every wait, on the library's own clock, however slow the machine is. That
// the wake-up also ended the wait shows as a call shorter than the bound
// (a wait that ran out is never shorter): the loosest time bound that tells
// the two apart.
class TimedOutWaits : public ovktest::DebugLines
{
public:
    TimedOutWaits() : DebugLines("等待控制器回复超时") {}
};

// Polls `pred` until it holds or `timeoutMs` passes. `pred` calls into the
// library, which is where a host without an event loop gets its events
// delivered; the short pause only keeps the loop from spinning.
inline bool eventually(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Entries of a folder, without "." and "..".
inline int entriesOf(const char* folder)
{
    int n = 0;
    if (DIR* dir = opendir(folder)) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                ++n;
        closedir(dir);
    }
    return n;
}

inline int threadCount()
{
    return entriesOf("/proc/self/task");
}

// Open file descriptors of the process.
inline int fdCount()
{
    return entriesOf("/proc/self/fd") - 1;  // the one opendir holds
}

// Bytes of heap in use (ovktest::heapInUse).
using ovktest::heapInUse;

// A Qt host's own application object, made on the test thread for the
// life of the test (connect_robot then makes none).
class HostApplication
{
public:
    QCoreApplication& get() { return app_; }

private:
    int argc_ = 1;
    char name_[5] = "host";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

// The simulator on the test's own address with the library connected to it
// through connect_robot; the identity query that follows the connect has
// arrived and the recorded frames are cleared.
class SimConnectedTest : public ::testing::Test {
protected:
    // Bound of every wait for a reply or a frame: they take milliseconds, on
    // a loaded machine under a sanitizer far more.
    static constexpr int kReplyTimeoutMs = 30000;

    void connectTo(const char* address)
    {
        sim = std::make_unique<ovksim::ControllerSimulator>(address);
        ASSERT_TRUE(sim->start());
        ASSERT_TRUE(connect_robot(addr(address)));
        ASSERT_TRUE(sim->link().waitForFrame(0x5052, kReplyTimeoutMs));
        sim->link().clearFrames();
    }
    void TearDown() override
    {
        disconnect_robot();
        if (sim)
            sim->stop();
    }

    std::unique_ptr<ovksim::ControllerSimulator> sim;
};

} // namespace capitest
