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
    platform::pinModule(platform::moduleFileName(module));
    return true;
}

} // namespace win
} // namespace ovk

namespace platform = ovk::win::platform;

QWinWidget::QWinWidget(ovk::win::WindowHandle parentWindow, QObject* parent, Qt::WindowFlags flags)
    : QWidget(nullptr, flags)
    , nativeParent(parentWindow)
{
    // The glue passes no Qt parent object, and the stand-in takes none: a
    // widget cannot have a parent that is not a widget.
    (void)parent;
    init();
}

QWinWidget::~QWinWidget() = default;

void QWinWidget::init()
{
    // The kit makes the widget's native window a child of the parent here;
    // the stand-in's widget only remembers its parent (constructor).
}

void QWinWidget::saveFocus()
{
    // No native focus to remember in the stand-in.
}

void QWinWidget::resetFocus()
{
    // No native focus to give back in the stand-in.
}

ovk::win::WindowHandle QWinWidget::parentWindow() const
{
    return nativeParent;
}

void QWinWidget::show()
{
    saveFocus();
    QWidget::show();
}

void QWinWidget::center()
{
    platform::Rect r;
    if (!platform::windowRect(nativeParent, r))
        return;
    const int cx = r.left + (r.right - r.left) / 2;
    const int cy = r.top + (r.bottom - r.top) / 2;
    const QRect frame = frameGeometry();
    move(cx - frame.width() / 2, cy - frame.height() / 2);
}

void QWinWidget::showCentered()
{
    center();
    show();
}

void QWinWidget::childEvent(QChildEvent* e)
{
    QWidget::childEvent(e);
}

bool QWinWidget::eventFilter(QObject* o, QEvent* e)
{
    return QWidget::eventFilter(o, e);
}

bool QWinWidget::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

void QWinWidget::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
}

bool QWinWidget::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    return QWidget::nativeEvent(eventType, message, result);
}
#endif
