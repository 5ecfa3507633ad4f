#pragma once
// Result codes of ProgramJOB::open (set in its `err` argument when it
// returns null). A refused job leaves its file as it was: a file without a
// cooperative flag opened as "Cooperative" is refused with
// kJobOpenRobotMismatch, and "NoCooperative" is not written into it.
#include <cstddef>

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
    // The file is larger than kJobFileMaxBytes.
    kJobOpenTooLarge = 9,
};

// The largest job file that is read (the reader holds the whole text in
// memory). Far above any real job; a larger file is refused with a message.
constexpr std::size_t kJobFileMaxBytes = std::size_t(64) * 1024 * 1024;

// What an open refusal code means, for a message.
const char* jobOpenErrorText(int code);

} // namespace ovk
