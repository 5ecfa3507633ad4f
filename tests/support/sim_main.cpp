// ovk_controller_sim: the controller simulator as a program of its own, for
// trying a host program without a robot controller.
//
//   ovk_controller_sim [--address 127.0.0.1] [--link-port 6001] [--file-port 5000]
//                      [--seconds N] [--report] [--self-check]
//
// Serves until killed (SIGINT/SIGTERM) or for N seconds. --report then
// lists what the command port received, one line per command word
// ("received 0x4501 x1"), once the host's connection has ended (a minute
// at most): scripts/run-example.sh judges the example by it. --self-check
// starts the simulator, talks to it through a plain client socket and
// reports.
#include "controllersim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// The controller's answers a demo host needs. Extend this table: one line per
// request word the controller should answer with a fixed reply. The example
// host program is tried against exactly this table, by scripts/example.sh
// and in the suite (scripts/run-example.sh).
struct DefaultAnswer {
    uint16_t request;
    uint16_t reply;
    const char* payload; // compact JSON ending in a line feed, or empty
};

const DefaultAnswer kLinkAnswers[] = {
    {0x5052, 0x5053, "{\"controllerID\":\"SIM-0001\"}\n"}, // controller identity
    {0x2001, 0x2003, "{\"mode\":0,\"robot\":1,\"status\":1}\n"}, // servo set: on
    {0x2F07, 0x2F08, "{\"coord\":0,\"pos\":[0.0,10.0,20.0,0.0,-30.0,0.0,0.0],"
                     "\"posDeg\":[0.0,10.0,20.0,0.0,-30.0,0.0,0.0],\"robot\":1}\n"}, // position
};

const DefaultAnswer kFileAnswers[] = {
    {0, 0, nullptr}, // none yet
};

// The deadman request is answered with the state it asked for, as the
// controller confirms it: servo_power_on's request with 1, servo_power_off's
// release with 0 (a fixed 1 would leave the release unanswered for its whole
// bound). A request whose "deadman" is no whole number is not answered.
std::vector<ovksim::SimReply> deadmanAnswer(const ovksim::SimFrame& request)
{
    const QJsonValue asked = QJsonDocument::fromJson(request.payload).object().value("deadman");
    const double value = asked.toDouble(-1);
    if (!asked.isDouble() || value != static_cast<double>(static_cast<int>(value)))
        return {};
    return {{0x2303, "{\"deadman\":" + QByteArray::number(static_cast<int>(value)) + "}\n"}};
}

void installAnswers(ovksim::ControllerSimulator& sim)
{
    for (const DefaultAnswer& a : kLinkAnswers)
        if (a.payload)
            sim.link().setReply(a.request, a.reply, QByteArray(a.payload));
    sim.link().setReplyRule(0x2301, deadmanAnswer);
    for (const DefaultAnswer& a : kFileAnswers)
        if (a.payload)
            sim.files().setReply(a.request, a.reply, QByteArray(a.payload));
}

int usage()
{
    std::fprintf(stderr,
                 "usage: ovk_controller_sim [--address A] [--link-port P] [--file-port P] "
                 "[--seconds N] [--report] [--self-check]\n");
    return 2;
}

bool parsePort(const char* text, uint16_t& port)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 1 || v > 65535)
        return false;
    port = static_cast<uint16_t>(v);
    return true;
}

// ---- self-check client -------------------------------------------------------

struct Client {
    int fd = -1;
    QByteArray buffer;
    ~Client()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool connectTo(const std::string& address, uint16_t port)
    {
        sockaddr_in sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
            return false;
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    bool sendAll(const QByteArray& bytes)
    {
        int sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<int>(n);
        }
        return true;
    }
    // Reads until one good frame is cut or the time is up.
    bool readFrame(ovksim::SimFrame& frame, int timeoutMs)
    {
        const auto deadline = ovksim::Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (ovksim::cutFrame(buffer, frame))
                return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ovksim::Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            buffer.append(buf, static_cast<int>(n));
        }
    }
};

int fail(const char* what)
{
    std::fprintf(stderr, "self-check failed: %s\n", what);
    return 1;
}

// Bound for each awaited step: generous for a loaded machine under the
// sanitizers; a working simulator answers in milliseconds.
constexpr int kStepMs = 60000;

// The requests the command port received, counted by word, once the host's
// connection has ended (every byte it sent has then been read).
void report(ovksim::ControllerSimulator& sim)
{
    if (!sim.link().waitForDisconnection(kStepMs))
        std::printf("ovk_controller_sim: the host is still connected; what came so far:\n");
    std::map<uint16_t, int> counts;
    for (const ovksim::SimFrame& f : sim.link().frames())
        ++counts[f.word];
    for (const auto& c : counts)
        std::printf("received 0x%04X x%d\n", unsigned(c.first), c.second);
    std::fflush(stdout);
}

int selfCheck(ovksim::ControllerSimulator& sim, uint16_t linkPort)
{
    Client client;
    if (!client.connectTo(sim.address(), linkPort))
        return fail("cannot connect to the command port");
    if (!sim.link().waitForConnection(kStepMs))
        return fail("the simulator saw no connection");

    const QByteArray beat = QByteArray("{\"time\":") + QByteArray::number(static_cast<qlonglong>(std::time(nullptr)))
        + "}\n";
    if (!client.sendAll(ovksim::makeFrame(0x7266, beat)))
        return fail("cannot send the heartbeat");
    ovksim::SimFrame answer;
    if (!client.readFrame(answer, kStepMs))
        return fail("no answer to the heartbeat");
    if (answer.word != 0x7267)
        return fail("the heartbeat answer does not carry 0x7267");

    // Garbage, a frame with a bad CRC, then a good identity query: the
    // simulator must skip the first two and answer only the query.
    QByteArray stream("xyz");
    stream += ovksim::makeFrame(0x7266, "{\"time\":1}\n", true);
    stream += ovksim::makeFrame(0x5052, QByteArray());
    if (!client.sendAll(stream))
        return fail("cannot send the resync stream");
    if (!client.readFrame(answer, kStepMs))
        return fail("no answer after a frame with a bad CRC");
    if (answer.word != 0x5053 || !answer.payload.contains("SIM-0001"))
        return fail("the frame after a bad CRC was not answered as an identity query");
    if (!sim.link().waitForFrame(0x5052, kStepMs))
        return fail("the identity query was not recorded");
    if (sim.link().badCrcCount() != 1)
        return fail("the bad CRC was not counted once");
    if (sim.link().framesWithWord(0x7266).size() != 1)
        return fail("a frame with a bad CRC was kept");

    // The deadman request and its release, each answered with what it asked.
    for (const char* asked : {"1", "0"}) {
        if (!client.sendAll(ovksim::makeFrame(0x2301, QByteArray("{\"deadman\":") + asked + "}\n")))
            return fail("cannot send the deadman request");
        if (!client.readFrame(answer, kStepMs))
            return fail("no answer to the deadman request");
        if (answer.word != 0x2303 || answer.payload != QByteArray("{\"deadman\":") + asked + "}\n")
            return fail("the deadman request was not answered with the state it asked for");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    uint16_t linkPort = 6001;
    uint16_t filePort = 5000;
    long seconds = -1;
    bool check = false;
    bool listReceived = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--address" && hasValue) {
            address = argv[++i];
        } else if (arg == "--link-port" && hasValue) {
            if (!parsePort(argv[++i], linkPort))
                return usage();
        } else if (arg == "--file-port" && hasValue) {
            if (!parsePort(argv[++i], filePort))
                return usage();
        } else if (arg == "--seconds" && hasValue) {
            char* end = nullptr;
            seconds = std::strtol(argv[++i], &end, 10);
            if (!end || *end || seconds < 0)
                return usage();
        } else if (arg == "--report") {
            listReceived = true;
        } else if (arg == "--self-check") {
            check = true;
        } else {
            return usage();
        }
    }

    // The simulator's thread must not take the stop signals: block them
    // before it starts and wait for them here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ovksim::ControllerSimulator sim(address, linkPort, filePort);
    installAnswers(sim);
    if (!sim.start()) {
        std::fprintf(stderr, "ovk_controller_sim: cannot listen on %s ports %u and %u\n", address.c_str(),
                     unsigned(linkPort), unsigned(filePort));
        return 2;
    }

    if (check) {
        const int rc = selfCheck(sim, linkPort);
        sim.stop();
        if (rc == 0)
            std::printf("self-check passed\n");
        return rc;
    }

    std::printf("ovk_controller_sim: serving on %s (ports %u, %u)\n", address.c_str(), unsigned(linkPort),
                unsigned(filePort));
    std::fflush(stdout);
    if (seconds >= 0) {
        timespec limit{static_cast<time_t>(seconds), 0};
        const auto end = ovksim::Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            int sig = sigtimedwait(&stopSignals, nullptr, &limit);
            if (sig > 0 || errno != EINTR)
                break;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - ovksim::Clock::now()).count();
            if (left <= 0)
                break;
            limit.tv_sec = static_cast<time_t>(left / 1000);
            limit.tv_nsec = static_cast<long>((left % 1000) * 1000000);
        }
    } else {
        int sig = 0;
        sigwait(&stopSignals, &sig);
    }
    if (listReceived)
        report(sim);
    sim.stop();
    return 0;
}
