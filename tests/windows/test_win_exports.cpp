// The Windows variant library's exported C names, and a few of the C
// functions it shares with the Linux library, driven through its exports by
// a native host that loaded it. Loopback addresses 127.0.23.30 to
// 127.0.23.34; each test case runs in a process of its own.
#include "wintestutil.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using wintest::pumpUntil;
using wintest::retrieveMessage;

using wintest::kWaitMs;

// The library's own handle (it is loaded already; this takes no reference
// that outlives the test).
void* libraryHandle()
{
    return dlopen(wintest::libraryFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
}

// The names the library file defines in its dynamic symbol table (what a
// loader can find in it), C++ names demangled. Empty when the file cannot be
// read as an ELF shared object of this machine's word size.
std::multiset<std::string> exportedNames(const std::string& file)
{
    std::multiset<std::string> names;
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(ElfW(Ehdr)))
        return names;
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_shentsize != sizeof(ElfW(Shdr))
        || header.e_shoff + std::size_t(header.e_shnum) * sizeof(ElfW(Shdr)) > bytes.size())
        return names;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(ElfW(Shdr)));
    for (const ElfW(Shdr)& table : sections) {
        if (table.sh_type != SHT_DYNSYM || table.sh_link >= sections.size())
            continue;
        const ElfW(Shdr)& strings = sections[table.sh_link];
        if (table.sh_offset + table.sh_size > bytes.size() || strings.sh_offset + strings.sh_size > bytes.size())
            return names;
        const std::size_t count = table.sh_size / sizeof(ElfW(Sym));
        for (std::size_t i = 1; i < count; ++i) {
            ElfW(Sym) sym;
            std::memcpy(&sym, bytes.data() + table.sh_offset + i * sizeof sym, sizeof sym);
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE)
                || sym.st_name >= strings.sh_size)
                continue;
            const std::string raw(bytes.data() + strings.sh_offset + sym.st_name);
            int status = -1;
            char* plain = abi::__cxa_demangle(raw.c_str(), nullptr, nullptr, &status);
            names.insert(status == 0 && plain ? std::string(plain) : raw);
            std::free(plain);
        }
    }
    return names;
}

// What the Windows library exports: its C functions and the migration kit's
// QWinWidget class; off Windows also DllMain (the host plays the loader).
const std::multiset<std::string>& windowsExports()
{
    static const std::multiset<std::string> names = [] {
        std::multiset<std::string> n = {
            // C functions shared with the Linux library.
            "ask_four_point", "clear_servo_error", "connect_robot", "connection_status", "continue_job",
            "continue_run", "continuous_motion_mode", "continuous_motion_start", "continuous_motion_stop",
            "continuous_motion_suspend", "delete_job", "disconnect_robot", "download_job",
            "four_point_calculation", "four_point_mark", "get_GPosition", "get_ain", "get_aout",
            "get_current_coord", "get_current_mode", "get_current_position", "get_current_sync_position",
            "get_current_tool_hand", "get_din", "get_dout", "get_global_var", "get_global_variant",
            "get_jogging_speed", "get_motor_overload", "get_motor_torque", "get_motor_vel",
            "get_robot_running_state", "get_servo_state", "get_single_cycle", "open_job", "pause_job",
            "query_tool_hand_param", "result_for_DH", "robot_extra_movc", "robot_extra_movj",
            "robot_extra_movl", "robot_movc", "robot_movca", "robot_movj", "robot_movl", "robot_movs",
            "run_job", "send_continuous_motion_queue", "servo_power_off", "servo_power_on",
            "setErrorHandle", "set_GPosition", "set_aout", "set_axis_zero_position", "set_current_coord",
            "set_current_mode", "set_dout", "set_global_variant", "set_jogging_speed", "set_runs",
            "set_servo_state", "set_tool_hand_param", "set_user_coord_number", "set_zero_pos_shift",
            "show_log", "start_jogging", "step_job", "stop_job", "stop_jogging", "switch_tool_hand",
            "upload_job",
            // The Windows library's own.
            "showDialog", "get_job_running_lines",
            // The loader's entry, exported here only.
            "DllMain",
            // The kit's class (its static meta-call is hidden by Qt itself
            // off Windows): constructors and destructors as the compiler
            // emits them (complete and base object; deleting destructor; the
            // destructor entered through the QPaintDevice base).
            "QWinWidget::QWinWidget(ovk::win::NativeWindow*, QObject*, QFlags<Qt::WindowType>)",
            "QWinWidget::QWinWidget(ovk::win::NativeWindow*, QObject*, QFlags<Qt::WindowType>)",
            "QWinWidget::~QWinWidget()", "QWinWidget::~QWinWidget()", "QWinWidget::~QWinWidget()",
            "non-virtual thunk to QWinWidget::~QWinWidget()", "non-virtual thunk to QWinWidget::~QWinWidget()",
            "QWinWidget::show()", "QWinWidget::center()", "QWinWidget::showCentered()",
            "QWinWidget::parentWindow() const", "QWinWidget::init()", "QWinWidget::saveFocus()",
            "QWinWidget::resetFocus()", "QWinWidget::childEvent(QChildEvent*)",
            "QWinWidget::eventFilter(QObject*, QEvent*)", "QWinWidget::focusNextPrevChild(bool)",
            "QWinWidget::focusInEvent(QFocusEvent*)",
            "QWinWidget::nativeEvent(QByteArray const&, void*, long*)",
            "QWinWidget::metaObject() const", "QWinWidget::qt_metacast(char const*)",
            "QWinWidget::qt_metacall(QMetaObject::Call, int, void**)",
            "QWinWidget::staticMetaObject", "typeinfo for QWinWidget", "typeinfo name for QWinWidget",
            "vtable for QWinWidget"};
        return n;
    }();
    return names;
}

std::string listOf(const std::multiset<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += "  " + n + "\n";
    return text;
}

TEST(WinExports, DynamicSymbolTableIsTheWindowsList)
{
    const std::multiset<std::string> exported = exportedNames(wintest::libraryFile());
    ASSERT_FALSE(exported.empty()) << wintest::libraryFile();

    std::multiset<std::string> extra, missing;
    const std::multiset<std::string>& expected = windowsExports();
    std::set_difference(exported.begin(), exported.end(), expected.begin(), expected.end(),
                        std::inserter(extra, extra.end()));
    std::set_difference(expected.begin(), expected.end(), exported.begin(), exported.end(),
                        std::inserter(missing, missing.end()));
    EXPECT_TRUE(extra.empty()) << "exported, but not by the Windows library:\n" << listOf(extra);
    EXPECT_TRUE(missing.empty()) << "exported by the Windows library, missing here:\n" << listOf(missing);
}

TEST(WinExports, CNamesReachTheWindowsFunctions)
{
    void* lib = libraryHandle();
    ASSERT_NE(lib, nullptr) << wintest::libraryFile();
    // The queue under its plain name is the Windows one (the record of
    // ovk_host_win.h), and the loader finds the entry.
    EXPECT_EQ(dlsym(lib, "send_continuous_motion_queue"),
              reinterpret_cast<void*>(&send_continuous_motion_queue));
    EXPECT_EQ(dlsym(lib, "DllMain"), reinterpret_cast<void*>(&DllMain));
    EXPECT_EQ(dlsym(lib, "showDialog"), reinterpret_cast<void*>(&showDialog));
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
