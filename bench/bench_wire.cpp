// Frame build + cut throughput next to zlib's crc32 over the same bytes, and
// the number-to-text rule next to std::to_chars alone.
#include "frame.h"
#include "numbertext.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <charconv>

static QByteArray payloadOf(int n)
{
    QByteArray p(n, '\0');
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<char>('a' + i % 26);
    return p;
}

static void BM_FrameBuildAndCut(benchmark::State& state)
{
    const QByteArray payload = payloadOf(static_cast<int>(state.range(0)));
    QByteArray frame, buffer, out;
    quint16 word = 0;
    for (auto _ : state) {
        ovk::buildFrame(0x2A03, payload, frame);
        buffer += frame;
        bool got = ovk::takeFrame(buffer, word, out, true);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}
BENCHMARK(BM_FrameBuildAndCut)->Arg(16)->Arg(1024);

// Each side alone: building computes the CRC once, cutting computes it once.
static void BM_FrameBuild(benchmark::State& state)
{
    const QByteArray payload = payloadOf(static_cast<int>(state.range(0)));
    QByteArray frame;
    for (auto _ : state) {
        ovk::buildFrame(0x2A03, payload, frame);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}
BENCHMARK(BM_FrameBuild)->Arg(16)->Arg(1024);

static void BM_FrameCut(benchmark::State& state)
{
    const QByteArray payload = payloadOf(static_cast<int>(state.range(0)));
    QByteArray frame, buffer, out;
    ovk::buildFrame(0x2A03, payload, frame);
    quint16 word = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buffer = frame;
        buffer.detach();
        state.ResumeTiming();
        bool got = ovk::takeFrame(buffer, word, out, true);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}
BENCHMARK(BM_FrameCut)->Arg(1024);

static void BM_ZlibCrc32(benchmark::State& state)
{
    // The bytes the frame CRC covers: length, word and payload.
    const QByteArray bytes = payloadOf(static_cast<int>(state.range(0)) + 4);
    for (auto _ : state) {
        uLong c = crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size()));
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(state.iterations() * (bytes.size() - 4));
}
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(1024);

static const double kValues[] = {1.5, 2.0, -0.25, 123.456, 2.0 / 3, 1e-13, 98765.4321, 0.1 + 0.2};

static void BM_NumberRule(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        std::string s = ovk::valueToString(kValues[i++ % 8]);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_NumberRule);

static void BM_ToCharsFixed12(benchmark::State& state)
{
    std::size_t i = 0;
    char buf[64];
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + sizeof buf, kValues[i++ % 8], std::chars_format::fixed, 12);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToCharsFixed12);
