// Qt's offscreen platform plugin keeps its screen objects when the
// application object is deleted; the leak checker is told to ignore them so
// that it keeps watching the library's own allocations.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
