// The Windows library's entry point and its about box.
//
// Most hosts that load the Windows library are native programs without a Qt
// application object; the facade, the link and the file channel need one on
// the loading thread, and somebody who delivers Qt's posted events there.
// The kit's plug-in start provides both (the application object and a
// message hook on the loading thread) when the host has none; a Qt host
// keeps its own object and event loop.
#include "ovk_host_win.h"
#include "winkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QThread>

namespace {

// Whether the kit made the application object at process attach; read once,
// at process detach. Only the loader's serialised calls touch it.
bool applicationMadeHere = false;
// The object made then: detach deletes that object only, never one that a
// host put in its place meanwhile.
QPointer<QCoreApplication> applicationMade;

const char* const kAboutTitle = "About QtMfc";
const char* const kAboutText = "QtMfc Version 1.0\n"
                               "A Qt dialog shown inside a native Windows program.";

} // namespace

extern "C" {

ovk::win::WinBool OVK_WIN_ENTRY DllMain(ovk::win::ModuleHandle instance, unsigned long reason, void* reserved)
{
    (void)reserved;
    if (reason == ovk::win::kProcessAttach) {
        applicationMadeHere = ovk::win::MfcApp::pluginInstance(instance);
        applicationMade = applicationMadeHere ? QCoreApplication::instance() : nullptr;
    } else if (reason == ovk::win::kProcessDetach) {
        // Only an object the library made is deleted; a host's own stays.
        // The hook stays installed and from now on only passes messages on.
        QCoreApplication* const app = QCoreApplication::instance();
        if (applicationMadeHere && app && app == applicationMade.data())
            delete app;
        applicationMadeHere = false;
        applicationMade = nullptr;
    }
    return ovk::win::kTrue;
}

bool showDialog(ovk::win::WindowHandle parent)
{
    // Widgets need a widget application object and its thread; a host with
    // only a core application object, or a call from another thread, gets
    // no box instead of a failed widget construction.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        qDebug() << "showDialog: no widget application on this thread; no about box shown";
        return true;
    }
    ovk::win::WinWidget widget(parent, nullptr, Qt::WindowFlags());
    widget.showCentered();
    QMessageBox::about(&widget, QString::fromLatin1(kAboutTitle), QString::fromLatin1(kAboutText));
    return true;
}

} // extern "C"
