// Built into every test labelled tsan, under ThreadSanitizer only.
//
// Qt itself is not instrumented. The library's own Qt locks are made visible
// by ovk/tsanlock.h; what remains invisible is ordered inside the Qt
// libraries, and only that is suppressed here:
//
// - called_from_lib: the memory effects of calls made from inside QtCore and
//   QtNetwork (a queued call's event and its argument copies are made, handed
//   over and freed there, under Qt's own locks).
//
// Nothing else is suppressed: a race on the library's own data, also one
// where one side frees a shared Qt buffer (QByteArray, QString) that the
// other still reads, is reported.
//
// Two settings keep other invisible orders out of the reports:
// - Qt's own event dispatcher instead of the GLib one: GLib's wake-up
//   descriptor is written by the caller of QThread::exit while the quitting
//   thread tears its dispatcher down, an order kept by QThread's own mutex.
// - A fixed TZ, read once before any thread starts: without TZ, glibc frees
//   and re-allocates its time-zone name on every tzset() (QDateTime calls it
//   on every local-time conversion), under a lock of glibc's own. With TZ
//   set to the same zone file that an unset TZ means, later calls only read.
#include <cstdlib>
#include <ctime>

namespace {
const int useQtDispatcher = ::setenv("QT_NO_GLIB", "1", 0);
const int fixedTimeZone = (::setenv("TZ", ":/etc/localtime", 0), ::tzset(), 0);
} // namespace

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so\n"
           "called_from_lib:libQt5Network.so\n";
}
