// Storing a job file: the text the writer makes is read back with the
// job-file reader before it replaces anything, so that a job is never
// written in a form that cannot be opened again; and the file is replaced
// without ever leaving half a job behind.
#include "jobopen.h"

#include <cerrno>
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

#include "jobparser.h"
#include "parsersupport.h"
#include "program.h"

namespace ovk {

std::unique_ptr<ProgramJOB> readJobText(std::string text, bool quiet, int* errorLine)
{
    if (errorLine)
        *errorLine = 0;
    // The scanner reads the whole text in place: one long token then costs
    // one pass over its characters, where reading a file in blocks makes
    // the scanner start the unfinished token again after every block.
    text.append(2, '\0');

    ProgramJOB* const before = whole_program;
    parserSetErrorsQuiet(quiet);
    std::unique_ptr<ProgramJOB> job;
    if (yy_scan_buffer(&text[0], text.size())) {
        yylineno = 0;
        const int result = yyparse();
        yylex_destroy();
        if (result == 0 && whole_program && whole_program != before)
            job.reset(whole_program);
        else if (errorLine && parserLastErrorLine() >= 0)
            *errorLine = parserLastErrorLine() + 1;
    } else {
        yylex_destroy();
    }
    parserSetErrorsQuiet(false);
    if (quiet || !job)
        whole_program = before;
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

std::string lineNamed(const std::string& text, long number)
{
    return "line " + std::to_string(number) + " \"" + lineOf(text, number) + "\"";
}

} // namespace

std::string jobTextFault(const ProgramJOB& job, const std::string& text, const std::string& date,
                         const std::vector<int>& instructionLines, std::unique_ptr<ProgramJOB>* readBack)
{
    int errorLine = 0;
    std::unique_ptr<ProgramJOB> kept;
    std::unique_ptr<ProgramJOB>& back = readBack ? *readBack : kept;
    back = readJobText(text, true, &errorLine);
    if (!back) {
        if (errorLine > 0)
            return "the reader refuses " + lineNamed(text, errorLine);
        return "the reader refuses the text";
    }
    std::vector<const Command*> written;
    if (const std::list<Command*>* list = job.getCmdList()) {
        for (const Command* c : *list) {
            if (c)
                written.push_back(c);
        }
    }
    std::vector<const Command*> read;
    if (const std::list<Command*>* list = back->getCmdList()) {
        for (const Command* c : *list)
            read.push_back(c);
    }
    const auto same = [](const Command* a, const Command* b) { return a->type == b->type && a->logout == b->logout; };
    std::size_t i = 0;
    while (i < written.size() && i < read.size() && same(written[i], read[i]))
        ++i;
    if (i != written.size() || i != read.size()) {
        const std::string counts = " (" + std::to_string(written.size()) + " instructions written, "
                                   + std::to_string(read.size()) + " read back)";
        // The first instruction whose line, read alone, is not that one
        // instruction (a line that holds two instructions shifts all that
        // follow, so the first difference of kind may lie after it).
        std::size_t culprit = i;
        for (std::size_t j = 0; j <= i && j < written.size(); ++j) {
            const std::unique_ptr<ProgramJOB> alone = readJobText("NOP\n" + written[j]->toString() + "\nEND\n", true);
            const std::list<Command*>* list = alone ? alone->getCmdList() : nullptr;
            if (!list || list->size() != 3 || !same(*std::next(list->begin()), written[j])) {
                culprit = j;
                break;
            }
        }
        if (culprit < written.size() && culprit < instructionLines.size())
            return lineNamed(text, instructionLines[culprit]) + " does not read back as its instruction" + counts;
        return "the text does not read back as the job's instructions" + counts;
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

// Whether the file at `path` may be written by this user but its folder may
// not: no temporary file can be made beside it, so only an in-place write
// can store it. (An immutable folder or file refuses with another error,
// and stays as it is.)
bool onlyInPlace(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK) == 0 || errno != EACCES)
        return false;
    struct stat info {};
    return ::stat(file.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.constData(), W_OK) == 0;
}

// Rewrites the file in place without ever leaving less than a whole job:
// the room for the new text is reserved before anything is changed (a full
// disk refuses here, with the file untouched), the new bytes are written
// over the old ones and the file cut to the new size only then, the old
// bytes are put back when a write fails, and the data is on disk before
// success is reported.
bool writeInPlace(const char* path, const QString& name, const std::string& text)
{
    const QByteArray file = QFile::encodeName(name);
    const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        notWritten(path, std::strerror(errno));
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        notWritten(path, "not a regular file");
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

#endif

} // namespace

bool writeJobFile(const char* path, const std::string& text)
{
    const QString name = QFile::decodeName(path);
    // Written to a temporary file beside the target and renamed over it only
    // when complete: a failed or interrupted write never leaves a truncated
    // job file behind.
    QSaveFile file(name);
#ifdef _WIN32
    file.setDirectWriteFallback(true);
#endif
    if (!file.open(QIODevice::WriteOnly)) {
#ifndef _WIN32
        if (onlyInPlace(name))
            return writeInPlace(path, name, text);
#endif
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

} // namespace ovk

bool ProgramJOB::storeFile(const char* path, const char* date)
{
    std::cout << "Job file:" << (path ? path : "") << "|" << "\n";
    if (!path || !*path) {
        std::cout << "Job file not written: no path\n";
        return false;
    }
    std::vector<int> lines;
    const std::string stamp = date ? std::string(date) : std::string();
    const std::string text = fileText(stamp, &lines);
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
