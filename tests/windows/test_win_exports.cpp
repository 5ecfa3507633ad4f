// The Windows variant library's exported C names, and a few of the C
// functions it shares with the Linux library, driven through its exports by
// a native host that loaded it. Loopback addresses 127.0.23.30 to
// 127.0.23.34; each test case runs in a process of its own.
#include "wintestutil.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <dlfcn.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace {

using wintest::pumpUntil;
using wintest::retrieveMessage;

constexpr int kWaitMs = 10000;

// The library's own handle (it is loaded already; this takes no reference
// that outlives the test).
void* libraryHandle()
{
    return dlopen(wintest::libraryFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
}

TEST(WinExports, CNamesAreThoseOfTheWindowsLibrary)
{
    void* lib = libraryHandle();
    ASSERT_NE(lib, nullptr) << wintest::libraryFile();

    // The Windows library's own functions, and a sample of the shared ones.
    for (const char* name : {"showDialog", "get_job_running_lines", "send_continuous_motion_queue",
                             "connect_robot", "disconnect_robot", "connection_status", "setErrorHandle",
                             "show_log", "get_global_var", "set_dout", "upload_job",
                             "continuous_motion_start", "get_motor_overload"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    // Off Windows the host calls the entry itself, so it is exported there.
    EXPECT_NE(dlsym(lib, "DllMain"), nullptr);
    // The queue under its plain name is the Windows one.
    EXPECT_EQ(dlsym(lib, "send_continuous_motion_queue"),
              reinterpret_cast<void*>(&send_continuous_motion_queue));

    // No data, nothing of the Linux library alone, no test names.
    for (const char* name : {"gRobot", "showMessage", "mainB", "whole_program", "whole_pos", "whole_var",
                             "yyin", "yytext", "yylineno", "ovk_win_DllMain", "ovk_win_showDialog",
                             "ovk_win_get_job_running_lines", "ovk_win_send_continuous_motion_queue"}) {
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    }
    dlclose(lib);
}

// ---- shared C functions -----------------------------------------------------------

class WinSharedFunctions : public wintest::WinSimTest {
protected:
    std::vector<QByteArray> sent(uint16_t word, std::size_t count)
    {
        return sim->link().payloadsOnceArrived(word, count, kReplyTimeoutMs);
    }
};

TEST_F(WinSharedFunctions, RequestsAndABlockingQueryAsInTheLinuxLibrary)
{
    connectTo("127.0.23.30");
    EXPECT_TRUE(connection_status());
    EXPECT_FALSE(connect_robot(capitest::addr("127.0.23.30"))) << "a second connect is refused";

    set_dout(3, 1);
    set_aout(-1, 0.125);
    EXPECT_EQ(sent(0x3601, 1), std::vector<QByteArray>{"{\"port\":3,\"status\":1}\n"});
    EXPECT_EQ(sent(0x3607, 1), std::vector<QByteArray>{"{\"port\":-1,\"value\":0.1250}\n"});

    // A blocking query: its wait delivers the reply on this thread.
    sim->link().setReply(0x3602, 0x3603, QByteArray("{\"status\":[1,0,1]}\n"));
    std::array<double, 17> out;
    out.fill(-777.0);
    get_dout(out.data());
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
    EXPECT_EQ(out[16], -777.0);
}

std::vector<std::string> received;
std::thread::id callbackThread;
void collect(const char* text)
{
    received.emplace_back(text ? text : "<null>");
    callbackThread = std::this_thread::get_id();
}

TEST_F(WinSharedFunctions, MessagesReachTheCallbackWhenTheHostPumpsMessages)
{
    received.clear();
    setErrorHandle(&collect);
    connectTo("127.0.23.31");
    EXPECT_EQ(show_log(), "");

    ASSERT_TRUE(sim->link().push(0x2B04, QByteArray("{\"data\":\"warn w\"}\n")));
    // Handled on the loading thread when it retrieves a window message.
    EXPECT_TRUE(pumpUntil(retrieveMessage, [] { return show_log() == "warn w"; }, kWaitMs));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.back(), "警告： warn w");
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    setErrorHandle(nullptr);
}

TEST_F(WinSharedFunctions, DisconnectSendsTheNoticeAndStops)
{
    connectTo("127.0.23.32");
    disconnect_robot();
    EXPECT_FALSE(connection_status());
    ASSERT_TRUE(sim->link().waitForFrame(0x7277, kWaitMs));
    EXPECT_TRUE(sim->link().framesWithWord(0x7277).front().payload.isEmpty());
    EXPECT_TRUE(sim->link().waitForDisconnection(kWaitMs));
}

TEST(WinSharedFunctionsGuard, NoFacadeValues)
{
    EXPECT_FALSE(connection_status());
    EXPECT_EQ(show_log(), "error");
    EXPECT_EQ(get_current_mode(), 0);
    EXPECT_EQ(get_global_var("GI001"), 0.0);
}

} // namespace
