// The round trip of a blocking query through the C interface
// (get_current_position: request, reply on the link thread, rendezvous, copy)
// next to a plain socket request and reply of the same bytes against the same
// simulator code on loopback, in the same run. Each reports the median of its
// iterations' round trips as the counter "median_us".
#include "controllersim.h"
#include "ovk_host.h"
#include "jsonread.h"
#include "robot.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kPositionQuery = 0x2F07;
constexpr uint16_t kPositionReply = 0x2F08;
const char kRequest[] = "{\"coord\":0,\"robot\":1}\n";
const char kReply[] = "{\"coord\":0,\"pos\":[1.50,-20.250,300.0,0.10,45.0,-90.0,0.0],"
                      "\"posDeg\":[1.50,-20.250,300.0,0.10,45.0,-90.0,0.0],\"robot\":1}\n";

std::unique_ptr<ovksim::ControllerSimulator> startSim(const char* address)
{
    auto sim = std::make_unique<ovksim::ControllerSimulator>(address);
    if (!sim->start())
        return nullptr;
    sim->link().setReply(kPositionQuery, kPositionReply, QByteArray(kReply));
    return sim;
}

// A simulator on `address` with the C interface connected to it; null, with
// the benchmark skipped, when either fails.
std::unique_ptr<ovksim::ControllerSimulator> connectedSim(benchmark::State& state, const char* address)
{
    auto sim = startSim(address);
    if (!sim) {
        state.SkipWithError((std::string("cannot start the simulator on ") + address).c_str());
        return nullptr;
    }
    if (!connect_robot(const_cast<char*>(address))) {
        state.SkipWithError("connect_robot failed");
        return nullptr;
    }
    return sim;
}

// The median of a non-empty sample (reorders it).
double median(std::vector<double>& values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void reportMedian(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    state.counters["median_us"] = median(micros);
}

bool writeAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool readExactly(int fd, char* data, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, data, n, 0);
        if (r <= 0)
            return false;
        data += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// A blocking TCP connection without Nagle's delay to the simulator's link
// port on `address`; -1 when it cannot be made.
int connectPlain(const char* address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(6001);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One framed request written and the whole framed reply read.
bool plainRoundTrip(int fd, const QByteArray& request, std::vector<char>& reply)
{
    return writeAll(fd, request.constData(), static_cast<size_t>(request.size()))
        && readExactly(fd, reply.data(), reply.size());
}

} // namespace

// The plain socket: one framed request written, the whole framed reply read,
// blocking calls on the benchmark thread, no library code in between.
static void BM_PlainSocketRoundTrip(benchmark::State& state)
{
    auto sim = startSim("127.0.0.201");
    if (!sim) {
        state.SkipWithError("cannot start the simulator on 127.0.0.201");
        return;
    }
    const int fd = connectPlain("127.0.0.201");
    if (fd < 0) {
        state.SkipWithError("cannot connect to the simulator");
        return;
    }
    const QByteArray request = ovksim::makeFrame(kPositionQuery, QByteArray(kRequest));
    const QByteArray replyFrame = ovksim::makeFrame(kPositionReply, QByteArray(kReply));
    std::vector<char> reply(static_cast<size_t>(replyFrame.size()));
    std::vector<double> micros;
    micros.reserve(100000);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!plainRoundTrip(fd, request, reply)) {
            state.SkipWithError("the plain round trip failed");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    ::close(fd);
    reportMedian(state, micros);
    state.counters["request_bytes"] = request.size();
    state.counters["reply_bytes"] = replyFrame.size();
    sim->stop();
}
BENCHMARK(BM_PlainSocketRoundTrip)->UseRealTime()->MinTime(2.0);

// The blocking query through the exported C function against the simulator.
static void BM_GetCurrentPosition(benchmark::State& state)
{
    auto sim = connectedSim(state, "127.0.0.200");
    if (!sim)
        return;
    double out[6] = {0};
    std::vector<double> micros, toSim, fromSim;
    micros.reserve(100000);
    toSim.reserve(100000);
    fromSim.reserve(100000);
    sim->link().clearFrames();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        get_current_position(out, 0);
        const auto t1 = Clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        // Where the time goes: until the simulator has the request, and from
        // there until the caller has the values (the simulator's arrival time).
        state.PauseTiming();
        const auto frames = sim->link().framesWithWord(kPositionQuery);
        if (!frames.empty()) {
            const auto arrived = frames.back().time;
            toSim.push_back(std::chrono::duration<double, std::micro>(arrived - t0).count());
            fromSim.push_back(std::chrono::duration<double, std::micro>(t1 - arrived).count());
        }
        sim->link().clearFrames();
        state.ResumeTiming();
    }
    if (out[0] != 1.5)
        state.SkipWithError("the query did not return the simulator's position");
    reportMedian(state, micros);
    if (!toSim.empty()) {
        state.counters["to_sim_median_us"] = median(toSim);
        state.counters["from_sim_median_us"] = median(fromSim);
    }
    disconnect_robot();
    sim->stop();
}
BENCHMARK(BM_GetCurrentPosition)->UseRealTime()->MinTime(2.0);

// Both round trips in one loop, one after the other: the machine's state
// (load, idle CPUs waking up) changes between runs far more than the two
// paths differ, so the ratio is taken from pairs measured side by side.
static void BM_QueryNextToPlainSocket(benchmark::State& state)
{
    auto plainSim = startSim("127.0.0.202");
    auto sim = startSim("127.0.0.203");
    if (!plainSim || !sim) {
        state.SkipWithError("cannot start the simulators on 127.0.0.202/203");
        return;
    }
    const int fd = connectPlain("127.0.0.202");
    if (fd < 0 || !connect_robot(const_cast<char*>("127.0.0.203"))) {
        if (fd >= 0)
            ::close(fd);
        state.SkipWithError("cannot connect");
        return;
    }
    const QByteArray request = ovksim::makeFrame(kPositionQuery, QByteArray(kRequest));
    const QByteArray replyFrame = ovksim::makeFrame(kPositionReply, QByteArray(kReply));
    std::vector<char> reply(static_cast<size_t>(replyFrame.size()));
    double out[6] = {0};
    std::vector<double> plain, query;
    plain.reserve(100000);
    query.reserve(100000);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!plainRoundTrip(fd, request, reply)) {
            state.SkipWithError("the plain round trip failed");
            break;
        }
        const auto t1 = Clock::now();
        get_current_position(out, 0);
        const auto t2 = Clock::now();
        plain.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        query.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    ::close(fd);
    disconnect_robot();
    if (plain.empty())
        return;
    const double plainMedian = median(plain);
    const double queryMedian = median(query);
    state.counters["plain_median_us"] = plainMedian;
    state.counters["query_median_us"] = queryMedian;
    state.counters["ratio"] = queryMedian / plainMedian;
    if (out[0] != 1.5)
        state.SkipWithError("the query did not return the simulator's position");
    plainSim->stop();
    sim->stop();
}
BENCHMARK(BM_QueryNextToPlainSocket)->UseRealTime()->Iterations(20000);

// The position reply slot alone (parse, two texts, store, signal, wake), as
// the link thread runs it for every reply.
static void BM_PositionReplySlot(benchmark::State& state)
{
    Robot robot{QString()};
    const QByteArray payload(kReply);
    for (auto _ : state)
        robot.robot_net_slot_MoreRobotCurPosition(payload);
}
BENCHMARK(BM_PositionReplySlot);

// The reply parse as every slot does it, next to a JSON reader made once and
// reused: most of the slot's time goes into making the reader.
static void BM_ReplyParse(benchmark::State& state)
{
    const QByteArray payload(kReply);
    Json::Value root;
    for (auto _ : state)
        benchmark::DoNotOptimize(ovk::jsonread::parsePayload(payload, root));
}
BENCHMARK(BM_ReplyParse);

static void BM_ReplyParseReusedReader(benchmark::State& state)
{
    const QByteArray payload(kReply);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            reader->parse(payload.constData(), payload.constData() + payload.size(), &root, &errors));
}
BENCHMARK(BM_ReplyParseReusedReader);

// A C function without traffic on a connected facade (get_servo_state): what
// every call pays on entry and exit (the facade it uses held and let go, the
// host thread's pending events looked at), next to the same getter on the
// facade itself.
static void BM_CallWithoutTraffic(benchmark::State& state)
{
    auto sim = connectedSim(state, "127.0.27.12");
    if (!sim)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(get_servo_state());
    disconnect_robot();
    sim->stop();
}
BENCHMARK(BM_CallWithoutTraffic);

static void BM_FacadeGetterAlone(benchmark::State& state)
{
    Robot robot{QString()};
    for (auto _ : state)
        benchmark::DoNotOptimize(robot.get_servo_state());
}
BENCHMARK(BM_FacadeGetterAlone);
