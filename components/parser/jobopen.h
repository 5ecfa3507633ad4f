#pragma once
// Result codes of ProgramJOB::open (set in its `err` argument when it
// returns null).
#include <string>

namespace ovk {

enum JobOpenError : int {
    // The job has fewer than two instructions.
    kJobOpenTooShort = 0,
    // The job's robot type or cooperative flag differs from the caller's.
    kJobOpenRobotMismatch = 1,
    // The file is not a job file (syntax error, or the parser gave up).
    kJobOpenSyntax = 2,
    // NOP is not the first instruction (END is the last).
    kJobOpenNoNop = 3,
    // END is not the last instruction (NOP is the first).
    kJobOpenNoEnd = 4,
    // Neither NOP first nor END last.
    kJobOpenNoNopNoEnd = 5,
    // The path names no readable regular file (missing, a directory, no
    // permission).
    kJobOpenUnreadable = 6,
    // A null argument, or a path whose file name has no extension.
    kJobOpenBadArgument = 7,
    // Not given any more: a job whose file cannot be updated (read-only
    // storage, no room for the backup) is handed back as migrated in memory,
    // with its file left as it was. The value stays reserved.
    kJobOpenWriteBack = 8,
};

// The name the original of a job file is kept under before open first
// writes it back (migration, cooperative flag or robot type filled in): `path` + ".bak", or + ".bak1", ".bak2", ... when that
// name is taken (an earlier backup is never overwritten). Empty when no
// free name is found.
std::string jobBackupPath(const std::string& path);

} // namespace ovk
