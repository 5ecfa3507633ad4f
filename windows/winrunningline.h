#pragma once
// The Windows build's running line: the line number that the controller last
// reported for the running job (reply 0x3504, member "num").
//
// The Windows facade keeps the number itself. Here it is kept by a small
// object attached to the facade (a child QObject, made by the first
// get_job_running_lines on that facade) that listens to the facade's
// re-emission of every 0x3504 reply; a new facade starts without the old
// value.
#include <QByteArray>
#include <QObject>

class Robot;

namespace ovk {
namespace win {

class RunningLineStore : public QObject
{
    Q_OBJECT
public:
    // The store of `facade`, attached now when it has none. Call on the
    // facade's thread.
    static RunningLineStore* of(Robot* facade);

    // The line last reported; 0 before the first usable report.
    int line() const { return jobRunningLine; }

    // The "num" of a 0x3504 payload (its text up to the first zero byte):
    // integers in the signed 32-bit range as they are, reals cut toward zero
    // when the result is in that range, false 0 and true 1. False (and
    // `line` untouched) for a payload that is no JSON object, or whose "num"
    // is missing, null, text, an array, an object or out of range.
    static bool readRunningLine(const QByteArray& payload, int& line);

public slots:
    // Every re-emitted 0x3504 reply; a usable "num" is stored.
    void storeReply(const QByteArray& payload);

private:
    explicit RunningLineStore(Robot* facade);

    int jobRunningLine = 0;
};

} // namespace win
} // namespace ovk
