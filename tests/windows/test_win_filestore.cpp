// The Windows download target's store step on the stand-in for KERNEL32:
// the finished file replaces the old one in one step, and a move that
// fails leaves the old file as it was.
#include "replacefile.h"
#include "winplatform.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>

namespace {

namespace wp = ovk::win::platform;

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// A downloaded job's finished file takes the job's name over the old file:
// when the move succeeds the name holds the new bytes and the finished file
// is gone; when it fails (the system refuses it) the old file is still
// there, the same file with its bytes whole, none of the new bytes at the
// name, and the finished file is left to its maker. Before: the old file
// was removed first, so a move that failed left neither.
TEST(WinDownloadStore, TheOldFileIsReplacedInOneStepOrLeftWhole)
{
    const struct {
        const char* what;
        unsigned long failure;   // what the stand-in's move gives (0: it moves)
    } cases[] = {
        {"the move succeeds", 0},
        {"the move fails", EACCES},
    };
    const QByteArray oldBytes = "the old job\n", newBytes = "the controller's job, a little longer\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString job = dir.path() + QStringLiteral("/A.JBR");
        const QString finished = dir.path() + QStringLiteral("/.ovk-download-x");
        ASSERT_TRUE(writeFile(job, oldBytes));
        ASSERT_TRUE(writeFile(finished, newBytes));
        const ino_t oldFile = inodeOf(job);
        const ino_t newFile = inodeOf(finished);
        wp::failNextMove(c.failure);
        QString error;
        const bool stored = ovk::filechannel::replaceFileInOneStep(finished, job, error);
        wp::failNextMove(0);
        const bool fails = c.failure != 0;
        EXPECT_EQ(stored, !fails);
        EXPECT_EQ(error.isEmpty(), !fails) << error.toStdString();
        EXPECT_EQ(readFile(job), fails ? oldBytes : newBytes);
        EXPECT_EQ(inodeOf(job), fails ? oldFile : newFile);
        EXPECT_EQ(QFile::exists(finished), fails);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                  fails ? 2 : 1);
    }
}
