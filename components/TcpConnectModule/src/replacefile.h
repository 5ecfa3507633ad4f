#pragma once
// The Windows download target's store step (downloadtarget.cpp): the
// finished file takes the place of the old one in one step.
#include <QString>

namespace ovk {
namespace filechannel {

// Moves the finished file `from` onto `to`, replacing a file there in the
// same step (MoveFileExW, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH),
// so that `to` names the old file or the new one, never neither, and the
// move is on the disk when it returns. False, with the system's reason in
// `error`, when it failed: `to` is then as it was, and `from` still holds
// the new bytes (the caller removes it). Built into the Windows library
// (and the Windows variant here, on the stand-in for KERNEL32).
bool replaceFileInOneStep(const QString& from, const QString& to, QString& error);

} // namespace filechannel
} // namespace ovk
