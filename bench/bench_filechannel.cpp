// A 64 MiB job upload and a 64 MiB file download through the file channel,
// next to a raw loopback copy of the same file in the same run, with a host
// that polls without pause and one that calls in once a millisecond (as a
// plain C host does: each call runs the host thread's events).
//
// The controller is a lean thread of its own (blocking socket, its own frame
// code, no CRC check), so that the figures are the library's and the
// system's, not a simulator's bookkeeping. The raw copy moves the file's
// bytes over a loopback connection between the same two parties: file read
// on one side, every byte received (and written to a file for a download)
// on the other. Each transfer reports "x_raw": its time over the raw copy's
// median time.
//
// A download moves one block per acknowledgement, so its floor is set by
// round trips, not by bytes: downloads also report "x_lean", their time over
// the leanest plain client's against the same controller: one blocking
// socket with TCP_NODELAY, each block acknowledged as soon as its frame is
// in, then its bytes written straight to a file (no buffering, no Qt). Like
// the library, it replaces the old file only with a whole one that is on
// the disk: it writes a temporary file, flushes it to the disk (fsync) and
// renames it over the old one; "lean_fsync_ms" is that flush's share, the
// same for both. That ratio is the library's own cost; "x_raw" for small
// blocks is mostly the protocol's. The controller reads the file before it serves, so
// neither side's time includes that.
//
// Beside the wall time each transfer reports the host thread's CPU time per
// MiB ("cpu_ms_per_MiB"; the lean client's as "lean_cpu_ms_per_MiB"). A host
// that polls without pause spends all its time on the thread, so there the
// figure is the wall time; the host that calls in once a millisecond sleeps
// between calls, so its figure is what the transfer itself costs.
#include "robot.h"
#include "tcpupdownfile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kFileBytes = 64 * 1024 * 1024;
const char kAddress[] = "127.0.36.40";
constexpr uint16_t kRawPort = 5036;
constexpr uint16_t kLeanPort = 5037;

// CPU time of the calling thread, in seconds.
double threadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

constexpr double kFileMiB = double(kFileBytes) / (1024.0 * 1024.0);

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_filechannel";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

struct Store {
    QTemporaryDir tmp;
    QString base;
    QString bigFile;
    Store()
    {
        base = tmp.path() + QStringLiteral("/app");
        QDir().mkpath(base + QStringLiteral("/robotJob/R1"));
        bigFile = base + QStringLiteral("/robotJob/R1/BIG.JBR");
        QFile f(bigFile);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1024 * 1024, '\0');
        for (qint64 done = 0; done < kFileBytes; done += chunk.size()) {
            for (int i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<char>((done + i) * 7 >> 3);
            f.write(chunk);
        }
        TcpUpDownFile::setStoreBaseDirectory(base);
    }
};

Store& store()
{
    static Store s;
    return s;
}

int listenOn(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, kAddress, &sa.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, kAddress, &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

QByteArray frame(uint16_t word, const QByteArray& payload)
{
    QByteArray f;
    f.reserve(payload.size() + 10);
    f.append('N').append('f');
    f.append(static_cast<char>(payload.size() >> 8)).append(static_cast<char>(payload.size() & 0xFF));
    f.append(static_cast<char>(word >> 8)).append(static_cast<char>(word & 0xFF));
    f.append(payload);
    const uLong crc = ::crc32(0L, reinterpret_cast<const Bytef*>(f.constData() + 2),
                              static_cast<uInt>(f.size() - 2));
    for (int s = 24; s >= 0; s -= 8)
        f.append(static_cast<char>((crc >> s) & 0xFF));
    return f;
}

// Bytes received on one connection, cut into frames (head, length, word,
// payload, CRC; the CRC is not checked).
struct FrameStream {
    std::vector<char> buf = std::vector<char>(1 << 20);
    size_t have = 0;

    // Waits for more bytes; false when the connection has ended.
    bool receive(int fd)
    {
        const ssize_t r = ::recv(fd, buf.data() + have, buf.size() - have, 0);
        if (r <= 0)
            return false;
        have += static_cast<size_t>(r);
        return true;
    }
    // Hands each whole frame to `fn(word, payload, length)` until it returns
    // false; keeps what is left for the next receive.
    template <typename Fn>
    void take(Fn fn)
    {
        size_t at = 0;
        while (have - at >= 10) {
            const auto* p = reinterpret_cast<const unsigned char*>(buf.data() + at);
            const size_t len = (size_t(p[2]) << 8) | p[3];
            if (have - at < len + 10)
                break;
            const uint16_t word = static_cast<uint16_t>((p[4] << 8) | p[5]);
            const char* payload = buf.data() + at + 6;
            at += len + 10;
            if (!fn(word, payload, len))
                break;
        }
        std::memmove(buf.data(), buf.data() + at, have - at);
        have -= at;
    }
};

// The controller's port 5000: answers upload and download requests, takes
// the upload blocks, sends download blocks of `blockBytes` one per 0x5524.
// Serves one connection after another; the file to send is read before.
class LeanController {
public:
    explicit LeanController(int blockBytes, uint16_t port = TcpUpDownFile::kFilePort)
        : blockBytes_(blockBytes)
    {
        QFile f(store().bigFile);
        if (f.open(QIODevice::ReadOnly))
            content_ = f.readAll();
        listenFd_ = listenOn(port);
        if (listenFd_ >= 0)
            thread_ = std::thread([this] { run(); });
    }
    ~LeanController()
    {
        stop_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
        const int fd = connFd_.load();
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listenFd_);
    }
    bool ok() const { return listenFd_ >= 0 && content_.size() == kFileBytes; }
    qint64 uploadedBytes() const { return uploaded_.load(); }

private:
    void run()
    {
        while (!stop_) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0)
                return;
            connFd_ = fd;
            serve(fd);
            connFd_ = -1;
            ::close(fd);
        }
    }

    void serve(int fd)
    {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        FrameStream in;
        const QByteArray& content = content_;
        qint64 sentBytes = 0;
        uint16_t seq = 0;
        while (!stop_) {
            if (!in.receive(fd))
                return;
            QByteArray out;
            in.take([&](uint16_t word, const char*, size_t len) {
                switch (word) {
                case 0x5501:
                    out += frame(0x5502, "{\"answer\":\"yes\"}\n");
                    break;
                case 0x5511:
                    uploaded_ += static_cast<qint64>(len);
                    break;
                case 0x5512:
                    out += frame(0x5513, "{\"finish\":true}\n");
                    break;
                case 0x5504: {
                    sentBytes = 0;
                    seq = 0;
                    out += frame(0x5505, "{\"answer\":\"yes\",\"name\":\"big.bin\",\"size\":"
                                             + QByteArray::number(content.size()) + "}\n");
                    break;
                }
                case 0x5524:
                    if (sentBytes < content.size()) {
                        const int n = static_cast<int>(std::min<qint64>(blockBytes_, content.size() - sentBytes));
                        ++seq;
                        QByteArray block;
                        block.append(static_cast<char>(seq >> 8)).append(static_cast<char>(seq & 0xFF));
                        block.append(content.constData() + sentBytes, n);
                        sentBytes += n;
                        out += frame(0x5521, block);
                    } else {
                        out += frame(0x5522, QByteArray());
                        sentBytes = content.size() + 1;   // the end went out
                    }
                    break;
                default:
                    break;
                }
                return true;
            });
            if (!out.isEmpty() && !sendAll(fd, out.constData(), static_cast<size_t>(out.size())))
                return;
        }
    }

    int blockBytes_;
    QByteArray content_;
    int listenFd_ = -1;
    std::atomic<int> connFd_{-1};
    std::atomic<bool> stop_{false};
    std::atomic<qint64> uploaded_{0};
    std::thread thread_;
};

// Runs the host thread's events until `done`: without pause, or once per
// `periodUs` (sleeping between calls, as a host that calls in at that rate).
template <typename Done>
bool hostLoop(int periodUs, Done done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    auto next = Clock::now();
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (periodUs > 0) {
            next += std::chrono::microseconds(periodUs);
            std::this_thread::sleep_until(next);
        }
    }
    return true;
}

// The raw copy: the file read in 64 KiB pieces on one side of a loopback
// connection, every byte received on the other (and written to a file when
// `toFile` is set). Seconds.
double rawCopy(bool toFile, const QString& target)
{
    const int lfd = listenOn(kRawPort);
    if (lfd < 0)
        return -1;
    const auto from = Clock::now();
    std::thread sender([] {
        const int fd = connectTo(kRawPort);
        QFile f(store().bigFile);
        f.open(QIODevice::ReadOnly);
        QByteArray piece;
        while (!(piece = f.read(64 * 1024)).isEmpty())
            sendAll(fd, piece.constData(), static_cast<size_t>(piece.size()));
        ::close(fd);
    });
    const int cfd = ::accept(lfd, nullptr, nullptr);
    QFile out(target);
    if (toFile)
        out.open(QIODevice::WriteOnly);
    std::vector<char> buf(256 * 1024);
    qint64 got = 0;
    for (;;) {
        const ssize_t r = ::recv(cfd, buf.data(), buf.size(), 0);
        if (r <= 0)
            break;
        got += r;
        if (toFile)
            out.write(buf.data(), r);
    }
    if (toFile)
        out.close();
    sender.join();
    ::close(cfd);
    ::close(lfd);
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    return got == kFileBytes ? seconds : -1;
}

// The leanest plain client of a download: one blocking socket with
// TCP_NODELAY, the request, then for each block frame its acknowledgement
// at once and its bytes written straight to a temporary file beside
// `target` with write(2); after the end marker the file is flushed to the
// disk and renamed over `target`. Timed from the request to the rename (the
// connection is made before, as the library's is). Seconds; `cpuSeconds`
// gets the thread's CPU time over the same span, `fsyncSeconds` the flush's
// time.
double leanClientCopy(const QString& target, double& cpuSeconds, double& fsyncSeconds)
{
    const int fd = connectTo(kLeanPort);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const QByteArray path = target.toLocal8Bit();
    const QByteArray part = path + ".part";
    const int out = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        ::close(fd);
        return -1;
    }
    const QByteArray ready = frame(0x5524, QByteArray());
    const QByteArray ask = frame(0x5504, "{\"name\":\"big.bin\"}\n");
    FrameStream in;
    qint64 got = 0;
    bool end = false, broken = false;
    const auto from = Clock::now();
    const double cpuFrom = threadCpuSeconds();
    sendAll(fd, ask.constData(), static_cast<size_t>(ask.size()));
    // Lock-step: nearly always each receive holds one whole frame.
    while (!end && !broken && in.receive(fd)) {
        in.take([&](uint16_t word, const char* payload, size_t len) {
            if (word == 0x5505 || word == 0x5521)
                broken = !sendAll(fd, ready.constData(), static_cast<size_t>(ready.size()));
            if (word == 0x5521 && len >= 2) {
                if (::write(out, payload + 2, len - 2) != static_cast<ssize_t>(len - 2))
                    broken = true;
                got += static_cast<qint64>(len - 2);
            }
            end = word == 0x5522;
            return !end;
        });
    }
    const auto flushFrom = Clock::now();
    broken = broken || ::fsync(out) != 0;
    fsyncSeconds = std::chrono::duration<double>(Clock::now() - flushFrom).count();
    broken = ::close(out) != 0 || broken;
    broken = broken || ::rename(part.constData(), path.constData()) != 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    cpuSeconds = threadCpuSeconds() - cpuFrom;
    ::close(fd);
    return end && !broken && got == kFileBytes ? seconds : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall and host CPU times of the runs (seconds), with the raw copy's.
struct Runs {
    std::vector<double> wall, cpu, raw;
};

void reportRatio(benchmark::State& state, const Runs& runs)
{
    if (runs.wall.empty() || runs.raw.empty())
        return;
    state.counters["x_raw"] = median(runs.wall) / median(runs.raw);
    state.counters["transfer_ms"] = median(runs.wall) * 1000.0;
    state.counters["raw_ms"] = median(runs.raw) * 1000.0;
    state.counters["MB_per_s"] = double(kFileBytes) / 1.0e6 / median(runs.wall);
    state.counters["cpu_ms_per_MiB"] = median(runs.cpu) * 1000.0 / kFileMiB;
}

// Times one transfer on the host thread: `start` begins it, `hostLoop`
// drives it until `done`. False when it did not end in time.
template <typename Start, typename Done>
bool timedTransfer(int periodUs, Runs& runs, Start start, Done done)
{
    const auto from = Clock::now();
    const double cpuFrom = threadCpuSeconds();
    start();
    if (!hostLoop(periodUs, done))
        return false;
    runs.cpu.push_back(threadCpuSeconds() - cpuFrom);
    runs.wall.push_back(std::chrono::duration<double>(Clock::now() - from).count());
    return true;
}

} // namespace

// A job upload of the 64 MiB file: request, consent, 32768 blocks of 2048
// bytes, end marker, result. Argument: the host's call period in
// microseconds (0: polling without pause).
static void BM_Upload(benchmark::State& state)
{
    app();
    store();
    const int periodUs = static_cast<int>(state.range(0));
    LeanController controller(2048);
    if (!controller.ok()) {
        state.SkipWithError("cannot listen on the controller's port");
        return;
    }
    Robot::_pInstance = nullptr;
    std::unique_ptr<Robot> robot(Robot::getInstanceIP(QString::fromLatin1(kAddress)));
    TcpUpDownFile channel(robot.get());
    Runs runs;
    for (auto _ : state) {
        int done = 0;
        QObject::connect(&channel, &TcpUpDownFile::reflushprolist, [&done] { ++done; });
        // The start returns before the first connection stands.
        if (!timedTransfer(periodUs, runs, [&] { channel.setUpLoadJobFileName({QStringLiteral("R1BIG.JBR")}); },
                           [&] { return done > 0 || (!channel.getTcpSocketState() && !channel.connecting); })
            || done == 0) {
            state.SkipWithError("the upload did not finish");
            return;
        }
        channel.disconnect(&channel, &TcpUpDownFile::reflushprolist, nullptr, nullptr);
        state.PauseTiming();
        runs.raw.push_back(rawCopy(false, QString()));
        state.ResumeTiming();
    }
    if (controller.uploadedBytes() != kFileBytes * static_cast<qint64>(runs.wall.size()))
        state.SkipWithError("the controller did not get every byte");
    reportRatio(state, runs);
    Robot::_pInstance = nullptr;
}
BENCHMARK(BM_Upload)->Arg(0)->Arg(1000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A configuration download of the 64 MiB file into a local folder, the
// controller sending one block per acknowledgement. Arguments: the
// controller's block size in bytes, the host's call period in microseconds.
// Each run is followed by a raw copy and by the lean client's download from
// a second controller of the same kind.
static void BM_Download(benchmark::State& state)
{
    app();
    store();
    const int blockBytes = static_cast<int>(state.range(0));
    const int periodUs = static_cast<int>(state.range(1));
    LeanController controller(blockBytes);
    LeanController leanController(blockBytes, kLeanPort);
    if (!controller.ok() || !leanController.ok()) {
        state.SkipWithError("cannot listen on the controllers' ports");
        return;
    }
    Robot::_pInstance = nullptr;
    std::unique_ptr<Robot> robot(Robot::getInstanceIP(QString::fromLatin1(kAddress)));
    TcpUpDownFile channel(robot.get());
    const QString dir = store().base + QStringLiteral("/download");
    QDir().mkpath(dir);
    channel.startConnecthost(QHostAddress(QString::fromLatin1(kAddress)), TcpUpDownFile::kFilePort);
    // The start returns at once: the connection stands after a few events.
    if (!hostLoop(0, [&] { return !channel.connecting; }) || !channel.getTcpSocketState()) {
        state.SkipWithError("no connection to the controller");
        return;
    }
    Runs runs;
    std::vector<double> leans, leanCpus, leanFsyncs;
    for (auto _ : state) {
        int done = 0;
        QObject::connect(&channel, &TcpUpDownFile::signal_downLoadConfigFileFinish, [&done] { ++done; });
        const auto start = [&] {
            channel.transType = TRANS_CONFIG_DOWNLOAD;
            channel.reportConfigFinish = true;
            channel.setDownloadFileNameList(dir, 1, {QStringLiteral("big.bin")});
            channel.sendfileinfo();
        };
        if (!timedTransfer(periodUs, runs, start, [&] { return done > 0 || !channel.getTcpSocketState(); })
            || done == 0) {
            state.SkipWithError("the download did not finish");
            return;
        }
        channel.disconnect(&channel, &TcpUpDownFile::signal_downLoadConfigFileFinish, nullptr, nullptr);
        state.PauseTiming();
        if (QFileInfo(dir + QStringLiteral("/big.bin")).size() != kFileBytes) {
            state.SkipWithError("the downloaded file is not whole");
            return;
        }
        runs.raw.push_back(rawCopy(true, dir + QStringLiteral("/raw.bin")));
        double leanCpu = 0, leanFsync = 0;
        leans.push_back(leanClientCopy(dir + QStringLiteral("/lean.bin"), leanCpu, leanFsync));
        leanCpus.push_back(leanCpu);
        leanFsyncs.push_back(leanFsync);
        state.ResumeTiming();
    }
    if (std::find_if(leans.begin(), leans.end(), [](double s) { return s < 0; }) != leans.end()) {
        state.SkipWithError("the lean client did not get the whole file");
        return;
    }
    reportRatio(state, runs);
    if (!runs.wall.empty()) {
        state.counters["x_lean"] = median(runs.wall) / median(leans);
        state.counters["lean_ms"] = median(leans) * 1000.0;
        state.counters["lean_cpu_ms_per_MiB"] = median(leanCpus) * 1000.0 / kFileMiB;
        state.counters["lean_fsync_ms"] = median(leanFsyncs) * 1000.0;
        // Against the lean client without its flush: what the library's own
        // flush before the rename adds on top of the exchange.
        state.counters["x_lean_unflushed"] = median(runs.wall) / (median(leans) - median(leanFsyncs));
    }
    Robot::_pInstance = nullptr;
}
BENCHMARK(BM_Download)
    ->Args({2048, 0})
    ->Args({2048, 1000})
    ->Args({60000, 0})
    ->Args({60000, 1000})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
