// Frame build + cut throughput next to zlib's crc32 over the same bytes (also
// for whole 4 MiB arrivals of good frames, of bad-CRC junk and of junk whose
// heads claim long lengths), and the number-to-text rule next to
// std::to_chars alone.
#include "frame.h"
#include "numbertext.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QtGlobal>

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

// A whole arrival through the cutter, as the readers run it: advance an
// offset frame by frame, compact once. Debug output goes to a handler that
// discards it (the formatting is still paid).
static void discardMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

static QByteArray arrivalOf(int bytes, bool badCrc)
{
    QByteArray frame, all;
    ovk::buildFrame(0x2A03, payloadOf(30), frame); // 40 bytes
    if (badCrc)
        frame[frame.size() - 1] = static_cast<char>(frame[frame.size() - 1] ^ 0x5A);
    all.reserve(bytes);
    while (all.size() + frame.size() <= bytes)
        all.append(frame);
    return all;
}

static void cutArrival(benchmark::State& state, bool badCrc)
{
    const QByteArray arrival = arrivalOf(static_cast<int>(state.range(0)), badCrc);
    const QtMessageHandler old = qInstallMessageHandler(&discardMessages);
    QByteArray out;
    quint16 word = 0;
    int frames = 0;
    for (auto _ : state) {
        QByteArray buffer = arrival; // shared: the cutter only reads it
        int start = 0;
        frames = 0;
        while (ovk::takeFrame(buffer, start, word, out, true))
            ++frames;
        ovk::compactFrameBuffer(buffer, start);
        benchmark::DoNotOptimize(buffer.size());
    }
    qInstallMessageHandler(old);
    state.counters["frames"] = frames;
    state.SetBytesProcessed(state.iterations() * arrival.size());
}

static void BM_CutGoodFrames(benchmark::State& state)
{
    cutArrival(state, false);
}
BENCHMARK(BM_CutGoodFrames)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// Bad-CRC junk: per 40 bytes one CRC test, two CRC lines and 39 head lines.
static void BM_CutBadCrcJunk(benchmark::State& state)
{
    cutArrival(state, true);
}
BENCHMARK(BM_CutBadCrcJunk)->Arg(512 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// The link's reader (FrameCutter, checking ahead, arrivals of 256 KiB) over
// 4 MiB of junk whose heads claim long lengths, then one good frame:
// argument 0 is "NfNf..." (each head claims 20070 bytes), 1 is
// "Nf FF FF..." (65535 bytes). Checked one by one with a CRC each, these
// took 11 s and 17 s.
static void BM_CutLongLengthJunk(benchmark::State& state)
{
    const QByteArray unit = state.range(0) == 0 ? QByteArray("Nf") : QByteArray("Nf\xFF\xFF", 4);
    QByteArray arrival;
    arrival.reserve((4 << 20) + 64);
    while (arrival.size() < (4 << 20))
        arrival += unit;
    QByteArray good;
    ovk::buildFrame(0x2B05, payloadOf(30), good);
    arrival += good;
    const QtMessageHandler old = qInstallMessageHandler(&discardMessages);
    int frames = 0;
    for (auto _ : state) {
        ovk::FrameCutter cutter(true, true);
        QByteArray out;
        quint16 word = 0;
        frames = 0;
        for (int at = 0; at < arrival.size(); at += 256 * 1024) {
            cutter.append(arrival.mid(at, 256 * 1024));
            while (cutter.take(word, out))
                ++frames;
        }
        benchmark::DoNotOptimize(cutter.size());
    }
    qInstallMessageHandler(old);
    state.counters["frames"] = frames;
    state.SetBytesProcessed(state.iterations() * arrival.size());
}
BENCHMARK(BM_CutLongLengthJunk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same kind of junk (1 MiB of it) through the plain cutter, which runs
// one CRC over each head's whole claimed length: for comparison.
static void BM_CutLongLengthJunkPlain(benchmark::State& state)
{
    const QByteArray unit = state.range(0) == 0 ? QByteArray("Nf") : QByteArray("Nf\xFF\xFF", 4);
    QByteArray arrival;
    while (arrival.size() < (1 << 20))
        arrival += unit;
    const QtMessageHandler old = qInstallMessageHandler(&discardMessages);
    for (auto _ : state) {
        QByteArray buffer = arrival;
        int start = 0;
        QByteArray out;
        quint16 word = 0;
        while (ovk::takeFrame(buffer, start, word, out, true)) {
        }
        benchmark::DoNotOptimize(start);
    }
    qInstallMessageHandler(old);
    state.SetBytesProcessed(state.iterations() * arrival.size());
}
BENCHMARK(BM_CutLongLengthJunkPlain)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Good frames through the link's reader, next to the plain cutter above.
static void BM_CutGoodFramesReader(benchmark::State& state)
{
    const QByteArray arrival = arrivalOf(static_cast<int>(state.range(0)), false);
    QByteArray out;
    quint16 word = 0;
    for (auto _ : state) {
        ovk::FrameCutter cutter(true, true);
        for (int at = 0; at < arrival.size(); at += 256 * 1024) {
            cutter.append(arrival.mid(at, 256 * 1024));
            while (cutter.take(word, out)) {
            }
        }
        benchmark::DoNotOptimize(cutter.size());
    }
    state.SetBytesProcessed(state.iterations() * arrival.size());
}
BENCHMARK(BM_CutGoodFramesReader)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// zlib's crc32 over the same 4 MiB, for scale.
static void BM_ZlibCrc32Arrival(benchmark::State& state)
{
    const QByteArray arrival = arrivalOf(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        uLong c = crc32(0L, reinterpret_cast<const Bytef*>(arrival.constData()), static_cast<uInt>(arrival.size()));
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(state.iterations() * arrival.size());
}
BENCHMARK(BM_ZlibCrc32Arrival)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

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
