// Stand-ins for the Windows migration kit's application start and embedding
// widget (see winkit.h). On Windows the kit itself is linked instead.
#include "winkit.h"

#ifndef _WIN32
#include <QApplication>
#include <QCoreApplication>

#include <atomic>

namespace ovk {
namespace win {

namespace {

// The kit's hook of the loading thread; installed once, never removed.
std::atomic<HookHandle> getMessageHook{nullptr};
std::atomic<bool> pinAsked{false};

// QApplication keeps a reference to the argument count.
int appArgc = 0;

HookResult deliverPostedEvents(int code, HookWParam wParam, HookLParam lParam)
{
    // Posted events are delivered only while an application object exists;
    // once it is gone the hook just passes messages on.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, 0);
    return platform::callNextHook(getMessageHook.load(), code, wParam, lParam);
}

} // namespace

bool MfcApp::pluginInstance(ModuleHandle module)
{
    if (QCoreApplication::instance())
        return false;
    if (!getMessageHook.load())
        getMessageHook.store(platform::installGetMessageHook(&deliverPostedEvents, module));
    new QApplication(appArgc, nullptr);
    // The library must outlive its application object: keep the module
    // loaded whatever the host does with its own reference.
    pinAsked.store(true);
    platform::pinModule(platform::moduleFileName(module));
    return true;
}

HookHandle MfcApp::installedHook()
{
    return getMessageHook.load();
}

bool MfcApp::pinRequested()
{
    return pinAsked.load();
}

WinWidget::WinWidget(WindowHandle parentWindow, QObject* parent, Qt::WindowFlags flags)
    : QWidget(nullptr, flags)
    , nativeParent(parentWindow)
{
    // The glue passes no Qt parent object, and the stand-in takes none: a
    // widget cannot have a parent that is not a widget.
    (void)parent;
}

WinWidget::~WinWidget() = default;

void WinWidget::center()
{
    platform::Rect r;
    if (!platform::windowRect(nativeParent, r))
        return;
    const int cx = r.left + (r.right - r.left) / 2;
    const int cy = r.top + (r.bottom - r.top) / 2;
    const QRect frame = frameGeometry();
    move(cx - frame.width() / 2, cy - frame.height() / 2);
}

void WinWidget::showCentered()
{
    center();
    show();
}

} // namespace win
} // namespace ovk
#endif
