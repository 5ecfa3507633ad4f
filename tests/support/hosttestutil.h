#pragma once
// Helpers shared by the tests that run the library on the test thread:
// processing that thread's Qt events until a condition holds, JSON payloads
// as the controller writes them, files of the local job store, and the
// process's heap use.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OVK_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OVK_TEST_SANITIZER_HEAP 1
#endif
#endif
#ifdef OVK_TEST_SANITIZER_HEAP
// From the sanitizer runtime (its header is not always installed); the
// sanitizers' allocators bypass the C library's, whose counters stay still.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace ovktest {

// Bytes of heap in use (under a sanitizer: live allocations, without its
// quarantine).
inline long long heapInUse()
{
#ifdef OVK_TEST_SANITIZER_HEAP
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    struct mallinfo2 mi = mallinfo2();
    return static_cast<long long>(mi.uordblks + mi.hblkhd);
#endif
}

// Processes events in slices of `sliceMs` until `pred` holds or `timeoutMs`
// passed; with `flushDeferredDeletes`, objects deleted later are deleted
// after every slice.
inline bool processEventsUntil(const std::function<bool()>& pred, int timeoutMs, int sliceMs,
                               bool flushDeferredDeletes)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return pred();
        QEventLoop loop;
        QTimer::singleShot(sliceMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (flushDeferredDeletes)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Processes the test thread's events (the file channel lives there) until
// `pred` holds.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = 15000)
{
    return processEventsUntil(pred, timeoutMs, 5, true);
}

inline QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

inline QJsonObject parse(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// Writes a file; `ageSeconds` sets its modification time that far back.
inline bool writeFile(const QString& path, const QByteArray& content, int ageSeconds = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return false;
    // Written out first: a later flush would set the time again.
    return f.flush()
           && (ageSeconds == 0
               || f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                QFileDevice::FileModificationTime));
}

// Writes a file whose name (bytes) need not be valid UTF-8 into `dir`.
inline bool writeRawName(const QString& dir, const QByteArray& name, const char* content)
{
    QDir().mkpath(dir);
    const QByteArray path = QFile::encodeName(dir) + '/' + name;
    FILE* f = std::fopen(path.constData(), "wb");
    if (!f)
        return false;
    const bool ok = std::fputs(content, f) >= 0;
    return std::fclose(f) == 0 && ok;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The job uploads among a simulator channel's `frames`, in order: the
// name each upload request (0x5501) gave, and the bytes of the blocks
// (0x5511) that followed it.
template <typename Frames>
std::vector<std::pair<QString, QByteArray>> uploadsIn(const Frames& frames)
{
    std::vector<std::pair<QString, QByteArray>> out;
    for (const auto& f : frames) {
        if (f.word == 0x5501)
            out.push_back({parse(f.payload).value("name").toString(), QByteArray()});
        else if (f.word == 0x5511 && !out.empty())
            out.back().second += f.payload;
    }
    return out;
}

// Counts the debug lines that contain a text (UTF-8; written on any thread)
// while it lives. Each one counts its own text: several may be alive at
// once, on any threads; the message handler is installed while any is alive
// and the one before it is put back when the last one goes. With `onLine`,
// each such line is also handed to it, on the thread that wrote it, as it
// is written (a test reaches the moment a line marks through it).
class DebugLines
{
public:
    explicit DebugLines(const char* needle, std::function<void(const QString&)> onLine = nullptr)
        : needle_(QString::fromUtf8(needle)), onLine_(std::move(onLine))
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_live.empty())
            s_previous = qInstallMessageHandler(&handler);
        s_live.push_back(this);
    }
    ~DebugLines()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_live.erase(std::find(s_live.begin(), s_live.end(), this));
        if (s_live.empty())
            qInstallMessageHandler(s_previous);
    }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;
    int count() const { return count_.load(); }
    // The last line that contained the text (empty before the first).
    QString last() const
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return last_;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        std::vector<std::function<void(const QString&)>> actions;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            for (DebugLines* lines : s_live) {
                if (msg.contains(lines->needle_)) {
                    lines->count_.fetch_add(1);
                    lines->last_ = msg;
                    if (lines->onLine_)
                        actions.push_back(lines->onLine_);
                }
            }
        }
        // Outside the lock: lines of other threads are counted while an
        // action runs.
        for (const auto& action : actions)
            action(msg);
    }
    const QString needle_;
    const std::function<void(const QString&)> onLine_;
    std::atomic<int> count_{0};
    QString last_;  // under s_mutex
    static inline std::mutex s_mutex;
    static inline std::vector<DebugLines*> s_live;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace ovktest
