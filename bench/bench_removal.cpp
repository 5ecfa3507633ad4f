// The removal of another controller's job store, shaped as a chain of
// folders 1,000, 3,000 and 10,000 deep with a file at each level, with 64
// descriptors for the process (RLIMIT_NOFILE). The removal holds two
// descriptors at most and lists each folder once, so its time grows with
// the entries: "us_per_level" stays about the same down the column, and
// 3,000 levels take well under a second, about what rm -rf takes on the
// same file system (walking down from the top again for each round of
// descriptors took 13-25 s there).
//
// Each iteration makes the chain anew (not timed), relative to descriptors
// a level at a time, since its paths grow longer than a path may be.
#include <benchmark/benchmark.h>

#include "folderfd.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool makeChain(int top, int depth)
{
    int at = ::dup(top);
    for (int level = 0; level < depth && at >= 0; ++level) {
        const int file = ::openat(at, "J.JBR", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0)
            break;
        ::close(file);
        const int next = ::mkdirat(at, "d", 0755) == 0 ? ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(at);
        at = next;
    }
    if (at < 0)
        return false;
    ::close(at);
    return true;
}

void BM_RemoveChain(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    char name[] = "/tmp/ovk_bench_removalXXXXXX";
    if (!::mkdtemp(name)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const int top = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit few = saved;
    few.rlim_cur = 64;
    for (auto _ : state) {
        state.PauseTiming();
        if (!makeChain(top, depth)) {
            state.SkipWithError("the chain could not be made");
            break;
        }
        ::setrlimit(RLIMIT_NOFILE, &few);
        state.ResumeTiming();
        ovk::RemovalFailure failure;
        const bool whole = ovk::emptyFolder(top, "top", &failure);
        state.PauseTiming();
        ::setrlimit(RLIMIT_NOFILE, &saved);
        if (!whole) {
            state.SkipWithError(("the chain stayed in part: " + failure.path.substr(0, 40)).c_str());
            break;
        }
        state.ResumeTiming();
    }
    ::close(top);
    ::rmdir(name);
    // The time per million levels, in seconds: microseconds per level.
    state.counters["us_per_level"] = benchmark::Counter(static_cast<double>(state.iterations()) * depth / 1e6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RemoveChain)->Arg(1000)->Arg(3000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
