#pragma once
// Helpers shared by the link tests: waiting on conditions while the host
// thread keeps processing Qt events, and a thread-safe record of signals that
// are emitted on the link thread.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <functional>
#include <mutex>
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

} // namespace linktest
