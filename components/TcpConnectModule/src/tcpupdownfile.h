#pragma once
// The file channel: a second TCP connection to the controller, on port 5000,
// that moves job, configuration, log and bus-configuration (ENI) files in
// Frames (4E 66 | length | word | payload | CRC-32). The requests for file
// lists travel on the main link through the facade; the file contents travel
// here.
//
// Threads: everything runs on the thread that owns the object (the host
// thread); the socket delivers readyRead() there and the handlers run inside
// it. There is no lock. A start (startConnecthost, startJobUpload and
// setUpLoadJobFileName, startDownLoadJobFileFromController,
// startDownLoadLogFromController) made on another thread, or on a thread
// without a Qt event loop, could never move: it is refused at once with a
// debug line and starts nothing. The facade's starters (and the C
// interface) hand their starts to the facade's thread instead
// (Robot::startOnOwnThread), where they make their objects.
//
// Ownership: an object made by the facade's starters (Robot::downLoadJobFile,
// Robot::setUpLoadJobFileName) releases itself (deleteLater) once its
// transfer has finished, failed, been cancelled or lost its connection, and
// clears the facade's pointer to it. An object a host makes itself is never
// deleted by the library (setReleaseWhenDone(true) asks for the same
// behaviour); its files are still closed and its partial downloads removed
// when a transfer ends.
//
// Local stores: job files live in <base>/robotJob/R1 .. R4 (what the host's
// job upload lists) and, for a controller that reported its ID, in
// <base>/<controller ID>/robotJob/R1 .. R4. <base> is the application's
// directory unless setStoreBaseDirectory() names another one (tests use a
// temporary folder). Every name or folder the controller sends is checked
// before it becomes a local path: it must be a bare name (no separator, no
// ".", "..", drive prefix or absolute path) and the resulting path must stay
// inside its folder; otherwise the file is not written.
//
// Only plain files are read and written. Every local file the channel
// reads (a job file it compares or uploads, a configuration or software
// file it uploads) is opened only when it is a plain file, never through a
// symbolic link at its own name, and never so that the open can wait: a
// FIFO, a device node, a socket, a folder or a link there is not opened
// (reported, "file not opened"): an upload stops at it as at any file that
// cannot be opened, and it has no digest. The software file is the one
// exception to the link rule: the host names it itself, wherever it lies,
// and a link there to a plain file is followed. A download replaces only
// a plain file or makes a new one: a link at its name (to a file or to
// nothing), a FIFO, a device node, a socket or a folder there is left as it
// is and the file is not stored ("file not written"); a job file is then
// skipped with a report, a configuration, log or ENI download cancelled.
// The same holds for one put there while the file arrives (the name is
// looked at again before the file is stored), and for the removal of a job
// the controller holds empty. Folders on the way may be links: a host's
// application folder or job store on another disk works as any other.
// Folders by descriptor: a store folder's path is resolved once, when a
// transfer starts (downloads and uploads alike; a synchronisation's
// uploads go on in the folders it opened, upload_job hands over those it
// listed), and every later step (list, look, read, create, rename,
// remove) works relative to the folders opened then until the transfer's
// last file is done, a sub-folder never opened through a link, so nothing
// another program swaps in meanwhile takes anything outside (folderfd.h).
//
// A download is written only into a file the channel made itself: a new
// plain file in the folder of the file's name (created so that it fails
// when anything stands at its temporary name, never through a link),
// synced to the disk and renamed onto the name only when the controller
// reports the file finished with the size it announced. Nothing is ever
// opened at the name itself, and no link there is resolved: a link that
// appears after the last look is replaced by the rename, as a link, never
// written through. A failed, oversized, cancelled or disconnected download
// leaves the existing file untouched and removes its own. It is stored
// only while its temporary name holds the file written and counts as
// stored only when the name then holds it; otherwise the host is told by
// the line "job file cannot be stored (...)" and the job counts as not
// synchronised. A replaced file keeps only its permission bits (0777), and
// temporary files a killed host left are removed at the next transfer into
// their folder. (DownloadTarget; its moments around the looks are reachable
// through a hook.)
//
// No call blocks for the length of a transfer, nor for its connection: a
// start asks for the connection and returns, and the transfer begins once
// the connection stands (a connection refused, or not made within
// kConnectWaitMs, fails the transfer with "socket连接失败....." followed by
// the reason: the socket's error string, such as Qt's words for no
// descriptor free, or the wait that ran out; and with the transfer's own
// failure report, from the event loop). Upload blocks are
// written as the controller takes them (at most kUploadWindowBytes wait on
// the host), driven by the socket's events; each event handles everything
// that has arrived and sends its acknowledgements at once.
//
// Progress is what the controller has taken: bytes still in the socket or in
// the system's send queue count as not taken. A transfer is cancelled, and
// reported as a failed one is (the same debug line), when the controller
// takes no byte for kDrainWaitMs while bytes wait, when no frame that moves
// the transfer on comes for kAnswerWaitMs after the controller has taken
// everything sent (other frames do not count), when a frame cannot be sent
// (the socket already holds kMaxUnsentBytes), when the connection fails or
// is lost, when the controller breaks the exchange (an answer out of turn, a
// configuration or log file announced without a usable size), or when a new
// start through the facade finds it stuck. A job file announced without a
// usable size, or that does not arrive whole (wrong size, no block, wrong
// digest) or cannot be written here (the report gives the system's reason,
// a full disk say), is skipped with a report; the synchronisation goes on.
// A synchronisation that stops reports how many listed job files it left
// unsynchronised (those skipped before included), naming them, and how
// many local-only files not uploaded, naming them; one that ends otherwise
// with local-only files not uploaded counts and names them, and with listed
// files neither the same here nor fetched says so at its end ("job
// synchronisation ended: N of M listed job files not synchronised: R1
// "A.JBR", ..."), whatever left them so (a download skipped, a local entry
// that is no plain file, a robot without a folder, sums that came again
// announcing fewer files). A finished download is flushed to the disk
// before it replaces the local file. A download
// answer, block or end that is not of the file being downloaded (doubled,
// or come after the next request) is ignored: it ends no other file.
//
// A synchronisation begins by removing the job stores of other controllers
// (sub-folders of <base> whose names have a controller ID's length and that
// hold a robotJob folder), before it asks for the lists: they are gone
// whatever comes of it. Its lists come on the main link. It waits for them
// at most listWaitMs (30 s) for the answer to its request, and as long
// again between two parts; past that, or when the main link goes down
// meanwhile (at once), it ends, reported as failed ("no list from the
// controller") with how far the lists had come. A sums or list frame that
// does not parse is ignored: it changes nothing that came before it. The
// synchronisation decides only on lists that came whole: at the end of the
// lists every robot must have as many named entries as the sums announced,
// or it ends, reported as failed ("the lists do not match what the
// controller announced"). A synchronisation that ends before its decision
// fetches, replaces, removes and sends no job file of the controller's
// store. A listed name that is no file name of the robot's folder (it
// holds a zero byte, "/", "\" or ":", or is empty, "." or "..", as an
// absolute path, "./A.JBR" or "A.JBR/" does) costs only itself and what
// it may stand for: it is neither compared nor fetched, reported ("job
// name from the controller skipped") and counted as not synchronised, and
// no local file of a name it may stand for (the part before a zero byte,
// the part after the last "/", "\" or ":", the last component of the
// cleaned path, "\" and ":" read as "/" or not: "A.JBR\", "A.JBR:" and
// "A.JBR/" stand for A.JBR) is sent to the folder it was listed in, from any robot
// sharing that folder (any robot, when its robot has no folder), nor a
// local file to the path an absolute one names: such a file is reported
// and counted as not uploaded. Everything else
// synchronises. Its upload never sends a file to a controller path that a
// list named, the folder and name of any robot's entry (two robots may
// share a folder, written alike or not), nor a file whose name a robot
// without a folder listed (that folder may be any robot's), nor two local
// files to one controller path (cleaned): such a local file is reported
// and counted as not uploaded, two for one path both. A listed name that
// is not valid UTF-8 is skipped with a report (its bytes shown readable)
// and counted as not synchronised: it is never asked for under another
// name. A listed name whose local entry is no plain file is neither
// compared nor fetched: reported ("not synchronised: the local entry is a
// FIFO, left as it is"), left as it is, counted as not synchronised. Sums
// that do not give a robot's folder as text are reported; that robot has
// no folder (no download, no upload).
//
// A job upload sends no two local files to one controller path (cleaned):
// two of its list that would go to one (the host's upload sends bare
// names, so robot 1's A.JBR and robot 2's would; the Windows library's
// job/R<n>/ names keep the robots apart) are neither sent, each
// reported with the other and counted as not uploaded; the rest goes. It
// goes through its list in order. It skips, with a report
// naming it, a name the channel will not send (one holding "\" or ":", one
// that is no plain name inside the store, or, from the listing both the
// host's upload and the synchronisation make of a store, one that is not
// valid UTF-8) and goes on with the next. A file that cannot be opened when
// its turn comes (deleted after the listing, or unreadable) stops the
// upload there, reported with how many files were not uploaded. At the end
// of the list it reports how many were not uploaded, when any was skipped.
//
// An upload sends exactly the bytes it announced, read from the file it
// opened for that transfer; a file that cannot give them, or that is
// written in place while it goes out (size, modification time), fails the
// upload before its end marker. A job download whose controller listed an
// MD5 digest is stored only when its bytes have that digest.
#include "frame.h"
#include "folderfd.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>

class QFile;
class QTcpSocket;
class QTimer;
class Robot;
namespace ovk {
namespace filechannel {
class DownloadTarget;
}
} // namespace ovk

// Operation kinds of the file channel.
enum TransTypeFun {
    TRANS_SOFTWARE_UPLOAD = 0,   // the controller's software file
    TRANS_CONFIG_DOWNLOAD = 1,
    TRANS_CONFIG_UPLOAD = 2,
    TRANS_JOB_DOWNLOAD = 3,      // the job-file synchronisation's downloads
    TRANS_JOB_UPLOAD = 4,
    TRANS_LOG_DOWNLOAD = 5,
    TRANS_UPLOAD_OTHER = 8,      // an upload kind without entry step
    TRANS_ENI_DOWNLOAD = 10
};

class TcpUpDownFile : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kFilePort = 5000;
    static constexpr qint64 kUploadBlockSize = 2048;
    // Longest wait for the port-5000 connection to stand.
    static constexpr int kConnectWaitMs = 1000;
        // Most bytes read from the system at a time (a whole frame fits).
    static constexpr qint64 kReadBufferSize = 128 * 1024;
    // Most bytes the socket may hold that the system has not taken yet; a
    // frame that would pass it is not sent and its transfer is cancelled.
    static constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;
    // Upload blocks are written while the socket holds less than this.
    static constexpr qint64 kUploadWindowBytes = 1024 * 1024;
    // The pump hands blocks to the system in batches of about this many
    // bytes, and waits for room while the socket holds that many.
    static constexpr qint64 kPumpBatchBytes = 64 * 1024;
    // Longest time the controller may take no byte while bytes wait for it.
    // The host sees a reader's progress only as its receive window opens,
    // which a slow reader may do once per receive buffer (128 KiB by default
    // on Linux): 20 s leaves readers down to about 7 KB/s steady.
    static constexpr int kDrainWaitMs = 20000;
    // Longest time without a frame that moves the transfer on (0x5502,
    // 0x5505, 0x5513, a block, 0x5522) once the controller has taken
    // everything sent.
    static constexpr int kAnswerWaitMs = 30000;
    // Longest a single event keeps handling a download that goes on
    // arriving (the next block is waited for briefly), or writing upload
    // blocks the system goes on taking.
    static constexpr int kEventBudgetMs = 10;
    static constexpr int kNextBlockWaitMs = 2;
    // Longest name (in bytes) a local file may have.
    static constexpr int kMaxNameBytes = 255;
    // How often a transfer under way is checked for progress.
    static constexpr int kProgressCheckMs = 250;
    // Longest wait for a released object's last frames to leave before the
    // connection is cut.
    static constexpr int kReleaseGraceMs = 5000;

    // Port-5000 command words.
    static constexpr quint16 kUploadRequest = 0x5501;
    static constexpr quint16 kUploadAnswer = 0x5502;
    static constexpr quint16 kDownloadRequest = 0x5504;
    static constexpr quint16 kDownloadAnswer = 0x5505;
    static constexpr quint16 kUploadBlock = 0x5511;
    static constexpr quint16 kUploadEnd = 0x5512;
    static constexpr quint16 kUploadResult = 0x5513;
    static constexpr quint16 kDownloadBlock = 0x5521;
    static constexpr quint16 kDownloadEnd = 0x5522;
    static constexpr quint16 kDownloadResult = 0x5523;
    static constexpr quint16 kDownloadReady = 0x5524;
    static constexpr quint16 kDownloadCancel = 0x5525;
    static constexpr quint16 kLogDownloadEnd = 0x5544;
    // Main-link command words.
    static constexpr quint16 kSyncStart = 0x5532;
    static constexpr quint16 kLogListRequest = 0x5542;
    static constexpr quint16 kConfigUploadEnd = 0x5061;
    static constexpr quint16 kRunningLineQuery = 0x3503;
    static constexpr quint16 kTeachboxMd5 = 0x3404;
    static constexpr quint16 kTeachboxQuery = 0x3406;
    // Name of another controller's store folder under the base folder (a
    // controller ID has this many characters).
    static constexpr int kControllerIdLength = 16;

    // Uses the current facade (Robot::currentInstance()); makes none. Without
    // a facade the object cannot connect and every start is cancelled.
    explicit TcpUpDownFile(QObject* parent = nullptr);
    // Uses `facade` for the controller address, waits, main-link requests and
    // the heartbeat refresh.
    explicit TcpUpDownFile(Robot* facade, QObject* parent = nullptr);
    ~TcpUpDownFile() override;

    static TcpUpDownFile* getInstance();
    static TcpUpDownFile* _pInstance;

    // Base folder of the local stores; an empty text restores the default
    // (the application's directory).
    static void setStoreBaseDirectory(const QString& dir);
    static QString storeBaseDirectory();

    // ---- path checks (also for the synchronisation) ----
    // A single path component: not empty, not "." or "..", no "/" or "\",
    // no drive prefix ("C:"), no zero byte.
    static bool isBareName(const QString& name);
    // dir + "/" + name when `name` is a bare name and the result stays inside
    // `dir`; otherwise the empty text.
    static QString childPath(const QString& dir, const QString& name);
    // dir + "/" + relative when every component of `relative` is a bare name
    // (so the result stays inside `dir`); otherwise the empty text.
    static QString pathUnder(const QString& dir, const QString& relative);
    // <base>/robotJob: the store the host's job upload lists.
    static QString hostJobStore();
    // <base>/<controller ID>/robotJob (<base>/robotJob while the facade has
    // no ID); empty when there is no facade or the ID is not a bare name.
    QString controllerJobStore() const;

    // Job uploads never carry backups: names that end in ".bak" or ".bak"
    // and digits (what opening a job keeps beside a file it rewrites).
    static bool isBackupName(const QString& name);

    // ---- names as bytes ----
    // Whether `bytes` are valid UTF-8 (what a name sent to the controller
    // or taken from it must be).
    static bool isUtf8(const QByteArray& bytes);
    // A name for a report: valid UTF-8 characters as they are, "\" as
    // "\\", and every other byte (one not valid UTF-8, a control byte) as
    // "\xHH".
    static QString readableName(const QByteArray& bytes);
    // A plain file of a job folder, as listed: its name and size.
    struct JobFolderFile {
        QString name;
        qint64 size = 0;
    };
    // The plain files (no links, no folders, no hidden names) of the job
    // folder `folder` (a descriptor), as every job upload lists them (the
    // host's and the synchronisation's): each looked at relative to the
    // folder, never through a link. In `files` those whose names are valid
    // UTF-8, newest first (then by name); in `undecodable` the names, as
    // bytes and sorted, of the others, which cannot be named to the
    // controller.
    static void listJobFolder(int folder, QList<JobFolderFile>& files, QList<QByteArray>& undecodable);
    // Called with the file's local path after an upload's folders were
    // opened and listed and before each file it sends is opened (tests
    // reach that moment through it).
    using UploadOpenHook = std::function<void(const QString& path)>;
    static void setUploadOpenHook(UploadOpenHook hook);

    // Ends a synchronisation that waits for its lists, reported as failed
    // ("no list from the controller", `why`, how far the lists came); no
    // local job file is changed. Nothing for one that does not wait.
    void abandonListWait(const QString& why);
    // Cancels the transfer, reporting it failed, when it has made no progress
    // for kDrainWaitMs (the facade's starters call it on the object a new
    // start replaces). True when it did.
    bool cancelIfStuck();
    // An exchange on port 5000 is under way (a request, blocks or an answer
    // outstanding).
    bool transferUnderWay() const { return awaiting; }
    // Bytes sent that the controller has not taken yet: those the socket
    // holds and those in the system's send queue.
    qint64 untakenBytes() const;

    // Library-made objects release themselves when their transfer ends.
    void setReleaseWhenDone(bool release) { releaseWhenDone = release; }
    bool getReleaseWhenDone() const { return releaseWhenDone; }
    Robot* facade() const;

    bool getTcpSocketState();
    void startConnecthost(const QHostAddress& address, const quint16& port);
    void sendFileData(const quint16& word, const QByteArray& payload);
    quint32 crc32(const uchar* data, int length);
    int bytesToInt(const QByteArray& bytes);
    void colseCurrentOperation(QString reason);
    void colseCurrentOperationNormal(QString reason);
    void closeUpDownTcpSocket();
    void disconnectFromHost();

    // ---- upload (job, configuration, software file) ----
    bool SetDirAndFileFullName(QString path);
    bool SetDirAndFileFullNameTeachbox(QString path);
    bool SetDirAndFileFullNameGz(QString path);
    qint64 getFileTotalSize();
    bool goOnSend();
    bool getSendfileAnswer();
    void setUploadFileNameList(int count, QStringList names, QString dir);
    void sendUpLoadFileRequest();
    void sendUploadData();
    void recUpLoadFileSure(const QByteArray& data);
    void continueUploadFile(const QByteArray& data);
    // A file of the host's upload list that cannot even be named to the
    // channel (`shown`: its name made readable): reported now, with `why`,
    // and counted as not uploaded at the end of the list.
    void noteNotUploaded(const QString& shown, const QString& why);
    // Starts a job upload of `names` read from `storeRoot`/R1..R4 (the host's
    // store for setUpLoadJobFileName; the synchronisation passes the
    // controller's store). A host's upload works in `folders` when given
    // (descriptors of R1..R4 of that store, -1 where one did not open: the
    // folders its names were listed from; the transfer holds copies of its
    // own), otherwise in the folders it opens here; a synchronisation's in
    // those the synchronisation opened at its start. Either way no folder
    // is looked up by its path again until the upload ends.
    void startJobUpload(const QStringList& names, const QString& storeRoot, const int* folders = nullptr);
    // What Robot::setUpLoadJobFileName(names, undecodable) starts, for
    // `facade`: a new self-releasing object (in facade->upDownFile; one
    // stuck before it is cancelled) uploads `names`, the host's job files
    // whose names are not valid UTF-8 (`undecodable`, made readable)
    // reported and counted as not uploaded. `folders`: as startJobUpload's
    // (upload_job hands over those it listed), or null. Called on the
    // facade's own thread only (Robot::startOnOwnThread), as is
    // newFacadeTransfer: the object lives on the thread that makes it.
    static TcpUpDownFile* startHostJobUpload(Robot* facade, const QStringList& names, const QStringList& undecodable,
                                             const int* folders = nullptr);
    // A new self-releasing object for a transfer the facade starts (kept in
    // facade->upDownFile); an earlier one that is stuck is cancelled.
    static TcpUpDownFile* newFacadeTransfer(Robot* facade);

    // ---- download (configuration, log, job, ENI) ----
    void setDownloadFileNameList(QString dir, int count, QStringList names);
    void appendDownFile(TransTypeFun kind, QString dir, int count, QStringList names);
    void sendDownLoadFileRequest();
    void recDownLoadFileInfo(const QByteArray& data);
    void recDownLoadFileData(const QByteArray& data);
    void recDownloadFileFinish();
    QString getFileDirFullName(QString name);
    bool judgeDirExist();
    void startDownLoadLogFromController(int num, QString dir);

    // ---- job-file synchronisation and MD5 checks ----
    // The synchronisation keeps the local job files until their replacements
    // have arrived whole (a differing file is overwritten only by a finished
    // download); a file matches only on equal, non-empty digests (the case
    // of their hexadecimal letters aside). A listed name that is no bare
    // name is skipped, and keeps the local files it may stand for out of
    // the upload (see the top of this file).
    //
    // Removes the folder `path` with everything in it. Symbolic links inside
    // are removed as links (their targets are left alone); a `path` that is
    // itself a link is refused. Parent folders are left as they are.
    bool deleteDirectory(const QString& path);
    bool judgeLocalJobFileMoreThanController();
    // The MD5 digest of the plain file at `path` (never through a link at
    // its name, never waiting in the open); false, `md5` untouched, for
    // anything else.
    bool getMd5OfJobFile(const QString& path, QString& md5);
    // The same for the file `name` of the folder `folder` (a descriptor).
    bool getMd5OfJobFileAt(int folder, const QString& name, QString& md5);
    void checkExistCurrentTeachbox();
    void checkExistTeachBoxForController();

    // ---- kept for callers; they do nothing ----
    void updateTeachBoxSoftWare() {}
    void copyTeachBoxSoftWare() {}
    void startDownLoadLogFromTech(QString) {}
    void updateDbFile(int) {}

public slots:
    void sendfileinfo();
    void startDownLoadJobFileFromController();
    void onTcpSocketReadyRead();
    void stopDownloadFile();
    void slot_startSyncJobFile();
    void recvJobFileSumList(QByteArray data);
    void setUpLoadJobFileName(QStringList jobfilelist);
    void recvJobFileList(QByteArray data);
    void recvJobFileInfoFinish();
    void recvControlLogList(QByteArray data);
    void recvControlENIList(QByteArray data);
    void slot_existTeachbox(QByteArray data) { Q_UNUSED(data); }
    void slot_existTeachboxForController(QByteArray data) { Q_UNUSED(data); }
    void slot_autoSyncTeachbox() {}

signals:
    void reflushprolist();
    void reflushprolistP();
    void reflushprolistPunch();
    void signal_startSyncJobFile();
    void signal_downLoadConfigFileFinish();

private slots:
    void onSocketConnected();
    void onSocketStateChanged(QAbstractSocket::SocketState state);
    // The main link's connect notice: a loss ends a synchronisation waiting
    // for its lists.
    void onLinkNotice(int state);
    void onSocketDisconnected();
    void onBytesWritten();
    void checkProgress();

private:
    // The connection attempt `attempt` has failed (refused, or not made in
    // time); a later attempt is not touched. `reason` says why (the
    // socket's error string, or the wait that ran out).
    void connectFailed(quint64 attempt, const QString& reason);
    // The failure line of a connection: "socket连接失败....." and the reason.
    static QString connectFailure(const QString& reason);
    // A synchronisation waiting for its lists: the link is down, or nothing
    // came for listWaitMs.
    void checkListWait();
    // How far the lists came, for that report.
    QString listProgressText() const;
    // Where the lists, at their end, fall short of what the sums announced
    // (empty: they came whole).
    QString listShortfall() const;
    // Ends a synchronisation before its decision: no local job file is
    // changed.
    void endBeforeDecision();
    // Writes one frame; false when not connected or when the socket already
    // holds too much (the transfer is then cancelled).
    bool writeFrame(quint16 word, const QByteArray& payload);
    // Writes upload blocks while the socket has room; at the end of the
    // file sends 0x5512 (or fails the transfer when the file ran short).
    void pumpUpload();
    // Runs the pump from the event loop (once, however often asked).
    void rearmPump();
    // The file the pump reads was changed since it was opened.
    bool pumpFileChanged() const;
    // The path of the file the pump reads, for a report.
    QString pumpFilePath() const;
    void finishUploadBlocks();
    // An exchange is under way from now on: progress is watched.
    void expectProgress();
    // The transfer moved on (a frame it waited for, bytes taken).
    void noteProgress();
    // Writes what the socket holds to the system now.
    void flushSocket();
    // Ends the connection as our own step (not reported as lost).
    void closeConnection();
    // Reads into recvBuffer the bytes that have arrived, or that arrive
    // within `waitMs`; false when none did (or the connection has ended,
    // which the socket then reports as usual).
    bool receiveMore(int waitMs);
    // Cancels the transfer and reports it as a failed one; `stalled`: the
    // controller takes no bytes, so the connection is cut at once.
    void failTransfer(const QString& why, bool stalled);
    QString failureReport() const;
    // A job download list (a synchronisation) or a synchronisation's upload
    // that stops before its end: reports how many listed files were not
    // synchronised, naming them, and how many local-only files not uploaded
    // (once).
    void reportSyncStop();
    // The end of a synchronisation, however it ended: names the listed job
    // files it left neither the same here nor fetched, unless the stop
    // report has (once).
    void reportSyncEnd();
    // "N of M listed job files not synchronised", with the names.
    QString unsettledText() const;
    // A listed job file is not (or no longer) the same here as on the
    // controller, or now is.
    void unsettleListed(const QString& key);
    void settleListed(const QString& key);
    // The key of the file jobDownloadNames holds at `index` (R1 "NAME"),
    // empty for a list the synchronisation did not make.
    QString jobDownloadKey(int index) const;

public:
    // ---- fields ----
    QTcpSocket* tcpSocket = nullptr;
    QFile* softwareFile = nullptr;
    QString softwareFilePath;
    QByteArray sendBlock;
    qint64 blockSize = 0;
    qint64 remainingBytes = 0;
    // Received bytes not yet cut into frames, with the cutter's state.
    ovk::FrameCutter recvBuffer{false, false, true};
    // A frame could not be sent on this connection (the controller does not read).
    bool sendRefused = false;
    // Upload blocks remain to be written (kinds 0, 2 and 4).
    bool pumping = false;
    // Blocks read from softwareFile rather than uploadFile.
    bool pumpingSoftware = false;
    // An exchange is under way; progress is watched.
    bool awaiting = false;
    bool failing = false;
    // A start has begun a transfer that has not ended yet (a lost connection
    // is then reported).
    bool active = false;
    // The last time the transfer moved on: bytes taken, or a frame it waited
    // for.
    QElapsedTimer lastProgress;
    // Bytes written on this connection, and how many of them the controller
    // had taken when last looked at.
    qint64 bytesSent = 0;
    qint64 bytesTakenSeen = 0;
    // Where the upload of the current file stands.
    enum UploadStep { UploadIdle, UploadRequested, UploadSending, UploadEndSent };
    UploadStep uploadStep = UploadIdle;
    // Where the download of the current file stands (kinds 1, 3 and 5): an
    // announcement is taken only for a request, blocks and the end only
    // for an announced file; any other is not of this file and is ignored.
    enum DownloadStep { DownloadIdle, DownloadRequested, DownloadReceiving };
    DownloadStep downloadStep = DownloadIdle;
    // What a file opened for an upload looked like then (size, times,
    // identity; valid: it could be read). One changed in place since fails
    // its upload before the end marker.
    struct FileStamp {
        bool valid = false;
        qint64 size = -1;
        // ns (ms where the platform gives no more). The status-change time
        // is left out: a rename over the file changes it (the link count),
        // but not the bytes opened.
        qint64 modified = 0;
        quint64 inode = 0;
        quint64 device = 0;
        bool operator==(const FileStamp& o) const
        {
            return valid && o.valid && size == o.size && modified == o.modified && inode == o.inode
                   && device == o.device;
        }
    };
    static FileStamp stampOf(QFile* file);
    // The same of the entry `name` of the folder `folder` (a link not
    // followed; `plain`: it is a plain file), or, with no `name`, of the
    // open file `folder` itself.
    static FileStamp stampAt(int folder, const char* name, bool* plain = nullptr);
    FileStamp uploadFileStamp;
    FileStamp softwareFileStamp;
    // The job upload of a synchronisation's local-only files is under way.
    bool syncUpload = false;
    // Job files not uploaded, each reported when passed over: names of the
    // upload list (uploadsSkippedListed of them) and files the host could
    // not name (noteNotUploaded).
    int uploadsSkipped = 0;
    int uploadsSkippedListed = 0;
    // The files noted as not uploaded, as each report named them.
    QStringList uploadsSkippedNames;
    // The connection attempt under way (a start asked for it and neither
    // `connected` nor its failure has come), and the count of attempts.
    bool connecting = false;
    quint64 connectAttempt = 0;
    // A synchronisation waits for the controller's lists on the main link
    // (from its request until its decision).
    bool listWaiting = false;
    // Longest wait for the lists' answer and between two of their parts
    // (the file exchanges' bound; a test may shorten it).
    int listWaitMs = kAnswerWaitMs;
    // Since the request, or the last sums or list part.
    QElapsedTimer listProgress;
    // How far the lists came: the sums, the job files they announced for
    // each robot, the parts, the named entries those listed for each robot
    // since the sums, an end that came too early. The decision is taken
    // only when every robot's entries are as many as announced.
    bool sumsReceived = false;
    qint64 listAnnounced[4] = {0, 0, 0, 0};
    int listParts = 0;
    qint64 listGiven[4] = {0, 0, 0, 0};
    bool listEndEarly = false;
    // The controller paths (folder and name, cleaned) the lists named, with
    // the robot that listed each: no upload goes to one of them, whichever
    // robot's folder it comes from (two robots may share a folder).
    QHash<QString, int> listedRemotePaths;
    // The local names each listed name that is no file name may stand for,
    // per robot that listed it, and as controller paths (cleaned) under
    // that robot's folder then, each with the listed name (R1 "NAME"): no
    // local file of such a name goes to that folder, whichever robot's it
    // is.
    QHash<QString, QString> refusedStandIns[4];
    QHash<QString, QString> refusedRemotePaths;
    // This object has begun a synchronisation: its end is reported.
    bool syncStarted = false;
    // Every listed job file of the synchronisation (R1 "NAME", bytes made
    // readable), and those neither the same here nor fetched (yet), in the
    // order listed: the end report counts and names them.
    QSet<QString> syncListed;
    QStringList syncUnsettled;
    // A synchronisation that stopped has said how much it left undone; one
    // that ended has named what it left unsynchronised.
    bool syncStopReported = false;
    bool syncEndReported = false;
    // The file the blocks of the current upload are read from (the one
    // opened for it; not owned).
    QFile* pumpFile = nullptr;
    bool inPump = false;
    // A pump run is queued on the event loop.
    bool pumpQueued = false;
    QTimer* progressTimer = nullptr;
    TransTypeFun transType = TRANS_UPLOAD_OTHER;
    int downloadCount = 0;
    QStringList downloadNames;
    int downloadIndex = 0;
    QString downloadName;
    qint64 downloadSize = 0;
    // Written to a new file of its own, renamed onto its name on a good
    // finish.
    ovk::filechannel::DownloadTarget* downloadFile = nullptr;
    QString localDir;
    QString logRemoteDir;
    QString eniRemoteDir;
    QStringList eniNames;
    QFile* uploadFile = nullptr;
    // The path uploadFile was opened at.
    QString uploadFilePath;
    QStringList uploadNames;
    int uploadIndex = 0;
    QString uploadName;
    qint64 uploadSize = 0;
    QPointer<Robot> robot;
    QString jobRemoteDir[4];
    int jobFileRemain[4] = {0, 0, 0, 0};
    QStringList jobDownloadNames;
    // The robot (1 to 4) each entry of jobDownloadNames belongs to, as the
    // synchronisation listed it; a list made without (by a host) maps a name
    // to the one robot folder it starts with.
    QList<int> jobDownloadRobots;
    // The MD5 digest the controller listed for each entry of
    // jobDownloadNames (empty: not known).
    QStringList jobDownloadDigests;
    int jobDownloadIndex = 0;
    // Files of jobDownloadNames passed over without being stored.
    int jobDownloadsSkipped = 0;
    ovk::filechannel::DownloadTarget* jobDownloadFile = nullptr;   // the same
    QString jobDownloadName;
    qint64 jobDownloadSize = 0;
    bool uploadAfterSync = false;
    QString configUploadDir;
    bool transferRunning = false;
    // The names the controller listed for robots 1 to 4 in this
    // synchronisation (a later sums does not empty them): its upload sends
    // none of them. And, as bytes, those it listed that are not valid UTF-8.
    QStringList controllerJobNames[4];
    QList<QByteArray> controllerUndecodableNames[4];
    QList<QString> queueDirs;
    QList<TransTypeFun> queueKinds;
    QList<int> queueCounts;
    QList<QStringList> queueNames;
    // Sequence number (16 bits, wrapping after 65535) the next block carries.
    int expectedBlockSeq = 0;
    bool reportConfigFinish = false;

    // The job store a job upload reads from (see startJobUpload).
    QString uploadStoreRoot;
    // The job store a synchronisation compares, downloads into and uploads
    // from, fixed at its start (empty: the controller's store of the moment).
    QString syncStore;
    // A folder a transfer looks up by its path once, at its first use, and
    // holds until the transfer ends (closeFolders()): every later use gets
    // the same descriptor or, when it did not open, -1 with the same errno.
    struct HeldFolder {
        int fd = -1;
        bool resolved = false;
        int error = 0;
        // That it could not be opened (made) has been named.
        bool named = false;
        // Takes `opened` (a descriptor or -1 with errno) as the folder.
        int hold(int opened)
        {
            fd = opened;
            error = opened < 0 ? errno : 0;
            resolved = true;
            return fd;
        }
        // The folder as held: -1, with the errno of its open, when it did
        // not open (or was never opened).
        int current() const
        {
            if (fd < 0)
                errno = resolved ? error : EBADF;
            return fd;
        }
        // The folder; `open` is called at the first use only.
        template <typename Open>
        int get(Open open)
        {
            return resolved ? current() : hold(open());
        }
        void close();
    };
    // Descriptors of the folders a transfer works in (jobFolder(),
    // downloadFolder()); -1: not open. The store's own folder is held from
    // the start of a transfer that downloads jobs (holdJobStore()), or,
    // when it was not made then, the nearest folder of its path that was,
    // with the rest of that path (jobStoreBelow) to make below it
    // (jobStore()); the folders of job
    // upload names without a robot prefix R1..R4 by their first two
    // characters (uploadFolder()).
    HeldFolder jobFolders[4];
    HeldFolder jobStoreFolder;
    QByteArray jobStoreBelow;
    // The descriptor the library keeps in reserve was given up to this
    // transfer (removeOtherControllerStores()), which takes it again when
    // it ends (discardDownloads()).
    bool spareGiven = false;
    QHash<QString, HeldFolder> uploadPrefixFolders;
    int localDirFd = -1;
    // The folder of a configuration upload (openConfigUploadFile()).
    HeldFolder configFolder;
    // The synchronisation has taken its decision, or given up waiting for
    // the lists; later sums, parts and 0x5535 are ignored.
    bool syncDecided = false;
    // Bytes received for the open download files, and whether a block would
    // have taken them past the announced size.
    qint64 downloadWritten = 0;
    qint64 jobDownloadWritten = 0;
    bool downloadOverflow = false;
    bool jobDownloadOverflow = false;
    // The system's reason a write to an open download file failed (empty:
    // none did).
    QString downloadWriteError;
    QString jobDownloadWriteError;
    // Digest of the bytes written to the open job download file.
    QCryptographicHash jobDownloadHash{QCryptographicHash::Md5};
    // "no" answers seen by getSendfileAnswer since the last upload request.
    int noAnswerCount = 0;

private:
    void init();
    // A start that could never run: made on another thread than the
    // object's own (its socket and timers work only there), or on a thread
    // that runs no Qt event loop (they would never fire). It is refused with
    // a debug line naming `what`. On its own thread the transfer is ended
    // (endTransfer(): what it holds is let go, a self-releasing object
    // goes); from another thread nothing is touched. True when refused.
    bool startRefused(const char* what);
    // Local path of the current job upload name, empty when it has none.
    QString jobUploadPath(const QString& name) const;
    // The store a job upload reads from.
    QString jobUploadStore() const;
    // Opens the file a job upload sends, relative to the robot folder the
    // transfer holds (jobFolder()), never through a link.
    bool openJobUploadFile(const QString& name);
    // Opens the plain file `name` of the folder `folder` (a descriptor) as
    // the upload's file; `path` names it in reports.
    bool openUploadFile(int folder, const QString& name, const QString& path);
    // A descriptor of the folder of the configuration file `name` (a path
    // below configUploadDir), opened from that folder, which is opened once
    // per transfer (configFolder), never through a link; the file's own
    // name in `leaf`. The caller closes it; -1 when it cannot be opened.
    int configUploadFolder(const QString& name, QString& leaf);
    // Opens the configuration file `name` as the upload's file through it.
    bool openConfigUploadFile(const QString& name);
    // Closes `file` (uploadFile or softwareFile), and stops the pump when
    // it reads from it.
    void closeSendFile(QFile*& file);
    // Drops the temporary files of unfinished downloads.
    void discardDownloads();
    // Creates the new file that replaces `path` on commit; when the entry
    // at `path` may not be replaced, the file is not created and `refused`
    // says why.
    ovk::filechannel::DownloadTarget* openDownloadTarget(const QString& path, int folder, QString& refused);
    // A descriptor of robot `r`'s folder of the synchronisation's store (of
    // a job upload's store, jobUploadStore(), during a job upload), opened
    // (its path resolved) at its first use in a transfer and held until the
    // transfer ends; its leftover temporary files are cleared then, except
    // by an upload. One that did not open then is never looked up by its
    // path again: `make` (a download into it) makes it in the store's own
    // folder held since the start (jobStore()), never through a link at its
    // name; one that cannot be made there is named once. -1 when it cannot
    // be opened.
    int jobFolder(int r, bool make = false);
    // Holds the job store `store` (below `base`) from the start of a
    // transfer that downloads jobs into it, as jobStoreFolder says.
    void holdJobStore(const QString& base, const QString& store);
    // The store's own folder held since the start, made first when it was
    // not there then; -1 (errno set) when it cannot be opened or made.
    int jobStore();
    // The folder of the job upload names that begin with `prefix` (R1..R4:
    // jobFolder()), held as jobFolder()'s; -1 when it cannot be opened.
    int uploadFolder(const QString& prefix);
    // A descriptor of the folder `path` of a configuration, log or ENI
    // download (made when missing): the transfer's folder is resolved once,
    // the folders below it opened from it, never through a link. The
    // caller closes it; -1 when it cannot be opened.
    int downloadFolder(const QString& path);
    // Closes the folders jobFolder(), downloadFolder() and
    // openConfigUploadFile() hold.
    void closeFolders();
    // The robot whose store folder the job download `name` goes to; 0: none.
    int jobRobotOf(const QString& name) const;
    // Why a download may not replace `entry`, what stands at `path`
    // (empty: nothing or a plain file stands there).
    static QString whyNotWritable(ovk::LocalEntry entry, const QString& path);
    // Writes `size` bytes of a block into `file`, keeping count; no write
    // past the announced size, and none after a failed one (whose reason
    // `writeError` keeps).
    void writeBlock(ovk::filechannel::DownloadTarget* file, const char* bytes, qint64 size, qint64 announced,
                    qint64& written, bool& overflow, QString& writeError);
    // Moves a finished download into place; false (file discarded, `why`
    // set) when it could not be written, its size differs from the
    // announced one or the move fails.
    bool commitDownload(ovk::filechannel::DownloadTarget*& file, qint64 announced, qint64 written, bool overflow,
                        const QString& writeError, QString& why);
    void sendFinish(bool ok);
    // A listed job file is not stored and the list goes on: reported and
    // counted as not synchronised.
    void noteJobSkipped(const QString& name);
    // The same for the file the list stands at, and on to the next.
    void skipJobDownload(const QString& name);
    void nextJobDownloadOrEnd(bool lastFileStored);
    // From uploadIndex on: passes over, each with a report, the names the
    // channel will not send (jobUploadPath() gives none).
    void skipUnsendableUploads();
    // Leaves out of `names` every local file that would go to a controller
    // path (cleaned) another local file of `names` would go to: each of them
    // is reported, naming the others, and counted as not uploaded.
    void refuseSharedControllerPaths(QStringList& names);
    // At the end of a job upload list: how many files were not uploaded,
    // when any was skipped.
    void reportUploadsSkipped();
    // The job files of an upload: the names of its list and the files the
    // host could not name (noted before the list).
    // The job files not uploaded, named: those noted, and those of the list
    // not sent (from where a job upload stands; all of a synchronisation's
    // that did not begin).
    QString notUploadedText() const;
    // The controller-side name a job upload name goes to (empty: none).
    QString jobUploadRemoteName(const QString& name) const;
    int uploadFilesTotal() const { return uploadNames.size() + uploadsSkipped - uploadsSkippedListed; }
    // A download list has ended: the next queued operation, or the end of
    // the transfer (`lastFileStored`: the last file made a local file).
    void endOfDownloadList(bool lastFileStored);
    // The transfer is over (done, failed or cancelled): files closed, and a
    // self-releasing object disconnects and deletes itself.
    void endTransfer();
    bool startFromFacade();
    // The job store of the synchronisation (syncStore, or the controller's).
    QString syncStoreRoot() const;
    // Removes the sub-folders of the base folder that hold another
    // controller's job store.
    void removeOtherControllerStores(const QString& base, const QString& id);
    // Refreshes the main link's last-heartbeat time for a frame of `word`.
    void refreshHeartbeat(quint16 word);
    QElapsedTimer heartbeatClock;

    bool releaseWhenDone = false;
    // Set once a self-releasing object has ended its transfer: frames still
    // buffered are ignored.
    bool releasing = false;
};
