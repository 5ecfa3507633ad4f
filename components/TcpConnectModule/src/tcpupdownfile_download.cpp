// The file channel's downloads: configuration, log, job and ENI files.
#include "tcpupdownfile.h"

#include "downloadtarget.h"
#include "frame.h"
#include "jsonread.h"
#include "jsonwriter.h"
#include "robot.h"
#include "tcpupdownfile_util.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

using namespace ovk::jsonread;
using namespace ovk::filechannel;

namespace {

// "size" of an announcement: a whole number of bytes, at least 0. A missing
// size is no size (read as 0 it would pass for an empty file).
bool readSize(const Json::Value& root, qint64& size)
{
    double d = 0.0;
    if (!has(root, "size"))
        return false;
    if (!readDoubleMember(root, "size", d) || !(d >= 0.0) || d > 9.0e15 || std::floor(d) != d)
        return false;
    size = static_cast<qint64>(d);
    return true;
}

} // namespace

// ---- download -----------------------------------------------------------------

void TcpUpDownFile::setDownloadFileNameList(QString dir, int count, QStringList names)
{
    // A list queued into the folder of the one before it goes on in the
    // folder that one opened; another folder is resolved anew.
    if (localDirFd >= 0 && QDir::cleanPath(dir) != QDir::cleanPath(localDir)) {
        ::close(localDirFd);
        localDirFd = -1;
    }
    localDir = dir;
    downloadCount = count;
    downloadNames = names;
    if (count != names.size())
        colseCurrentOperation(QStringLiteral("控制器发送数据有误"));
}

void TcpUpDownFile::appendDownFile(TransTypeFun kind, QString dir, int count, QStringList names)
{
    if (!isDownloadKind(kind))
        return;
    queueKinds.append(kind);
    queueDirs.append(dir);
    queueCounts.append(count);
    queueNames.append(names);
}

void TcpUpDownFile::sendDownLoadFileRequest()
{
    QString name;
    if (transType == TRANS_CONFIG_DOWNLOAD || transType == TRANS_LOG_DOWNLOAD) {
        if (downloadIndex < 0 || downloadIndex >= downloadNames.size())
            return;
        name = downloadNames.at(downloadIndex);
    } else if (transType == TRANS_JOB_DOWNLOAD) {
        if (jobDownloadIndex < 0)
            return;
        // A name too long for a local file is skipped with a report; the
        // rest of the list goes on.
        while (jobDownloadIndex < jobDownloadNames.size()
               && !fitsLocalName(jobDownloadNames.at(jobDownloadIndex), kMaxNameBytes)) {
            qDebug() << "file channel: job name too long for a local file, skipped:"
                     << jobDownloadNames.at(jobDownloadIndex);
            noteJobSkipped(jobDownloadNames.at(jobDownloadIndex));
            ++jobDownloadIndex;
        }
        if (jobDownloadIndex >= jobDownloadNames.size()) {
            endOfDownloadList(false);
            return;
        }
        name = jobDownloadNames.at(jobDownloadIndex);
    } else {
        return;
    }
    Json::Value root(Json::objectValue);
    root["name"] = name.toStdString();
    expectProgress();
    downloadStep = DownloadRequested;
    sendFileData(kDownloadRequest, jsonPayload(root));
}

void TcpUpDownFile::recDownLoadFileInfo(const QByteArray& data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    const QString answer = readQString(root, "answer");
    // A name with a zero byte matches no request.
    QString name;
    if (!readFileName(root, "name", name))
        name.clear();
    qint64 size = 0;
    const bool sizeOk = readSize(root, size);
    if ((transType == TRANS_CONFIG_DOWNLOAD || transType == TRANS_LOG_DOWNLOAD
         || transType == TRANS_JOB_DOWNLOAD) && downloadStep != DownloadRequested) {
        // No request of ours awaits an answer (a doubled one, or one for a
        // file already under way): taken, it would acknowledge ahead of the
        // controller and a later end would close the next file.
        qDebug() << "file channel: download answer out of turn ignored:" << name;
        return;
    }
    if (answer == QLatin1String("yes") && !sizeOk)
        qDebug() << "file channel: download announced without a usable size:" << name;

    if (transType == TRANS_CONFIG_DOWNLOAD || transType == TRANS_LOG_DOWNLOAD) {
        if (answer != QLatin1String("yes")) {
            colseCurrentOperation(transType == TRANS_CONFIG_DOWNLOAD
                                      ? QStringLiteral("控制器拒绝下载配置文件")
                                      : QStringLiteral("控制器拒绝下载日志文件"));
            return;
        }
        const QString expected = (downloadIndex >= 0 && downloadIndex < downloadNames.size())
                                     ? downloadNames.at(downloadIndex) : QString();
        if (expected.isEmpty() || name != expected || !sizeOk) {
            colseCurrentOperation(QStringLiteral("文件名有误：") + name + QStringLiteral(" -- ") + expected);
            return;
        }
        noteProgress();
        delete downloadFile;
        downloadFile = nullptr;
        downloadName = name;
        downloadSize = size;
        downloadWritten = 0;
        downloadOverflow = false;
        downloadWriteError.clear();
        downloadStep = DownloadReceiving;
        sendFileData(kDownloadReady, QByteArray());
        expectedBlockSeq = 1;
    } else if (transType == TRANS_JOB_DOWNLOAD) {
        if (answer != QLatin1String("yes")) {
            colseCurrentOperation(QStringLiteral("控制器拒绝下载程序"));
            return;
        }
        const QString expected = (jobDownloadIndex >= 0 && jobDownloadIndex < jobDownloadNames.size())
                                     ? jobDownloadNames.at(jobDownloadIndex) : QString();
        if (expected.isEmpty() || name != expected) {
            colseCurrentOperation(QStringLiteral("程序下载失败：") + name + QStringLiteral(" -- ") + expected);
            return;
        }
        noteProgress();
        if (!sizeOk) {
            // That file's announcement is unusable: it is skipped as an
            // empty one is (no 0x5524, the next request follows), and the
            // local file is left as it is.
            skipJobDownload(name);
            return;
        }
        delete jobDownloadFile;
        jobDownloadFile = nullptr;
        jobDownloadName = name;
        jobDownloadSize = size;
        jobDownloadWritten = 0;
        jobDownloadOverflow = false;
        jobDownloadWriteError.clear();
        if (size == 0) {
            // Nothing to receive and no local file to make. The differing
            // local file goes: kept, it would look in sync and a later job
            // upload would push its stale content back over the controller's
            // copy. Not when the controller listed a digest of some content:
            // then the empty announcement contradicts its own list.
            const QString listed = jobDownloadIndex < jobDownloadDigests.size()
                                       ? jobDownloadDigests.at(jobDownloadIndex) : QString();
            static const QString emptyMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
            if (!listed.isEmpty() && !sameDigest(listed, emptyMd5)) {
                qDebug() << "file channel: job announced empty, listed with MD5" << listed << ":" << name;
                skipJobDownload(name);
                return;
            }
            const QString path = getFileDirFullName(name);
            // Looked at and removed in the folder opened at the start.
            const int folder = path.isEmpty() ? -1 : jobFolder(jobRobotOf(name));
            const QByteArray leaf = QFile::encodeName(QFileInfo(path).fileName());
            const ovk::LocalEntry kind = folder < 0 ? ovk::LocalEntry::Absent
                                                    : ovk::localEntryAt(folder, leaf.constData());
            if (isOtherThanPlainFile(kind)) {
                // Only a plain file goes: a link, a FIFO or anything else
                // standing there is not the host's copy of the job.
                qDebug().noquote() << "file channel: job file not removed:" << path << "is"
                                   << QLatin1String(ovk::localEntryText(kind)) + QStringLiteral(", left as it is");
                skipJobDownload(name);
                return;
            }
            if (kind == ovk::LocalEntry::Plain && ::unlinkat(folder, leaf.constData(), 0) != 0)
                qDebug() << "Job file not removed:" << path;
            else if (kind != ovk::LocalEntry::Unreadable)
                settleListed(jobDownloadKey(jobDownloadIndex));   // no local file, as on the controller
            downloadStep = DownloadIdle;
            ++jobDownloadIndex;
            nextJobDownloadOrEnd(false);
            return;
        }
        downloadStep = DownloadReceiving;
        sendFileData(kDownloadReady, QByteArray());
        expectedBlockSeq = 1;
    }
}

DownloadTarget* TcpUpDownFile::openDownloadTarget(const QString& path, int folder, QString& refused)
{
    auto* file = new DownloadTarget(path, folder);
    if (folder < 0) {
        refused = QStringLiteral("not written: its folder cannot be opened (") + qt_error_string(errno)
                  + QLatin1Char(')');
        return file;
    }
    refused = whyNotWritable(file->entryAtName(), path);
    if (!refused.isEmpty())
        return file;   // not created: the entry stays as it is
    // A new file of its own beside the name: whatever appears at the name
    // from now on is never written through.
    file->open();
    return file;
}

int TcpUpDownFile::downloadFolder(const QString& path)
{
    // The transfer's folder is resolved once (it may be a link a host set
    // up); the folders below it are made and opened from it.
    if (localDirFd < 0) {
        judgeDirExist();
        localDirFd = ovk::openFolder(QFile::encodeName(localDir).constData());
        if (localDirFd < 0)
            return -1;
        DownloadTarget::clearLeftovers(localDirFd);
    }
    const QString root = QDir::cleanPath(localDir);
    const QString folder = QFileInfo(path).path();
    if (folder == root)
        return ::fcntl(localDirFd, F_DUPFD_CLOEXEC, 0);
    if (!folder.startsWith(root + QLatin1Char('/'))) {
        errno = EACCES;
        return -1;
    }
    const int below = ovk::openFolderBelow(localDirFd, QFile::encodeName(folder.mid(root.size() + 1)).toStdString(), true);
    if (below >= 0)
        DownloadTarget::clearLeftovers(below);
    return below;
}

QString TcpUpDownFile::whyNotWritable(ovk::LocalEntry kind, const QString& path)
{
    // A download replaces only a plain file, never one through a link
    // standing at its name (existing or dangling: its bytes would land
    // outside the folder), nor a FIFO, a device node, a socket or a folder.
    // The folders on the way may be links a host set up.
    if (!isOtherThanPlainFile(kind))
        return QString();
    return QStringLiteral("not written: ") + QLatin1String(ovk::localEntryText(kind))
           + QStringLiteral(" stands at ") + path + QStringLiteral(", left as it is");
}

void TcpUpDownFile::writeBlock(DownloadTarget* file, const char* bytes, qint64 size, qint64 announced,
                               qint64& written, bool& overflow, QString& writeError)
{
    if (!file || !file->isOpen() || overflow || !writeError.isEmpty())
        return;
    if (written + size > announced) {
        // More than announced: the file is refused at its finish.
        overflow = true;
        return;
    }
    if (!file->write(bytes, size)) {
        // A full disk, say: the file is refused at its finish, for this
        // reason.
        writeError = file->errorString();
        return;
    }
    written += size;
}

void TcpUpDownFile::recDownLoadFileData(const QByteArray& data)
{
    const bool single = transType == TRANS_CONFIG_DOWNLOAD || transType == TRANS_LOG_DOWNLOAD
                        || transType == TRANS_ENI_DOWNLOAD;
    if (!single && transType != TRANS_JOB_DOWNLOAD)
        return;
    if (data.size() < 2)
        return;
    // Blocks belong to an announced file (the ENI download announces none).
    if (transType != TRANS_ENI_DOWNLOAD && downloadStep != DownloadReceiving)
        return;

    if (single && !downloadFile) {
        judgeDirExist();
        const QString path = transType == TRANS_CONFIG_DOWNLOAD ? pathUnder(localDir, downloadName)
                                                                : getFileDirFullName(downloadName);
        if (path.isEmpty()) {
            colseCurrentOperation(transType == TRANS_LOG_DOWNLOAD ? QStringLiteral("创建日志文件失败")
                                  : transType == TRANS_ENI_DOWNLOAD ? QStringLiteral("创建ENI文件失败")
                                                                    : QStringLiteral("创建配置文件失败"));
            return;
        }
        QString refused;
        const int folder = downloadFolder(path);
        DownloadTarget* file = openDownloadTarget(path, folder, refused);
        if (folder >= 0)
            ::close(folder);   // the file holds its own copy
        if (!file->isOpen()) {
            // Refused for the entry at its name or its folder, or its
            // temporary file could not be made (no descriptor free, say):
            // the line says which, with the system's reason.
            if (refused.isEmpty())
                refused = QStringLiteral("cannot be created (") + file->errorString() + QStringLiteral("): ") + path;
            delete file;
            qDebug().noquote() << "file channel: file" << refused;
            const QString what = transType == TRANS_LOG_DOWNLOAD ? QStringLiteral("无法创建日志文件【")
                                 : transType == TRANS_ENI_DOWNLOAD ? QStringLiteral("无法创建ENI文件【")
                                                                   : QStringLiteral("无法创建配置文件【");
            colseCurrentOperation(what + path + QStringLiteral("】"));
            return;
        }
        downloadFile = file;
        downloadWritten = 0;
        downloadOverflow = false;
        downloadWriteError.clear();
    } else if (!single && !jobDownloadFile) {
        const QString path = getFileDirFullName(jobDownloadName);
        if (path.isEmpty())
            return;   // not a name of the job store: dropped unanswered
        // A file that did not open takes no bytes; its finish then fails
        // (with the reason, when the entry there is refused).
        jobDownloadFile = openDownloadTarget(path, jobFolder(jobRobotOf(jobDownloadName), true),
                                             jobDownloadWriteError);
        jobDownloadWritten = 0;
        jobDownloadOverflow = false;
        jobDownloadHash.reset();
    }

    // Sequence numbers are 16 bits and wrap after 65535.
    if (ovk::bytesToInt(data) != (expectedBlockSeq & 0xFFFF))
        return;
    noteProgress();
    // The controller may prepare the next block while this one is written:
    // whether the file arrived whole is told at its end, not here.
    sendFileData(kDownloadReady, QByteArray());
    expectedBlockSeq = (expectedBlockSeq + 1) & 0xFFFF;
    const char* const bytes = data.constData() + 2;
    const qint64 size = data.size() - 2;
    if (single) {
        writeBlock(downloadFile, bytes, size, downloadSize, downloadWritten, downloadOverflow, downloadWriteError);
    } else {
        const qint64 before = jobDownloadWritten;
        writeBlock(jobDownloadFile, bytes, size, jobDownloadSize, jobDownloadWritten, jobDownloadOverflow,
                   jobDownloadWriteError);
        if (jobDownloadWritten != before)
            jobDownloadHash.addData(bytes, static_cast<int>(size));
    }
}

bool TcpUpDownFile::commitDownload(DownloadTarget*& file, qint64 announced, qint64 written, bool overflow,
                                   const QString& writeError, QString& why)
{
    why.clear();
    const bool open = file && file->isOpen();
    if (!open && file && !writeError.isEmpty())
        why = writeError;   // the entry there was refused
    else if (!open)
        why = QStringLiteral("cannot be created") + (file ? QStringLiteral(" (") + file->errorString()
                                                             + QLatin1Char(')') : QString());
    else if (!writeError.isEmpty())
        why = QStringLiteral("cannot be written (") + writeError + QLatin1Char(')');
    else if (overflow || written != announced)
        why = QStringLiteral("arrived with other than its %1 announced bytes").arg(announced);
    else if (!file->finish())
        why = QStringLiteral("cannot be written (") + file->errorString() + QLatin1Char(')');
    if (why.isEmpty()) {
        // What stands at the name now: one put there since the file was
        // created is not replaced either. (One put there after this look
        // is replaced by the rename, as a link, never written through.)
        const QString refusedNow = whyNotWritable(file->entryAtName(), file->fileName());
        if (!refusedNow.isEmpty())
            why = refusedNow + QStringLiteral(" (put there during the download)");
        else if (!file->store())
            why = QStringLiteral("cannot be stored (") + file->errorString() + QLatin1Char(')');
    }
    // A file not stored is removed with its object (its own name only).
    delete file;
    file = nullptr;
    return why.isEmpty();
}

void TcpUpDownFile::sendFinish(bool ok)
{
    Json::Value root(Json::objectValue);
    root["finish"] = ok;
    sendFileData(kDownloadResult, jsonPayload(root));
}

void TcpUpDownFile::recDownloadFileFinish()
{
    if ((transType == TRANS_CONFIG_DOWNLOAD || transType == TRANS_LOG_DOWNLOAD
         || transType == TRANS_JOB_DOWNLOAD) && downloadStep != DownloadReceiving) {
        // Not the end of an announced file (a doubled end, or one that
        // comes after the next file was asked for): it ends nothing.
        qDebug() << "file channel: download end out of turn ignored";
        return;
    }
    downloadStep = DownloadIdle;
    if (transType == TRANS_CONFIG_DOWNLOAD || transType == TRANS_LOG_DOWNLOAD) {
        noteProgress();
        const bool hadFile = downloadFile != nullptr;
        bool ok;
        QString why;
        if (hadFile)
            ok = commitDownload(downloadFile, downloadSize, downloadWritten, downloadOverflow, downloadWriteError,
                                why);
        else
            ok = downloadSize == 0;   // an empty file makes no local file
        if (!ok) {
            if (!why.isEmpty())
                qDebug() << "file channel: file" << why << ":" << downloadName;
            sendFinish(false);
            colseCurrentOperation(transType == TRANS_CONFIG_DOWNLOAD
                                      ? QStringLiteral("下载文件出现问题，请重新下载")
                                      : QStringLiteral("下载日志文件出现问题，请重新下载"));
            return;
        }
        sendFinish(true);
        ++downloadIndex;
        if (downloadIndex < downloadCount && downloadIndex < downloadNames.size())
            sendDownLoadFileRequest();
        else
            endOfDownloadList(hadFile);
    } else if (transType == TRANS_JOB_DOWNLOAD) {
        noteProgress();
        if (!jobDownloadFile) {
            // No block came for this file. A name outside the job store is
            // not stored (its blocks go unanswered); any other was announced
            // with a size and ended without its bytes: the controller is
            // told, and both are reported. The list goes on.
            if (!getFileDirFullName(jobDownloadName).isEmpty()) {
                qDebug() << "file channel: job file ended without any of its" << jobDownloadSize
                         << "announced bytes:" << jobDownloadName;
                sendFinish(false);
            } else {
                qDebug() << "file channel: job name outside the job store, not stored:" << jobDownloadName;
            }
            skipJobDownload(jobDownloadName);
            return;
        }
        // A file that cannot be made or written here (its name, the disk),
        // whose bytes do not match its announced size or lack the digest the
        // controller listed is not stored: the local file stays, the
        // controller is told, the file is reported with the reason and the
        // list goes on (the controller has ended this file, so its next
        // request can follow).
        QString refused;
        const bool wrongSize = jobDownloadFile->isOpen() && jobDownloadWriteError.isEmpty()
                               && (jobDownloadOverflow || jobDownloadWritten != jobDownloadSize);
        const QString expected = jobDownloadIndex >= 0 && jobDownloadIndex < jobDownloadDigests.size()
                                     ? jobDownloadDigests.at(jobDownloadIndex) : QString();
        const QString got = QString::fromLatin1(jobDownloadHash.result().toHex());
        const bool digestDiffers = jobDownloadFile->isOpen() && jobDownloadWriteError.isEmpty() && !wrongSize
                                   && !expected.isEmpty() && !sameDigest(got, expected);
        QString why;
        if (digestDiffers)
            refused = QStringLiteral("job file arrived with MD5 ") + got + QStringLiteral(", listed ") + expected
                      + QStringLiteral(": ") + jobDownloadName;
        else if (!commitDownload(jobDownloadFile, jobDownloadSize, jobDownloadWritten, jobDownloadOverflow,
                                 jobDownloadWriteError, why))
            refused = QStringLiteral("job file ") + why + QStringLiteral(": ") + jobDownloadName;
        if (!refused.isEmpty()) {
            delete jobDownloadFile;   // not committed: the temporary file goes
            jobDownloadFile = nullptr;
            sendFinish(false);
            if (wrongSize)
                emit reflushprolist();
            qDebug() << "file channel:" << refused;
            skipJobDownload(jobDownloadName);
            return;
        }
        sendFinish(true);
        settleListed(jobDownloadKey(jobDownloadIndex));
        ++jobDownloadIndex;
        nextJobDownloadOrEnd(true);
    }
}

void TcpUpDownFile::noteJobSkipped(const QString& name)
{
    qDebug() << "file channel:" << QStringLiteral("程序下载失败：") + name;
    ++jobDownloadsSkipped;
}

void TcpUpDownFile::skipJobDownload(const QString& name)
{
    noteJobSkipped(name);
    downloadStep = DownloadIdle;
    ++jobDownloadIndex;
    nextJobDownloadOrEnd(false);
}

void TcpUpDownFile::nextJobDownloadOrEnd(bool lastFileStored)
{
    if (jobDownloadIndex < jobDownloadNames.size())
        sendDownLoadFileRequest();
    else
        endOfDownloadList(lastFileStored);
}

void TcpUpDownFile::endOfDownloadList(bool lastFileStored)
{
    if (releasing)
        return;   // the transfer has ended (failed or cancelled)
    if (!queueKinds.isEmpty()) {
        transType = queueKinds.takeFirst();
        reportConfigFinish = false;
        const QString dir = queueDirs.takeFirst();
        const int count = queueCounts.takeFirst();
        const QStringList names = queueNames.takeFirst();
        setDownloadFileNameList(dir, count, names);
        if (count == names.size())
            sendfileinfo();
        return;
    }
    switch (transType) {
    case TRANS_CONFIG_DOWNLOAD:
        if (reportConfigFinish)
            emit signal_downLoadConfigFileFinish();
        else
            closeConnection();
        endTransfer();
        break;
    case TRANS_JOB_DOWNLOAD:
        // The upload goes on the connection of the downloads, never on a
        // new one after that connection was lost or cut.
        if (uploadAfterSync && tcpSocket->state() == QAbstractSocket::ConnectedState) {
            uploadAfterSync = false;
            // The files were listed from the synchronisation's store.
            syncUpload = true;
            startJobUpload(uploadNames, syncStoreRoot());
            return;
        }
        if (uploadAfterSync)
            reportSyncStop();   // uploads left undone for want of the connection
        else
            reportUploadsSkipped();   // local-only files whose names cannot be sent
        if (!lastFileStored)
            emit reflushprolist();
        closeConnection();
        endTransfer();
        break;
    case TRANS_LOG_DOWNLOAD:
        sendFileData(kLogDownloadEnd, QByteArray());
        closeConnection();
        endTransfer();
        break;
    default:
        endTransfer();
        break;
    }
}

void TcpUpDownFile::discardDownloads()
{
    closeFolders();
    delete downloadFile;
    downloadFile = nullptr;
    delete jobDownloadFile;
    jobDownloadFile = nullptr;
    downloadWritten = 0;
    jobDownloadWritten = 0;
    // Every end of a transfer comes here, with its folders and files
    // closed: the descriptor kept in reserve is taken again where it is
    // missing, once the transfer it was given to has done its job.
    if (spareGiven) {
        spareGiven = false;
        ovk::keepSpareDescriptor();
    } else {
        ovk::restoreSpareDescriptor();
    }
}

int TcpUpDownFile::jobRobotOf(const QString& name) const
{
    // The robot the synchronisation queued this name for; for a list made
    // without robots, the one robot whose folder starts the name (a name
    // that several folders start belongs to no robot for sure).
    int robotOfName = 0;
    if (jobDownloadIndex >= 0 && jobDownloadIndex < jobDownloadNames.size()
        && jobDownloadIndex < jobDownloadRobots.size() && jobDownloadNames.at(jobDownloadIndex) == name) {
        robotOfName = jobDownloadRobots.at(jobDownloadIndex);
    } else {
        for (int r = 1; r <= 4; ++r) {
            const QString& dir = jobRemoteDir[r - 1];
            if (dir.isEmpty() || !name.startsWith(dir))
                continue;
            if (robotOfName != 0)
                return 0;
            robotOfName = r;
        }
    }
    if (robotOfName < 1 || robotOfName > 4)
        return 0;
    const QString& dir = jobRemoteDir[robotOfName - 1];
    return dir.isEmpty() || !name.startsWith(dir) ? 0 : robotOfName;
}

QString TcpUpDownFile::getFileDirFullName(QString name)
{
    if (transType == TRANS_JOB_DOWNLOAD) {
        const int robotOfName = jobRobotOf(name);
        const QString store = syncStoreRoot();
        if (robotOfName == 0 || store.isEmpty())
            return QString();
        return childPath(store + robotFolder(robotOfName), name.mid(jobRemoteDir[robotOfName - 1].size()));
    }
    if (transType == TRANS_LOG_DOWNLOAD && name.startsWith(logRemoteDir))
        return childPath(localDir, name.mid(logRemoteDir.size()));
    if (transType == TRANS_ENI_DOWNLOAD && name.startsWith(eniRemoteDir))
        return childPath(localDir, name.mid(eniRemoteDir.size()));
    return QString();
}

bool TcpUpDownFile::judgeDirExist()
{
    if (!localDir.isEmpty() && !QDir(localDir).exists())
        QDir().mkpath(localDir);
    return true;
}

void TcpUpDownFile::startDownLoadLogFromController(int num, QString dir)
{
    if (startRefused("the log download"))
        return;
    Json::Value root(Json::objectValue);
    root["num"] = num;
    if (robot)
        robot->sendCommandData(kLogListRequest, jsonPayload(root));
    localDir = dir;
    if (localDirFd >= 0)
        ::close(localDirFd);   // resolved anew for this folder
    localDirFd = -1;
}

void TcpUpDownFile::recvControlLogList(QByteArray data)
{
    downloadNames.clear();
    Json::Value root;
    if (parsePayload(data, root) && root.isObject()) {
        logRemoteDir = readQString(root, "absolutepath");
        downloadCount = readInt(root, "logfilenum");
        const Json::Value& list = member(root, "logfilelist");
        if (list.isArray() && list.size() > 0) {
            for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                std::string text;
                if (toText(list[i], text))
                    downloadNames.append(logRemoteDir + toQString(text));
            }
            downloadCount = downloadNames.size();
        }
    }
    if (downloadNames.isEmpty()) {
        colseCurrentOperationNormal(QStringLiteral("控制器发送的日志列表为空，无法导出控制器日志"));
        return;
    }
    startFromFacade();
}

void TcpUpDownFile::recvControlENIList(QByteArray data)
{
    downloadNames.clear();
    Json::Value root;
    if (parsePayload(data, root) && root.isObject()) {
        eniRemoteDir = readQString(root, "absolutepath");
        const Json::Value& list = member(root, "ENIfilelist");
        if (list.isArray()) {
            for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
                std::string text;
                if (toText(list[i], text))
                    eniNames.append(eniRemoteDir + toQString(text));
            }
        }
    }
    if (eniNames.isEmpty()) {
        colseCurrentOperationNormal(QStringLiteral("控制器发送的ENI列表为空，无法导出控制器ENI"));
        return;
    }
    startFromFacade();
}
