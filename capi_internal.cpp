// Shared steps of the exported C functions.
#include "capi_internal.h"

#include "jsonwriter.h"
#include "morerobot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QThread>

#include "tcpconnectmodule.h"
#include "ovk/tsanlock.h"

#include <QMutex>
#include <QSharedPointer>

#include <algorithm>
#include <atomic>
#include <cmath>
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

// Depth of C-function entries on this thread that are delivering events; an
// entry made from inside a delivery (a callback calling back in) must not
// start another one.
thread_local int deliveryDepth = 0;
// How many C functions are running on this thread (a callback may call in
// again from inside one of the library's waits).
thread_local int callDepth = 0;
// How many C functions are running on all threads.
std::atomic<int> callsInProgress{0};

// Facades that connect_robot replaced and that are not yet freed.
QMutex retiredMutex;
std::vector<Robot*> retired;

// Frees a facade that connect_robot has replaced, with its link and the
// link's thread. The link is destroyed first: that joins its thread, so no
// reply handler of the old facade can run on it while the facade goes away.
void releaseFacade(Robot* old)
{
    QSharedPointer<TcpConnectModule> link = old->link;
    if (link) {
        QObject::disconnect(link.data(), nullptr, old, nullptr);
        old->link.reset();
        link.reset();  // the last owner: stops and joins the link thread
    }
    delete old;  // also drops events still queued for it
}

// Frees the replaced facades once nothing of theirs can be on a stack: no C
// function is running on any thread (a C function that took one of them
// from gRobot before it was replaced would still be using it) and no message
// callback is running (a reply slot of the facade lies below it).
void releaseRetired()
{
    std::vector<Robot*> release;
    {
        ovk::MutexLocker locker(&retiredMutex);
        if (retired.empty() || Robot::messageCallbackRunning())
            return;
        // A read-modify-write: a C function that starts after it reads the
        // new gRobot, never a facade released here.
        if (callsInProgress.fetch_add(0) != 0)
            return;
        release.swap(retired);
    }
    for (Robot* old : release)
        releaseFacade(old);
}

void deliverPendingEvents()
{
    QCoreApplication* const app = ownApplication.load();
    if (!app || deliveryDepth > 0)
        return;
    // The host thread is the thread that made the current facade (the last
    // connect_robot); its events wait there, whichever thread made the
    // application object and whether or not that thread still runs.
    Robot* const robot = gRobot;
    QThread* const hostThread = robot ? robot->thread() : app->thread();
    if (QThread::currentThread() != hostThread)
        return;
    ++deliveryDepth;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Objects released with deleteLater (finished transfers) would wait for
    // an event loop that a plain C host never runs. At the outermost C call
    // nothing of the library is on the stack, so they can go now.
    if (callDepth == 1)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    --deliveryDepth;
}

} // namespace

bool ensureApplication()
{
    if (ownApplication.load())
        return true;
    if (QCoreApplication::instance())
        return false;
    auto* app = new QCoreApplication(appArgc, appArgv);
    ownApplication.store(app);
    qDebug() << "ovk_host: made the application object on the host thread";
    return true;
}

bool libraryOwnsApplication()
{
    QCoreApplication* const app = ownApplication.load();
    return app != nullptr && app == QCoreApplication::instance();
}

CApiEntry::CApiEntry()
{
    ++callDepth;
    ++callsInProgress;
    deliverPendingEvents();
}

CApiEntry::~CApiEntry()
{
    --callDepth;
    if (--callsInProgress == 0)
        releaseRetired();
}

void retireFacade(Robot* old)
{
    if (!old)
        return;
    ovk::MutexLocker locker(&retiredMutex);
    if (std::find(retired.begin(), retired.end(), old) == retired.end())
        retired.push_back(old);
}

void stopJoggingFirst()
{
    Robot* const robot = gRobot;
    // The jog timer belongs to the facade's thread and can only be stopped
    // there; on another thread nothing is delivered either.
    if (robot && QThread::currentThread() == robot->thread())
        robot->StopJogTimer();
}

void capiEnter()
{
    deliverPendingEvents();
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
    if (!ok) {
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
        qDebug() << "request" << QString::number(word, 16) << "not sent: it holds a value JSON cannot carry";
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

bool query(Robot* robot, quint16 word, const Json::Value& request)
{
    if (!robot)
        return false;
    QByteArray payload;
    if (!payloadOf(request, payload)) {
        qDebug() << "query" << QString::number(word, 16) << "not sent: it holds a value JSON cannot carry";
        return false;
    }
    return robot->robot_func_sync_request(word, payload);
}

bool queryEmpty(Robot* robot, quint16 word)
{
    if (!robot)
        return false;
    return robot->robot_func_sync_request(word, QByteArray());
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
