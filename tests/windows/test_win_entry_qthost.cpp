// The DLL entry in a Qt host that has its own application object: the
// library makes none, installs no hook and deletes nothing at detach.
#include "ovk_host_win.h"
#include "winkit.h"
#include "winplatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>

namespace {

namespace wp = ovk::win::platform;

ovk::win::ModuleHandle thisModule()
{
    return reinterpret_cast<ovk::win::ModuleHandle>(&thisModule);
}

TEST(WinEntryQtHost, HostApplicationIsLeftAlone)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 0;
    QApplication hostApp(argc, nullptr);

    EXPECT_EQ(OVK_WIN_NAME(DllMain)(thisModule(), ovk::win::kProcessAttach, nullptr), ovk::win::kTrue);
    EXPECT_EQ(QCoreApplication::instance(), &hostApp);
    EXPECT_EQ(wp::hookCount(), 0);
    EXPECT_EQ(ovk::win::MfcApp::installedHook(), nullptr);
    EXPECT_FALSE(ovk::win::MfcApp::pinRequested());

    EXPECT_EQ(OVK_WIN_NAME(DllMain)(thisModule(), ovk::win::kProcessDetach, nullptr), ovk::win::kTrue);
    EXPECT_EQ(QCoreApplication::instance(), &hostApp);
}

TEST(WinEntryQtHost, HostWithCoreApplicationOnlyGetsNoSecondObject)
{
    int argc = 0;
    QCoreApplication hostApp(argc, nullptr);
    OVK_WIN_NAME(DllMain)(thisModule(), ovk::win::kProcessAttach, nullptr);
    EXPECT_EQ(QCoreApplication::instance(), &hostApp);
    OVK_WIN_NAME(DllMain)(thisModule(), ovk::win::kProcessDetach, nullptr);
    EXPECT_EQ(QCoreApplication::instance(), &hostApp);
}

} // namespace
