// How far the host thread may fall behind the controller's reports: the
// link's backlog of frames handed on that the host thread has not run yet,
// and the facade's reports held while a message callback runs on that
// thread, each keep at most this many reports and payload bytes.
#pragma once

#include <QDebug>
#include <QtGlobal>

namespace ovk {

constexpr int kMaxHostBacklogFrames = 4096;
constexpr qint64 kMaxHostBacklogBytes = 4 * 1024 * 1024;

// Logs `what` with the number dropped so far when `added` more were dropped
// after `before`: on the first and then once per thousand, not once per
// report.
inline void logDropped(const char* what, quint64 before, quint64 added)
{
    const quint64 total = before + added;
    if (added > 0 && (before == 0 || before / 1000 != total / 1000))
        qDebug() << what << total;
}

} // namespace ovk
