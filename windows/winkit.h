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
//   QWinWidget(parent window, Qt parent object, window flags)
//     a widget belonging to the native window `parent`, able to parent a
//     modal Qt dialog; showCentered() centres it over the native window's
//     rectangle and shows it.
//
// The Windows library exports the kit's whole QWinWidget class (the kit is
// compiled into it), so the stand-in is that class, with the kit's members,
// and the Windows variant exports it the same way. The stand-in has no
// native windows or native focus: the members that attach the widget to its
// native parent and carry the native focus over do no more than QWidget's.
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
};

#endif

} // namespace win
} // namespace ovk

#ifndef _WIN32
class QWinWidget : public QWidget {
    Q_OBJECT
public:
    explicit QWinWidget(ovk::win::WindowHandle parentWindow, QObject* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~QWinWidget() override;

    void show();
    // Moves the widget so that its centre lies on the centre of the native
    // parent window; stays where it is without a parent window.
    void center();
    void showCentered();
    ovk::win::WindowHandle parentWindow() const;

protected:
    void childEvent(QChildEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* e) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    void init();
    void saveFocus();
    void resetFocus();

    ovk::win::WindowHandle nativeParent = nullptr;
};

namespace ovk {
namespace win {
using WinWidget = QWinWidget;
} // namespace win
} // namespace ovk
#endif
