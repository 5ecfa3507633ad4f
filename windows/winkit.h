#pragma once
// What the glue uses of the Windows migration kit (QtWinMigrate): starting a
// Qt application object inside a native host, and a widget that lives inside
// a host's native window.
//
// On Windows the kit itself is used (MfcApp is QMfcApp, WinWidget is
// QWinWidget). Everywhere else these are stand-ins of our own, written from
// what the glue needs of the kit and nothing more:
//
//   MfcApp::pluginInstance(module)
//     - when a Qt application object exists already: does nothing, false;
//     - otherwise: installs a get-message hook for the calling thread that,
//       each time the thread retrieves a window message while an application
//       object exists, sends every posted Qt event of the thread and then
//       passes the message on (with no application object it only passes it
//       on); creates a QApplication with no arguments; pins the module that
//       holds `module` so it stays loaded for the rest of the process; true.
//     The hook is never removed, also not when the application object goes.
//
//   WinWidget(parent window, Qt parent object, window flags)
//     a widget belonging to the native window `parent`, able to parent a
//     modal Qt dialog; showCentered() centres it over the native window's
//     rectangle and shows it.
#include "winplatform.h"

#ifdef _WIN32
#include <qmfcapp.h>
#include <qwinwidget.h>
#else
#include <QWidget>
#endif

namespace ovk {
namespace win {

#ifdef _WIN32

using MfcApp = QMfcApp;
using WinWidget = QWinWidget;

#else

class MfcApp {
public:
    // See above. Must run on the thread that is to own the application
    // object (the loading thread).
    static bool pluginInstance(ModuleHandle module);

    // The stand-in's own record of what it did (tests).
    static HookHandle installedHook();
    static bool pinRequested();
};

class WinWidget : public QWidget {
public:
    explicit WinWidget(WindowHandle parentWindow, QObject* parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~WinWidget() override;

    WindowHandle parentWindow() const { return nativeParent; }
    // Moves the widget so that its centre lies on the centre of the native
    // parent window; stays where it is without a parent window.
    void center();
    void showCentered();

private:
    WindowHandle nativeParent = nullptr;
};

#endif

} // namespace win
} // namespace ovk
