#ifndef OVK_HOST_WIN_H
#define OVK_HOST_WIN_H
/*
 * The Windows library's own exports: the DLL entry, the about dialog, the
 * running-line query and the Windows continuous-motion queue, which takes
 * the place of the Linux library's send_continuous_motion_queue.
 *
 * They are compiled only into the Windows variant (OVK_WINDOWS_BUILD): on
 * Windows into ovk_host.dll, elsewhere into ovk_host_win, the same code on
 * our own stand-ins for the Windows services and the migration kit. Off
 * Windows no loader calls DllMain: the host does, as the loader would, and
 * so DllMain is exported there.
 *
 * The Windows library exports no data; gRobot and showMessage are internal
 * there.
 */
#ifndef OVK_WINDOWS_BUILD
#error "ovk_host_win.h belongs to the Windows variant (OVK_WINDOWS_BUILD)"
#endif

#include "ovk_host.h"
#include "win_cmdpara.h"
#include "winplatform.h"

#ifdef _WIN32
#define OVK_WIN_API __declspec(dllexport)
#define OVK_WIN_ENTRY_API /* the loader finds the entry point; not exported */
#define OVK_WIN_ENTRY WINAPI
#else
#define OVK_WIN_API OVK_HOST_API
#define OVK_WIN_ENTRY_API OVK_HOST_API
#define OVK_WIN_ENTRY
#endif

extern "C" {

/* The DLL entry. Process attach starts a Qt application object (with a
   message hook that delivers Qt's posted events on the loading thread) when
   the host has none; process detach deletes it again only when the library
   made it. Thread notices change nothing. Returns TRUE (1) for every
   reason; `reserved` is not read. */
OVK_WIN_ENTRY_API ovk::win::WinBool OVK_WIN_ENTRY DllMain(ovk::win::ModuleHandle instance,
                                                        unsigned long reason, void* reserved);

/* Shows the about box inside the host's native window `parent` and returns
   true once the user has closed it. Call it on the thread that loaded the
   library. */
OVK_WIN_API bool showDialog(ovk::win::WindowHandle parent);

/* Asks the controller for the running job's line (request 0x3503) and
   returns the line it reported last (0 before the first report and without a
   facade). Does not wait: the answer to this request is what a later call
   returns. */
OVK_WIN_API int get_job_running_lines(void);

/* Sends records[0 .. count-1] (Windows layout) as one continuous-motion
   queue: the Linux queue's type codes and rules, plus type code 29 (IMOV). */
OVK_WIN_API void send_continuous_motion_queue(ovk::win::cmdPara* records, unsigned int count);

} /* extern "C" */

#endif /* OVK_HOST_WIN_H */
