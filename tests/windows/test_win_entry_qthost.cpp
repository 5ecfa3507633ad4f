// The Windows variant library's DLL entry in a Qt host that has its own
// application object: the library makes none, installs no hook, takes no
// extra load reference and deletes nothing at detach.
#include "ovk_host_win.h"
#include "winkit.h"
#include "winplatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <dlfcn.h>

#include <cstdlib>

namespace {

namespace wp = ovk::win::platform;

// An address inside the library, as the loader passes it.
ovk::win::ModuleHandle libraryModule()
{
    return reinterpret_cast<ovk::win::ModuleHandle>(&showDialog);
}

TEST(WinEntryQtHost, HostApplicationIsLeftAlone)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 0;
    QApplication hostApp(argc, nullptr);

    EXPECT_EQ(DllMain(libraryModule(), ovk::win::kProcessAttach, nullptr), ovk::win::kTrue);
    EXPECT_EQ(QCoreApplication::instance(), &hostApp);
    EXPECT_EQ(wp::hookCount(), 0);
    EXPECT_EQ(wp::pinnedModuleCount(), 0);

    EXPECT_EQ(DllMain(libraryModule(), ovk::win::kProcessDetach, nullptr), ovk::win::kTrue);
    EXPECT_EQ(QCoreApplication::instance(), &hostApp);
}

TEST(WinEntryQtHost, HostWithCoreApplicationOnlyGetsNoSecondObject)
{
    int argc = 0;
    QCoreApplication hostApp(argc, nullptr);
    DllMain(libraryModule(), ovk::win::kProcessAttach, nullptr);
    EXPECT_EQ(QCoreApplication::instance(), &hostApp);
    DllMain(libraryModule(), ovk::win::kProcessDetach, nullptr);
    EXPECT_EQ(QCoreApplication::instance(), &hostApp);
}

} // namespace
