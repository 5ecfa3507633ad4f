// The Windows variant library's DLL entry in a host without Qt: the
// application object made at attach and deleted at detach, the message hook
// that delivers posted Qt events when the loading thread retrieves a window
// message, the module kept loaded, and the about box. The test program
// plays the loader and the host. Each test case runs in a process of its own
// under CTest.
#include "ovk_host_win.h"
#include "winkit.h"
#include "winplatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

namespace wp = ovk::win::platform;

// Widgets without a display.
const bool offscreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}();

// The module handle the loader would pass: an address inside the library.
ovk::win::ModuleHandle libraryModule()
{
    return reinterpret_cast<ovk::win::ModuleHandle>(&showDialog);
}

ovk::win::WinBool entry(unsigned long reason)
{
    return DllMain(libraryModule(), reason, nullptr);
}

// Counts the posted events it receives.
class EventCounter : public QObject {
public:
    int count = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++count;
            return true;
        }
        return QObject::event(e);
    }
};

// A host's own hook, installed before the library's: it must still see
// every message.
int hostHookCalls = 0;
ovk::win::HookHandle hostHook = nullptr;
ovk::win::HookResult hostHookProc(int code, ovk::win::HookWParam w, ovk::win::HookLParam l)
{
    ++hostHookCalls;
    return wp::callNextHook(hostHook, code, w, l);
}

TEST(WinEntry, AttachMakesApplicationAndHookDeliversPostedEvents)
{
    ASSERT_TRUE(offscreen);
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    hostHook = wp::installGetMessageHook(&hostHookProc, nullptr);
    ASSERT_NE(hostHook, nullptr);

    EXPECT_EQ(entry(ovk::win::kProcessAttach), ovk::win::kTrue);
    QCoreApplication* app = QCoreApplication::instance();
    ASSERT_NE(app, nullptr);
    EXPECT_NE(qobject_cast<QApplication*>(app), nullptr);
    EXPECT_TRUE(QCoreApplication::arguments().isEmpty());
    EXPECT_EQ(wp::hookCount(), 2);
    // The library itself is kept loaded from now on.
    EXPECT_NE(wp::moduleFileName(libraryModule()).find("libovk_host_win.so"), std::string::npos)
        << wp::moduleFileName(libraryModule());
    EXPECT_EQ(wp::pinnedModuleCount(), 1);

    // Thread notices change nothing.
    EXPECT_EQ(entry(ovk::win::kThreadAttach), ovk::win::kTrue);
    EXPECT_EQ(entry(ovk::win::kThreadDetach), ovk::win::kTrue);
    EXPECT_EQ(QCoreApplication::instance(), app);
    EXPECT_EQ(wp::hookCount(), 2);

    // A posted event waits until the thread retrieves a window message.
    EventCounter counter;
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    EXPECT_EQ(counter.count, 0);
    hostHookCalls = 0;
    EXPECT_EQ(wp::retrieveWindowMessage(), 2);
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(hostHookCalls, 1);

    // A queued call, as the link's notices reach the host thread.
    bool called = false;
    QMetaObject::invokeMethod(&counter, [&called] { called = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(called);
    wp::retrieveWindowMessage();
    EXPECT_TRUE(called);

    // Detach deletes the object made at attach; the hook stays and only
    // passes messages on.
    EXPECT_EQ(entry(ovk::win::kProcessDetach), ovk::win::kTrue);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(wp::hookCount(), 2);
    hostHookCalls = 0;
    EXPECT_EQ(wp::retrieveWindowMessage(), 2);
    EXPECT_EQ(hostHookCalls, 1);
    wp::removeHook(hostHook);
}

TEST(WinEntry, DetachLeavesAnApplicationObjectItDidNotMake)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    entry(ovk::win::kProcessAttach);
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    // The host replaces the object before the library is unloaded.
    delete QCoreApplication::instance();
    int argc = 0;
    auto* hostApp = new QCoreApplication(argc, nullptr);
    EXPECT_EQ(entry(ovk::win::kProcessDetach), ovk::win::kTrue);
    EXPECT_EQ(QCoreApplication::instance(), hostApp);
    delete hostApp;
}

TEST(WinEntry, AboutBoxInsideNativeWindowReturnsTrueWhenClosed)
{
    entry(ovk::win::kProcessAttach);
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);

    ovk::win::NativeWindow host;
    host.left = 100;
    host.top = 50;
    host.right = 900;
    host.bottom = 650;

    QString title;
    QString text;
    QPoint widgetCentre;
    bool parentIsEmbedded = false;
    bool widgetVisible = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        auto* embedding = dynamic_cast<QWinWidget*>(box->parentWidget());
        parentIsEmbedded = embedding && embedding->parentWindow() == &host;
        if (embedding) {
            widgetCentre = embedding->frameGeometry().center();
            widgetVisible = embedding->isVisible();
        }
        closer.stop();
        box->done(0);
    });
    closer.start();

    EXPECT_TRUE(showDialog(&host));
    EXPECT_FALSE(closer.isActive());   // returned only after the box closed
    EXPECT_EQ(title, QStringLiteral("About QtMfc"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("QtMfc Version 1.0"))) << text.toStdString();
    EXPECT_TRUE(parentIsEmbedded);
    EXPECT_TRUE(widgetVisible);
    EXPECT_NEAR(widgetCentre.x(), 500, 2);
    EXPECT_NEAR(widgetCentre.y(), 350, 2);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);   // the embedding widget is gone

    entry(ovk::win::kProcessDetach);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(WinEntry, AboutBoxWithoutWidgetApplicationShowsNothing)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    int argc = 0;
    QCoreApplication core(argc, nullptr);
    ovk::win::NativeWindow host;
    EXPECT_TRUE(showDialog(&host));
}

} // namespace
