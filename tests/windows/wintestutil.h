#pragma once
// Helpers of the tests of the Windows variant library (libovk_host_win). The
// test program plays the native Windows host: it "loads" the library by
// calling DllMain as the loader would, pumps window messages on the loading
// thread through the platform stand-in, and otherwise uses the library's
// exported C functions.
#include "../capi/capitestutil.h"
#include "ovk_host_win.h"
#include "winplatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace wintest {

namespace wp = ovk::win::platform;

// The bound for anything awaited: generous for a loaded 2-core machine under
// the sanitizers, where things that take milliseconds can take seconds.
constexpr int kWaitMs = 60000;

// Widgets without a display: set before any application object exists.
inline const bool offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}();

// The module handle the loader passes: an address inside the library (or,
// in a test program that links the variant's objects, inside the program).
inline ovk::win::ModuleHandle libraryModule()
{
    return reinterpret_cast<ovk::win::ModuleHandle>(&showDialog);
}

// The file name of the library, as its stand-in module reports it.
inline std::string libraryFile()
{
    return wp::moduleFileName(libraryModule());
}

inline ovk::win::WinBool loaderCall(unsigned long reason)
{
    return DllMain(libraryModule(), reason, nullptr);
}

// The host's message loop retrieves one window message on this thread: the
// library's hook delivers Qt's posted events (queued slot calls among them).
inline void retrieveMessage()
{
    wp::retrieveWindowMessage();
}

// One whole turn of the host's message loop: retrieve a message, then
// dispatch it. On Windows the dispatch also reaches the hidden window of
// Qt's event dispatcher, which serves sockets and timers; here Qt's
// dispatcher runs once in its place.
inline void messageLoopTurn()
{
    wp::retrieveWindowMessage();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs `turn` until `pred` holds, within `timeoutMs`.
inline bool pumpUntil(const std::function<void()>& turn, const std::function<bool()>& pred, int timeoutMs)
{
    return capitest::eventually([&] {
        turn();
        return pred();
    }, timeoutMs);
}

// The library loaded into a native host (DllMain made the application
// object), connected to the simulator on the test's own address.
class WinSimTest : public capitest::SimConnectedTest {
protected:
    static constexpr int kReplyTimeoutMs = kWaitMs;

    // The simulator on `address`, the library connected to it, the identity
    // query arrived and the recorded frames cleared.
    void connectTo(const char* address)
    {
        sim = std::make_unique<ovksim::ControllerSimulator>(address);
        ASSERT_TRUE(sim->start());
        ASSERT_TRUE(connect_robot(capitest::addr(address)));
        ASSERT_TRUE(sim->link().waitForFrame(0x5052, kWaitMs));
        sim->link().clearFrames();
    }

    void SetUp() override
    {
        ASSERT_TRUE(offscreen);
        ASSERT_EQ(QCoreApplication::instance(), nullptr);
        ASSERT_EQ(loaderCall(ovk::win::kProcessAttach), ovk::win::kTrue);
        ASSERT_NE(QCoreApplication::instance(), nullptr);
    }
};

} // namespace wintest
