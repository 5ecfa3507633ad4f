/*
 * Linked into every test program marked NO_THREADS (ovk_test in
 * tests/CMakeLists.txt). Such a program is left out of the ThreadSanitizer
 * pass, so the mark must hold: any thread it starts ends the run at once
 * with a failure that says so. std::thread, std::async, QThread and Qt's
 * thread pools all start theirs through pthread_create; the program's own
 * definition comes before the C library's (and the sanitizer runtime's) for
 * every caller in the process, the shared libraries included.
 */
#define _GNU_SOURCE
#include <errno.h> /* program_invocation_short_name */
#include <execinfo.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

int pthread_create(pthread_t* restrict thread, const pthread_attr_t* restrict attr, void* (*start)(void*),
                   void* restrict arg)
{
    void* frames[32];
    int depth;
    (void)thread;
    (void)attr;
    (void)start;
    (void)arg;
    fprintf(stderr,
            "%s is marked NO_THREADS but started a thread: its tests must run under ThreadSanitizer "
            "(drop NO_THREADS and give it LABELS tsan). Started from:\n",
            program_invocation_short_name);
    fflush(stderr);
    depth = backtrace(frames, 32);
    backtrace_symbols_fd(frames, depth, 2);
    _exit(1);
}
