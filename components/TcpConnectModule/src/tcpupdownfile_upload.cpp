// The file channel's uploads: job, configuration and software files.
#include "tcpupdownfile.h"

#include "frame.h"
#include "jsonread.h"
#include "jsonwriter.h"
#include "robot.h"
#include "tcpupdownfile_util.h"
#include "ovk/tsanlock.h"
#ifdef OVK_WINDOWS_BUILD
#include "winjobnames.h"
#endif

#include <QDebug>
#include <QElapsedTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace ovk::jsonread;
using namespace ovk::filechannel;

namespace {

// Robot number 1..4 of a job upload prefix "R1".."R4", 0 for anything else.
// (The Windows library names uploads by a rule of its own.)
[[maybe_unused]] int robotOfPrefix(const QString& prefix)
{
    if (prefix.size() == 2 && prefix.at(0) == QLatin1Char('R')) {
        const int r = prefix.at(1).digitValue();
        if (r >= 1 && r <= 4)
            return r;
    }
    return 0;
}

// Reports a local file an upload could not open, with the reason.
bool notOpened(const QString& path, const QString& why)
{
    qDebug().noquote() << "file channel: file not opened:" << path << QStringLiteral("(%1)").arg(why);
    return false;
}

// Opens the local file an upload sends (a plain file only); one that does
// not open is reported with the reason.
bool openToSend(QFile& file, const QString& path, ovk::LinkAtName links = ovk::LinkAtName::Refuse)
{
    QString why;
    return openPlainForReading(file, path, &why, links) || notOpened(path, why);
}

std::mutex s_uploadHookMutex;
TcpUpDownFile::UploadOpenHook s_uploadHook;

// The folder of `relative` ("a/b/NAME": "a/b") below `folder`, never
// through a link, with the file's own name in `leaf`; the caller closes it.
int folderOfFile(int folder, const QString& relative, QString& leaf)
{
    const int cut = relative.lastIndexOf(QLatin1Char('/'));
    leaf = relative.mid(cut + 1);
    return folder < 0 ? -1 : ovk::openFolderBelow(folder, QFile::encodeName(relative.left(qMax(0, cut))).toStdString(), false);
}

} // namespace

// ---- upload -------------------------------------------------------------------

void TcpUpDownFile::setUploadOpenHook(UploadOpenHook hook)
{
    std::lock_guard<std::mutex> lock(s_uploadHookMutex);
    s_uploadHook = std::move(hook);
}

QString TcpUpDownFile::jobUploadStore() const
{
    return uploadStoreRoot.isEmpty() ? hostJobStore() : uploadStoreRoot;
}

QString TcpUpDownFile::jobUploadPath(const QString& name) const
{
    if (name.size() < 3)
        return QString();
    return pathUnder(jobUploadStore(), name.left(2) + QLatin1Char('/') + name.mid(2));
}

namespace {

// Why the channel will not send a job upload name that names no file of
// the store.
QString unsendableReason(const QString& name)
{
    const QString rest = name.mid(2);
    if (name.size() < 3)
        return QStringLiteral("no robot folder and file name");
    if (rest.contains(QLatin1Char('\\')))
        return QStringLiteral("the name holds \"\\\", a folder separator to the controller");
    if (rest.contains(QLatin1Char(':')))
        return QStringLiteral("the name holds \":\", a drive to the controller");
    return QStringLiteral("the name is no plain file name");
}

} // namespace

QString TcpUpDownFile::jobUploadRemoteName(const QString& name) const
{
#ifdef OVK_WINDOWS_BUILD
    // Fixed folders job/R1/ to job/R4/ on the controller.
    QString remote;
    return ovk::win::remoteJobFileName(name, remote) ? remote : QString();
#else
    const int r = robotOfPrefix(name.left(2));
    return r > 0 ? jobRemoteDir[r - 1] + name.mid(2) : QString();
#endif
}

void TcpUpDownFile::listJobFolder(int folder, QList<JobFolderFile>& files, QList<QByteArray>& undecodable)
{
    files.clear();
    undecodable.clear();
    std::vector<std::string> names;
    if (folder < 0 || !ovk::folderEntries(folder, names))
        return;
    // Plain files only, newest first, hidden ones (a name that begins with
    // ".") left out. A name that is not valid UTF-8 would reach the
    // controller changed: it is taken apart, by its bytes.
    QList<QPair<qint64, JobFolderFile>> dated;
    for (const std::string& entry : names) {
        const QByteArray name(entry.data(), static_cast<int>(entry.size()));
        bool plain = false;
        const FileStamp info = name.startsWith('.') ? FileStamp() : stampAt(folder, entry.c_str(), &plain);
        if (!info.valid || !plain)
            continue;
        if (!isUtf8(name)) {
            undecodable.append(name);
            continue;
        }
        dated.append({info.modified, JobFolderFile{QFile::decodeName(name), info.size}});
    }
    std::sort(dated.begin(), dated.end(), [](const QPair<qint64, JobFolderFile>& a, const QPair<qint64, JobFolderFile>& b) {
        return a.first != b.first ? a.first > b.first : a.second.name < b.second.name;
    });
    for (const auto& file : dated)
        files.append(file.second);
    std::sort(undecodable.begin(), undecodable.end());
}

void TcpUpDownFile::noteNotUploaded(const QString& shown, const QString& why)
{
    qDebug().noquote() << "file channel: job file not uploaded:" << shown << QStringLiteral("(%1)").arg(why);
    ++uploadsSkipped;
    uploadsSkippedNames.append(shown);
}

void TcpUpDownFile::refuseSharedControllerPaths(QStringList& names)
{
    // One controller path takes one upload: two local files that would go
    // to the same one (robots sharing a folder, written alike or not; the
    // host's own upload, which sends bare names, from two robots' folders)
    // would leave only the second there, and the next synchronisation would
    // fetch it over the first one's local copy. Neither goes. A name the
    // channel will not send goes nowhere (it is skipped in its turn, with a
    // report of its own), and one file named twice is one file.
    QHash<QString, QStringList> byPath;
    for (const QString& upload : names) {
        const QString remote = jobUploadRemoteName(upload);
        if (remote.isEmpty() || jobUploadPath(upload).isEmpty())
            continue;
        QStringList& same = byPath[QDir::cleanPath(remote)];
        if (!same.contains(upload))
            same.append(upload);
    }
    QStringList single;
    QSet<QString> refused;
    for (const QString& upload : names) {
        const QString remote = QDir::cleanPath(jobUploadRemoteName(upload));
        const QStringList same = byPath.value(remote);
        if (same.size() < 2 || !same.contains(upload)) {
            single.append(upload);
            continue;
        }
        if (refused.contains(upload))
            continue;
        refused.insert(upload);
        QStringList others;
        for (const QString& other : same) {
            if (other != upload)
                others << readableName(other.toUtf8());
        }
        noteNotUploaded(readableName(upload.toUtf8()),
                        QStringLiteral("%1 would go to the same controller path %2")
                            .arg(others.join(QStringLiteral(", ")), remote));
    }
    names = single;
}

void TcpUpDownFile::skipUnsendableUploads()
{
    while (uploadIndex >= 0 && uploadIndex < uploadNames.size()
           && jobUploadPath(uploadNames.at(uploadIndex)).isEmpty()) {
        const QString& name = uploadNames.at(uploadIndex);
        noteNotUploaded(readableName(name.toUtf8()), unsendableReason(name));
        ++uploadsSkippedListed;
        ++uploadIndex;
    }
}

void TcpUpDownFile::reportUploadsSkipped()
{
    if (uploadsSkipped == 0)
        return;
    // A synchronisation counts its local-only files also when it uploads
    // none of them.
    const bool sync = syncUpload || transType == TRANS_JOB_DOWNLOAD;
    qDebug().noquote() << "file channel:"
                       << (sync ? QStringLiteral("job synchronisation ended: %1 of %2 local-only job files not "
                                                 "uploaded")
                                : QStringLiteral("job upload ended: %1 of %2 job files not uploaded"))
                              .arg(uploadsSkipped)
                              .arg(uploadFilesTotal())
                       + QStringLiteral(": ") + notUploadedText();
}

QString TcpUpDownFile::notUploadedText() const
{
    QStringList names = uploadsSkippedNames;
    // Those of the list not sent yet, when it stopped or never began.
    const int from = transType == TRANS_JOB_UPLOAD ? qMax(0, uploadIndex) : (uploadAfterSync ? 0 : uploadNames.size());
    for (int i = from; i < uploadNames.size(); ++i)
        names << readableName(uploadNames.at(i).toUtf8());
    return names.join(QStringLiteral(", "));
}

bool TcpUpDownFile::openUploadFile(int folder, const QString& name, const QString& path)
{
    // Why the folder did not open, before anything else can change errno.
    const int folderError = errno;
    closeSendFile(uploadFile);
    if (path.isEmpty())
        return false;
    UploadOpenHook hook;
    {
        std::lock_guard<std::mutex> lock(s_uploadHookMutex);
        hook = s_uploadHook;
    }
    if (hook)
        hook(path);
    uploadFile = new QFile;
    QString why;
    if (folder < 0 || !openPlainForReadingAt(*uploadFile, folder, name, &why)) {
        notOpened(path, folder < 0 ? QString::fromLocal8Bit(std::strerror(folderError)) : why);
        delete uploadFile;
        uploadFile = nullptr;
        return false;
    }
    uploadFilePath = path;
    uploadFileStamp = stampOf(uploadFile);
    return true;
}

int TcpUpDownFile::uploadFolder(const QString& prefix)
{
    const int r = robotOfPrefix(prefix);
    if (r > 0)
        return jobFolder(r);
    // A folder of another name (a host's "X1") is held as a robot's.
    return uploadPrefixFolders[prefix].get([&] {
        const QString path = pathUnder(jobUploadStore(), prefix);
        return path.isEmpty() ? (errno = EACCES, -1) : ovk::openFolder(QFile::encodeName(path).constData());
    });
}

bool TcpUpDownFile::openJobUploadFile(const QString& name)
{
    const QString path = jobUploadPath(name);
    if (path.isEmpty()) {
        closeSendFile(uploadFile);
        return false;
    }
    // In the folder the transfer opened for the name's first two
    // characters (R1..R4: the robot's).
    QString leaf;
    const int folder = folderOfFile(uploadFolder(name.left(2)), name.mid(2), leaf);
    const bool opened = openUploadFile(folder, leaf, path);
    if (folder >= 0)
        ::close(folder);
    return opened;
}

int TcpUpDownFile::configUploadFolder(const QString& name, QString& leaf)
{
    if (pathUnder(configUploadDir, name).isEmpty()) {
        errno = EACCES;
        return -1;
    }
    // The transfer's folder is resolved once (it may be a link a host set
    // up), and not again when it did not open; the files are opened from it.
    return folderOfFile(configFolder.get([&] { return ovk::openFolder(QFile::encodeName(configUploadDir).constData()); }),
                        name, leaf);
}

bool TcpUpDownFile::openConfigUploadFile(const QString& name)
{
    QString leaf;
    const int folder = configUploadFolder(name, leaf);
    const bool opened = openUploadFile(folder, leaf, pathUnder(configUploadDir, name));
    if (folder >= 0)
        ::close(folder);
    return opened;
}

TcpUpDownFile::FileStamp TcpUpDownFile::stampAt(int folder, const char* name, bool* plain)
{
    FileStamp stamp;
#if defined(__GLIBC__)
    // Sizes past 2 GiB on a 32-bit build too.
    struct stat64 st {};
    if ((name ? ::fstatat64(folder, name, &st, AT_SYMLINK_NOFOLLOW) : ::fstat64(folder, &st)) != 0)
        return stamp;
#else
    struct stat st {};
    if ((name ? ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) : ::fstat(folder, &st)) != 0)
        return stamp;
#endif
    if (plain)
        *plain = S_ISREG(st.st_mode);
    stamp.size = static_cast<qint64>(st.st_size);
#if defined(Q_OS_DARWIN)
    stamp.modified = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    stamp.inode = static_cast<quint64>(st.st_ino);
    stamp.device = static_cast<quint64>(st.st_dev);
    stamp.valid = true;
    return stamp;
}

TcpUpDownFile::FileStamp TcpUpDownFile::stampOf(QFile* file)
{
    if (!file || !file->isOpen())
        return FileStamp();
#ifdef Q_OS_UNIX
    // The open file itself: one replaced by a rename is not this file, and
    // its bytes are still the ones opened.
    return stampAt(file->handle(), nullptr);
#else
    FileStamp stamp;
    const QFileInfo info(file->fileName());
    if (!info.exists())
        return stamp;
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch();
    stamp.valid = true;
    return stamp;
#endif
}

void TcpUpDownFile::closeSendFile(QFile*& file)
{
    if (pumpFile && pumpFile == file)
        pumpFile = nullptr;   // the pump stops: its file is gone
    if (file) {
        file->close();
        delete file;
        file = nullptr;
    }
}

void TcpUpDownFile::setUpLoadJobFileName(QStringList jobfilelist)
{
    if (!transferRunning)
        syncUpload = false;   // the host's own upload
    startJobUpload(jobfilelist, hostJobStore());
}

void TcpUpDownFile::startJobUpload(const QStringList& names, const QString& storeRoot, const int* folders)
{
    if (startRefused("the job upload"))
        return;
    if (transferRunning) {
        qDebug() << QStringLiteral("上传文件中，不允许上传文件");
        return;
    }
    transType = TRANS_JOB_UPLOAD;
    // The backups kept beside migrated jobs stay on the host. (`names` may
    // be uploadNames itself.)
    QStringList jobs;
    for (const QString& name : names) {
        if (!isBackupName(name))
            jobs.append(name);
    }
    // The synchronisation's upload goes on in the folders it opened at its
    // start (the same store) and listed its files from; a host's upload
    // holds the folders it was handed, or opens them now, once.
    if (!syncUpload) {
        closeFolders();
        for (int r = 1; folders && r <= 4; ++r)
            jobFolders[r - 1].hold(folders[r - 1] < 0 ? (errno = EBADF, -1) : ::fcntl(folders[r - 1], F_DUPFD_CLOEXEC, 0));
    }
    uploadStoreRoot = storeRoot;
    refuseSharedControllerPaths(jobs);
    for (const QString& name : jobs) {
        if (!jobUploadPath(name).isEmpty())
            uploadFolder(name.left(2));
    }
    uploadNames = jobs;
    uploadIndex = 0;
    startFromFacade();
}

void TcpUpDownFile::setUploadFileNameList(int count, QStringList names, QString dir)
{
    uploadNames = names;
    configUploadDir = dir;
    if (count != names.size() && transType != TRANS_UPLOAD_OTHER)
        colseCurrentOperation(QStringLiteral("控制器发送文件名个数不符"));
}

void TcpUpDownFile::sendUpLoadFileRequest()
{
    if (uploadIndex < 0 || uploadIndex >= uploadNames.size())
        return;
    Json::Value root(Json::objectValue);
    if (transType == TRANS_CONFIG_UPLOAD || transType == TRANS_UPLOAD_OTHER) {
        root["name"] = uploadName.toStdString();
    } else if (transType == TRANS_JOB_UPLOAD) {
        transferRunning = true;
        // No "name" without a robot prefix.
        const QString remote = jobUploadRemoteName(uploadName);
        if (!remote.isEmpty())
            root["name"] = remote.toStdString();
    } else {
        return;
    }
    root["size"] = static_cast<Json::Int64>(uploadSize);

    // A consent the controller gave for an earlier file is no consent for
    // this one.
    if (robot) {
        ovk::MutexLocker locker(&robot->valuesMutex);
        robot->uploadAnswer = QStringLiteral("no");
    }
    noAnswerCount = 0;
    expectProgress();
    uploadStep = UploadRequested;
    sendFileData(kUploadRequest, jsonPayload(root));
}

void TcpUpDownFile::sendUploadData()
{
    if (!uploadFile || pumping)
        return;
    pumpingSoftware = false;
    pumpFile = uploadFile;
    uploadStep = UploadSending;
    pumping = true;
    pumpUpload();
}

void TcpUpDownFile::pumpUpload()
{
    // Blocks are handed to the system in batches of about kPumpBatchBytes;
    // the pump stops while the system holds its fill and goes on at the
    // socket's next bytesWritten.
    if (inPump)
        return;   // a flush below emitted bytesWritten: the loop goes on anyway
    inPump = true;
    const QPointer<TcpUpDownFile> self(this);
    QElapsedTimer spent;
    spent.start();
    while (self && pumping && !releasing) {
        // The file opened for this transfer, whatever has happened to the
        // upload fields since.
        QFile* const file = pumpFile;
        const QFile* const current = pumpingSoftware ? softwareFile : uploadFile;
        if (!file || file != current || tcpSocket->state() != QAbstractSocket::ConnectedState) {
            // Closed under us (a cancel, a lost connection): the step that
            // closed it has reported what happened.
            pumping = false;
            break;
        }
        if (remainingBytes <= 0 || blockSize <= 0) {
            finishUploadBlocks();
            break;
        }
        const qint64 n = qMin(blockSize, remainingBytes);
        if (tcpSocket->bytesToWrite() >= kPumpBatchBytes) {
            // Once a batch: a file written in place fails now, not after
            // the rest of it has gone out.
            if (pumpFileChanged()) {
                failTransfer(QStringLiteral("file changed during the upload: ") + pumpFilePath(), false);
                break;
            }
            flushSocket();
            if (!self)
                break;
            if (tcpSocket->bytesToWrite() >= kPumpBatchBytes)
                break;   // the system holds its fill: bytesWritten resumes here
            if (spent.elapsed() >= kEventBudgetMs) {
                // The system would take more (a receiver with large buffers),
                // but the thread has other events: the pump goes on next.
                rearmPump();
                break;
            }
            continue;
        }
        sendBlock = file->read(n);
        if (sendBlock.size() != n) {
            // The file gives fewer bytes than were announced: a short upload
            // must not end as if it were whole.
            failTransfer(QStringLiteral("file not read whole: ") + pumpFilePath(), false);
            break;
        }
        remainingBytes -= n;
        if (!writeFrame(kUploadBlock, sendBlock)) {
            pumping = false;
            break;
        }
    }
    if (self) {
        inPump = false;
        flushSocket();
        // Qt emits no bytesWritten for a flush made inside its own
        // bytesWritten emission (where the pump usually runs): when the flush
        // above, or the system's progress since the loop stopped, left room,
        // no signal may come to say so. The pump then goes on from the event
        // loop instead of waiting for one.
        if (self && pumping && tcpSocket->bytesToWrite() < kPumpBatchBytes)
            rearmPump();
    }
}

void TcpUpDownFile::rearmPump()
{
    if (pumpQueued)
        return;
    pumpQueued = true;
    QTimer::singleShot(0, this, [this] {
        pumpQueued = false;
        if (pumping)
            pumpUpload();
    });
}

QString TcpUpDownFile::pumpFilePath() const
{
    return pumpingSoftware ? softwareFilePath : uploadFilePath;
}

bool TcpUpDownFile::pumpFileChanged() const
{
    const FileStamp& opened = pumpingSoftware ? softwareFileStamp : uploadFileStamp;
    return pumpFile && !(stampOf(pumpFile) == opened);
}

void TcpUpDownFile::finishUploadBlocks()
{
    // The bytes sent are the announced ones of the file opened for the
    // transfer, unless it was written in place meanwhile: then the controller
    // holds a mix of old and new bytes, and the end marker must not make it
    // a whole file.
    if (pumpFileChanged()) {
        failTransfer(QStringLiteral("file changed during the upload: ") + pumpFilePath(), false);
        return;
    }
    pumping = false;
    pumpFile = nullptr;
    uploadStep = UploadEndSent;
    if (pumpingSoftware) {
        pumpingSoftware = false;
        closeSendFile(softwareFile);
        blockSize = 0;
        remainingBytes = 0;
        sendBlock.clear();
        sendFileData(kUploadEnd, QByteArray());
        return;
    }
    closeSendFile(uploadFile);
    sendFileData(kUploadEnd, QByteArray());
    transferRunning = false;
}

void TcpUpDownFile::recUpLoadFileSure(const QByteArray& data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    if (uploadStep != UploadRequested)
        return;   // no request of ours awaits an answer
    noteProgress();
    const QString answer = readQString(root, "answer");
    if (answer == QLatin1String("yes")) {
        if (uploadFile && uploadFile->isOpen()) {
            transferRunning = true;
            // Exactly what the request announced, from the file opened for
            // it; a file that cannot give that many bytes fails the upload.
            remainingBytes = uploadSize;
            blockSize = kUploadBlockSize;
            // 0x5512 follows the last block; transferRunning is cleared then.
            sendUploadData();
        } else {
            uploadStep = UploadIdle;
            transferRunning = false;
        }
        return;
    }
    uploadStep = UploadIdle;
    if (transType == TRANS_JOB_UPLOAD) {
        transferRunning = false;
        colseCurrentOperation(QStringLiteral("控制器拒绝上传程序：") + jobUploadPath(uploadName));
    }
}

void TcpUpDownFile::continueUploadFile(const QByteArray& data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    bool finish = false;
    if (!readBoolMember(root, "finish", finish))
        return;
    if (uploadStep != UploadEndSent) {
        if (uploadStep == UploadIdle)
            return;   // no upload of ours awaits a result
        // A result before the last block and the end marker: the controller
        // cannot have the file whole, whatever it says.
        failTransfer(QStringLiteral("the controller answered before the upload had ended"), false);
        return;
    }
    noteProgress();
    uploadStep = UploadIdle;

    switch (transType) {
    case TRANS_SOFTWARE_UPLOAD:
        if (!finish)
            colseCurrentOperation(QStringLiteral("上传控制器软件失败"));
        else
            endTransfer();
        break;
    case TRANS_CONFIG_UPLOAD:
        if (!finish) {
            colseCurrentOperation(QStringLiteral("导入配置文件失败"));
            return;
        }
        closeSendFile(uploadFile);
        ++uploadIndex;
        if (uploadIndex >= uploadNames.size()) {
            if (robot)
                robot->sendCommandData(kConfigUploadEnd, QByteArray());
            endTransfer();
            return;
        }
        uploadName = uploadNames.at(uploadIndex);
        if (openConfigUploadFile(uploadName)) {
            uploadSize = uploadFile->size();
            sendUpLoadFileRequest();
        } else {
            colseCurrentOperation(QStringLiteral("文件【") + uploadName + QStringLiteral("】无法打开"));
        }
        break;
    case TRANS_JOB_UPLOAD:
        if (!finish) {
            transferRunning = false;
            colseCurrentOperation(QStringLiteral("程序:") + jobUploadPath(uploadName)
                                  + QStringLiteral(" 上传失败！"));
            return;
        }
        closeSendFile(uploadFile);
        ++uploadIndex;
        // A name the channel will not send stops nothing: it is skipped,
        // named, and counted.
        skipUnsendableUploads();
        if (uploadIndex >= uploadNames.size()) {
            transferRunning = false;
            emit reflushprolist();
            reportUploadsSkipped();
            endTransfer();
            return;
        }
        uploadName = uploadNames.at(uploadIndex);
        if (openJobUploadFile(uploadName)) {
            uploadSize = uploadFile->size();
            sendUpLoadFileRequest();
        } else {
            // The list stops here, with a report.
            transferRunning = false;
            qDebug() << "file channel:" << QStringLiteral("无法读取上传程序：") + jobUploadPath(uploadName);
            reportSyncStop();
            endTransfer();
        }
        break;
    default:
        break;
    }
}

bool TcpUpDownFile::SetDirAndFileFullName(QString path)
{
    if (!robot || !robot->isConnected.load())
        return false;
    return SetDirAndFileFullNameTeachbox(path);
}

bool TcpUpDownFile::SetDirAndFileFullNameTeachbox(QString path)
{
    if (localEntry(path) == ovk::LocalEntry::Absent)
        return false;
    closeSendFile(softwareFile);
    softwareFilePath = path;
    softwareFile = new QFile;
    // The host names this file itself, wherever it lies: a link it set up
    // there (a "current" link to the release to send) is followed.
    const bool opened = openToSend(*softwareFile, path, ovk::LinkAtName::Follow);
    softwareFileStamp = stampOf(softwareFile);
    return opened;
}

bool TcpUpDownFile::SetDirAndFileFullNameGz(QString path)
{
    return SetDirAndFileFullNameTeachbox(path);
}

qint64 TcpUpDownFile::getFileTotalSize()
{
    return softwareFile ? softwareFile->size() : 0;
}

bool TcpUpDownFile::goOnSend()
{
    if (transType != TRANS_SOFTWARE_UPLOAD || !softwareFile || pumping)
        return true;
    pumpingSoftware = true;
    pumpFile = softwareFile;
    uploadStep = UploadSending;
    pumping = true;
    pumpUpload();
    return true;
}

bool TcpUpDownFile::getSendfileAnswer()
{
    const QPointer<TcpUpDownFile> self(this);
    for (;;) {
        if (!self || !robot || noAnswerCount > 10)
            return false;
        QString answer;
        {
            ovk::MutexLocker locker(&robot->valuesMutex);
            answer = robot->uploadAnswer;
        }
        if (answer != QLatin1String("no"))
            return answer == QLatin1String("yes");
        ++noAnswerCount;
        Robot::Delayms(500);
    }
}
