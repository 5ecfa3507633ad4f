// The Windows services of the glue: forwarded to the system on Windows, a
// small stand-in of our own elsewhere (see winplatform.h).
#include "winplatform.h"

#include <atomic>

#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>
#endif

namespace ovk {
namespace win {

#ifndef _WIN32
struct HookRecord {
    HookProc proc = nullptr;
};
#endif

namespace platform {

#ifdef _WIN32

// The buffer holds one character more than is read, so it stays terminated; a result of 0
// (failure) or above kMaxModuleName gives an empty name.
std::string moduleFileName(ModuleHandle module)
{
    char name[kMaxModuleName + 1] = {};
    const DWORD n = GetModuleFileNameA(module, name, kMaxModuleName);
    return std::string(name, n > 0 && n <= DWORD(kMaxModuleName) ? n : 0);
}

namespace {
std::atomic<int> pins{0};
}

// The reference taken by LoadLibraryA is never released, so the module stays loaded; pins counts
// only successful loads.
bool pinModule(const std::string& fileName)
{
    if (fileName.empty() || !LoadLibraryA(fileName.c_str()))
        return false;
    ++pins;
    return true;
}

int pinnedModuleCount()
{
    return pins.load();
}

// The hook sits on the calling thread, so only that thread's message retrieval runs it.
HookHandle installGetMessageHook(HookProc proc, ModuleHandle module)
{
    (void)module;
    // A thread hook: no module is needed, only the thread.
    return SetWindowsHookExW(WH_GETMESSAGE, proc, nullptr, GetCurrentThreadId());
}

bool removeHook(HookHandle hook)
{
    return hook && UnhookWindowsHookEx(hook);
}

HookResult callNextHook(HookHandle hook, int code, HookWParam wParam, HookLParam lParam)
{
    return CallNextHookEx(hook, code, wParam, lParam);
}

bool windowRect(WindowHandle window, Rect& rect)
{
    RECT r;
    if (!window || !GetWindowRect(window, &r))
        return false;
    rect.left = r.left;
    rect.top = r.top;
    rect.right = r.right;
    rect.bottom = r.bottom;
    return true;
}

#else // the stand-in

namespace {

std::atomic<int> pins{0};

// The calling thread's get-message hooks, newest first.
std::vector<HookRecord*>& hooksOfThread()
{
    // Each thread has its own list, so a hook installed on one thread is unknown to removeHook and
    // callNextHook on another.
    thread_local std::vector<HookRecord*> hooks;
    return hooks;
}

// Hooks that ran for the message being retrieved on this thread.
thread_local int hooksRun = 0;

// An index past the end gives 0 without counting a hook, which ends the chain. With hooks A then B
// installed the list is [B, A]: retrieveWindowMessage runs B (count 1), B's callNextHook(B) runs
// index 1, A (count 2), and A's callNextHook(A) asks for index 2 and gets 0, so 2 is returned.
HookResult runHookAt(std::size_t index, int code, HookWParam wParam, HookLParam lParam)
{
    std::vector<HookRecord*>& hooks = hooksOfThread();
    if (index >= hooks.size() || !hooks[index]->proc)
        return 0;
    ++hooksRun;
    return hooks[index]->proc(code, wParam, lParam);
}

} // namespace

// dladdr maps any address inside a loaded object to that object's file; a longer name is cut to
// kMaxModuleName characters, as on Windows.
std::string moduleFileName(ModuleHandle module)
{
    Dl_info info;
    if (!module || dladdr(module, &info) == 0 || !info.dli_fname)
        return std::string();
    std::string name(info.dli_fname);
    if (name.size() > std::size_t(kMaxModuleName))
        name.resize(std::size_t(kMaxModuleName));
    return name;
}

bool pinModule(const std::string& fileName)
{
    if (fileName.empty())
        return false;
    // Only a module that is loaded already gains a reference; nothing new is
    // loaded. The handle is never closed: the reference lasts as long as the
    // process.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // With RTLD_NOLOAD a module not yet loaded gives null, so nothing is pinned and the count
    // stays.
    if (!handle)
        return false;
    ++pins;
    return true;
}

int pinnedModuleCount()
{
    return pins.load();
}

// The module is ignored, as for a thread hook on Windows; inserting at the front makes the new
// hook the first to see each message.
HookHandle installGetMessageHook(HookProc proc, ModuleHandle module)
{
    (void)module;
    if (!proc)
        return nullptr;
    auto* hook = new HookRecord;
    hook->proc = proc;
    std::vector<HookRecord*>& hooks = hooksOfThread();
    hooks.insert(hooks.begin(), hook);
    return hook;
}

bool removeHook(HookHandle hook)
{
    std::vector<HookRecord*>& hooks = hooksOfThread();
    const auto it = std::find(hooks.begin(), hooks.end(), hook);
    if (it == hooks.end())
        return false;
    hooks.erase(it);
    delete hook;
    return true;
}

// A handle not in this thread's list gives 0 and runs no further hook.
HookResult callNextHook(HookHandle hook, int code, HookWParam wParam, HookLParam lParam)
{
    std::vector<HookRecord*>& hooks = hooksOfThread();
    const auto it = std::find(hooks.begin(), hooks.end(), hook);
    if (it == hooks.end())
        return 0;
    return runHookAt(static_cast<std::size_t>(it - hooks.begin()) + 1, code, wParam, lParam);
}

bool windowRect(WindowHandle window, Rect& rect)
{
    if (!window)
        return false;
    rect.left = window->left;
    rect.top = window->top;
    rect.right = window->right;
    rect.bottom = window->bottom;
    return true;
}

// The count is reset first, so the returned number covers only this message's chain.
int retrieveWindowMessage()
{
    hooksRun = 0;
    runHookAt(0, kHookAction, 0, 0);
    return hooksRun;
}

int hookCount()
{
    return static_cast<int>(hooksOfThread().size());
}

namespace {

// The failure the next move gives (0: none).
std::atomic<unsigned long> nextMoveFailure{0};

// A wide path (one character a code point here) as the UTF-8 bytes the
// system takes.
std::string systemPath(const std::wstring& path)
{
    // Each wide character is taken as one code point; for example U+00E9 (0xE9) becomes 0xC3 0xA9,
    // and a code point from 0x10000 up takes four bytes.
    std::string out;
    for (const wchar_t w : path) {
        const auto c = static_cast<std::uint32_t>(w);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

bool moveFile(const std::wstring& from, const std::wstring& to, unsigned long flags, unsigned long& error)
{
    // The exchange consumes a pending failure, so only one move fails and later ones run normally.
    error = nextMoveFailure.exchange(0);
    if (error != 0)
        return false;
    const std::string source = systemPath(from);
    const std::string target = systemPath(to);
    struct stat info {};
    // lstat also sees a dangling symbolic link at the target, which then counts as an existing
    // entry.
    if (!(flags & kMoveReplaceExisting) && ::lstat(target.c_str(), &info) == 0) {
        error = EEXIST;
        return false;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        error = static_cast<unsigned long>(errno);
        return false;
    }
    if (flags & kMoveWriteThrough) {
        // The new entry on the disk: its folder synced.
        const std::size_t slash = target.rfind('/');
        // For "a/b" the folder is "a", for "/x" it is "/", and a bare "x" lies in ".".
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // When the folder cannot be opened the sync is skipped, and the move still reports success
        // because the rename already happened.
        if (fd >= 0) {
            (void)::fsync(fd);
            ::close(fd);
        }
    }
    return true;
}

// A later call overwrites a pending failure rather than queueing a second one.
void failNextMove(unsigned long error)
{
    nextMoveFailure.store(error);
}

#endif

} // namespace platform
} // namespace win
} // namespace ovk
