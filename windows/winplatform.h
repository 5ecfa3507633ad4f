#pragma once
// The few Windows (KERNEL32 / USER32) services the Windows glue relies on,
// behind names of our own.
//
// On Windows these forward to the system. Everywhere else they are a small
// stand-in written for this library, so that the glue's logic builds, runs
// and is tested on Linux:
//
//   - module handles: a module is named by any address inside it; its file
//     name comes from the dynamic loader, and pinning it takes one more load
//     reference on it (kept for the rest of the process);
//   - message hooks of kind "get message", per thread, newest first, each
//     passing the message on to the next one; a thread "retrieves a window
//     message" when it calls retrieveWindowMessage(), the stand-in for the
//     host's GetMessage / PeekMessage loop;
//   - native windows: a host window is a NativeWindow record with a screen
//     rectangle; the embedding widget reads the rectangle to centre itself;
//   - moving a file onto another name (the download target's store step):
//     rename(2), which replaces what stands at the name in one step, as
//     MoveFileExW with MOVEFILE_REPLACE_EXISTING does; a test can make the
//     next move fail.
//
// Only what the glue uses is here; nothing else of the platform is modelled.
#include <cstdint>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace ovk {
namespace win {

#ifdef _WIN32
using ModuleHandle = HINSTANCE;
using WindowHandle = HWND;
using WinBool = BOOL;
using HookHandle = HHOOK;
using HookProc = HOOKPROC;
using HookWParam = WPARAM;
using HookLParam = LPARAM;
using HookResult = LRESULT;
#else
// A module: any address inside it (the stand-in's module instance handle).
using ModuleHandle = void*;
struct NativeWindow;
using WindowHandle = NativeWindow*;
using WinBool = int;
struct HookRecord;
using HookHandle = HookRecord*;
using HookWParam = std::uintptr_t;
using HookLParam = std::intptr_t;
using HookResult = std::intptr_t;
using HookProc = HookResult (*)(int code, HookWParam wParam, HookLParam lParam);

// A host's native window in the stand-in: its screen rectangle.
struct NativeWindow {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
#endif

// Reasons the loader gives the DLL entry.
constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;
constexpr unsigned long kThreadAttach = 2;
constexpr unsigned long kThreadDetach = 3;
constexpr WinBool kTrue = 1;

// The hook kind that sees every message a thread retrieves (WH_GETMESSAGE).
constexpr int kGetMessageHook = 3;
// The hook code of a message that the hook may look at (HC_ACTION).
constexpr int kHookAction = 0;

// Longest module file name the glue reads (MAX_PATH less its terminator).
constexpr int kMaxModuleName = 255;

// moveFile's flags: an existing file at the new name is replaced
// (MOVEFILE_REPLACE_EXISTING); the call returns once the move is on the
// disk (MOVEFILE_WRITE_THROUGH).
constexpr unsigned long kMoveReplaceExisting = 0x1;
constexpr unsigned long kMoveWriteThrough = 0x8;

namespace platform {

// ---- KERNEL32 ----
// The file name of the module `module`, at most kMaxModuleName characters;
// empty when it cannot be found.
std::string moduleFileName(ModuleHandle module);
// Takes one more load reference on the module named `fileName` (which must be
// loaded already); it stays loaded for the rest of the process. False when no
// such module is loaded.
bool pinModule(const std::string& fileName);
// How many pins the stand-in has taken (tests).
int pinnedModuleCount();
// Moves the file `from` to the name `to` (MoveFileExW). With
// kMoveReplaceExisting a file at `to` is replaced in the same step: `to`
// names the old file or the moved one, never neither; without it an entry
// at `to` fails the move. False when the move failed, with the system's
// error code in `error` (GetLastError; the stand-in's are errno values):
// then nothing was moved. Inline on Windows: any part of the library calls
// it, libovk_host's file channel too, which links no glue.
#ifdef _WIN32
inline bool moveFile(const std::wstring& from, const std::wstring& to, unsigned long flags, unsigned long& error)
{
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) {
        error = 0;
        return true;
    }
    error = GetLastError();
    return false;
}
#else
bool moveFile(const std::wstring& from, const std::wstring& to, unsigned long flags, unsigned long& error);
#endif

// ---- USER32: message hooks ----
// Installs `proc` as a get-message hook of the calling thread, in front of
// the hooks installed before it. Null on failure.
HookHandle installGetMessageHook(HookProc proc, ModuleHandle module);
// Removes a hook of the calling thread; false for an unknown handle.
bool removeHook(HookHandle hook);
// Passes the message on to the hook after `hook` (0 when none).
HookResult callNextHook(HookHandle hook, int code, HookWParam wParam, HookLParam lParam);

// ---- USER32: windows ----
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// The screen rectangle of a native window; false for a null window.
bool windowRect(WindowHandle window, Rect& rect);

#ifndef _WIN32
// The stand-in for a host's message loop: the calling thread retrieves one
// window message, and every get-message hook of the thread sees it, newest
// first. Returns the number of hooks that ran.
int retrieveWindowMessage();
// Number of get-message hooks installed on the calling thread.
int hookCount();
// The next moveFile, on any thread, fails with `error` (an errno value)
// and moves nothing (tests); 0 takes a pending failure back.
void failNextMove(unsigned long error);
#endif

} // namespace platform
} // namespace win
} // namespace ovk
