// The file channel: connection, frames, the upload and download exchanges.
#include "tcpupdownfile.h"

#include "frame.h"
#include "jsonread.h"
#include "jsonwriter.h"
#include "morerobot.h"
#include "ovk/tsanlock.h"
#include "robot.h"
#ifdef OVK_WINDOWS_BUILD
#include "winjobnames.h"
#endif

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ovk::jsonread;

TcpUpDownFile* TcpUpDownFile::_pInstance = nullptr;

namespace {

QString s_storeBase;

bool isDownloadKind(TransTypeFun kind)
{
    return kind == TRANS_CONFIG_DOWNLOAD || kind == TRANS_JOB_DOWNLOAD
           || kind == TRANS_LOG_DOWNLOAD || kind == TRANS_ENI_DOWNLOAD;
}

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

// "size" of an announcement: a whole number of bytes, at least 0.
bool readSize(const Json::Value& root, qint64& size)
{
    double d = 0.0;
    if (!has(root, "size")) {
        size = 0;
        return true;
    }
    if (!readDoubleMember(root, "size", d) || !(d >= 0.0) || d > 9.0e15 || std::floor(d) != d)
        return false;
    size = static_cast<qint64>(d);
    return true;
}

QByteArray jsonPayload(const Json::Value& root)
{
    return ovk::compactPayload(root);
}

QString robotFolder(int robot)
{
    return QStringLiteral("/R") + QString::number(robot);
}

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
    progressTimer = new QTimer(this);
    progressTimer->setInterval(kProgressCheckMs);
    connect(progressTimer, &QTimer::timeout, this, &TcpUpDownFile::checkProgress);
    lastActivity.start();
    lastTaken.start();
}

TcpUpDownFile::~TcpUpDownFile()
{
    if (tcpSocket)
        tcpSocket->disconnect(this);
    discardDownloads();
    closeUploadFile();
    closeSoftwareFile();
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

void TcpUpDownFile::startConnecthost(const QHostAddress& address, const quint16& port)
{
    if (tcpSocket->state() == QAbstractSocket::ConnectedState) {
        sendfileinfo();
        return;
    }
    if (tcpSocket->state() != QAbstractSocket::UnconnectedState)
        tcpSocket->abort();
    recvBuffer.clear();
    sendRefused = false;
    tcpSocket->connectToHost(address, port, QIODevice::ReadWrite);

    // The wait processes this thread's events; it ends once the connection
    // stands or after kConnectWaitMs.
    const QPointer<TcpUpDownFile> self(this);
    QElapsedTimer clock;
    clock.start();
    while (self && tcpSocket->state() != QAbstractSocket::ConnectedState
           && clock.elapsed() < kConnectWaitMs)
        Robot::Delayms(20);
    if (!self)
        return;
    if (tcpSocket->state() == QAbstractSocket::ConnectedState)
        sendfileinfo();
    else
        colseCurrentOperation(QStringLiteral("socket连接失败....."));
}

bool TcpUpDownFile::startFromFacade()
{
    if (!robot) {
        colseCurrentOperation(QStringLiteral("socket连接失败....."));
        return false;
    }
    const QHostAddress address(robot->getIp());
    if (address.isNull()) {
        colseCurrentOperation(QStringLiteral("socket连接失败....."));
        return false;
    }
    startConnecthost(address, kFilePort);
    return true;
}

void TcpUpDownFile::refreshHeartbeat()
{
    if (robot)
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
    if (tcpSocket->bytesToWrite() == 0)
        lastTaken.restart();   // nothing was waiting until now
    tcpSocket->write(frame);
    lastActivity.restart();
    refreshHeartbeat();
    return true;
}

void TcpUpDownFile::onBytesWritten()
{
    lastActivity.restart();
    lastTaken.restart();
    if (pumping)
        pumpUpload();
}

void TcpUpDownFile::expectProgress()
{
    awaiting = true;
    lastActivity.restart();
    lastTaken.restart();
    if (!progressTimer->isActive())
        progressTimer->start();
}

void TcpUpDownFile::checkProgress()
{
    if (!awaiting || releasing) {
        progressTimer->stop();
        return;
    }
    if (tcpSocket->bytesToWrite() > 0 && lastTaken.elapsed() > kDrainWaitMs)
        failTransfer(QStringLiteral("the controller took no bytes for %1 ms").arg(kDrainWaitMs), true);
    else if (lastActivity.elapsed() > kAnswerWaitMs)
        failTransfer(QStringLiteral("no answer from the controller for %1 ms").arg(kAnswerWaitMs), false);
}

bool TcpUpDownFile::cancelIfStuck()
{
    if (!awaiting || releasing || failing)
        return false;
    if (lastActivity.elapsed() < kDrainWaitMs)
        return false;
    failTransfer(QStringLiteral("no progress for %1 ms and a new transfer starts").arg(kDrainWaitMs),
                 tcpSocket->bytesToWrite() > 0);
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
    case TRANS_JOB_UPLOAD:
        return QStringLiteral("程序:") + jobUploadPath(uploadName) + QStringLiteral(" 上传失败！");
    case TRANS_CONFIG_DOWNLOAD:
        return QStringLiteral("下载文件出现问题，请重新下载");
    case TRANS_LOG_DOWNLOAD:
        return QStringLiteral("下载日志文件出现问题，请重新下载");
    case TRANS_JOB_DOWNLOAD:
        return QStringLiteral("程序下载失败：") + jobDownloadName;
    default:
        return QStringLiteral("文件传输失败");
    }
}

void TcpUpDownFile::failTransfer(const QString& why, bool stalled)
{
    if (failing || releasing)
        return;
    failing = true;
    const QPointer<TcpUpDownFile> self(this);
    qDebug() << "file channel:" << why;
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
    // At most kReadBufferSize bytes: the socket takes no more from the system.
    recvBuffer.append(tcpSocket->readAll());
    const QPointer<TcpUpDownFile> self(this);
    quint16 word = 0;
    QByteArray payload;
    // Bad heads are skipped silently; bad CRCs are logged by the cutter. A
    // handler may clear the buffer (a lost connection) or a nested read may
    // go on cutting it.
    while (self && !releasing && recvBuffer.take(word, payload)) {
        lastActivity.restart();
        refreshHeartbeat();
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
            break;
        }
    }
}

void TcpUpDownFile::onSocketDisconnected()
{
    // Whatever was under way is lost: partial downloads go, the local files
    // that were being read are closed, and a transfer still under way is
    // reported as failed.
    if (awaiting && !failing) {
        qDebug() << "file channel: the controller closed the connection";
        qDebug() << "file channel:" << failureReport();
    }
    awaiting = false;
    pumping = false;
    discardDownloads();
    closeUploadFile();
    closeSoftwareFile();
    transferRunning = false;
    recvBuffer.clear();
    if (releaseWhenDone) {
        releasing = true;
        deleteLater();
    }
}

void TcpUpDownFile::endTransfer()
{
    awaiting = false;
    pumping = false;
    discardDownloads();
    closeUploadFile();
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
    awaiting = false;
    pumping = false;
    if (isDownloadKind(transType) && tcpSocket->bytesToWrite() < kMaxUnsentBytes / 2)
        sendFileData(kDownloadCancel, QByteArray());
    tcpSocket->disconnectFromHost();
    endTransfer();
}

void TcpUpDownFile::colseCurrentOperationNormal(QString reason)
{
    Q_UNUSED(reason);
}

void TcpUpDownFile::closeUpDownTcpSocket()
{
    tcpSocket->disconnectFromHost();
}

void TcpUpDownFile::disconnectFromHost()
{
    tcpSocket->disconnectFromHost();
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
        QStringList readable;
        for (const QString& name : uploadNames) {
            QFile f(pathUnder(configUploadDir, name));
            if (!f.fileName().isEmpty() && f.open(QIODevice::ReadOnly))
                readable.append(name);
        }
        uploadNames = readable;
        if (uploadNames.isEmpty()) {
            endTransfer();
            return;
        }
        uploadName = uploadNames.first();
        closeUploadFile();
        if (openUploadFile(pathUnder(configUploadDir, uploadName))) {
            uploadSize = uploadFile->size();
            sendUpLoadFileRequest();
        } else {
            tcpSocket->disconnectFromHost();
            endTransfer();
        }
        break;
    }
    case TRANS_JOB_DOWNLOAD:
        jobDownloadIndex = 0;
        delete jobDownloadFile;
        jobDownloadFile = nullptr;
        if (jobDownloadNames.isEmpty())
            endOfDownloadList(false);
        else
            sendDownLoadFileRequest();
        break;
    case TRANS_JOB_UPLOAD: {
        if (uploadIndex < 0 || uploadIndex >= uploadNames.size()) {
            endTransfer();
            return;
        }
        uploadName = uploadNames.at(uploadIndex);
        transferRunning = true;
        closeUploadFile();
        const QString path = jobUploadPath(uploadName);
        if (openUploadFile(path)) {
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

// ---- upload -------------------------------------------------------------------

QString TcpUpDownFile::jobUploadPath(const QString& name) const
{
    const QString root = uploadStoreRoot.isEmpty() ? hostJobStore() : uploadStoreRoot;
    if (name.size() < 3)
        return QString();
    return pathUnder(root, name.left(2) + QLatin1Char('/') + name.mid(2));
}

bool TcpUpDownFile::openUploadFile(const QString& path)
{
    closeUploadFile();
    if (path.isEmpty())
        return false;
    uploadFile = new QFile(path);
    if (!uploadFile->open(QIODevice::ReadOnly)) {
        delete uploadFile;
        uploadFile = nullptr;
        return false;
    }
    return true;
}

void TcpUpDownFile::closeUploadFile()
{
    if (uploadFile) {
        uploadFile->close();
        delete uploadFile;
        uploadFile = nullptr;
    }
}

void TcpUpDownFile::closeSoftwareFile()
{
    if (softwareFile) {
        softwareFile->close();
        delete softwareFile;
        softwareFile = nullptr;
    }
}

void TcpUpDownFile::setUpLoadJobFileName(QStringList jobfilelist)
{
    startJobUpload(jobfilelist, hostJobStore());
}

void TcpUpDownFile::startJobUpload(const QStringList& names, const QString& storeRoot)
{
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
    uploadNames = jobs;
    uploadIndex = 0;
    uploadStoreRoot = storeRoot;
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
#ifdef OVK_WINDOWS_BUILD
        // Fixed folders job/R1/ to job/R4/ on the controller; no "name"
        // without a robot prefix.
        QString remote;
        if (ovk::win::remoteJobFileName(uploadName, remote))
            root["name"] = remote.toStdString();
#else
        const int r = robotOfPrefix(uploadName.left(2));
        if (r > 0)
            root["name"] = (jobRemoteDir[r - 1] + uploadName.mid(2)).toStdString();
#endif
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
    sendFileData(kUploadRequest, jsonPayload(root));
}

void TcpUpDownFile::sendUploadData()
{
    if (!uploadFile || pumping)
        return;
    pumpingSoftware = false;
    pumping = true;
    pumpUpload();
}

void TcpUpDownFile::pumpUpload()
{
    const QPointer<TcpUpDownFile> self(this);
    while (self && pumping && !releasing) {
        QFile* const file = pumpingSoftware ? softwareFile : uploadFile;
        if (!file || tcpSocket->state() != QAbstractSocket::ConnectedState) {
            // Closed under us (a result, a cancel, a lost connection): the
            // step that closed it has reported what happened.
            pumping = false;
            return;
        }
        if (remainingBytes <= 0 || blockSize <= 0) {
            finishUploadBlocks();
            return;
        }
        const qint64 n = qMin(blockSize, remainingBytes);
        // Room for the next block: the socket's bytesWritten resumes here.
        const qint64 waiting = tcpSocket->bytesToWrite();
        if (waiting > 0 && waiting + n + ovk::kFrameOverhead > kUploadWindowBytes)
            return;
        sendBlock = file->read(n);
        if (sendBlock.size() != n) {
            // The file shrank or cannot be read: a short upload must not end
            // as if it were whole.
            failTransfer(QStringLiteral("file not read whole: ") + file->fileName(), false);
            return;
        }
        remainingBytes -= n;
        if (!writeFrame(kUploadBlock, sendBlock)) {
            pumping = false;
            return;
        }
    }
}

void TcpUpDownFile::finishUploadBlocks()
{
    pumping = false;
    if (pumpingSoftware) {
        pumpingSoftware = false;
        closeSoftwareFile();
        blockSize = 0;
        remainingBytes = 0;
        sendBlock.clear();
        sendFileData(kUploadEnd, QByteArray());
        return;
    }
    closeUploadFile();
    sendFileData(kUploadEnd, QByteArray());
    transferRunning = false;
}

void TcpUpDownFile::recUpLoadFileSure(const QByteArray& data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    const QString answer = readQString(root, "answer");
    if (answer == QLatin1String("yes")) {
        if (pumping)
            return;   // the blocks of this file are already on their way
        if (uploadFile && uploadFile->isOpen()) {
            transferRunning = true;
            remainingBytes = uploadFile->size();
            blockSize = kUploadBlockSize;
            // 0x5512 follows the last block; transferRunning is cleared then.
            sendUploadData();
        } else {
            transferRunning = false;
        }
        return;
    }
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
        closeUploadFile();
        ++uploadIndex;
        if (uploadIndex >= uploadNames.size()) {
            if (robot)
                robot->sendCommandData(kConfigUploadEnd, QByteArray());
            endTransfer();
            return;
        }
        uploadName = uploadNames.at(uploadIndex);
        if (openUploadFile(pathUnder(configUploadDir, uploadName))) {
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
        closeUploadFile();
        ++uploadIndex;
        if (uploadIndex >= uploadNames.size()) {
            transferRunning = false;
            emit reflushprolist();
            endTransfer();
            return;
        }
        uploadName = uploadNames.at(uploadIndex);
        if (openUploadFile(jobUploadPath(uploadName))) {
            uploadSize = uploadFile->size();
            sendUpLoadFileRequest();
        } else {
            // The list stops here.
            transferRunning = false;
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
    if (!QFile::exists(path))
        return false;
    closeSoftwareFile();
    softwareFilePath = path;
    softwareFile = new QFile(path);
    return softwareFile->open(QIODevice::ReadOnly);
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

// ---- download -----------------------------------------------------------------

void TcpUpDownFile::setDownloadFileNameList(QString dir, int count, QStringList names)
{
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
        if (jobDownloadIndex < 0 || jobDownloadIndex >= jobDownloadNames.size())
            return;
        name = jobDownloadNames.at(jobDownloadIndex);
    } else {
        return;
    }
    Json::Value root(Json::objectValue);
    root["name"] = name.toStdString();
    expectProgress();
    sendFileData(kDownloadRequest, jsonPayload(root));
}

void TcpUpDownFile::recDownLoadFileInfo(const QByteArray& data)
{
    Json::Value root;
    if (!parsePayload(data, root))
        return;
    const QString answer = readQString(root, "answer");
    const QString name = readQString(root, "name");
    qint64 size = 0;
    const bool sizeOk = readSize(root, size);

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
        delete downloadFile;
        downloadFile = nullptr;
        downloadName = name;
        downloadSize = size;
        downloadWritten = 0;
        downloadOverflow = false;
        sendFileData(kDownloadReady, QByteArray());
        expectedBlockSeq = 1;
    } else if (transType == TRANS_JOB_DOWNLOAD) {
        if (answer != QLatin1String("yes")) {
            colseCurrentOperation(QStringLiteral("控制器拒绝下载程序"));
            return;
        }
        const QString expected = (jobDownloadIndex >= 0 && jobDownloadIndex < jobDownloadNames.size())
                                     ? jobDownloadNames.at(jobDownloadIndex) : QString();
        if (expected.isEmpty() || name != expected || !sizeOk) {
            colseCurrentOperation(QStringLiteral("程序下载失败：") + name + QStringLiteral(" -- ") + expected);
            return;
        }
        delete jobDownloadFile;
        jobDownloadFile = nullptr;
        jobDownloadName = name;
        jobDownloadSize = size;
        jobDownloadWritten = 0;
        jobDownloadOverflow = false;
        if (size == 0) {
            // Nothing to receive and no local file to make. The differing
            // local file goes: kept, it would look in sync and a later job
            // upload would push its stale content back over the
            // controller's copy.
            const QString path = getFileDirFullName(name);
            if (!path.isEmpty() && QFileInfo(path).isFile() && !QFile::remove(path))
                qDebug() << "Job file not removed:" << path;
            ++jobDownloadIndex;
            nextJobDownloadOrEnd(false);
            return;
        }
        sendFileData(kDownloadReady, QByteArray());
        expectedBlockSeq = 1;
    }
}

QSaveFile* TcpUpDownFile::openDownloadTarget(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto* file = new QSaveFile(path);
    file->open(QIODevice::WriteOnly);
    return file;
}

void TcpUpDownFile::writeBlock(QSaveFile* file, const QByteArray& bytes, qint64 announced,
                               qint64& written, bool& overflow)
{
    if (!file || !file->isOpen() || overflow)
        return;
    if (written + bytes.size() > announced) {
        // More than announced: the file is refused at its finish.
        overflow = true;
        return;
    }
    if (file->write(bytes) != bytes.size()) {
        overflow = true;
        return;
    }
    written += bytes.size();
}

void TcpUpDownFile::recDownLoadFileData(const QByteArray& data)
{
    const bool single = transType == TRANS_CONFIG_DOWNLOAD || transType == TRANS_LOG_DOWNLOAD
                        || transType == TRANS_ENI_DOWNLOAD;
    if (!single && transType != TRANS_JOB_DOWNLOAD)
        return;
    if (data.size() < 2)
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
        QSaveFile* file = openDownloadTarget(path);
        if (!file->isOpen()) {
            delete file;
            const QString what = transType == TRANS_LOG_DOWNLOAD ? QStringLiteral("无法创建日志文件【")
                                 : transType == TRANS_ENI_DOWNLOAD ? QStringLiteral("无法创建ENI文件【")
                                                                   : QStringLiteral("无法创建配置文件【");
            colseCurrentOperation(what + path + QStringLiteral("】"));
            return;
        }
        downloadFile = file;
        downloadWritten = 0;
        downloadOverflow = false;
    } else if (!single && !jobDownloadFile) {
        const QString path = getFileDirFullName(jobDownloadName);
        if (path.isEmpty())
            return;   // not a name of the job store: dropped unanswered
        // A file that did not open takes no bytes; its finish then fails.
        jobDownloadFile = openDownloadTarget(path);
        jobDownloadWritten = 0;
        jobDownloadOverflow = false;
    }

    // Sequence numbers are 16 bits and wrap after 65535.
    if (ovk::bytesToInt(data) != (expectedBlockSeq & 0xFFFF))
        return;
    const QByteArray bytes = data.mid(2);
    if (single)
        writeBlock(downloadFile, bytes, downloadSize, downloadWritten, downloadOverflow);
    else
        writeBlock(jobDownloadFile, bytes, jobDownloadSize, jobDownloadWritten, jobDownloadOverflow);
    sendFileData(kDownloadReady, QByteArray());
    expectedBlockSeq = (expectedBlockSeq + 1) & 0xFFFF;
}

bool TcpUpDownFile::commitDownload(QSaveFile*& file, qint64 announced, qint64 written, bool overflow)
{
    bool ok = file && file->isOpen() && !overflow && written == announced;
    if (ok)
        ok = file->commit();
    // Without a commit the temporary file is removed with its object.
    delete file;
    file = nullptr;
    return ok;
}

void TcpUpDownFile::sendFinish(bool ok)
{
    Json::Value root(Json::objectValue);
    root["finish"] = ok;
    sendFileData(kDownloadResult, jsonPayload(root));
}

void TcpUpDownFile::recDownloadFileFinish()
{
    if (transType == TRANS_CONFIG_DOWNLOAD || transType == TRANS_LOG_DOWNLOAD) {
        const bool hadFile = downloadFile != nullptr;
        bool ok;
        if (hadFile)
            ok = commitDownload(downloadFile, downloadSize, downloadWritten, downloadOverflow);
        else
            ok = downloadSize == 0;   // an empty file makes no local file
        if (!ok) {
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
        if (!jobDownloadFile) {
            // Nothing was stored for this name (not in the job store).
            ++jobDownloadIndex;
            nextJobDownloadOrEnd(false);
            return;
        }
        if (!commitDownload(jobDownloadFile, jobDownloadSize, jobDownloadWritten, jobDownloadOverflow)) {
            sendFinish(false);
            emit reflushprolist();
            colseCurrentOperation(QStringLiteral("程序下载失败：") + jobDownloadName);
            return;
        }
        sendFinish(true);
        ++jobDownloadIndex;
        nextJobDownloadOrEnd(true);
    }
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
            tcpSocket->disconnectFromHost();
        endTransfer();
        break;
    case TRANS_JOB_DOWNLOAD:
        // The upload goes on the connection of the downloads, never on a
        // new one after that connection was lost or cut.
        if (uploadAfterSync && tcpSocket->state() == QAbstractSocket::ConnectedState) {
            uploadAfterSync = false;
            // The files were listed from the synchronisation's store.
            startJobUpload(uploadNames, syncStoreRoot());
            return;
        }
        if (!lastFileStored)
            emit reflushprolist();
        tcpSocket->disconnectFromHost();
        endTransfer();
        break;
    case TRANS_LOG_DOWNLOAD:
        sendFileData(kLogDownloadEnd, QByteArray());
        tcpSocket->disconnectFromHost();
        endTransfer();
        break;
    default:
        endTransfer();
        break;
    }
}

void TcpUpDownFile::discardDownloads()
{
    delete downloadFile;
    downloadFile = nullptr;
    delete jobDownloadFile;
    jobDownloadFile = nullptr;
    downloadWritten = 0;
    jobDownloadWritten = 0;
}

QString TcpUpDownFile::getFileDirFullName(QString name)
{
    if (transType == TRANS_JOB_DOWNLOAD) {
        // The robot the synchronisation queued this name for; for a list
        // made without robots, the one robot whose folder starts the name
        // (a name that several folders start belongs to no robot for sure).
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
                    return QString();
                robotOfName = r;
            }
        }
        if (robotOfName < 1 || robotOfName > 4)
            return QString();
        const QString& dir = jobRemoteDir[robotOfName - 1];
        if (dir.isEmpty() || !name.startsWith(dir))
            return QString();
        const QString store = syncStoreRoot();
        if (store.isEmpty())
            return QString();
        return childPath(store + robotFolder(robotOfName), name.mid(dir.size()));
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
    Json::Value root(Json::objectValue);
    root["num"] = num;
    if (robot)
        robot->sendCommandData(kLogListRequest, jsonPayload(root));
    localDir = dir;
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

// ---- job-file synchronisation and MD5 checks -------------------------------

namespace {

// The controller ID of a facade that has not identified its controller.
const char* const kUnknownId = "unknow";

// Job files by name (case as written).
QStringList jobFilePatterns()
{
    return {QStringLiteral("*.JBRPH*"), QStringLiteral("*.JBPG"), QStringLiteral("*.JBP"),
            QStringLiteral("*.JBR")};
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
    syncStore = store;
    syncDecided = false;
    uploadAfterSync = false;
    jobDownloadNames.clear();
    jobDownloadRobots.clear();
    uploadNames.clear();
    for (int r = 0; r < 4; ++r) {
        jobRemoteDir[r].clear();
        jobFileRemain[r] = 0;
        controllerJobNames[r].clear();
    }
    const quint16 word = kSyncStart;
    robot->sendCommandData(word, QByteArray());
}

void TcpUpDownFile::slot_startSyncJobFile()
{
    startDownLoadJobFileFromController();
}

void TcpUpDownFile::removeOtherControllerStores(const QString& base, const QString& id)
{
    const QDir dir(base);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString name = entry.fileName();
        if (name.size() != kControllerIdLength || name == id)
            continue;
        // Only what really is another controller's job store goes.
        const QFileInfo jobs(entry.absoluteFilePath() + QStringLiteral("/robotJob"));
        if (jobs.isSymLink() || !jobs.isDir())
            continue;
        deleteDirectory(entry.absoluteFilePath());
    }
}

bool TcpUpDownFile::deleteDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    const QString abs = info.absoluteFilePath();
    bool ok = true;
    const QFileInfoList entries = QDir(abs).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            ok = deleteDirectory(entry.absoluteFilePath()) && ok;
        else
            ok = QFile::remove(entry.absoluteFilePath()) && ok;   // a link, not its target
    }
    return QDir().rmdir(abs) && ok;
}

void TcpUpDownFile::recvJobFileSumList(QByteArray data)
{
    if (syncDecided)
        return;
    jobDownloadNames.clear();
    jobDownloadRobots.clear();
    for (QStringList& names : controllerJobNames)
        names.clear();
    Json::Value root;
    if (!parsePayload(data, root) || !root.isObject())
        return;
    const Json::Value& dirs = member(root, "absolutepath");
    if (dirs.isArray()) {
        const int n = std::min(4, static_cast<int>(dirs.size()));
        for (int i = 0; i < n; ++i) {
            std::string text;
            if (toText(element(dirs, i), text))
                jobRemoteDir[i] = toQString(text);
        }
    }
    const Json::Value& counts = member(root, "jobfilenum");
    if (counts.isArray()) {
        const int n = std::min(4, static_cast<int>(counts.size()));
        for (int i = 0; i < n; ++i) {
            int count = 0;
            if (toInt(element(counts, i), count))
                jobFileRemain[i] = count;
        }
    }
}

void TcpUpDownFile::recvJobFileList(QByteArray data)
{
    if (syncDecided)
        return;
    Json::Value root;
    if (!parsePayload(data, root) || !root.isObject())
        return;
    int r = 0;
    if (!readIntMember(root, "robot", r) || r < 1 || r > 4)
        return;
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
        std::string text;
        if (!entry.isObject() || !readTextMember(entry, "name", text))
            continue;
        const QString name = toQString(text);
        if (!isBareName(name)) {
            qDebug() << "file channel: job name from the controller ignored:" << name;
            continue;
        }
        controllerJobNames[r - 1].append(name);

        std::string digest;
        const QString remoteMd5 = readTextMember(entry, "MD5", digest) ? toQString(digest) : QString();
        const QString local = childPath(dir, name);
        QString localMd5;
        if (!local.isEmpty() && !remoteMd5.isEmpty() && getMd5OfJobFile(local, localMd5)
            && localMd5 == remoteMd5)
            continue;   // the same file on both sides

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
        if (jobFileRemain[r] != 0)
            return;   // more list parts are due
    }
    syncDecided = true;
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
        endTransfer();
        return;
    }
    startFromFacade();
}

bool TcpUpDownFile::judgeLocalJobFileMoreThanController()
{
    uploadNames.clear();
    const QString store = syncStoreRoot();
    if (store.isEmpty())
        return false;
    for (int r = 1; r <= 4; ++r) {
        // A robot without a controller folder takes part in no download and
        // no upload: its files are left alone.
        if (jobRemoteDir[r - 1].isEmpty())
            continue;
        QDir dir(store + robotFolder(r));
        dir.setNameFilters(jobFilePatterns());
        dir.setFilter(QDir::Files | QDir::NoSymLinks | QDir::CaseSensitive);
        dir.setSorting(QDir::Time);
        for (const QFileInfo& file : dir.entryInfoList()) {
            if (file.isSymLink())
                continue;
            if (file.size() == 0) {
                QFile::remove(file.absoluteFilePath());
                continue;
            }
            if (isBackupName(file.fileName()))
                continue;
            if (!controllerJobNames[r - 1].contains(file.fileName(), Qt::CaseSensitive))
                uploadNames.append(QStringLiteral("R") + QString::number(r) + file.fileName());
        }
    }
    for (int i = uploadNames.size() - 1; i >= 0; --i) {
        if (uploadNames.at(i).endsWith(QLatin1String(".GP"), Qt::CaseSensitive))
            uploadNames.removeAt(i);
    }
    return !uploadNames.isEmpty();
}

bool TcpUpDownFile::getMd5OfJobFile(const QString& path, QString& md5)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    md5 = QString::fromLatin1(hash.result().toHex());
    return true;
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
