#pragma once
// Helpers shared by the tests that run the library on the test thread:
// processing that thread's Qt events until a condition holds, JSON payloads
// as the controller writes them, and files of the local job store.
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

#include <atomic>
#include <functional>
#include <mutex>

namespace ovktest {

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

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Counts the debug lines that contain a text (UTF-8; written on any thread)
// while it lives.
class DebugLines
{
public:
    explicit DebugLines(const char* needle)
    {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            s_needle = QString::fromUtf8(needle);
        }
        s_count.store(0);
        old_ = qInstallMessageHandler(&handler);
    }
    ~DebugLines() { qInstallMessageHandler(old_); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;
    int count() const { return s_count.load(); }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (msg.contains(s_needle))
            s_count.fetch_add(1);
    }
    static inline std::mutex s_mutex;
    static inline QString s_needle;
    static inline std::atomic<int> s_count{0};
    QtMessageHandler old_;
};

} // namespace ovktest
