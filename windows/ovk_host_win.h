#ifndef OVK_HOST_WIN_H
#define OVK_HOST_WIN_H
/*
 * The Windows build's own exports: the DLL entry, the about dialog, the
 * running-line query and the Windows continuous-motion queue.
 *
 * Names: on Windows these are exported under their plain names (DllMain,
 * showDialog, get_job_running_lines, send_continuous_motion_queue). The
 * Linux library carries them too, built on local stand-ins of the Windows
 * services, so that they are tested there; to keep them apart from the Linux
 * build's own exports (its send_continuous_motion_queue takes the Linux
 * record) they are named with the prefix ovk_win_ there:
 * ovk_win_DllMain, ovk_win_showDialog, ovk_win_get_job_running_lines and
 * ovk_win_send_continuous_motion_queue. OVK_WIN_NAME(x) gives the name of
 * the build at hand.
 *
 * The Windows library exports no data; gRobot and showMessage are internal
 * there.
 */
#include "ovk_host.h"
#include "win_cmdpara.h"
#include "winplatform.h"

#ifdef _WIN32
#define OVK_WIN_NAME(name) name
#define OVK_WIN_API __declspec(dllexport)
#define OVK_WIN_ENTRY WINAPI
#else
#define OVK_WIN_NAME(name) ovk_win_##name
#define OVK_WIN_API OVK_HOST_API
#define OVK_WIN_ENTRY
#endif

extern "C" {

/* The DLL entry. Process attach starts a Qt application object (with a
   message hook that delivers Qt's posted events on the loading thread) when
   the host has none; process detach deletes it again only when the library
   made it. Thread notices change nothing. Returns TRUE (1) for every
   reason; `reserved` is not read. */
OVK_WIN_API ovk::win::WinBool OVK_WIN_ENTRY OVK_WIN_NAME(DllMain)(ovk::win::ModuleHandle instance,
                                                                unsigned long reason, void* reserved);

/* Shows the about box inside the host's native window `parent` and returns
   true once the user has closed it. Call it on the thread that loaded the
   library. */
OVK_WIN_API bool OVK_WIN_NAME(showDialog)(ovk::win::WindowHandle parent);

/* Asks the controller for the running job's line (request 0x3503) and
   returns the line it reported last (0 before the first report and without a
   facade). Does not wait: the answer to this request is what a later call
   returns. */
OVK_WIN_API int OVK_WIN_NAME(get_job_running_lines)(void);

/* Sends records[0 .. count-1] (Windows layout) as one continuous-motion
   queue: the Linux queue's type codes and rules, plus type code 29 (IMOV). */
OVK_WIN_API void OVK_WIN_NAME(send_continuous_motion_queue)(ovk::win::cmdPara* records, unsigned int count);

} /* extern "C" */

#endif /* OVK_HOST_WIN_H */
