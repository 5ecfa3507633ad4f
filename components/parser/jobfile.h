#pragma once
// The job-file reader's and writer's own helpers, shared by open, storeFile
// and the tests; not for hosts (the installed jobopen.h holds what a host
// needs: open's result codes).
#include <memory>
#include <string>
#include <vector>

#include "jobopen.h"

class ProgramJOB;

namespace ovk {

// The name the original of a job file is kept under before open first
// writes it back (migration, cooperative flag or robot type filled in): `path` + ".bak", or + ".bak1", ".bak2", ... when that
// name is taken (an earlier backup is never overwritten). Empty when no
// free name is found.
std::string jobBackupPath(const std::string& path);

// Reads a job text with the job-file reader, from memory, as open does.
// The caller holds ProgramJOB::mutex_open_jobfile. The job on success (the
// caller's), else null with `errorLine` (when given) set to the line of the
// syntax error counted from 1, or 0 when the parser gave up otherwise.
// `quiet`: a syntax error is not reported on standard error, and
// whole_program is left as it was (a text read back to check it, not a
// file the user opened); otherwise a successful parse also leaves the job
// in whole_program.
std::unique_ptr<ProgramJOB> readJobText(std::string text, bool quiet, int* errorLine = nullptr);

// Why `text`, the job file that `job` writes for `date`
// (`instructionLines` as ProgramJOB::fileText gives them), must not be
// stored: the reader refuses it, reads it back with other instructions
// (number, kind or disabled flag of one), or reads it back to a job that
// the writer writes as another text (compared byte for byte). Empty when
// it reads back as exactly the same job. Names the first line at fault.
// The caller holds ProgramJOB::mutex_open_jobfile. When `readBack` is
// given it receives the job the text read back to.
std::string jobTextFault(const ProgramJOB& job, const std::string& text, const std::string& date,
                         const std::vector<int>& instructionLines, std::unique_ptr<ProgramJOB>* readBack = nullptr);

// Where `job` holds a value that is not a finite number, for a refusal: a
// value or literal binding of a position the writer writes, a real
// variable, or (with `scanInstructions`) an instruction line, named by
// `instructionLines` as ProgramJOB::fileText gives them. Empty when none.
std::string nonFiniteFault(const ProgramJOB& job, const std::vector<int>& instructionLines, bool scanInstructions);

// The job file that `job` writes for `date` in `text`, the line on which
// each instruction starts in `instructionLines` (as ProgramJOB::fileText
// gives them), and why it must not be stored as it stands: it holds a value
// that is not a finite number (nonFiniteFault), or a text that its line
// cannot hold as given (a line break; a "#" or "$" in a bracketed name or a
// note), named by the first line at fault. Empty when neither.
std::string jobFileText(const ProgramJOB& job, const std::string& date, std::string& text,
                        std::vector<int>& instructionLines);

// Writes `text` to the file at `path`, the path's bytes used as given in
// every step: only over a regular file (or a link to one, whose target is
// written) or where nothing is, checked before the write and again just
// before the rename (best effort: something put at the path between that
// check and the rename is replaced); atomically (a temporary file beside it,
// written, flushed and read back as exactly `text`, then renamed over it;
// the temporary file has a short hidden name of its own, .ovkjob.XXXXXX),
// or, for a file the user may write in a folder the user may not
// write, in place with the new size reserved first, the old bytes put back
// on a failed write and the data flushed to disk before success. False,
// with a message on standard output (the system's reason included) and the
// old file kept, on failure.
bool writeJobFile(const char* path, const std::string& text);

// The code open refuses a job it has read with for its shape (fewer than two
// instructions, NOP not first, END not last), or -1 when the shape is
// sound. open and the store guard both decide with this one check.
int jobShapeFault(const ProgramJOB& job);
// The job's name and suffix from its path, as open takes them: MAIN and
// .JBR for robotJob/R1/MAIN.JBR; an empty suffix (which open refuses) when
// the file name has no ".".
void jobNameParts(const std::string& path, std::string& name, std::string& suffix);
// Whether open, reading a file of format `version`, moves the values of its
// positions to a newer layout (a file of that version is not opened with
// the positions it was written with).
bool jobVersionMovesPositions(const std::string& version);

// For tests, on the calling thread: `hook` is called with the target's
// path once writeJobFile's temporary file is complete, just before the
// path is checked again and replaced (null: no hook).
void setJobFileReplaceHook(void (*hook)(const std::string& target));

// Copies the file at `from` to the new file `to`, both paths taken byte for
// byte: the copy is written and flushed under a temporary name and then
// linked to `to`, so that it never replaces an existing file nor leaves half
// a copy under `to`. False, with `why` set, on failure.
bool copyJobFile(const char* from, const char* to, std::string& why);

// Whether the calling thread holds ProgramJOB::mutex_open_jobfile through
// open (whose write-backs then must not take it again).
bool jobReadLockHeld();

} // namespace ovk
