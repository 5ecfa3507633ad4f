// Storing a job file: the text the writer makes is read back with the
// job-file reader before it replaces anything, so that a job is never
// written in a form that cannot be opened again; and the file is replaced
// without ever leaving half a job behind.
#include "jobfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "jobreader.h"
#include "plainfile.h"
#include "program.h"
#include "wholeprogram.h"
#include "linetext.h"
#include "robotpos.h"

namespace ovk {

std::unique_ptr<ProgramJOB> readJobText(std::string text, bool quiet, int* errorLine)
{
    if (errorLine)
        *errorLine = 0;
    // The scanner reads the whole text in place: one long token then costs
    // one pass over its characters, where reading a file in blocks makes
    // the scanner start the unfinished token again after every block.
    text.append(2, '\0');

    // The library's own copy of the reader (jobreader.h): whatever names a
    // host program defines, this parse runs the library's scanner and
    // parser on their own state. Its slot is cleared for the parse: a job
    // the caller freed may still be named there, and the new one may be
    // built at its address, so only a job set during this parse counts.
    ovk_jobreader_whole_program = nullptr;
    jobReaderSetErrorsQuiet(quiet);
    std::unique_ptr<ProgramJOB> job;
    if (ovk_jobreader_scan_buffer(&text[0], text.size())) {
        ovk_jobreader_lineno = 0;
        const int result = ovk_jobreader_parse();
        ovk_jobreader_lex_destroy();
        if (result == 0 && ovk_jobreader_whole_program)
            job.reset(ovk_jobreader_whole_program);
        else if (errorLine && jobReaderLastErrorLine() >= 0)
            *errorLine = jobReaderLastErrorLine() + 1;
    } else {
        ovk_jobreader_lex_destroy();
    }
    ovk_jobreader_whole_program = nullptr;
    jobReaderSetErrorsQuiet(false);
    if (!quiet && job)
        ovk_own_whole_program = job.get();
    return job;
}

namespace {

// Line `number` (counted from 1) of `text`, without its line feed.
std::string lineOf(const std::string& text, long number)
{
    std::string::size_type begin = 0;
    for (long n = 1; n < number; ++n) {
        begin = text.find('\n', begin);
        if (begin == std::string::npos)
            return std::string();
        ++begin;
    }
    const std::string::size_type end = text.find('\n', begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A text for a message, its control characters shown as escapes.
std::string shown(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string lineNamed(const std::string& text, long number)
{
    return "line " + std::to_string(number) + " \"" + lineOf(text, number) + "\"";
}

bool sameInstruction(const Command* a, const Command* b)
{
    return a->type == b->type && a->logout == b->logout;
}

// Whether `command`'s text, read alone, is that one instruction; with
// `closingLine`, also when a later line "$$" follows it.
bool readsAlone(const Command* command, bool closingLine)
{
    const std::string text = "NOP\n" + command->toString() + (closingLine ? "\n$$\nEND\n" : "\nEND\n");
    const std::unique_ptr<ProgramJOB> alone = readJobText(text, true);
    const CommandList* list = alone ? alone->getCmdList() : nullptr;
    return list && list->size() == 3 && sameInstruction(*std::next(list->begin()), command);
}

// The first of `written` that starts before line `before` and leaves a note
// block open: the scanner joins its "##" with the "$$" of a later line into
// one note (an empty message is written "##"), so the text goes wrong
// there, lines after the instruction that causes it. written.size() when
// none does.
std::size_t noteOpenedBefore(const std::vector<const Command*>& written, const std::vector<int>& instructionLines,
                             long before)
{
    for (std::size_t j = 0; j < written.size() && j < instructionLines.size() && instructionLines[j] < before; ++j) {
        if (written[j]->toString().find("##") != std::string::npos && !readsAlone(written[j], true))
            return j;
    }
    return written.size();
}

} // namespace

std::string jobTextFault(const ProgramJOB& job, const std::string& text, const std::string& date,
                         const std::vector<int>& instructionLines, std::unique_ptr<ProgramJOB>* readBack)
{
    int errorLine = 0;
    std::unique_ptr<ProgramJOB> kept;
    std::unique_ptr<ProgramJOB>& back = readBack ? *readBack : kept;
    back = readJobText(text, true, &errorLine);
    std::vector<const Command*> written;
    if (const CommandList* list = job.getCmdList()) {
        for (const Command* c : *list) {
            if (c)
                written.push_back(c);
        }
    }
    // The line that causes a fault, not the later one where it shows.
    const auto noteOpened = [&](long before) {
        const std::size_t j = noteOpenedBefore(written, instructionLines, before);
        return j < written.size() ? lineNamed(text, instructionLines[j])
                                        + " leaves a note block open (\"##\"), which the \"$$\" of a later line closes"
                                  : std::string();
    };
    if (!back) {
        if (errorLine > 0) {
            const std::string opened = noteOpened(errorLine);
            return opened.empty() ? "the reader refuses " + lineNamed(text, errorLine) : opened;
        }
        return "the reader refuses the text";
    }
    std::vector<const Command*> read;
    if (const CommandList* list = back->getCmdList()) {
        for (const Command* c : *list)
            read.push_back(c);
    }
    std::size_t i = 0;
    while (i < written.size() && i < read.size() && sameInstruction(written[i], read[i]))
        ++i;
    if (i != written.size() || i != read.size()) {
        const std::string counts = " (" + std::to_string(written.size()) + " instructions written, "
                                   + std::to_string(read.size()) + " read back)";
        // The first instruction whose line, read alone, is not that one
        // instruction (a line that holds two instructions shifts all that
        // follow, so the first difference of kind may lie after it).
        std::size_t culprit = i;
        for (std::size_t j = 0; j <= i && j < written.size(); ++j) {
            if (!readsAlone(written[j], false)) {
                culprit = j;
                break;
            }
        }
        if (culprit == i && i < instructionLines.size()) {
            const std::string opened = noteOpened(instructionLines[i] + 1);
            if (!opened.empty())
                return opened + counts;
        }
        if (culprit < written.size() && culprit < instructionLines.size())
            return lineNamed(text, instructionLines[culprit]) + " does not read back as its instruction" + counts;
        return "the text does not read back as the job's instructions" + counts;
    }
    // open refuses a job of another shape than NOP, the instructions, END.
    const int shape = jobShapeFault(*back);
    if (shape >= 0)
        return std::string("open refuses the text: ") + jobOpenErrorText(shape);
    // The job's own values, not the text the writer made of them: a value
    // a line cannot hold is written otherwise and must not pass as saved.
    const auto differs = [](const char* what, const std::string& own, const std::string& read) {
        return std::string(what) + " \"" + shown(own) + "\" reads back as \"" + shown(read) + "\"";
    };
    if (back->getCmdRobotType() != job.getCmdRobotType())
        return differs("the robot type", job.getCmdRobotType(), back->getCmdRobotType());
    if (back->getCmdRobotWetherDB() != job.getCmdRobotWetherDB())
        return differs("the cooperative flag", job.getCmdRobotWetherDB(), back->getCmdRobotWetherDB());
    if (const PositionSegment* positions = job.getAllPosition()) {
        for (const auto& entry : positions->positions) {
            const RobotPos* pos = entry.second;
            // Global positions are left out by design; a position without a
            // kind would be lost.
            if (pos && (pos->ctype == RobotPos::POS_GP || pos->ctype == RobotPos::POS_GE))
                continue;
            if (!PositionSegment::isWritten(pos))
                return "position " + shown(entry.first) + " has no kind the file holds (kind "
                       + std::to_string(pos ? int(pos->ctype) : 0) + ") and would be lost";
            if (!back->getAllPosition() || !back->getAllPosition()->positions.count(entry.first))
                return "position " + shown(entry.first) + " is not read back";
        }
    }
    // The same instructions: the job read back must also be written as the
    // same text, byte for byte, or some value changed on the way (a text
    // that ended its line early, a number the reader keeps in another form).
    back->setJobName(job.getJobName());
    const std::string again = back->fileText(date);
    if (again == text)
        return std::string();
    std::size_t at = 0;
    long line = 1;
    while (at < text.size() && at < again.size() && text[at] == again[at])
        line += text[at++] == '\n';
    return lineNamed(text, line) + " is written differently once read back (\"" + lineOf(again, line) + "\")";
}

namespace {

// The line of the first instruction whose text meets what a watch of `kind`
// counts ("line 14"), the watch's first text in `first`; empty when none.
std::string instructionFault(const ProgramJOB& job, const std::vector<int>& instructionLines, WriterWatch::Kind kind,
                             std::string& first)
{
    if (const CommandList* list = job.getCmdList()) {
        std::size_t i = 0;
        for (const Command* c : *list) {
            if (!c)
                continue;
            WriterWatch watch(kind);
            c->toString();
            if (watch.count() > 0 && i < instructionLines.size()) {
                first = watch.first();
                return "line " + std::to_string(instructionLines[i]);
            }
            ++i;
        }
    }
    return std::string();
}

// Where the writer wrote a text of the job otherwise than given: an
// instruction's line, a position's line or a variable's name; the text in
// `first`. Empty when none of these.
std::string changedTextFault(const ProgramJOB& job, const std::vector<int>& instructionLines, std::string& first)
{
    const std::string line = instructionFault(job, instructionLines, WriterWatch::ChangedText, first);
    if (!line.empty())
        return line;
    if (const PositionSegment* positions = job.getAllPosition()) {
        for (const auto& entry : positions->positions) {
            if (!PositionSegment::isWritten(entry.second))
                continue;
            TextChangeWatch watch;
            entry.second->toString();
            if (watch.count() > 0) {
                first = watch.first();
                return "position " + shown(entry.first);
            }
        }
    }
    if (const VariantSegment* variables = job.variantSegment) {
        std::vector<std::string> names;
        for (const auto& v : variables->ioVariants)
            names.push_back(v.first);
        for (const auto& v : variables->intVariants)
            names.push_back(v.first);
        for (const auto& v : variables->doubleVariants)
            names.push_back(v.first);
        for (const auto& v : variables->boolVariants)
            names.push_back(v.first);
        for (const std::string& name : names) {
            if (name.find_first_of("\r\n") != std::string::npos) {
                first = name;
                return "variable " + shown(name);
            }
        }
    }
    return std::string();
}

} // namespace

std::string nonFiniteFault(const ProgramJOB& job, const std::vector<int>& instructionLines, bool scanInstructions)
{
    const std::string what = " holds a value that is not a finite number (";
    if (const PositionSegment* positions = job.getAllPosition()) {
        for (const auto& entry : positions->positions) {
            const RobotPos* pos = entry.second;
            if (!PositionSegment::isWritten(pos))
                continue;
            // The values and their literal bindings are public members: both
            // are looked at, whichever the line takes.
            for (int i = 0; i < RobotPos::kValueCount; ++i) {
                const ParaVarCommand* b = pos->paraVarData[i];
                double bad = pos->data[i];
                if (std::isfinite(bad) && b && b->value == 0)
                    bad = b->data;
                if (!std::isfinite(bad))
                    return "position " + shown(entry.first) + " value " + std::to_string(i + 1) + what
                           + nonFiniteText(bad) + ")";
            }
        }
    }
    if (job.variantSegment) {
        for (const auto& v : job.variantSegment->doubleVariants) {
            if (!std::isfinite(v.second))
                return "variable " + shown(v.first) + what + nonFiniteText(v.second) + ")";
        }
    }
    if (!scanInstructions)
        return std::string();
    std::string first;
    const std::string line = instructionFault(job, instructionLines, WriterWatch::NonFinite, first);
    return line.empty() ? std::string() : line + what + first + ")";
}

std::string jobFileText(const ProgramJOB& job, const std::string& date, std::string& text,
                        std::vector<int>& instructionLines)
{
    // A value that is not a finite number has no text in a job file; the
    // writer puts a stand-in there (0 for not-a-number), which must never
    // be saved as if it were the value. Likewise a text its line cannot
    // hold (a line break, a "#" or "$" that would end a name or a note
    // early) is written with blanks: a call of job "a$b" would be saved as
    // a call of job "a b". A note without its own markers gets them, and
    // would reopen with them.
    NonFiniteWatch nonFinite;
    TextChangeWatch changed;
    text = job.fileText(date, &instructionLines);
    std::string bad = nonFiniteFault(job, instructionLines, nonFinite.count() > 0);
    if (bad.empty() && nonFinite.count() > 0)
        bad = "a value that is not a finite number (" + nonFinite.first() + ")";
    if (bad.empty() && changed.count() > 0) {
        std::string first;
        const std::string where = changedTextFault(job, instructionLines, first);
        // The header's texts are compared as they read back (jobTextFault).
        if (!where.empty())
            bad = where + " holds a text that its line cannot hold as given (\"" + shown(first)
                  + "\": a line break, a \"#\" or \"$\" in a name or a note, or a note without its own \"##\" "
                    "and \"$$\")";
    }
    return bad;
}

namespace {

thread_local void (*t_beforeReplace)(const std::string& target) = nullptr;

void notWritten(const char* path, const std::string& why)
{
    std::cout << "Job file not written: " << path << ": " << why << "\n";
}

#ifndef _WIN32

bool writeAll(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, std::vector<char>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            bytes.resize(done);
            return true;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Whether the file at `file` may be written by this user but its folder
// `folder` may not: no temporary file can be made beside it, so only an
// in-place write can store it. (An immutable folder or file refuses with
// another error, and stays as it is.)
bool onlyInPlace(const std::string& file, const std::string& folder)
{
    if (::access(folder.c_str(), W_OK) == 0 || errno != EACCES)
        return false;
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), W_OK) == 0;
}

// Rewrites the file in place without ever leaving less than a whole job:
// the room for the new text is reserved before anything is changed (a full
// disk refuses here, with the file untouched), the new bytes are written
// over the old ones and the file cut to the new size only then, the old
// bytes are put back when a write fails, and the data is on disk before
// success is reported.
bool writeInPlace(const char* path, const std::string& file, const std::string& text)
{
    std::string why;
    const int fd = openPlainFile(file.c_str(), O_RDWR, LinkAtName::Follow, &why);
    if (fd < 0) {
        notWritten(path, why);
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        notWritten(path, std::strerror(errno));
        return false;
    }
    std::vector<char> old(static_cast<std::size_t>(info.st_size));
    if (!readAll(fd, old)) {
        notWritten(path, std::string("old contents not readable: ") + std::strerror(errno));
        return false;
    }
    if (text.size() > old.size()) {
        const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(text.size()));
        if (reserved != 0) {
            // Nothing of the old text was touched; a reservation that grew
            // the file before failing is taken back.
            if (::ftruncate(fd, static_cast<off_t>(old.size())) != 0) {
                // The old bytes are all still there; only the size is in doubt.
            }
            notWritten(path, std::string("no room for the new text: ") + std::strerror(reserved));
            return false;
        }
    }
    const bool written = writeAll(fd, text.data(), text.size())
                         && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
    if (written)
        return true;
    const int error = errno;
    const bool restored = writeAll(fd, old.data(), old.size()) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0
                          && ::fsync(fd) == 0;
    notWritten(path, std::string(std::strerror(error)) + (restored ? ", old contents put back" : ", old contents not put back"));
    return false;
}

// The folder part of `path` ("." for a bare name, "/" for a file in the
// root).
std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

// A new file named `base` and a suffix nobody uses, created (never opened
// over an existing one) with the permissions a new file gets from the
// process's umask; its name in `name`. -1 with errno on failure.
int createBeside(const std::string& base, std::string& name)
{
    // Six letters or digits after a point, as mkstemp makes them, from the
    // process, a counter and the clock.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned long long> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long mix = static_cast<unsigned long long>(
                                     std::chrono::steady_clock::now().time_since_epoch().count())
                                 ^ (static_cast<unsigned long long>(::getpid()) << 32)
                                 ^ (counter++ * 0x9E3779B97F4A7C15ULL);
        name = base + ".";
        for (int i = 0; i < 6; ++i) {
            name += letters[mix % 62];
            mix /= 62;
        }
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes `bytes` to a new file under a temporary name that begins with
// `base` (a short name in the target's folder), flushed to disk and read
// back as exactly those bytes; `mode`, when not negative, is given to it.
// Its name in `name`, for the caller to put in place (or remove). False,
// with `why` (and the error number in `failure` when the file could not be
// made), on failure, nothing left behind.
bool writeTemporary(const std::string& base, const char* bytes, std::size_t size, int mode, std::string& name,
                    std::string& why, int* failure = nullptr)
{
    const int fd = createBeside(base, name);
    if (fd < 0) {
        if (failure)
            *failure = errno;
        why = errnoText(errno);
        return false;
    }
    bool ok = writeAll(fd, bytes, size);
    int error = errno;
    if (ok && mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (ok) {
        // What the file holds now is what is put in place: read it back.
        std::vector<char> back(size + 1);
        if (!readAll(fd, back)) {
            ok = false;
            error = errno;
        } else if (back.size() != size || !std::equal(back.begin(), back.end(), bytes)) {
            ::close(fd);
            ::unlink(name.c_str());
            why = "the file written does not hold the text";
            return false;
        }
    }
    ::close(fd);
    if (!ok) {
        ::unlink(name.c_str());
        why = error ? errnoText(error) : std::string("write failed");
        return false;
    }
    return true;
}

// Makes a rename or link in `folder` durable.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::fsync(fd) != 0) {
        // The entry is in place; only its durability across a power loss
        // is in doubt, as for any file the system writes.
    }
    ::close(fd);
}

#endif

} // namespace

void setJobFileReplaceHook(void (*hook)(const std::string& target))
{
    t_beforeReplace = hook;
}

#ifndef _WIN32

bool copyJobFile(const char* from, const char* to, std::string& why)
{
    const int fd = openPlainFile(from, O_RDONLY, LinkAtName::Follow, &why);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        why = errnoText(errno);
        ::close(fd);
        return false;
    }
    std::vector<char> bytes(static_cast<std::size_t>(info.st_size) + 1);
    const bool read = readAll(fd, bytes);
    const int error = errno;
    ::close(fd);
    if (!read) {
        why = errnoText(error);
        return false;
    }
    std::string name;
    // A short temporary name in the folder: the copy's own name may leave
    // no room for a suffix.
    const std::string base = folderOf(to) + "/.ovkcopy";
    if (!writeTemporary(base, bytes.data(), bytes.size(), static_cast<int>(info.st_mode & 07777), name, why))
        return false;
    // A link never replaces an existing file.
    const bool linked = ::link(name.c_str(), to) == 0;
    const int linkError = errno;
    ::unlink(name.c_str());
    if (!linked) {
        why = errnoText(linkError);
        return false;
    }
    syncFolder(folderOf(to));
    return true;
}

bool writeJobFile(const char* path, const std::string& text)
{
    // The path's bytes are used as given in every step: a name the locale
    // cannot decode must not become the name of another file.
    std::string target = path;
    int mode = -1;
    struct stat info {};
    if (::lstat(path, &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // A link stays a link: the file it names is replaced.
            char* real = ::realpath(path, nullptr);
            if (!real) {
                notWritten(path, "a link to no file: " + errnoText(errno));
                return false;
            }
            target = real;
            std::free(real);
            if (::stat(target.c_str(), &info) != 0) {
                notWritten(path, errnoText(errno));
                return false;
            }
        }
        // A FIFO, a device or a folder at the path is never replaced by a
        // job file.
        if (!S_ISREG(info.st_mode)) {
            notWritten(path, "not a regular file");
            return false;
        }
        // A file the user may not write is not replaced either.
        if (::access(target.c_str(), W_OK) != 0) {
            notWritten(path, errnoText(errno));
            return false;
        }
        mode = static_cast<int>(info.st_mode & 07777);
    } else if (errno != ENOENT) {
        notWritten(path, errnoText(errno));
        return false;
    }

    // Written to a temporary file beside the target and renamed over it only
    // when complete: a failed or interrupted write never leaves a truncated
    // job file behind. The temporary name is short, so that any name the
    // file system holds can be saved (the target's own name plus a suffix
    // would be too long for a name of 249 bytes or more), and hidden, so
    // that no listing of job files takes it for one.
    const std::string folder = folderOf(target);
    std::string name;
    std::string why;
    int failure = 0;
    if (!writeTemporary(folder + "/.ovkjob", text.data(), text.size(), mode, name, why, &failure)) {
        if (failure == EACCES && onlyInPlace(target, folder))
            return writeInPlace(path, target, text);
        notWritten(path, why);
        return false;
    }
    if (const auto hook = t_beforeReplace)
        hook(target);
    // The path may have changed while the text was written, flushed and
    // read back: what is there now must still be a regular file (or
    // nothing). A rename cannot be made conditional, so this narrows the
    // window to the rename itself; it cannot close it.
    struct stat now {};
    if (::lstat(target.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
        ::unlink(name.c_str());
        notWritten(path, "not a regular file (put there during the save)");
        return false;
    }
    if (::rename(name.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        notWritten(path, errnoText(error));
        return false;
    }
    syncFolder(folder);
    return true;
}

#else

bool copyJobFile(const char* from, const char* to, std::string& why)
{
    QFile original(QFile::decodeName(from));
    if (original.copy(QFile::decodeName(to)))
        return true;
    why = original.errorString().toStdString();
    return false;
}

bool writeJobFile(const char* path, const std::string& text)
{
    const QString name = QFile::decodeName(path);
    QSaveFile file(name);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        notWritten(path, file.errorString().toStdString());
        return false;
    }
    const qint64 size = static_cast<qint64>(text.size());
    if (file.write(text.data(), size) != size) {
        notWritten(path, file.errorString().toStdString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        notWritten(path, file.errorString().toStdString());
        return false;
    }
    return true;
}

#endif

} // namespace ovk

bool ProgramJOB::storeFile(const char* path, const char* date)
{
    std::cout << "Job file:" << (path ? path : "") << "|" << "\n";
    if (!path || !*path) {
        std::cout << "Job file not written: no path\n";
        return false;
    }
    {
        // open takes no file whose name has no extension.
        std::string name;
        std::string suffix;
        ovk::jobNameParts(path, name, suffix);
        if (suffix.empty()) {
            std::cout << "Job file not written: " << path << ": no file-name extension, which open refuses\n";
            return false;
        }
    }
    std::vector<int> lines;
    const std::string stamp = date ? std::string(date) : std::string();
    std::string text;
    const std::string bad = ovk::jobFileText(*this, stamp, text, lines);
    if (!bad.empty()) {
        std::cout << "Job file not written: " << path << ": " << bad << "\n";
        return false;
    }
    // A job marked with a format version whose positions open moves to a
    // newer layout would open with other position values. (No version is
    // written as the current one.)
    if (!getProgramVersion().empty() && ovk::jobVersionMovesPositions(getProgramVersion()) && positionSegment) {
        for (const auto& entry : positionSegment->positions) {
            const RobotPos* pos = entry.second;
            if (pos && (pos->ctype == RobotPos::POS_P || pos->ctype == RobotPos::POS_E || pos->ctype == RobotPos::POS_RP
                        || pos->ctype == RobotPos::POS_AP)) {
                std::cout << "Job file not written: " << path << ": open moves the values of position "
                          << ovk::lineText(entry.first) << " in a file of version " << getProgramVersion() << "\n";
                return false;
            }
        }
    }
    if (text.size() > ovk::kJobFileMaxBytes) {
        std::cout << "Job file not written: " << path << ": larger than open reads (more than "
                  << ovk::kJobFileMaxBytes / (1024 * 1024) << " MiB)\n";
        return false;
    }
    std::string fault;
    if (ovk::jobReadLockHeld()) {
        fault = ovk::jobTextFault(*this, text, stamp, lines);
    } else {
        // The reader keeps its state in globals: one read at a time.
        std::lock_guard<std::mutex> lock(mutex_open_jobfile);
        fault = ovk::jobTextFault(*this, text, stamp, lines);
    }
    if (!fault.empty()) {
        std::cout << "Job file not written: " << path << ": " << fault << "\n";
        return false;
    }
    return ovk::writeJobFile(path, text);
}

bool ProgramJOB::storeFile(const std::string& date)
{
    return storeFile(jobName.c_str(), date.c_str());
}
