// Built into the link tests under ThreadSanitizer only. Qt itself is not
// instrumented: the hand-over of a queued call (the event and its argument
// copies, made and freed inside QtCore) is ordered by Qt's own locks, which
// the sanitizer cannot see, so the memory effects of calls made from inside
// the Qt libraries are ignored. glibc's time-zone cache is guarded by an
// internal lock of glibc, equally invisible.
//
// The tests use Qt's own event dispatcher instead of the GLib one: GLib's
// wake-up descriptor is written by the caller of QThread::exit while the
// quitting thread tears its dispatcher down, an order kept by QThread's own
// mutex that the sanitizer cannot see either.
#include <cstdlib>

namespace {
const int useQtDispatcher = ::setenv("QT_NO_GLIB", "1", 0);
} // namespace

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so\n"
           "called_from_lib:libQt5Network.so\n"
           "race:tzset_internal\n";
}
