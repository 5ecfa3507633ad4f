// Shared steps of the exported C functions.
#include "capi_internal.h"

#include "jsonwriter.h"
#include "morerobot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <cmath>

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

void deliverPendingEvents()
{
    QCoreApplication* const app = ownApplication.load();
    if (!app || deliveryDepth > 0)
        return;
    if (QThread::currentThread() != app->thread())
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
    deliverPendingEvents();
}

CApiEntry::~CApiEntry()
{
    --callDepth;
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
