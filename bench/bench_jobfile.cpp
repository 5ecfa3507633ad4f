// Opening a job file whose cost grows with one dimension: a single long
// token (a bracketed name, a note block, a digit string) of 1 and 4 MiB,
// and 10,000 and 40,000 distinct positions. Each pair shows whether the time
// grows linearly: four times the size should take at most five times as
// long.
//
// Building and walking a long job by index: 10,000 and 100,000 instructions
// appended (appendCommand, the yardstick), inserted before END
// (insertCommand(count - 1)) and in the middle (insertCommand(count / 2)),
// and a job of that size walked by getCommandByPos. Each index operation
// costs O(log n): at 100,000 every one stays within a few times
// appendCommand (walking the list from the start took seconds there; ten
// times the instructions took a hundred times as long).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "jobparser.h"
#include "program.h"
#include "timingcommands.h"

namespace {

const char kHeader[] = "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\n";

// Writes `text` to a fresh temporary job file, removed at exit.
std::string writeJob(const std::string& text)
{
    char name[] = "/tmp/ovk_bench_jobfileXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    std::FILE* f = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::string path = std::string(name) + ".JBR";
    if (std::rename(name, path.c_str()) != 0)
        std::abort();
    static std::vector<std::string> made;
    if (made.empty())
        std::atexit([] {
            for (const std::string& p : made)
                std::remove(p.c_str());
        });
    made.push_back(path);
    return path;
}

// The job file with one token of `bytes` characters of the kind `kind`.
const std::string& longTokenJob(int kind, std::size_t bytes)
{
    static std::map<std::pair<int, std::size_t>, std::string> paths;
    std::string& path = paths[{kind, bytes}];
    if (!path.empty())
        return path;
    std::string body;
    switch (kind) {
    case 0: body = "CALL [$" + std::string(bytes, 'a') + "$]\n"; break;
    case 1: body = "##" + std::string(bytes, 'n') + "$$\n"; break;
    default: body = "TIMER T = " + std::string(bytes, '7') + ".5\n"; break;
    }
    path = writeJob(std::string(kHeader) + "NOP\n" + body + "END\n");
    return path;
}

// The job file with `count` distinct positions, P, E, RP and AP keys.
const std::string& positionsJob(int count)
{
    static std::map<int, std::string> paths;
    std::string& path = paths[count];
    if (!path.empty())
        return path;
    static const char* const prefixes[] = {"P", "E", "RP", "AP"};
    std::string text;
    char line[160];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%s%04d = %d.5,-90.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0\n",
                      prefixes[(i / 10000) % 4], i % 10000, i);
        text += line;
    }
    path = writeJob(text + kHeader + "NOP\nMOVJ P0001 VJ = 50 % PL = 0 ACC = 20 DEC = 20\nEND\n");
    return path;
}

// One open of `path`; its progress lines go to /dev/null.
void openOnce(benchmark::State& state, const std::string& path)
{
    static const int quiet = ::open("/dev/null", O_WRONLY);
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(quiet, 1);
    int err = 0;
    std::unique_ptr<ProgramJOB> job(ProgramJOB::open(path.c_str(), "R_GENERAL_6S", err, "NoCooperative"));
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    whole_program = nullptr;
    if (!job)
        state.SkipWithError("the job did not open");
    // Freeing the job is not part of opening it.
    state.PauseTiming();
    job.reset();
    state.ResumeTiming();
}

void BM_OpenOneLongToken(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(1)) << 20;
    const std::string& path = longTokenJob(static_cast<int>(state.range(0)), bytes);
    for (auto _ : state)
        openOnce(state, path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
// Token kinds: 0 bracketed name, 1 note block, 2 digit string; sizes in MiB.
BENCHMARK(BM_OpenOneLongToken)
    ->ArgNames({"kind", "MiB"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({2, 1})
    ->Args({2, 4})
    ->Unit(benchmark::kMillisecond);

void BM_OpenPositions(benchmark::State& state)
{
    const std::string& path = positionsJob(static_cast<int>(state.range(0)));
    for (auto _ : state)
        openOnce(state, path);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OpenPositions)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// How a job of `count` instructions is built: 0 appendCommand, 1
// insertCommand(count - 1) (before END), 2 insertCommand(count / 2).
std::unique_ptr<ProgramJOB> buildJob(int how, int count)
{
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("J", "R_GENERAL_6S", "NoCooperative"));
    whole_program = nullptr;
    for (int i = 0; i < count; ++i) {
        Command* c = new TimerCommand();
        switch (how) {
        case 0: job->appendCommand(c); break;
        case 1: job->insertCommand(job->getCommandCount() - 1, c); break;
        default: job->insertCommand(job->getCommandCount() / 2, c); break;
        }
    }
    return job;
}

void BM_BuildJob(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(1));
    for (auto _ : state) {
        std::unique_ptr<ProgramJOB> job = buildJob(static_cast<int>(state.range(0)), count);
        if (job->getCommandCount() != count + 2)
            state.SkipWithError("an instruction was not taken");
        // Freeing the job is not part of building it.
        state.PauseTiming();
        job.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
// How: 0 appendCommand, 1 insertCommand(count - 1), 2 insertCommand(count / 2).
BENCHMARK(BM_BuildJob)
    ->ArgNames({"how", "count"})
    ->Args({0, 10000})
    ->Args({0, 100000})
    ->Args({1, 10000})
    ->Args({1, 100000})
    ->Args({2, 10000})
    ->Args({2, 100000})
    ->Unit(benchmark::kMillisecond);

void BM_WalkJobByIndex(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::unique_ptr<ProgramJOB> job = buildJob(0, count);
    for (auto _ : state) {
        long timers = 0;
        for (int i = 0; i < job->getCommandCount(); ++i)
            timers += job->getCommandByPos(i)->type == Command::CMD_TIMER;
        if (timers != count)
            state.SkipWithError("the walk missed an instruction");
        benchmark::DoNotOptimize(timers);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_WalkJobByIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
