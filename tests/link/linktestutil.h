#pragma once
// Helpers shared by the link tests: waiting on conditions while the host
// thread keeps processing Qt events, a thread-safe record of signals that
// are emitted on the link thread, and the bytes the system has received on
// the library's socket.
#include "hosttestutil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <arpa/inet.h>
#include <linux/tcp.h> // struct tcp_info with the byte counters
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace linktest {

// Re-tests `pred` every few milliseconds, processing the host thread's events
// in between (queued notices, sockets owned by the host thread).
inline bool pollUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

// Processes events for `ms` (for checks that something does NOT happen).
inline void idleFor(int ms)
{
    pollUntil([] { return false; }, ms);
}

inline double secondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Frames (word, payload) seen by a slot that may run on any thread.
class FrameLog
{
public:
    void add(quint16 word, const QByteArray& payload)
    {
        std::lock_guard<std::mutex> lock(m_);
        frames_.emplace_back(word, payload);
    }
    std::vector<std::pair<quint16, QByteArray>> frames() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return frames_;
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return frames_.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_);
        frames_.clear();
    }

private:
    mutable std::mutex m_;
    std::vector<std::pair<quint16, QByteArray>> frames_;
};

// Connect notices of the link object, which arrive on the host thread.
class NoticeLog
{
public:
    void add(int state)
    {
        std::lock_guard<std::mutex> lock(m_);
        states_.push_back(state);
    }
    int count(int state) const
    {
        std::lock_guard<std::mutex> lock(m_);
        int n = 0;
        for (int s : states_)
            n += s == state ? 1 : 0;
        return n;
    }
    std::vector<int> states() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return states_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_);
        states_.clear();
    }

private:
    mutable std::mutex m_;
    std::vector<int> states_;
};

using ovktest::DebugLines;

// Bytes this process's kernel has received on its connection to
// `address`:6001 (its socket found by its peer); -1 when there is none.
inline long long bytesReceivedFrom(const char* address)
{
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        const int n = fd.toInt();
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(n, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET
            || ntohs(peer.sin_port) != 6001)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        tcp_info info{};
        socklen_t infoLen = sizeof info;
        if (std::string(text) == address && ::getsockopt(n, IPPROTO_TCP, TCP_INFO, &info, &infoLen) == 0)
            return static_cast<long long>(info.tcpi_bytes_received);
    }
    return -1;
}

// A listener that never accepts and whose accept queue is full: the system
// drops every further SYN, so a connection attempt to it neither succeeds
// nor fails but hangs (as behind a switch that drops packets). start() is
// false, with `why` set, where the system does not behave so.
class HangingListener
{
public:
    ~HangingListener() { stop(); }
    bool start(const char* address, quint16 port, std::string& why)
    {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (listenFd_ < 0 || ::inet_pton(AF_INET, address, &sa.sin_addr) != 1
            || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listenFd_, 0) != 0) {
            why = "cannot listen on the address";
            return false;
        }
        // Fill the queue until an attempt no longer completes.
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            fillers_.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 500) == 0)
                return true;   // this one hangs: so will the link's
        }
        why = "a full accept queue does not hold connection attempts back here";
        return false;
    }
    void stop()
    {
        for (int fd : fillers_)
            ::close(fd);
        fillers_.clear();
        if (listenFd_ >= 0)
            ::close(listenFd_);
        listenFd_ = -1;
    }

private:
    int listenFd_ = -1;
    std::vector<int> fillers_;
};

} // namespace linktest
