// The file channel's job-file synchronisation and MD5 checks.
#include "tcpupdownfile.h"

#include "downloadtarget.h"
#include "frame.h"
#include "jsonread.h"
#include "jsonwriter.h"
#include "robot.h"
#include "tcpupdownfile_util.h"
#include "morerobot.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ovk::jsonread;
using namespace ovk::filechannel;

// ---- job-file synchronisation and MD5 checks -------------------------------

namespace {

// The controller ID of a facade that has not identified its controller.
const char* const kUnknownId = "unknow";

// A job file by its name: "*.JBRPH*", "*.JBPG", "*.JBP" or "*.JBR", case as
// written. (A name that is not valid UTF-8 is tested as Latin-1: the
// patterns are ASCII, so its bytes match as they are.)
bool isJobFileName(const QString& name)
{
    return name.contains(QLatin1String(".JBRPH")) || name.endsWith(QLatin1String(".JBPG"))
           || name.endsWith(QLatin1String(".JBP")) || name.endsWith(QLatin1String(".JBR"));
}

// The local file names a listed name that is no file name may stand for,
// however a controller reads it: cut at a zero byte, taken from its last
// "/", "\" or ":" on, or taken as a path and cleaned to its last component,
// with "/" alone or "\" and ":" too as separators (so "A.JBR\" and
// "A.JBR:" stand for A.JBR, as "A.JBR/" does).
QStringList standInNames(const QByteArray& listed)
{
    QList<QByteArray> forms{listed};
    const int zero = listed.indexOf('\0');
    if (zero >= 0)
        forms << listed.left(zero);
    QStringList names;
    for (const QByteArray& form : forms) {
        const QString text = QString::fromUtf8(form.constData(), form.size());
        const int cut = std::max({text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')),
                                  text.lastIndexOf(QLatin1Char(':'))});
        QString separated = text;
        separated.replace(QLatin1Char('\\'), QLatin1Char('/')).replace(QLatin1Char(':'), QLatin1Char('/'));
        const QString cleaned = QDir::cleanPath(text);
        const QString cleanedSeparated = QDir::cleanPath(separated);
        for (const QString& name : {text, text.mid(cut + 1), cleaned.mid(cleaned.lastIndexOf(QLatin1Char('/')) + 1),
                                    cleanedSeparated.mid(cleanedSeparated.lastIndexOf(QLatin1Char('/')) + 1)}) {
            if (TcpUpDownFile::isBareName(name) && !names.contains(name))
                names << name;
        }
    }
    return names;
}

// A debug line naming another controller's store (the folder `name` of
// `base`) that stayed in part, and why.
void storeLeft(const QString& base, const std::string& name, const ovk::RemovalFailure& failure)
{
    const QString store = base + QLatin1Char('/') + QFile::decodeName(name.c_str());
    const QString what = failure.path.empty() ? store : store + QLatin1Char('/') + QFile::decodeName(failure.path.c_str());
    // The removal enters no mount point (folderfd.h).
    const QString why = failure.error != EXDEV ? qt_error_string(failure.error ? failure.error : EIO)
                        : failure.mountPoint   ? QStringLiteral("a mount point, not entered")
                                               : QStringLiteral("another file system, not entered");
    qDebug().noquote() << "file channel: the job store of another controller was not removed whole:" << store
                       << QStringLiteral("(%1: %2)").arg(what, why);
}

} // namespace

QString TcpUpDownFile::syncStoreRoot() const
{
    return syncStore.isEmpty() ? controllerJobStore() : syncStore;
}

void TcpUpDownFile::startDownLoadJobFileFromController()
{
    const QString base = storeBaseDirectory();
    const QString store = controllerJobStore();
    if (!robot || base.isEmpty() || store.isEmpty()) {
        // Without a facade, an application directory or a controller ID that
        // names a folder of its own there, no local path can be trusted.
        qDebug() << "file channel: job synchronisation refused, no usable job store";
        endTransfer();
        return;
    }
    if (startRefused("the job synchronisation"))
        return;
    const QString id = robot->getControllerID();

    if (id != QLatin1String(kUnknownId)) {
        // The controller's store with its four robot folders; missing ones
        // are made again.
        for (int r = 1; r <= 4; ++r)
            QDir().mkpath(store + robotFolder(r));
        if (!id.isEmpty())
            removeOtherControllerStores(base, id);
    }
    emit reflushprolist();

    transType = TRANS_JOB_DOWNLOAD;
    // The store's folders are resolved anew for this synchronisation, its
    // own folder with its robot folders: one of those missing now is made
    // in it later, never through the store's path resolved anew.
    closeFolders();
    syncStore = store;
    holdJobStore(base, store);
    for (int r = 1; r <= 4; ++r)
        jobFolder(r);
    syncDecided = false;
    uploadAfterSync = false;
    jobDownloadNames.clear();
    jobDownloadRobots.clear();
    jobDownloadDigests.clear();
    uploadNames.clear();
    for (int r = 0; r < 4; ++r) {
        jobRemoteDir[r].clear();
        jobFileRemain[r] = 0;
        controllerJobNames[r].clear();
        controllerUndecodableNames[r].clear();
        listAnnounced[r] = 0;
        listGiven[r] = 0;
    }
    listedRemotePaths.clear();
    refusedRemotePaths.clear();
    for (QHash<QString, QString>& standIns : refusedStandIns)
        standIns.clear();
    syncListed.clear();
    syncUnsettled.clear();
    syncStarted = true;
    syncStopReported = false;
    syncEndReported = false;
    sumsReceived = false;
    listParts = 0;
    listEndEarly = false;
    // The lists come on the main link: a loss of it ends the wait at once.
    connect(robot.data(), &Robot::robot_connect_succeed, this, &TcpUpDownFile::onLinkNotice,
            Qt::UniqueConnection);
    const quint16 word = kSyncStart;
    const bool sent = robot->sendCommandData(word, QByteArray());
    listWaiting = true;
    listProgress.start();
    if (!sent) {
        abandonListWait(QStringLiteral("the list request could not be sent"));
        return;
    }
    if (!progressTimer->isActive())
        progressTimer->start();
}

int TcpUpDownFile::jobFolder(int r, bool make)
{
    if (r < 1 || r > 4)
        return -1;
    HeldFolder& held = jobFolders[r - 1];
    if (held.resolved && (held.fd >= 0 || !make))
        return held.current();
    const bool upload = transType == TRANS_JOB_UPLOAD;
    const QString store = upload ? jobUploadStore() : syncStoreRoot();
    if (store.isEmpty())
        return -1;
    const QString path = store + robotFolder(r);
    if (!held.resolved) {
        // The folder's path is resolved this once (it may be a link a host
        // set up); whatever is swapped in at it later takes nothing.
        held.hold(ovk::openFolder(QFile::encodeName(path).constData()));
    }
    if (held.fd < 0 && make) {
        // Not there (or no folder) when the transfer started, and a
        // download goes into it: made now in the store's folder held since
        // then, never through a link at its own name nor through a path
        // resolved anew.
        const int storeFd = jobStore();
        held.hold(storeFd < 0 ? -1
                              : ovk::openSubFolder(storeFd, QFile::encodeName(robotFolder(r).mid(1)).constData(),
                                                   true));
        if (held.fd < 0 && !held.named) {
            held.named = true;
            qDebug().noquote() << "file channel: robot folder" << path
                               << QStringLiteral("cannot be made in the job store opened at the start (%1), its job "
                                                 "files are not synchronised")
                                      .arg(qt_error_string(held.error));
        }
    }
    if (held.fd >= 0 && !upload) {
        const int cleared = DownloadTarget::clearLeftovers(held.fd);
        if (cleared > 0)
            qDebug() << "file channel: removed" << cleared << "temporary files of downloads left unfinished in"
                     << path;
    }
    return held.current();
}

void TcpUpDownFile::holdJobStore(const QString& base, const QString& store)
{
    // The store's own folder, or, when it is not made yet (a controller
    // without an ID makes its own at its first download), the nearest
    // folder of its path that is there now, up to the base folder: resolved
    // this once, the rest made below it when a download needs it
    // (jobStore()).
    const QString top = QDir::cleanPath(base);
    const QString prefix = top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/');
    const QString own = QDir::cleanPath(store);
    QString at = own;
    for (;;) {
        const int fd = ovk::openFolder(QFile::encodeName(at).constData());
        if (fd >= 0 || errno != ENOENT || at == top || !at.startsWith(prefix)) {
            jobStoreFolder.hold(fd);
            if (fd >= 0 && at != own)
                jobStoreBelow = QFile::encodeName(own.mid(at.size() + (at.endsWith(QLatin1Char('/')) ? 0 : 1)));
            return;
        }
        at = QFileInfo(at).path();
    }
}

int TcpUpDownFile::jobStore()
{
    if (jobStoreFolder.fd >= 0 && !jobStoreBelow.isEmpty()) {
        // Not there when the transfer started: made now below the folder
        // held since then, one name at a time, never through a link.
        const int made = ovk::openFolderBelow(jobStoreFolder.fd, jobStoreBelow.toStdString(), true);
        const int error = errno;
        jobStoreFolder.close();
        jobStoreBelow.clear();
        errno = error;
        jobStoreFolder.hold(made);
    }
    return jobStoreFolder.current();
}

void TcpUpDownFile::HeldFolder::close()
{
    if (fd >= 0)
        ::close(fd);
    *this = HeldFolder();
}

void TcpUpDownFile::closeFolders()
{
    for (HeldFolder& folder : jobFolders)
        folder.close();
    jobStoreFolder.close();
    jobStoreBelow.clear();
    for (HeldFolder& folder : uploadPrefixFolders)
        folder.close();
    uploadPrefixFolders.clear();
    configFolder.close();
    if (localDirFd >= 0)
        ::close(localDirFd);
    localDirFd = -1;
}

void TcpUpDownFile::onLinkNotice(int state)
{
    // A notice of a loss while the link is up again is an old one, or the
    // link came back at once: then the bound ends the wait, if need be.
    if (state == 0 && listWaiting && !releasing && robot && robot->linkDown())
        abandonListWait(QStringLiteral("the link to the controller was lost"));
}

void TcpUpDownFile::checkListWait()
{
    if (!robot)
        abandonListWait(QStringLiteral("the facade is gone"));
    else if (robot->linkDown())
        abandonListWait(QStringLiteral("the link to the controller was lost"));
    else if (listProgress.elapsed() > listWaitMs)
        abandonListWait(QStringLiteral("nothing came for %1 ms").arg(listWaitMs));
}

QString TcpUpDownFile::listProgressText() const
{
    if (!sumsReceived)
        return QStringLiteral("no answer to the list request");
    qint64 announced = 0;
    qint64 given = 0;
    for (int r = 0; r < 4; ++r) {
        announced += listAnnounced[r];
        given += listGiven[r];
    }
    QString text = QStringLiteral("the sums announced %1 job files, %2 list parts gave %3 of them")
                       .arg(announced)
                       .arg(listParts)
                       .arg(given);
    bool due = false;
    for (int r = 0; r < 4; ++r)
        due = due || jobFileRemain[r] != 0;
    if (!due)
        text += QStringLiteral(", the end of the lists did not come");
    else if (listEndEarly)
        text += QStringLiteral(", an end of the lists came before them");
    return text;
}

QString TcpUpDownFile::listShortfall() const
{
    if (!sumsReceived)
        return QStringLiteral("the end of the lists came without their sums");
    QStringList robots;
    for (int r = 0; r < 4; ++r) {
        if (listGiven[r] != listAnnounced[r])
            robots << QStringLiteral("robot %1: %2 job files announced, %3 listed")
                          .arg(r + 1)
                          .arg(listAnnounced[r])
                          .arg(listGiven[r]);
    }
    return robots.join(QStringLiteral("; "));
}

void TcpUpDownFile::endBeforeDecision()
{
    listWaiting = false;
    // Later lists are not taken: nothing local is compared or changed.
    syncDecided = true;
    progressTimer->stop();
    endTransfer();
}

void TcpUpDownFile::abandonListWait(const QString& why)
{
    if (!listWaiting)
        return;
    qDebug().noquote() << "file channel: job synchronisation failed, no list from the controller:" << why
                       << QStringLiteral("(%1)").arg(listProgressText());
    endBeforeDecision();
}

void TcpUpDownFile::slot_startSyncJobFile()
{
    startDownLoadJobFileFromController();
}

void TcpUpDownFile::removeOtherControllerStores(const QString& base, const QString& id)
{
    // The application folder is resolved once; each store is looked at and
    // removed through descriptors opened without following a link, so a
    // link swapped in anywhere in it meanwhile is removed as a link, never
    // entered. With no descriptor left, the one kept in reserve is given up
    // for the application folder: the stores that then stay can be named.
    // It is taken again only when this transfer ends (discardDownloads()):
    // the number it freed opens the connected store's folders next.
    const QByteArray path = QFile::encodeName(base);
    int baseFd = ovk::openFolder(path.constData());
    if (baseFd < 0 && (errno == EMFILE || errno == ENFILE) && ovk::releaseSpareDescriptor()) {
        spareGiven = true;
        baseFd = ovk::openFolder(path.constData());
    }
    std::vector<std::string> names;
    if (baseFd < 0 || !ovk::folderEntries(baseFd, names)) {
        const int error = errno;
        if (baseFd >= 0)
            ::close(baseFd);
        if (error != ENOENT)
            qDebug().noquote() << "file channel: the job stores of other controllers were not looked at:" << base
                               << QStringLiteral("(%1)").arg(qt_error_string(error));
        return;
    }
    struct stat baseInfo {};
    const bool baseKnown = ::fstat(baseFd, &baseInfo) == 0;
    const QByteArray own = QFile::encodeName(id);
    for (const std::string& name : names) {
        if (QFile::decodeName(name.c_str()).size() != kControllerIdLength || name == own.toStdString())
            continue;
        // Only what really is another controller's job store goes (looked
        // at without a descriptor, so that one that cannot be opened for
        // lack of them is still known as one).
        const std::string jobs = name + "/robotJob";
        if (ovk::localEntryAt(baseFd, name.c_str()) != ovk::LocalEntry::Folder
            || ovk::localEntryAt(baseFd, jobs.c_str()) != ovk::LocalEntry::Folder)
            continue;   // a link or no store: stays
        const int store = ovk::openSubFolder(baseFd, name.c_str(), false);
        if (store < 0) {
            if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR)
                storeLeft(base, name, ovk::RemovalFailure{std::string(), errno});
            continue;   // otherwise gone or swapped for a link meanwhile: stays
        }
        // What the system does not let go (a folder the host's user may not
        // write, no descriptor left) and a mount point in the store, or the
        // store itself on another file system, stay and are named; the
        // others go all the same.
        struct stat storeInfo {};
        ovk::RemovalFailure failure;
        if (ovk::localEntryAt(store, "robotJob") != ovk::LocalEntry::Folder) {
            // swapped for something else meanwhile: no store
        } else if (baseKnown && ::fstat(store, &storeInfo) == 0 && storeInfo.st_dev != baseInfo.st_dev) {
            storeLeft(base, name, ovk::RemovalFailure{std::string(), EXDEV});
        } else if (!ovk::emptyFolder(store, name.c_str(), &failure)) {
            storeLeft(base, name, failure);
        } else if (::unlinkat(baseFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            storeLeft(base, name, ovk::RemovalFailure{std::string(), errno});
        }
        ::close(store);
    }
    ::close(baseFd);
}

bool TcpUpDownFile::deleteDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const int parent = ovk::openFolder(QFile::encodeName(info.absolutePath()).constData());
    if (parent < 0)
        return errno == ENOENT;
    bool ok = false;
    const ovk::LocalEntry entry = ovk::localEntryAt(parent, name.constData());
    if (entry == ovk::LocalEntry::Absent)
        ok = true;
    else if (entry == ovk::LocalEntry::Folder)
        ok = ovk::removeTreeAt(parent, name.constData());
    ::close(parent);
    return ok;   // a link or another entry at the path itself is no folder to remove
}

void TcpUpDownFile::recvJobFileSumList(QByteArray data)
{
    if (syncDecided)
        return;
    // Sums that do not parse change nothing: taken as empty, they would
    // leave the lists that came before them without a name, and every local
    // job file would then count as the host's alone and be sent over the
    // controller's copy.
    Json::Value root;
    if (!parsePayloadAsSent(data, root) || !root.isObject())
        return;
    // New sums begin the lists anew. The names listed so far stay known:
    // the upload sends none of them, a name refused keeps the decision from
    // being taken, and a file listed as differing and not fetched is still
    // named at the end.
    jobDownloadNames.clear();
    jobDownloadRobots.clear();
    jobDownloadDigests.clear();
    for (qint64& given : listGiven)
        given = 0;
    const Json::Value& dirs = member(root, "absolutepath");
    if (!dirs.isArray()) {
        qDebug() << "file channel: the controller's job sums give no list of job folders (\"absolutepath\"): "
                    "a robot without a folder has no job file synchronised";
    } else {
        const int n = std::min(4, static_cast<int>(dirs.size()));
        for (int i = 0; i < n; ++i) {
            std::string text;
            if (!toText(element(dirs, i), text)) {
                // Not a folder: this robot takes no part, as one without a
                // folder; its listed files are named at the end.
                qDebug().noquote() << "file channel: job folder of robot" << i + 1
                                   << "from the controller is not text, its job files are not synchronised:"
                                   << QString::fromStdString(ovk::compactJson(element(dirs, i), false));
                jobRemoteDir[i].clear();
                continue;
            }
            const QByteArray bytes = QByteArray::fromStdString(text);
            if (!isUtf8(bytes)) {
                // Sent back changed, it would name other files: this robot
                // takes no part, as one without a folder.
                qDebug().noquote() << "file channel: job folder of robot" << i + 1
                                   << "from the controller is not valid UTF-8, its job files are not synchronised:"
                                   << readableName(bytes);
                jobRemoteDir[i].clear();
                continue;
            }
            jobRemoteDir[i] = toQString(text);
        }
    }
    const Json::Value& counts = member(root, "jobfilenum");
    if (counts.isArray()) {
        const int n = std::min(4, static_cast<int>(counts.size()));
        for (int i = 0; i < n; ++i) {
            int count = 0;
            if (toInt(element(counts, i), count)) {
                jobFileRemain[i] = count;
                listAnnounced[i] = count;
            }
        }
    }
    sumsReceived = true;
    listProgress.restart();
}

void TcpUpDownFile::recvJobFileList(QByteArray data)
{
    if (syncDecided)
        return;
    Json::Value root;
    if (!parsePayloadAsSent(data, root) || !root.isObject())
        return;
    int r = 0;
    if (!readIntMember(root, "robot", r) || r < 1 || r > 4)
        return;
    ++listParts;
    listProgress.restart();
    const qint64 remain = static_cast<qint64>(jobFileRemain[r - 1]) - readInt(root, "listnum");
    jobFileRemain[r - 1] = static_cast<int>(std::max<qint64>(
        std::numeric_limits<int>::min(), std::min<qint64>(std::numeric_limits<int>::max(), remain)));

    const Json::Value& list = member(root, "jobfilelist");
    if (!list.isArray())
        return;
    const QString store = syncStoreRoot();
    const QString dir = store.isEmpty() ? QString() : store + robotFolder(r);
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& entry = element(list, static_cast<int>(i));
        std::string bytes;
        // An entry without a name as text lists no file: the lists then do
        // not come whole.
        if (!entry.isObject() || !readTextMember(entry, "name", bytes))
            continue;
        ++listGiven[r - 1];
        const QByteArray raw = QByteArray::fromStdString(bytes);
        const QString key = listedKey(r, raw);
        syncListed.insert(key);
        // The forbidden characters are ASCII: the bytes are tested as they
        // came, whether or not they are valid UTF-8, a zero byte included
        // (the plain conversions stop there).
        if (!isBareName(QString::fromLatin1(raw.constData(), raw.size()))) {
            // Cut at a zero byte, taken as a path, or read by a controller
            // that strips what it does not take, it may stand for another
            // file of this robot's folder or of another's: it is neither
            // compared nor fetched, and no local file it may stand for is
            // sent to the folder it was listed in. The rest of the lists
            // goes on.
            qDebug().noquote() << "file channel: job name from the controller skipped (no file name of its job "
                                  "folder):"
                               << key;
            for (const QString& standIn : standInNames(raw)) {
                refusedStandIns[r - 1].insert(standIn, key);
                if (!jobRemoteDir[r - 1].isEmpty())
                    refusedRemotePaths.insert(QDir::cleanPath(jobRemoteDir[r - 1] + standIn), key);
            }
            // An absolute path names its file wherever it lies, in another
            // robot's folder too.
            const int zero = raw.indexOf('\0');
            const QString asPath = QString::fromUtf8(zero < 0 ? raw : raw.left(zero));
            if (asPath.startsWith(QLatin1Char('/')))
                refusedRemotePaths.insert(QDir::cleanPath(asPath), key);
            unsettleListed(key);
            continue;
        }
        if (!isUtf8(raw)) {
            // Read as UTF-8 it would be asked for under another name.
            qDebug().noquote() << "file channel:"
                               << QStringLiteral("程序下载失败：") + readableName(raw)
                                      + QStringLiteral(" (robot %1: the name is not valid UTF-8)").arg(r);
            unsettleListed(key);
            controllerUndecodableNames[r - 1].append(raw);
            continue;
        }
        const QString name = QString::fromUtf8(raw.constData(), raw.size());
        controllerJobNames[r - 1].append(name);
        if (!jobRemoteDir[r - 1].isEmpty())
            listedRemotePaths.insert(QDir::cleanPath(jobRemoteDir[r - 1] + name), r);

        std::string digest;
        const QString remoteMd5 = readTextMember(entry, "MD5", digest) ? toQString(digest) : QString();
        // Looked at and read in the folder opened at the start, never
        // through its path anew.
        const int folder = dir.isEmpty() ? -1 : jobFolder(r);
        const ovk::LocalEntry kind = folder < 0 ? ovk::LocalEntry::Absent
                                                : ovk::localEntryAt(folder, QFile::encodeName(name).constData());
        if (isOtherThanPlainFile(kind)) {
            // Never read (a FIFO would hold the thread for good, a device
            // may act when opened) and never written through (a link would
            // take the controller's bytes out of the store).
            qDebug().noquote() << "file channel: job file" << key << "not synchronised: the local entry is"
                               << QLatin1String(ovk::localEntryText(kind)) + QStringLiteral(", left as it is");
            unsettleListed(key);
            continue;
        }
        QString localMd5;
        if (kind == ovk::LocalEntry::Plain && !remoteMd5.isEmpty() && getMd5OfJobFileAt(folder, name, localMd5)
            && sameDigest(localMd5, remoteMd5)) {
            settleListed(key);
            continue;   // the same file on both sides
        }
        unsettleListed(key);

        // A differing local file stays until its download has arrived whole
        // and replaces it.
        if (!jobRemoteDir[r - 1].isEmpty()) {
            const QString remote = jobRemoteDir[r - 1] + name;
            // Folders of two robots may share a prefix ("/ctl/job/A" and
            // "/ctl/job/AB"), so each download keeps its robot.
            bool queued = false;
            for (int i = 0; i < jobDownloadNames.size() && !queued; ++i)
                queued = jobDownloadNames.at(i) == remote && jobDownloadRobots.value(i) == r;
            if (!queued) {
                jobDownloadNames.append(remote);
                jobDownloadRobots.append(r);
                jobDownloadDigests.append(remoteMd5);
            }
        }
    }
}

void TcpUpDownFile::recvJobFileInfoFinish()
{
    // Only a synchronisation waiting for its lists decides, once.
    if (syncDecided || transType != TRANS_JOB_DOWNLOAD)
        return;
    for (int r = 0; r < 4; ++r) {
        if (jobFileRemain[r] != 0) {
            listEndEarly = true;
            return;   // more list parts are due
        }
    }
    // The parts' own counts have added up, but a name they do not list
    // would count as the host's alone and be sent over the controller's
    // copy: only lists that came whole are decided on.
    const QString shortfall = listShortfall();
    if (!shortfall.isEmpty()) {
        qDebug().noquote() << "file channel: job synchronisation failed, the lists do not match what the "
                              "controller announced:"
                           << shortfall;
        endBeforeDecision();
        return;
    }
    syncDecided = true;
    listWaiting = false;
    uploadAfterSync = judgeLocalJobFileMoreThanController();

    if (!uploadAfterSync && robot) {
        const quint16 word = kRunningLineQuery;
        const int selected = MoreRobot::g_CurRobot.load();
        // Robot numbers run from 1 to 4, whatever count the controller gave.
        const int first = selected != 0 ? MoreRobot::getCurrentRobot() : 1;
        const int last = selected != 0 ? first : std::min(4, robot->get_robot_sum());
        for (int k = first; k <= last; ++k) {
            Json::Value request(Json::objectValue);
            request["robot"] = k;
            robot->sendCommandData(word, jsonPayload(request));
        }
    }
    emit reflushprolist();

    if (jobDownloadNames.isEmpty() && !uploadAfterSync) {
        emit reflushprolist();
        emit reflushprolistP();
        reportUploadsSkipped();
        endTransfer();
        return;
    }
    startFromFacade();
}

bool TcpUpDownFile::judgeLocalJobFileMoreThanController()
{
    uploadNames.clear();
    uploadsSkipped = 0;
    uploadsSkippedListed = 0;
    uploadsSkippedNames.clear();
    const QString store = syncStoreRoot();
    if (store.isEmpty())
        return false;
    // Every controller path a robot's list named, as it named it then and
    // under the folders of now; and the names listed for a robot whose
    // folder is not known, which may be any robot's. The same for the local
    // names a listed name that is no file name may stand for.
    QHash<QString, int> listed = listedRemotePaths;
    QHash<QString, int> listedAnywhere;
    QHash<QString, QString> standIns = refusedRemotePaths;
    QHash<QString, QString> standInsAnywhere;
    for (int r = 1; r <= 4; ++r) {
        const QString& dir = jobRemoteDir[r - 1];
        for (const QString& name : controllerJobNames[r - 1]) {
            if (dir.isEmpty())
                listedAnywhere.insert(name, r);
            else
                listed.insert(QDir::cleanPath(dir + name), r);
        }
        for (auto it = refusedStandIns[r - 1].cbegin(); it != refusedStandIns[r - 1].cend(); ++it) {
            if (dir.isEmpty())
                standInsAnywhere.insert(it.key(), it.value());
            else
                standIns.insert(QDir::cleanPath(dir + it.key()), it.value());
        }
    }
    for (int r = 1; r <= 4; ++r) {
        // A robot without a controller folder takes part in no download and
        // no upload: its files are left alone.
        if (jobRemoteDir[r - 1].isEmpty())
            continue;
        const QString prefix = QStringLiteral("R") + QString::number(r);
        // Listed, and emptied of empty files, in the folder opened at the
        // start.
        const int folder = jobFolder(r);
        QList<JobFolderFile> files;
        QList<QByteArray> undecodable;
        listJobFolder(folder, files, undecodable);
        for (const JobFolderFile& file : files) {
            const QString& name = file.name;
            if (!isJobFileName(name))
                continue;
            if (file.size == 0) {
                // Only an empty plain file goes.
                const QByteArray leaf = QFile::encodeName(name);
                struct stat at {};
                if (::fstatat(folder, leaf.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(at.st_mode)
                    && at.st_size == 0)
                    (void)::unlinkat(folder, leaf.constData(), 0);
                continue;
            }
            if (isBackupName(name) || name.endsWith(QLatin1String(".GP")))
                continue;
            if (controllerJobNames[r - 1].contains(name, Qt::CaseSensitive))
                continue;
            // Two robots may share a folder: a file one of them listed is
            // not sent over from the other's store.
            const QString remote = QDir::cleanPath(jobRemoteDir[r - 1] + name);
            const int owner = listed.value(remote);
            const int maybe = listedAnywhere.value(name);
            const QString standIn = standIns.value(remote, standInsAnywhere.value(name));
            if (owner != 0 || maybe != 0 || !standIn.isEmpty()) {
                noteNotUploaded(prefix + readableName(name.toUtf8()),
                                owner != 0 ? QStringLiteral("the controller lists a job file at its path for robot %1")
                                                 .arg(owner)
                                : maybe != 0 ? QStringLiteral("the controller lists a job file of its name for robot "
                                                              "%1, whose folder it did not give")
                                                   .arg(maybe)
                                             : QStringLiteral("the controller lists %1, which may stand for it")
                                                   .arg(standIn));
                continue;
            }
            uploadNames.append(prefix + name);
        }
        // A local-only job file whose name cannot be sent is not left out
        // in silence.
        for (const QByteArray& bytes : undecodable) {
            const QString asLatin1 = QString::fromLatin1(bytes);
            if (isJobFileName(asLatin1) && !isBackupName(asLatin1) && !bytes.endsWith(".GP")
                && !controllerUndecodableNames[r - 1].contains(bytes))
                noteNotUploaded(prefix + readableName(bytes), QStringLiteral("the name is not valid UTF-8"));
        }
    }
    // Decided here, so that an upload left with nothing to send is not
    // started (its own start refuses the same again, finding none).
    refuseSharedControllerPaths(uploadNames);
    return !uploadNames.isEmpty();
}

namespace {

bool md5OfOpenFile(QFile& file, QString& md5)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    md5 = QString::fromLatin1(hash.result().toHex());
    return true;
}

} // namespace

bool TcpUpDownFile::getMd5OfJobFile(const QString& path, QString& md5)
{
    QFile file;
    return openPlainForReading(file, path) && md5OfOpenFile(file, md5);
}

bool TcpUpDownFile::getMd5OfJobFileAt(int folder, const QString& name, QString& md5)
{
    QFile file;
    return openPlainForReadingAt(file, folder, name) && md5OfOpenFile(file, md5);
}

void TcpUpDownFile::checkExistCurrentTeachbox()
{
    const QString base = storeBaseDirectory();
    QString md5;
    if (!robot || base.isEmpty() || !getMd5OfJobFile(base + QStringLiteral("/Tavmi"), md5))
        return;
    Json::Value request(Json::objectValue);
    request["MD5"] = md5.toStdString();
    const quint16 word = kTeachboxMd5;
    robot->sendCommandData(word, jsonPayload(request));
}

void TcpUpDownFile::checkExistTeachBoxForController()
{
    if (!robot)
        return;
    const quint16 word = kTeachboxQuery;
    robot->sendCommandData(word, QByteArray());
}
