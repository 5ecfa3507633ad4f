// ProgramJOB::open: a job file becomes a job program. Runs the scanner and
// the parser over the file, checks the result, migrates an older format
// version step by step to the current one (writing the file back after each
// step, the original kept beside it first) and reconciles robot type and
// cooperative flag with the caller's.
#include "jobfile.h"

#include <cstdio>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <cerrno>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "plainfile.h"
#include "program.h"
#include "robotpos.h"
#include "wholeprogram.h"

namespace ovk {

namespace {
thread_local bool t_readLockHeld = false;

bool isKeyword(const Command* command, const char* keyword)
{
    return command && command->text == keyword;
}
}

bool jobReadLockHeld()
{
    return t_readLockHeld;
}

std::string jobBackupPath(const std::string& path)
{
    for (int n = 0; n < 1000; ++n) {
        std::string candidate = path + ".bak";
        if (n)
            candidate += std::to_string(n);
        // The name's bytes as they are: a name the locale cannot decode
        // must not be taken for another one.
#ifdef _WIN32
        if (!QFileInfo::exists(QFile::decodeName(candidate.c_str())))
            return candidate;
#else
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0 && errno == ENOENT)
            return candidate;
#endif
    }
    return std::string();
}

int jobShapeFault(const ProgramJOB& job)
{
    const CommandList* commands = job.getCmdList();
    if (!commands || commands->size() < 2)
        return kJobOpenTooShort;
    const bool nopFirst = isKeyword(commands->front(), "NOP");
    const bool endLast = isKeyword(commands->back(), "END");
    if (nopFirst && endLast)
        return -1;
    return !nopFirst && !endLast ? kJobOpenNoNopNoEnd : !nopFirst ? kJobOpenNoNop : kJobOpenNoEnd;
}

// The job's name and suffix from its path: MAIN and .JBR for
// robotJob/R1/MAIN.JBR. Empty suffix when the file name has no ".".
void jobNameParts(const std::string& path, std::string& name, std::string& suffix)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < begin) {
        name = path.substr(begin);
        suffix.clear();
        return;
    }
    name = path.substr(begin, dot - begin);
    suffix = path.substr(dot);
}

const char* jobOpenErrorText(int code)
{
    switch (code) {
    case kJobOpenTooShort: return "the job has fewer than two instructions";
    case kJobOpenRobotMismatch: return "the robot type or cooperative flag differs";
    case kJobOpenSyntax: return "the text is not a job file";
    case kJobOpenNoNop: return "NOP is not the first instruction";
    case kJobOpenNoEnd: return "END is not the last instruction";
    case kJobOpenNoNopNoEnd: return "NOP is not the first instruction and END not the last";
    case kJobOpenUnreadable: return "no readable regular file";
    case kJobOpenBadArgument: return "a missing argument or no file-name extension";
    case kJobOpenTooLarge: return "the file is too large";
    default: return "refused";
    }
}

} // namespace ovk

namespace {

const char kCurrentVersion[] = "1.0.5";

// Re-layout of a position's values: entry i of `source` names the old value
// that becomes value i, or -1 for a new literal 0.0. Every value moves with
// its binding (a number or a variable); bindings of dropped values are freed.
void relayout(RobotPos& pos, const int (&source)[RobotPos::kValueCount])
{
    double data[RobotPos::kValueCount];
    ParaVarCommand* bindings[RobotPos::kValueCount];
    bool used[RobotPos::kValueCount] = {};
    for (int i = 0; i < RobotPos::kValueCount; ++i) {
        const int from = source[i];
        if (from >= 0) {
            data[i] = pos.data[from];
            bindings[i] = pos.paraVarData[from];
            used[from] = true;
        } else {
            data[i] = 0.0;
            bindings[i] = new ParaVarCommand();
        }
    }
    for (int i = 0; i < RobotPos::kValueCount; ++i) {
        if (!used[i])
            delete pos.paraVarData[i];
    }
    for (int i = 0; i < RobotPos::kValueCount; ++i) {
        pos.data[i] = data[i];
        pos.paraVarData[i] = bindings[i];
    }
}

// Format before 1.0.0 to 1.0.0: 14 values to 17 (three new values after the
// second; values 17 to 20 stay, the old values 14 to 16 are overwritten).
const int kLayoutA[RobotPos::kValueCount] = {0, 1, -1, -1, -1, 2, 3, 4, 5, 6, 7,
                                             8, 9, 10, 11, 12, 13, 17, 18, 19, 20};
// 1.0.0 to 1.0.1: 17 values to 21.
const int kLayoutB[RobotPos::kValueCount] = {0, 1, 2, 3, 4, -1, -1, 5, 6, 7, 8,
                                             9, 10, -1, 11, 12, 13, 14, 15, 16, -1};

void relayoutPositions(ProgramJOB& job, const int (&source)[RobotPos::kValueCount])
{
    PositionSegment* positions = job.getAllPosition();
    if (!positions)
        return;
    for (auto& entry : positions->positions) {
        RobotPos* pos = entry.second;
        if (!pos)
            continue;
        switch (pos->ctype) {
        case RobotPos::POS_P:
        case RobotPos::POS_E:
        case RobotPos::POS_RP:
        case RobotPos::POS_AP:
            relayout(*pos, source);
            break;
        default:
            break;
        }
    }
}

// Refuses a parsed job: it is freed and whole_program no longer names it.
ProgramJOB* refuse(ProgramJOB* job, int& err, int code)
{
    if (ovk_own_whole_program == job)
        ovk_own_whole_program = nullptr;
    delete job;
    err = code;
    return nullptr;
}

// The job file's write-backs during one open. Nothing is written unless
// the original was first kept beside the file; the original is kept only
// once a text has passed the read-back guard and is about to be written,
// so an open whose write-back is refused leaves no backup behind. Once the
// original cannot be kept or a write fails, the file is left as it is and
// the job goes on in memory only (old jobs on read-only media still open).
class WriteBack {
public:
    WriteBack(const char* path, bool needed) : m_path(path), m_enabled(needed) {}

    // Writes the job back only when its text reads back as exactly the same
    // job: a write-back never turns a job the reader accepted into one it
    // refuses or reads differently.
    void write(ProgramJOB& job)
    {
        if (!m_enabled)
            return;
        const std::string date = getSysTime();
        std::vector<int> lines;
        std::string text;
        std::string fault = ovk::jobFileText(job, date, text, lines);
        if (fault.empty())
            fault = ovk::jobTextFault(job, text, date, lines);
        if (!fault.empty()) {
            std::cout << "Job file not written: " << m_path << ": " << fault << "\n";
            stop();
            return;
        }
        if (!m_kept) {
            m_kept = keepOriginal();
            if (!m_kept) {
                stop();
                return;
            }
        }
        std::cout << "Job file:" << m_path << "|" << "\n";
        if (!ovk::writeJobFile(m_path, text))
            stop();
    }

private:
    void stop()
    {
        m_enabled = false;
        std::cout << "Job file not updated, the job is opened as read: " << m_path << "\n";
    }

    // Keeps the original under a free backup name, so that the values the
    // writer cannot express (and any later fault) never cost the user's
    // only copy.
    bool keepOriginal() const
    {
        const std::string backup = ovk::jobBackupPath(m_path);
        if (backup.empty()) {
            std::cout << "Job file original not kept: no free backup name for " << m_path << "\n";
            return false;
        }
        std::string why;
        if (!ovk::copyJobFile(m_path, backup.c_str(), why)) {
            std::cout << "Job file original not kept as " << backup << ": " << why << "\n";
            return false;
        }
        std::cout << "Job file original kept as " << backup << "\n";
        return true;
    }

    const char* m_path;
    bool m_enabled = false;
    bool m_kept = false;
};

struct MigrationStep {
    const char* from;
    const char* to;
    const int (*layout)[RobotPos::kValueCount];
};

const MigrationStep kSteps[] = {
    {"", "1.0.0", &kLayoutA},
    {"1.0.0", "1.0.1", &kLayoutB},
    {"1.0.1", "1.0.2", nullptr},
    {"1.0.2", "1.0.3", nullptr},
    {"1.0.3", "1.0.4", nullptr},
    {"1.0.4", kCurrentVersion, nullptr},
};

// Whether the migration runs the step from `from` for a file at `version`.
bool migrationPasses(const std::string& version, const char* from)
{
    bool reached = false;
    for (const MigrationStep& step : kSteps) {
        reached = reached || version == step.from;
        if (reached && std::string(step.from) == from)
            return true;
    }
    return false;
}

// Runs every migration step from the job's version up to the current one,
// writing the job back after each.
void migrate(ProgramJOB& job, const char* doubleRobot, WriteBack& back)
{
    for (const MigrationStep& step : kSteps) {
        if (job.getProgramVersion() != step.from)
            continue;
        if (step.layout)
            relayoutPositions(job, *step.layout);
        job.setProgramVersion(step.to);
        back.write(job);
        if (std::string(step.from) == "1.0.1" && job.getCmdRobotWetherDB().empty()) {
            job.setProgramWetherDB(doubleRobot);
            back.write(job);
        }
    }
}

// The file at `path` opened for reading when it is a regular file (or a
// link to one), else null. Anything else is never opened (opening a device
// can act on it, opening a FIFO waits for a writer).
FILE* openRegular(const char* path)
{
#ifdef _WIN32
    return QFileInfo(QFile::decodeName(path)).isFile() ? std::fopen(path, "rb") : nullptr;
#else
    const int fd = ovk::openPlainFile(path, O_RDONLY, ovk::LinkAtName::Follow);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
#endif
}

} // namespace

namespace ovk {

bool jobVersionMovesPositions(const std::string& version)
{
    bool reached = false;
    for (const MigrationStep& step : kSteps) {
        reached = reached || version == step.from;
        if (reached && step.layout)
            return true;
    }
    return false;
}

} // namespace ovk

namespace {

enum class ReadResult { Done, TooLarge, Failed };

// The whole file, at most kJobFileMaxBytes of it.
ReadResult readWhole(FILE* file, std::string& text)
{
    // Room for the whole file and the scanner's two end marks, so that the
    // text is never moved while it is read.
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && info.st_size > 0) {
        if (static_cast<unsigned long long>(info.st_size) > ovk::kJobFileMaxBytes)
            return ReadResult::TooLarge;
        text.reserve(static_cast<std::size_t>(info.st_size) + 2);
    }
    char block[65536];
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof block, file);
        if (n > 0) {
            if (text.size() + n > ovk::kJobFileMaxBytes)
                return ReadResult::TooLarge;
            text.append(block, n);
        }
        if (n < sizeof block)
            return std::ferror(file) ? ReadResult::Failed : ReadResult::Done;
    }
}

// Marks the read lock as this thread's while open holds it, so that what
// open calls does not take it again.
struct ReadLockMark {
    ReadLockMark() { ovk::t_readLockHeld = true; }
    ~ReadLockMark() { ovk::t_readLockHeld = false; }
};

} // namespace

ProgramJOB* ProgramJOB::open(const char* path, const char* robotType, int& err, const char* doubleRobot)
{
    // The scanner and the parser keep their state in globals: one read at a
    // time, released on every return.
    std::lock_guard<std::mutex> lock(mutex_open_jobfile);
    const ReadLockMark mark;

    if (!path || !robotType || !doubleRobot) {
        std::cout << "Open job file refused: missing argument\n";
        err = ovk::kJobOpenBadArgument;
        return nullptr;
    }
    std::string name;
    std::string suffix;
    ovk::jobNameParts(path, name, suffix);
    if (suffix.empty()) {
        std::cout << "Open job file refused: no file-name extension: " << path << "\n";
        err = ovk::kJobOpenBadArgument;
        return nullptr;
    }

    // Only a regular file is read: a directory opens for reading on some
    // systems and then fails in the scanner, and a FIFO would block. The
    // path's bytes are used as given (a name the locale cannot decode names
    // no other file), and the file checked is the file read.
    FILE* file = openRegular(path);
    if (!file) {
        std::cout << "打开作业文件 " << path << " 失败" << "\n" << "0" << std::flush;
        err = ovk::kJobOpenUnreadable;
        return nullptr;
    }
    // The whole file is read into memory and scanned there (see
    // readJobText), up to a size no job comes near.
    std::string text;
    const ReadResult read = readWhole(file, text);
    std::fclose(file);
    if (read == ReadResult::TooLarge) {
        std::cout << "Job file too large to open (more than " << ovk::kJobFileMaxBytes / (1024 * 1024)
                  << " MiB): " << path << "\n";
        err = ovk::kJobOpenTooLarge;
        return nullptr;
    }
    if (read == ReadResult::Failed) {
        std::cout << "打开作业文件 " << path << " 失败" << "\n" << "0" << std::flush;
        err = ovk::kJobOpenUnreadable;
        return nullptr;
    }

    ProgramJOB* job = ovk::readJobText(std::move(text), false).release();
    if (!job) {
        std::cout << "Open and parse file fail: dadada" << path << "\n";
        err = ovk::kJobOpenSyntax;
        return nullptr;
    }

    const int shape = ovk::jobShapeFault(*job);
    if (shape >= 0) {
        std::cout << "Open and parse file fail: pro" << path << "\n";
        return refuse(job, err, shape);
    }

    std::cout << "Open and parse file success:" << path << "\n";
    job->setJobName(name.c_str());
    job->setJobNameSuffix(suffix.c_str());

    // Everything that decides the result is known before anything is
    // written: a job that is refused leaves its file untouched.
    const std::string version = job->getProgramVersion();
    std::string flag = job->getCmdRobotWetherDB();
    if (flag.empty() && migrationPasses(version, "1.0.1"))
        flag = doubleRobot;
    const bool fillFlag = flag.empty();
    // An empty flag becomes NoCooperative.
    const bool flagMismatch = fillFlag ? std::string(doubleRobot) == "Cooperative" : flag != doubleRobot;
    const std::string type = job->getCmdRobotType();
    const bool fillType = type != robotType && type.empty();
    const bool typeMismatch = type != robotType && !type.empty();
    if (flagMismatch || typeMismatch) {
        std::cout << "作业中的机器人类型与当前机器人类型不一致 文件名：" << path << "\n";
        return refuse(job, err, ovk::kJobOpenRobotMismatch);
    }

    WriteBack back(path, migrationPasses(version, "1.0.4") || fillFlag || fillType);
    migrate(*job, doubleRobot, back);

    std::cout << "whole_program->getCmdRobotWetherDB()" << job->getCmdRobotWetherDB() << "\n";

    // Cooperative flag: an empty one becomes NoCooperative (and the file
    // says so from now on).
    if (job->getCmdRobotWetherDB().empty()) {
        job->setProgramWetherDB("NoCooperative");
        back.write(*job);
    }
    // Robot type: an empty one becomes the caller's (also one the file
    // cannot hold: the job then goes on in memory, as the write-back
    // refuses it).
    if (job->getCmdRobotType() != robotType && job->robotTypeSegment) {
        job->robotTypeSegment->setRobottype(robotType);
        back.write(*job);
    }
    return job;
}
