// Shared steps of the exported C functions.
#include "capi_internal.h"

#include "globalpointer.h"
#include "jsonwriter.h"
#include "morerobot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QThread>

#include "tcpconnectmodule.h"
#include "ovk/stoprequests.h"
#include "ovk/tsanlock.h"

#include <QMutex>
#include <QSharedPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ovk {
namespace capi {

const char* const kNoFacadeLog = "error";

namespace {

// The application object the library made, or null. Never deleted: queued
// objects of the link and the facade live on its thread until the process
// ends, and a host may connect again at any time.
std::atomic<QCoreApplication*> ownApplication{nullptr};

// argc and argv must outlive the application object.
int appArgc = 1;
char appName[] = "ovk_host";
char* appArgv[] = {appName, nullptr};

// How many C functions are running on this thread (a callback may call in
// again from inside one of the library's waits), and the innermost one.
// Only the outermost one delivers events.
thread_local int callDepth = 0;
thread_local CApiEntry* innermostEntry = nullptr;

// ---- what outlives the process's static objects ---------------------------
// A thread may still be inside a C call (or just entering one) while another
// returns from main or calls exit() and the static objects are destroyed.
// Everything a C call locks or looks up is therefore made once and never
// destroyed, and from the start of exit on a call finds no facade.

// Each facade that gRobot has pointed at, until it is freed: how many C
// functions (and message callbacks) hold it, and whether connect_robot has
// replaced it. gRobot itself is stored under the same mutex, so a C function
// that finds a facade in gRobot pins it before it can be retired.
struct FacadeRecord {
    int pins = 0;
    bool retired = false;
    bool freeing = false;       // being freed now, by the thread that set it
    bool deletePosted = false;  // its own thread (owner) has called deleteLater
    bool wakePosted = false;    // another thread has asked its thread to look
    QThread* owner = nullptr;   // set with deletePosted
    // Made by connect_robot. A facade a Qt host made itself and connect_robot
    // took on stays the host's: retired, it is let go, never freed.
    bool made = true;
};
struct Facades {
    QMutex mutex;
    std::unordered_map<Robot*, FacadeRecord> registry;  // under mutex
    int retiredCount = 0;                               // under mutex
    std::recursive_mutex connectMutex;
    std::recursive_mutex linkStateMutex;
};
Facades& facades()
{
    static Facades* const all = new Facades;
    return *all;
}

// Set by a handler that exit runs (returning from main runs exit too).
std::atomic<bool> exiting{false};
// How long exit waits for calls under way: their waits end at once, but a
// host's own callback may still be running.
constexpr int kExitWaitMs = 5000;
// From the start of exit on, messages go nowhere: Qt's default handler
// formats them with static objects that exit is about to destroy, while
// the link thread and calls under way may still print.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void markExiting()
{
    exiting.store(true);
    qInstallMessageHandler(&dropMessage);
    // Calls already under way must return before exit goes on to destroy
    // the static objects they use (Qt's logging among them): their waits
    // are ended now, and exit waits a bounded while for the calls to leave.
    // A call made from here on finds no facade and returns at once.
    Facades& all = facades();
    {
        ovk::MutexLocker locker(&all.mutex);
        for (auto& record : all.registry)
            if (!record.second.freeing)
                record.first->robot_func_sync_cancel();
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitWaitMs);
    for (;;) {
        int held = 0;
        {
            ovk::MutexLocker locker(&all.mutex);
            for (const auto& record : all.registry)
                held += record.second.pins;
        }
        // The calls that this thread is inside of (exit called from one).
        if (held <= callDepth || std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The link threads go too: their sockets would otherwise go on using
    // Qt while exit destroys it. Under the mutex, so that no facade is
    // freed meanwhile; a link thread takes nothing of the C interface.
    ovk::MutexLocker locker(&all.mutex);
    for (auto& record : all.registry)
        if (!record.second.freeing)
            record.first->stopLinkThread();
}
// Registered as the library is loaded; again once the application object,
// and with it most of Qt's own static objects, exists: exit runs its
// handlers and destroys static objects in the reverse order of their
// making, so the later registration runs before those objects go.
const bool exitWatched = (std::atexit(&markExiting), true);

// Under facades().mutex.
Robot* pinCurrentLocked()
{
    Robot* const robot = ovk::loadAcquire(gRobot);
    if (robot)
        ++facades().registry[robot].pins;
    return robot;
}

void sweepRetired(bool allowDirect);

// Drops one hold on `robot`; a retired facade that nothing holds any more is
// then freed or handed to its thread.
void unpin(Robot* robot, bool allowDirect)
{
    Facades& all = facades();
    bool look = false;
    {
        ovk::MutexLocker locker(&all.mutex);
        if (robot) {
            auto it = all.registry.find(robot);
            if (it != all.registry.end())
                --it->second.pins;
        }
        look = all.retiredCount > 0;
    }
    if (look)
        sweepRetired(allowDirect);
}

// Run on a facade's own thread: one of its message callbacks has returned,
// or another thread asked it to look (it cannot free the facade there).
void lookOnOwnThread(Robot* robot)
{
    Facades& all = facades();
    {
        ovk::MutexLocker locker(&all.mutex);
        auto it = all.registry.find(robot);
        if (it != all.registry.end())
            it->second.wakePosted = false;
    }
    sweepRetired(false);
}

// Frees the retired facades that no C function holds and none of whose
// message callbacks runs. A facade is freed on its own thread, where its jog
// timer and queued events live, and only when that thread can test that no
// callback of it is on its stack:
// - on its thread at the outermost C call of a host without an event loop,
//   or as that thread ends, nothing of the facade is on the stack: it is
//   freed at once;
// - on its thread elsewhere (inside a callback, or a host with its own
//   event loop), its queued events are dropped and it is handed to Qt's
//   deferred deletion, which runs outside the slots now on the stack;
// - on another thread, its own thread is asked to look (a queued call);
// - once its thread has ended nothing can run there any more: it is freed
//   on whichever thread finds it.
// Nothing is freed while the process exits: the threads that could still
// use a facade are not waited for.
void sweepRetired(bool allowDirect)
{
    if (exiting.load())
        return;
    Facades& all = facades();
    std::vector<Robot*> release;
    std::vector<Robot*> letGo;
    {
        ovk::MutexLocker locker(&all.mutex);
        QThread* const self = QThread::currentThread();
        for (auto& entry : all.registry) {
            Robot* const robot = entry.first;
            FacadeRecord& record = entry.second;
            if (!record.retired || record.pins > 0 || record.freeing)
                continue;
            if (!record.made) {
                if (robot->messageCallbacksRunning() == 0)
                    letGo.push_back(robot);
                continue;
            }
            if (record.deletePosted) {
                // Its own thread may be running that deletion right now: only
                // that thread looks at it again, or any thread once it has
                // ended without running it.
                const bool here = record.owner == self && allowDirect;
                if (here ? robot->messageCallbacksRunning() > 0 : !record.owner->isFinished())
                    continue;
                // Freeing it also drops the deletion still queued.
                record.freeing = true;
                release.push_back(robot);
                continue;
            }
            if (robot->messageCallbacksRunning() > 0)
                continue;
            QThread* const owner = robot->thread();
            const bool ownerEnded = !owner || owner->isFinished();
            if (ownerEnded || (owner == self && allowDirect)) {
                // Freeing it also drops a request still queued.
                record.freeing = true;
                release.push_back(robot);
            } else if (owner == self) {
                record.deletePosted = true;
                record.owner = owner;
                QCoreApplication::removePostedEvents(robot);
                robot->deleteLater();
            } else if (!record.wakePosted) {
                record.wakePosted = true;
                // Posted under the mutex: the facade cannot be freed before
                // the request is queued (freeing it drops the request).
                robot->askOwnThread();
            }
        }
        // Its record goes; the host frees the facade when it will.
        for (Robot* robot : letGo) {
            all.registry.erase(robot);
            --all.retiredCount;
        }
    }
    // The facade's destructor takes its record out (registerLocked) and
    // joins the link thread, stopped when the facade was retired.
    for (Robot* robot : release)
        delete robot;
}

// Registers `robot` (once): its record goes when the facade is destroyed,
// whoever frees it, or when a host's own facade is let go. Under
// facades().mutex.
void registerLocked(Robot* robot, bool made)
{
    Facades& all = facades();
    if (all.registry.count(robot))
        return;
    FacadeRecord record;
    record.made = made;
    all.registry.emplace(robot, record);
    // Run on the thread that frees it. A host's facade let go and freed
    // later by the host finds no record.
    QObject::connect(robot, &QObject::destroyed, [robot] {
        Facades& all = facades();
        ovk::MutexLocker locker(&all.mutex);
        auto it = all.registry.find(robot);
        if (it == all.registry.end())
            return;
        if (it->second.retired)
            --all.retiredCount;
        all.registry.erase(it);
    });
}

// The end of a thread that made a facade: a facade of it that was replaced
// meanwhile, and that this thread never called in again to free, goes
// now (or, while another thread still holds it, once that one lets go).
struct ThreadEnd {
    bool watched = false;
    ~ThreadEnd()
    {
        if (watched)
            sweepRetired(true);
    }
};
thread_local ThreadEnd threadEnd;

void deliverPendingEvents(Robot* robot)
{
    QCoreApplication* const app = ownApplication.load();
    // A call made from a callback delivers nothing, whatever delivered that
    // callback: an outer call's delivery, or the events connect_robot
    // processes while it waits. Another report's callback would otherwise
    // run inside this call (inside the disconnect_robot of a callback that
    // reconnects, as soon as two reports wait together). The outer call
    // delivers them once the callback has returned.
    if (!app || callDepth > 1)
        return;
    // The host thread is the thread that made the current facade (the last
    // connect_robot); its events wait there, whichever thread made the
    // application object and whether or not that thread still runs.
    QThread* const hostThread = robot ? robot->thread() : app->thread();
    if (QThread::currentThread() != hostThread)
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Objects released with deleteLater (finished transfers) would wait for
    // an event loop that a plain C host never runs. At the outermost C call
    // nothing of the library is on the stack, so they can go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

std::recursive_mutex& connectMutex()
{
    return facades().connectMutex;
}

std::recursive_mutex& linkStateMutex()
{
    return facades().linkStateMutex;
}

bool processExiting()
{
    return exiting.load();
}

void watchThreadEnd()
{
    threadEnd.watched = true;
}

Robot* currentFacade()
{
    return ovk::loadAcquire(gRobot);
}

void publishFacade(Robot* robot, Robot* previous, bool made)
{
    Robot::setOwnThreadHook(&lookOnOwnThread);
    const bool retire = previous && previous != robot;
    {
        Facades& all = facades();
        ovk::MutexLocker locker(&all.mutex);
        registerLocked(robot, made);
        ovk::storeRelease(gRobot, robot);
        if (retire) {
            auto it = all.registry.find(previous);
            if (it != all.registry.end() && !it->second.retired) {
                it->second.retired = true;
                ++all.retiredCount;
            }
        }
    }
    if (!retire)
        return;
    // Stopped by hand already (connect_robot replaces nothing else); a
    // thread still inside a call on it gets no reply from here on.
    previous->stopLinkThread();
    if (QThread::currentThread() == previous->thread())
        previous->StopJogTimer();
}

FacadePin::FacadePin(Robot* robot) : robot_(robot)
{
    if (!robot_)
        return;
    Facades& all = facades();
    ovk::MutexLocker locker(&all.mutex);
    ++all.registry[robot_].pins;
}

FacadePin::~FacadePin()
{
    if (robot_)
        unpin(robot_, false);
}

Robot* FacadePin::holdCurrent()
{
    Robot* const before = robot_;
    {
        Facades& all = facades();
        ovk::MutexLocker locker(&all.mutex);
        robot_ = pinCurrentLocked();
    }
    if (before)
        unpin(before, false);
    return robot_;
}

// Registers markExiting again, once, after the application object and
// Qt's logging objects exist: exit runs its handlers and destroys static
// objects in the reverse order of their making, so this handler runs (and
// waits for the calls under way) before those objects go.
void watchExitAfterQt()
{
    static const bool watched = [] {
        qFormatLogMessage(QtDebugMsg, QMessageLogContext(), QString());
        std::atexit(&markExiting);
        return true;
    }();
    (void)watched;
}

bool ensureApplication()
{
    if (ownApplication.load())
        return true;
    if (QCoreApplication::instance()) {
        watchExitAfterQt();
        return false;
    }
    auto* app = new QCoreApplication(appArgc, appArgv);
    ownApplication.store(app);
    qDebug() << "ovk_host: made the application object on the host thread";
    watchExitAfterQt();
    return true;
}

bool libraryOwnsApplication()
{
    QCoreApplication* const app = ownApplication.load();
    return app != nullptr && app == QCoreApplication::instance();
}

namespace {

// A request with `word` that is a stop whatever it carries.
bool stopsWhateverItCarries(quint16 word)
{
    const ovk::StopRule* rule = ovk::stopRuleFor(word);
    return rule != nullptr && rule->zeroMember == nullptr;
}

// Whether a request with `word`, a stop or not, ends a running jog first.
bool endsJog(quint16 word, bool stop)
{
    const ovk::StopRule* rule = ovk::stopRuleFor(word);
    return stop && rule != nullptr && rule->endsJog;
}

} // namespace

CApiEntry::CApiEntry() : CApiEntry(Order::DeliverFirst, false) {}

CApiEntry::CApiEntry(quint16 word)
    : CApiEntry(orderOf(stopsWhateverItCarries(word)), endsJog(word, stopsWhateverItCarries(word)))
{
}

CApiEntry::CApiEntry(quint16 word, int value)
    : CApiEntry(orderOf(ovk::isStopRequest(word, value)), endsJog(word, ovk::isStopRequest(word, value)))
{
}

CApiEntry::CApiEntry(Order order, bool stopJog) : order_(order)
{
    outer_ = innermostEntry;
    innermostEntry = this;
    ++callDepth;
    if (exiting.load())
        return;
    Facades& all = facades();
    Robot* before = nullptr;
    {
        ovk::MutexLocker locker(&all.mutex);
        before = pinCurrentLocked();
    }
    // Before anything else: delivering pending events could fire an
    // overdue jog timer and send one more step just before the stop.
    if (stopJog && before)
        before->StopJogTimer();
    if (order_ == Order::StopFirst) {
        // Delivered once the body has handed its request over; no callback
        // can replace the facade before that.
        robot_ = before;
        return;
    }
    deliverPendingEvents(before);
    // A callback delivered just now may have replaced the facade: the call
    // acts on the one that is current after the delivery.
    Robot* after = nullptr;
    {
        ovk::MutexLocker locker(&all.mutex);
        after = ovk::loadAcquire(gRobot);
        if (after == before && !exiting.load()) {
            robot_ = before;
            return;
        }
        after = exiting.load() ? nullptr : pinCurrentLocked();
    }
    robot_ = after;
    unpin(before, false);
}

void CApiEntry::deliverBeforeWait()
{
    deliverAfterHandOver();
}

void CApiEntry::deliverAfterHandOver()
{
    // Still counted as this call: a callback delivered here that calls in
    // delivers nothing itself. The facade stays pinned until the entry ends,
    // also when a callback replaces it.
    if (order_ == Order::StopFirst && !exiting.load())
        deliverPendingEvents(robot_);
}

CApiEntry::~CApiEntry()
{
    // What was pending at the hand-over, and what came during a wait.
    deliverAfterHandOver();
    innermostEntry = outer_;
    --callDepth;
    unpin(robot_, callDepth == 0 && libraryOwnsApplication());
}

void capiEnter()
{
    CApiEntry entry;
}

int currentRobot()
{
    return MoreRobot::getCurrentRobot();
}

int selectedRobot()
{
    return MoreRobot::g_CurRobot.load();
}

bool payloadOf(const Json::Value& request, QByteArray& payload)
{
    bool ok = false;
    payload = ovk::compactPayload(request, &ok);
    // Texts are written as they are: one that is not UTF-8 would make a
    // frame that a strict JSON reader refuses.
    if (!ok || !validUtf8(std::string(payload.constData(), static_cast<std::size_t>(payload.size())))) {
        payload.clear();
        return false;
    }
    return true;
}

bool send(Robot* robot, quint16 word, const Json::Value& request)
{
    if (!robot)
        return false;
    QByteArray payload;
    if (!payloadOf(request, payload)) {
        qDebug() << "request" << QString::number(word, 16) << "not sent: it holds a value JSON cannot carry or a text that is not UTF-8";
        return false;
    }
    robot->sendCommandData(word, payload);
    return true;
}

void sendEmpty(Robot* robot, quint16 word)
{
    if (robot)
        robot->sendCommandData(word, QByteArray());
}

bool ask(Robot* robot, std::initializer_list<quint16> replies, const std::function<void()>& send,
         const std::function<void()>& copy, bool* sent)
{
    if (sent)
        *sent = false;
    if (!robot)
        return false;
    return robot->awaitReplies(replies, send, copy, Robot::kSyncWaitTimeoutMs, sent);
}

bool askKeyed(Robot* robot, quint16 word, const std::string& key, const std::function<void()>& send,
              const std::function<void()>& copy)
{
    if (!robot)
        return false;
    return robot->awaitReplies(std::vector<Robot::ReplyKind>{Robot::ReplyKind{word, key}}, send, copy);
}

bool query(Robot* robot, quint16 word, const Json::Value& request, quint16 reply,
           const std::function<void()>& copy, bool* sent)
{
    if (sent)
        *sent = false;
    if (!robot)
        return false;
    QByteArray payload;
    if (!payloadOf(request, payload)) {
        qDebug() << "query" << QString::number(word, 16) << "not sent: it holds a value JSON cannot carry or a text that is not UTF-8";
        if (copy)
            copy();
        return false;
    }
    return ask(robot, {reply}, [&] { robot->sendCommandData(word, payload); }, copy, sent);
}

bool queryAbout(Robot* robot, int named, quint16 word, const Json::Value& request, quint16 reply,
                const std::function<void()>& fromReply, const std::function<void()>& stored)
{
    if (!robot)
        return false;
    QByteArray payload;
    bool answered = false;
    if (payloadOf(request, payload)) {
        answered = robot->awaitReplies(std::vector<Robot::ReplyKind>{Robot::ReplyKind{reply, std::to_string(named)}},
                                       [&] { robot->sendCommandData(word, payload); }, fromReply);
    } else {
        qDebug() << "query" << QString::number(word, 16) << "not sent: it holds a value JSON cannot carry or a text that is not UTF-8";
    }
    if (!answered && stored)
        stored();
    return answered;
}

bool queryEmpty(Robot* robot, quint16 word, quint16 reply, const std::function<void()>& copy)
{
    if (!robot)
        return false;
    return ask(robot, {reply}, [&] { robot->sendCommandData(word, QByteArray()); }, copy);
}

bool validUtf8(const std::string& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned int lowest = 0;
        unsigned int code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            lowest = 0x80;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            lowest = 0x800;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            lowest = 0x10000;
            code = c & 0x07;
        } else {
            return false;  // a continuation byte first, C0/C1, or F5..FF
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        p += more + 1;
    }
    return true;
}

bool validUtf8(const char* s)
{
    return !s || validUtf8(std::string(s));
}

bool realArray(const double* values, int count, Json::Value& out)
{
    out = Json::Value(Json::arrayValue);
    if (!values || count < 0)
        return false;
    for (int i = 0; i < count; ++i)
        out.append(Json::Value(values[i]));
    return true;
}

} // namespace capi
} // namespace ovk
