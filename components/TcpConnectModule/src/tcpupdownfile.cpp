// The file channel: construction, local stores and path checks, the
// connection, frames, progress watch, cancel and the entry step.
#include "tcpupdownfile.h"

#include "downloadtarget.h"
#include "frame.h"
#include "jsonread.h"
#include "jsonwriter.h"
#include "robot.h"
#include "tcpupdownfile_util.h"
#include "ovk/tsanlock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace ovk::jsonread;
using namespace ovk::filechannel;

TcpUpDownFile* TcpUpDownFile::_pInstance = nullptr;

namespace {

QString s_storeBase;

} // namespace

// ---- construction ---------------------------------------------------------

TcpUpDownFile::TcpUpDownFile(QObject* parent)
    : QObject(parent)
    , robot(Robot::currentInstance())
{
    init();
}

TcpUpDownFile::TcpUpDownFile(Robot* facade, QObject* parent)
    : QObject(parent)
    , robot(facade)
{
    init();
}

void TcpUpDownFile::init()
{
    tcpSocket = new QTcpSocket(this);
    tcpSocket->setReadBufferSize(kReadBufferSize);
    connect(tcpSocket, &QTcpSocket::readyRead, this, &TcpUpDownFile::onTcpSocketReadyRead,
            Qt::DirectConnection);
    connect(tcpSocket, &QTcpSocket::disconnected, this, &TcpUpDownFile::onSocketDisconnected,
            Qt::DirectConnection);
    // Requests and acknowledgements must not wait for the controller's
    // delayed ACK of the previous frame; the option only takes on a
    // connected socket.
    connect(tcpSocket, &QTcpSocket::connected, this,
            [this] { tcpSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1); },
            Qt::DirectConnection);
    connect(tcpSocket, &QTcpSocket::bytesWritten, this, &TcpUpDownFile::onBytesWritten,
            Qt::DirectConnection);
    connect(tcpSocket, &QTcpSocket::connected, this, &TcpUpDownFile::onSocketConnected, Qt::DirectConnection);
    connect(tcpSocket, &QTcpSocket::stateChanged, this, &TcpUpDownFile::onSocketStateChanged,
            Qt::DirectConnection);
    progressTimer = new QTimer(this);
    progressTimer->setInterval(kProgressCheckMs);
    connect(progressTimer, &QTimer::timeout, this, &TcpUpDownFile::checkProgress);
    lastProgress.start();
}

TcpUpDownFile::~TcpUpDownFile()
{
    if (tcpSocket)
        tcpSocket->disconnect(this);
    discardDownloads();
    closeSendFile(uploadFile);
    closeSendFile(softwareFile);
    if (robot && robot->upDownFile == this)
        robot->upDownFile = nullptr;
    if (_pInstance == this)
        _pInstance = nullptr;
}

TcpUpDownFile* TcpUpDownFile::getInstance()
{
    if (!_pInstance)
        _pInstance = new TcpUpDownFile(static_cast<QObject*>(nullptr));
    return _pInstance;
}

Robot* TcpUpDownFile::facade() const
{
    return robot.data();
}

// ---- local stores and path checks ------------------------------------------

void TcpUpDownFile::setStoreBaseDirectory(const QString& dir)
{
    s_storeBase = dir;
}

QString TcpUpDownFile::storeBaseDirectory()
{
    return s_storeBase.isEmpty() ? QCoreApplication::applicationDirPath() : s_storeBase;
}

bool TcpUpDownFile::isBareName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.unicode() == 0)
            return false;
    }
    return true;
}

QString TcpUpDownFile::childPath(const QString& dir, const QString& name)
{
    if (dir.isEmpty() || !isBareName(name))
        return QString();
    const QString base = QDir::cleanPath(dir);
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + name);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.size() <= prefix.size())
        return QString();
    return path;
}

QString TcpUpDownFile::pathUnder(const QString& dir, const QString& relative)
{
    if (dir.isEmpty() || relative.isEmpty())
        return QString();
    QString path = QDir::cleanPath(dir);
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        path = childPath(path, part);
        if (path.isEmpty())
            return QString();
    }
    return path;
}

bool TcpUpDownFile::isUtf8(const QByteArray& bytes)
{
    QTextCodec* const utf8 = QTextCodec::codecForMib(106);
    // IgnoreHeader: a leading byte-order mark is a character of the name.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

QString TcpUpDownFile::readableName(const QByteArray& bytes)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    for (int i = 0; i < bytes.size();) {
        const uchar b = static_cast<uchar>(bytes.at(i));
        // The length of the UTF-8 sequence `b` begins (1 for ASCII and for a
        // byte that begins none).
        const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (b >= 0x80 && i + n <= bytes.size() && isUtf8(bytes.mid(i, n))) {
            out += QString::fromUtf8(bytes.constData() + i, n);
            i += n;
            continue;
        }
        if (b == '\\') {
            out += QLatin1String("\\\\");
        } else if (b >= 0x20 && b < 0x7F) {
            out += QLatin1Char(static_cast<char>(b));
        } else {
            out += QLatin1String("\\x");
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
        ++i;
    }
    return out;
}

bool TcpUpDownFile::isBackupName(const QString& name)
{
    const int at = name.lastIndexOf(QLatin1String(".bak"));
    if (at < 0)
        return false;
    for (int i = at + 4; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

#ifdef Q_OS_UNIX
namespace {

// `file` opened on the descriptor `fd` (taken), or false with `why`.
bool adoptForReading(QFile& file, int fd, const std::string& reason, QString* why)
{
    if (fd < 0) {
        if (why)
            *why = QString::fromStdString(reason);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool ovk::filechannel::openPlainForReadingAt(QFile& file, int folder, const QString& name, QString* why)
{
    file.close();
    std::string reason;
    const int fd = ovk::openPlainFileAt(folder, QFile::encodeName(name).constData(), O_RDONLY, &reason);
    return adoptForReading(file, fd, reason, why);
}
#endif

bool ovk::filechannel::openPlainForReading(QFile& file, const QString& path, QString* why, ovk::LinkAtName links)
{
    file.close();
    if (path.isEmpty()) {
        if (why)
            *why = QStringLiteral("no path");
        return false;
    }
#ifdef Q_OS_UNIX
    std::string reason;
    const int fd = ovk::openPlainFile(QFile::encodeName(path).constData(), O_RDONLY, links, &reason);
    return adoptForReading(file, fd, reason, why);
#else
    const QString at = links == ovk::LinkAtName::Follow ? QFileInfo(path).canonicalFilePath() : path;
    const ovk::LocalEntry entry = at.isEmpty() ? ovk::LocalEntry::Absent : localEntry(at);
    if (entry != ovk::LocalEntry::Plain) {
        if (why)
            *why = QStringLiteral("not a regular file (%1)").arg(QLatin1String(ovk::localEntryText(entry)));
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
#endif
}

QString TcpUpDownFile::hostJobStore()
{
    return storeBaseDirectory() + QStringLiteral("/robotJob");
}

QString TcpUpDownFile::controllerJobStore() const
{
    if (!robot)
        return QString();
    const QString id = robot->getControllerID();
    if (id.isEmpty())
        return hostJobStore();
    const QString idDir = childPath(storeBaseDirectory(), id);
    return idDir.isEmpty() ? QString() : idDir + QStringLiteral("/robotJob");
}

// ---- connection and frames --------------------------------------------------

bool TcpUpDownFile::getTcpSocketState()
{
    return tcpSocket->state() == QAbstractSocket::ConnectedState;
}

bool TcpUpDownFile::startRefused(const char* what)
{
    QThread* const own = thread();
    const bool here = QThread::currentThread() == own;
    const char* why = nullptr;
    if (!here)
        why = "called on another thread than the file channel's own";
    else if (!QAbstractEventDispatcher::instance(own))
        why = "the file channel's thread runs no Qt event loop";
    if (!why)
        return false;
    qDebug() << "file channel:" << what << "refused (nothing started):" << why;
    // On its own thread what the transfer holds is let go (a self-releasing
    // object goes with it); from another thread nothing of it is touched.
    if (here)
        endTransfer();
    return true;
}

void TcpUpDownFile::startConnecthost(const QHostAddress& address, const quint16& port)
{
    if (startRefused("the connection"))
        return;
    if (tcpSocket->state() == QAbstractSocket::ConnectedState) {
        sendfileinfo();
        return;
    }
    // An attempt still under way is given up for this one.
    connecting = false;
    if (tcpSocket->state() != QAbstractSocket::UnconnectedState)
        tcpSocket->abort();
    recvBuffer.clear();
    sendRefused = false;
    bytesSent = 0;
    bytesTakenSeen = 0;
    active = true;
    connecting = true;
    const quint64 attempt = ++connectAttempt;
    // The caller does not wait for the connection: the entry step runs when
    // it stands (onSocketConnected), the failure is reported from the event
    // loop.
    QTimer::singleShot(kConnectWaitMs, this, [this, attempt] {
        connectFailed(attempt, QStringLiteral("no connection within %1 ms").arg(kConnectWaitMs));
    });
    tcpSocket->connectToHost(address, port, QIODevice::ReadWrite);
}

void TcpUpDownFile::onSocketConnected()
{
    if (!connecting)
        return;
    connecting = false;
    if (releasing || !active)
        return;
    sendfileinfo();
}

void TcpUpDownFile::onSocketStateChanged(QAbstractSocket::SocketState state)
{
    if (!connecting || state != QAbstractSocket::UnconnectedState)
        return;
    // Refused (maybe inside connectToHost itself, as when no descriptor is
    // free for the socket): reported from the event loop, never inside the
    // start, with the socket's reason as it stands now.
    const quint64 attempt = connectAttempt;
    const QString reason = tcpSocket->errorString();
    QTimer::singleShot(0, this, [this, attempt, reason] { connectFailed(attempt, reason); });
}

void TcpUpDownFile::connectFailed(quint64 attempt, const QString& reason)
{
    if (!connecting || attempt != connectAttempt)
        return;   // connected, or a later attempt runs
    connecting = false;
    tcpSocket->abort();
    if (releasing || !active)
        return;
    failTransfer(connectFailure(reason), false);
}

QString TcpUpDownFile::connectFailure(const QString& reason)
{
    return QStringLiteral("socket连接失败..... (") + reason + QLatin1Char(')');
}

bool TcpUpDownFile::startFromFacade()
{
    if (startRefused("the transfer"))
        return false;
    active = true;
    if (!robot) {
        failTransfer(connectFailure(QStringLiteral("no facade")), false);
        return false;
    }
    const QHostAddress address(robot->getIp());
    if (address.isNull()) {
        failTransfer(connectFailure(QStringLiteral("no controller address")), false);
        return false;
    }
    startConnecthost(address, kFilePort);
    return true;
}

void TcpUpDownFile::refreshHeartbeat(quint16 word)
{
    // Every request and answer refreshes it; the stream of blocks at most
    // every kBlockHeartbeatMs (reading the local time costs more than a
    // block).
    static constexpr qint64 kBlockHeartbeatMs = 50;
    const bool block = word == kUploadBlock || word == kDownloadBlock || word == kDownloadReady;
    if (!robot || (block && heartbeatClock.isValid() && heartbeatClock.elapsed() < kBlockHeartbeatMs))
        return;
    heartbeatClock.start();
    robot->setLastDataRecvTime(QDateTime::currentDateTime());
}

void TcpUpDownFile::sendFileData(const quint16& word, const QByteArray& payload)
{
    writeFrame(word, payload);
}

bool TcpUpDownFile::writeFrame(quint16 word, const QByteArray& payload)
{
    QByteArray frame;
    if (!ovk::buildFrame(word, payload, frame))
        return false;
    if (tcpSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (tcpSocket->bytesToWrite() + frame.size() > kMaxUnsentBytes) {
        // The controller has stopped reading: a frame left out would leave
        // a hole in the transfer, so the transfer ends here.
        if (!sendRefused)
            qDebug() << "file channel: send queue full (controller not reading): frame not sent";
        sendRefused = true;
        failTransfer(QStringLiteral("the controller takes no more bytes"), true);
        return false;
    }
    if (word != kUploadBlock && word != kDownloadReady && untakenBytes() == 0)
        noteProgress();   // nothing was waiting until now
    refreshHeartbeat(word);
    if (word == kUploadBlock) {
        // Written out in batches by the pump.
        const qint64 written = tcpSocket->write(frame);
        if (written > 0)
            bytesSent += written;
        return true;
    }
    // Requests, answers and acknowledgements leave at once. With nothing
    // queued in the socket they go to the system directly (what it does not
    // take is queued behind): the socket's own write arms and disarms its
    // write notification, which costs the event loop two wake-ups per frame.
    qint64 direct = 0;
#if defined(Q_OS_UNIX) && defined(MSG_NOSIGNAL)
    const qintptr fd = tcpSocket->socketDescriptor();
    if (fd >= 0 && tcpSocket->bytesToWrite() == 0) {
        const ssize_t sent = ::send(static_cast<int>(fd), frame.constData(), static_cast<size_t>(frame.size()),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0)
            direct = sent;
    }
#endif
    bytesSent += direct;
    if (direct < frame.size()) {
        const qint64 written = tcpSocket->write(frame.constData() + direct, frame.size() - direct);
        if (written > 0)
            bytesSent += written;
        flushSocket();
    }
    return true;
}

void TcpUpDownFile::flushSocket()
{
    if (tcpSocket->state() == QAbstractSocket::ConnectedState && tcpSocket->bytesToWrite() > 0)
        tcpSocket->flush();
}

qint64 TcpUpDownFile::untakenBytes() const
{
    qint64 waiting = tcpSocket->bytesToWrite();
#ifdef Q_OS_LINUX
    // Bytes the system holds that the controller has not acknowledged.
    const qintptr fd = tcpSocket->socketDescriptor();
    int queued = 0;
    if (fd >= 0 && ::ioctl(static_cast<int>(fd), SIOCOUTQ, &queued) == 0 && queued > 0)
        waiting += queued;
#endif
    return waiting;
}

void TcpUpDownFile::noteProgress()
{
    lastProgress.restart();
}

void TcpUpDownFile::onBytesWritten()
{
    if (pumping)
        pumpUpload();
}

void TcpUpDownFile::expectProgress()
{
    awaiting = true;
    noteProgress();
    bytesTakenSeen = bytesSent - untakenBytes();
    if (!progressTimer->isActive())
        progressTimer->start();
}

void TcpUpDownFile::checkProgress()
{
    if (listWaiting && !releasing) {
        checkListWait();
        return;
    }
    if (!awaiting || releasing) {
        progressTimer->stop();
        return;
    }
    // The pump waits for bytesWritten only while the socket holds a batch;
    // with room and no run queued a wake-up was missed: it goes on now.
    if (pumping && !inPump && !pumpQueued && tcpSocket->bytesToWrite() < kPumpBatchBytes) {
        const QPointer<TcpUpDownFile> self(this);
        pumpUpload();
        if (!self || !awaiting || releasing)
            return;
    }
    // Only what the controller has taken counts: bytes in the socket or in
    // the system's send queue have not reached it.
    const qint64 waiting = untakenBytes();
    const qint64 taken = bytesSent - waiting;
    if (taken > bytesTakenSeen) {
        bytesTakenSeen = taken;
        noteProgress();
    }
    if (waiting > 0) {
        if (lastProgress.elapsed() > kDrainWaitMs)
            failTransfer(QStringLiteral("the controller took no bytes for %1 ms").arg(kDrainWaitMs), true);
    } else if (lastProgress.elapsed() > kAnswerWaitMs) {
        // The answer is due from the moment the controller took the last
        // bytes sent.
        failTransfer(QStringLiteral("no answer from the controller for %1 ms").arg(kAnswerWaitMs), false);
    }
}

bool TcpUpDownFile::cancelIfStuck()
{
    if (!awaiting || releasing || failing)
        return false;
    // The progress seen while this thread ran its events: bytes taken while
    // it did not are not known to have moved in the last kDrainWaitMs.
    if (lastProgress.elapsed() < kDrainWaitMs)
        return false;
    failTransfer(QStringLiteral("no progress for %1 ms and a new transfer starts").arg(kDrainWaitMs),
                 untakenBytes() > 0);
    return true;
}

QString TcpUpDownFile::failureReport() const
{
    // The texts a failed transfer of each kind is reported with.
    switch (transType) {
    case TRANS_SOFTWARE_UPLOAD:
        return QStringLiteral("上传控制器软件失败");
    case TRANS_CONFIG_UPLOAD:
        return QStringLiteral("导入配置文件失败");
    case TRANS_JOB_UPLOAD: {
        // The file the list stands at: the connection may have gone before
        // its request named it.
        const QString name = uploadIndex >= 0 && uploadIndex < uploadNames.size() ? uploadNames.at(uploadIndex)
                                                                                   : uploadName;
        const QString path = jobUploadPath(name);
        return QStringLiteral("程序:") + (path.isEmpty() ? name : path) + QStringLiteral(" 上传失败！");
    }
    case TRANS_CONFIG_DOWNLOAD:
        return QStringLiteral("下载文件出现问题，请重新下载");
    case TRANS_LOG_DOWNLOAD:
        return QStringLiteral("下载日志文件出现问题，请重新下载");
    case TRANS_JOB_DOWNLOAD:
        // The file the list stands at (its answer may not have come yet).
        return QStringLiteral("程序下载失败：")
               + (jobDownloadIndex >= 0 && jobDownloadIndex < jobDownloadNames.size()
                      ? jobDownloadNames.at(jobDownloadIndex) : jobDownloadName);
    default:
        return QStringLiteral("文件传输失败");
    }
}

void TcpUpDownFile::reportSyncStop()
{
    if (syncStopReported)
        return;
    if (transType == TRANS_JOB_UPLOAD && !syncUpload) {
        // A host's job upload: the files skipped and those never sent.
        const int notUploaded = uploadsSkipped + qMax(0, uploadNames.size() - qMax(0, uploadIndex));
        if (notUploaded == 0)
            return;
        syncStopReported = true;
        qDebug().noquote() << "file channel:"
                           << QStringLiteral("job upload stopped: %1 of %2 job files not uploaded: ")
                                      .arg(notUploaded)
                                      .arg(uploadFilesTotal())
                                  + notUploadedText();
        return;
    }
    // Every listed file that is neither the same here nor fetched counts:
    // those skipped on the way, those never asked for, those refused from
    // the list itself. (A download list a host made itself counts its own.)
    const int listed = syncStarted ? syncListed.size() : jobDownloadNames.size();
    int notSynchronised = syncStarted ? syncUnsettled.size() : jobDownloadsSkipped;
    int notUploaded = 0;
    if (transType == TRANS_JOB_DOWNLOAD) {
        if (!syncStarted)
            notSynchronised += qMax(0, jobDownloadNames.size() - qMax(0, jobDownloadIndex));
        // Those whose names cannot be sent, and those the upload would send.
        notUploaded = uploadsSkipped + (uploadAfterSync ? uploadNames.size() : 0);
    } else if (transType == TRANS_JOB_UPLOAD && syncUpload) {
        notUploaded = uploadsSkipped + qMax(0, uploadNames.size() - qMax(0, uploadIndex));
    } else {
        return;
    }
    notSynchronised = qMin(listed, notSynchronised);
    if (notSynchronised == 0 && notUploaded == 0)
        return;
    syncStopReported = true;
    QString text = QStringLiteral("job synchronisation stopped: %1 of %2 listed job files not synchronised, "
                                  "%3 local-only job files not uploaded")
                       .arg(notSynchronised).arg(listed).arg(notUploaded);
    if (syncStarted && !syncUnsettled.isEmpty())
        text += QStringLiteral(" (not synchronised: ") + syncUnsettled.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (notUploaded != 0)
        text += QStringLiteral(" (not uploaded: ") + notUploadedText() + QLatin1Char(')');
    qDebug().noquote() << "file channel:" << text;
}

void TcpUpDownFile::reportSyncEnd()
{
    if (!syncStarted || syncEndReported || syncStopReported)
        return;
    syncEndReported = true;
    if (syncUnsettled.isEmpty())
        return;
    qDebug().noquote() << "file channel: job synchronisation ended:" << unsettledText();
}

QString TcpUpDownFile::unsettledText() const
{
    return QStringLiteral("%1 of %2 listed job files not synchronised: ")
               .arg(syncUnsettled.size())
               .arg(syncListed.size())
           + syncUnsettled.join(QStringLiteral(", "));
}

void TcpUpDownFile::unsettleListed(const QString& key)
{
    if (!syncUnsettled.contains(key))
        syncUnsettled.append(key);
}

void TcpUpDownFile::settleListed(const QString& key)
{
    syncUnsettled.removeAll(key);
}

QString TcpUpDownFile::jobDownloadKey(int index) const
{
    if (!syncStarted || index < 0 || index >= jobDownloadNames.size() || index >= jobDownloadRobots.size())
        return QString();
    const int r = jobDownloadRobots.at(index);
    if (r < 1 || r > 4)
        return QString();
    const QString name = jobDownloadNames.at(index).mid(jobRemoteDir[r - 1].size());
    return listedKey(r, name.toUtf8());
}

void TcpUpDownFile::failTransfer(const QString& why, bool stalled)
{
    if (failing || releasing)
        return;
    failing = true;
    const QPointer<TcpUpDownFile> self(this);
    qDebug() << "file channel:" << why;
    reportSyncStop();
    awaiting = false;
    pumping = false;
    transferRunning = false;
    if (stalled) {
        // What waits in the socket will never be taken: no cancel frame,
        // the connection goes at once (and with it the unsent bytes).
        const QString report = failureReport();
        qDebug() << "file channel:" << report;
        tcpSocket->abort();
        if (self)
            endTransfer();
    } else {
        colseCurrentOperation(failureReport());
    }
    if (self)
        failing = false;
}

quint32 TcpUpDownFile::crc32(const uchar* data, int length)
{
    return ovk::frameCrc32(data, length);
}

int TcpUpDownFile::bytesToInt(const QByteArray& bytes)
{
    return ovk::bytesToInt(bytes);
}

void TcpUpDownFile::onTcpSocketReadyRead()
{
    const QPointer<TcpUpDownFile> self(this);
    QElapsedTimer spent;
    spent.start();
    quint16 word = 0;
    QByteArray payload;
    // At most kReadBufferSize bytes at a time: the socket takes no more
    // from the system until they are read.
    recvBuffer.append(tcpSocket->readAll());
    for (;;) {
        // Bad heads are skipped silently; bad CRCs are logged by the cutter.
        // A handler may clear the buffer (a lost connection) or a nested
        // read may go on cutting it.
        while (self && !releasing && recvBuffer.take(word, payload)) {
            refreshHeartbeat(word);
            switch (word) {
            case kUploadAnswer:
                recUpLoadFileSure(payload);
                break;
            case kDownloadAnswer:
                recDownLoadFileInfo(payload);
                break;
            case kUploadResult:
                continueUploadFile(payload);
                break;
            case kDownloadBlock:
                recDownLoadFileData(payload);
                break;
            case kDownloadEnd:
                recDownloadFileFinish();
                break;
            default:
                // Not part of any exchange: it moves no transfer on.
                break;
            }
        }
        if (!self || releasing || tcpSocket->state() != QAbstractSocket::ConnectedState)
            return;
        // The acknowledgements leave now, not when the event loop next runs.
        flushSocket();
        // Everything that has arrived is handled in this event, and while a
        // download goes on its next block is waited for briefly: a host that
        // calls in rarely still moves many blocks per call. The budget keeps
        // a flood from holding the thread.
        if (spent.elapsed() >= kEventBudgetMs)
            return;
        const bool nextBlockDue = awaiting && isDownloadKind(transType);
        if (!receiveMore(nextBlockDue ? kNextBlockWaitMs : 0))
            return;
    }
}

bool TcpUpDownFile::receiveMore(int waitMs)
{
    if (tcpSocket->bytesAvailable() > 0) {
        recvBuffer.append(tcpSocket->readAll());
        return true;
    }
#ifdef Q_OS_UNIX
    // The socket holds nothing, so bytes read from the system directly come
    // next in the stream: one poll when they are still to come and one read
    // (the socket's own wait polls twice per read and reports a timeout as
    // an error). The end of the connection and errors are left in place:
    // the socket sees them at its next notification.
    const qintptr fd = tcpSocket->socketDescriptor();
    if (fd < 0)
        return false;
    if (waitMs > 0) {
        pollfd p{static_cast<int>(fd), POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return false;
    }
    const qint64 got = recvBuffer.appendRead(static_cast<int>(kReadBufferSize), [fd](char* into, int most) {
        return static_cast<qint64>(::recv(static_cast<int>(fd), into, static_cast<size_t>(most), MSG_DONTWAIT));
    });
    return got > 0;
#else
    if (!tcpSocket->waitForReadyRead(waitMs))
        return false;
    recvBuffer.append(tcpSocket->readAll());
    return true;
#endif
}

void TcpUpDownFile::onSocketDisconnected()
{
    // Whatever was under way is lost: partial downloads go, the local files
    // that were being read are closed, and a transfer begun and not ended
    // (the connection wait included) is reported as failed.
    if (active && !failing && !releasing) {
        qDebug() << "file channel: the controller closed the connection";
        qDebug() << "file channel:" << failureReport();
        reportSyncStop();
    }
    if (!releasing)
        reportSyncEnd();
    downloadStep = DownloadIdle;
    active = false;
    awaiting = false;
    pumping = false;
    pumpFile = nullptr;
    uploadStep = UploadIdle;
    discardDownloads();
    closeSendFile(uploadFile);
    closeSendFile(softwareFile);
    transferRunning = false;
    recvBuffer.clear();
    if (releaseWhenDone) {
        releasing = true;
        deleteLater();
    }
}

void TcpUpDownFile::closeConnection()
{
    // Our own close ends the transfer: it is not a lost connection.
    active = false;
    awaiting = false;
    pumping = false;
    tcpSocket->disconnectFromHost();
}

void TcpUpDownFile::endTransfer()
{
    reportSyncEnd();
    // What a job upload skipped has been reported; a next list counts anew.
    uploadsSkipped = 0;
    uploadsSkippedListed = 0;
    uploadsSkippedNames.clear();
    active = false;
    awaiting = false;
    pumping = false;
    pumpFile = nullptr;
    uploadStep = UploadIdle;
    downloadStep = DownloadIdle;
    discardDownloads();
    closeSendFile(uploadFile);
    transferRunning = false;
    if (!releaseWhenDone || releasing)
        return;
    releasing = true;
    if (tcpSocket->state() != QAbstractSocket::UnconnectedState) {
        // Frames still queued (the last answer, a cancel) leave first.
        tcpSocket->disconnectFromHost();
        if (tcpSocket->state() != QAbstractSocket::UnconnectedState) {
            QTimer::singleShot(kReleaseGraceMs, this, [this] {
                tcpSocket->abort();
                deleteLater();
            });
            return;
        }
    }
    deleteLater();
}

void TcpUpDownFile::colseCurrentOperation(QString reason)
{
    qDebug() << "file channel:" << reason;
    reportSyncStop();
    awaiting = false;
    pumping = false;
    if (isDownloadKind(transType) && tcpSocket->bytesToWrite() < kMaxUnsentBytes / 2)
        sendFileData(kDownloadCancel, QByteArray());
    closeConnection();
    endTransfer();
}

void TcpUpDownFile::colseCurrentOperationNormal(QString reason)
{
    Q_UNUSED(reason);
}

void TcpUpDownFile::closeUpDownTcpSocket()
{
    closeConnection();
}

void TcpUpDownFile::disconnectFromHost()
{
    closeConnection();
}

void TcpUpDownFile::stopDownloadFile()
{
    transferRunning = false;
}

// ---- entry step ---------------------------------------------------------------

void TcpUpDownFile::sendfileinfo()
{
    if (releasing)
        return;   // the transfer has ended (failed or cancelled)
    switch (transType) {
    case TRANS_SOFTWARE_UPLOAD:
        if (!softwareFile)
            return;
        remainingBytes = softwareFile->size();
        blockSize = kUploadBlockSize;
        expectProgress();
        // The blocks go out as the controller takes them; the file is closed
        // and 0x5512 sent after the last one.
        goOnSend();
        break;
    case TRANS_CONFIG_DOWNLOAD:
    case TRANS_LOG_DOWNLOAD:
        downloadIndex = 0;
        delete downloadFile;
        downloadFile = nullptr;
        if (downloadNames.isEmpty() || downloadCount <= 0)
            endOfDownloadList(false);
        else
            sendDownLoadFileRequest();
        break;
    case TRANS_CONFIG_UPLOAD: {
        if (uploadNames.isEmpty())
            return;
        uploadIndex = 0;
        // The folder is resolved anew for this transfer.
        closeFolders();
        QStringList readable;
        for (const QString& name : uploadNames) {
            QString leaf;
            const int folder = configUploadFolder(name, leaf);
            QFile f;
            if (folder >= 0 && openPlainForReadingAt(f, folder, leaf))
                readable.append(name);
            if (folder >= 0)
                ::close(folder);
        }
        uploadNames = readable;
        if (uploadNames.isEmpty()) {
            endTransfer();
            return;
        }
        uploadName = uploadNames.first();
        closeSendFile(uploadFile);
        if (openConfigUploadFile(uploadName)) {
            uploadSize = uploadFile->size();
            sendUpLoadFileRequest();
        } else {
            closeConnection();
            endTransfer();
        }
        break;
    }
    case TRANS_JOB_DOWNLOAD:
        // A download list a host made itself starts here: the store's own
        // folder and its robot folders are resolved now, as a
        // synchronisation resolves them at its start (those it holds stay).
        if (!jobStoreFolder.resolved) {
            holdJobStore(storeBaseDirectory(), syncStoreRoot());
            for (int r = 1; r <= 4; ++r)
                jobFolder(r);
        }
        jobDownloadIndex = 0;
        jobDownloadsSkipped = 0;
        delete jobDownloadFile;
        jobDownloadFile = nullptr;
        if (jobDownloadNames.isEmpty())
            endOfDownloadList(false);
        else
            sendDownLoadFileRequest();
        break;
    case TRANS_JOB_UPLOAD: {
        skipUnsendableUploads();
        if (uploadIndex < 0 || uploadIndex >= uploadNames.size()) {
            reportUploadsSkipped();
            endTransfer();
            return;
        }
        uploadName = uploadNames.at(uploadIndex);
        transferRunning = true;
        closeSendFile(uploadFile);
        const QString path = jobUploadPath(uploadName);
        if (openJobUploadFile(uploadName)) {
            uploadSize = uploadFile->size();
            sendUpLoadFileRequest();
        } else {
            transferRunning = false;
            colseCurrentOperation(QStringLiteral("无法读取上传程序：") + path);
        }
        break;
    }
    default:
        break;
    }
}
