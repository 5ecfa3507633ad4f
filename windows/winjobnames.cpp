// Remote names of uploaded job files in the Windows build.
#include "winjobnames.h"

#include "jsonwriter.h"
#include "robot.h"
#include "tcpupdownfile.h"

#include <QMutexLocker>

namespace ovk {
namespace win {

bool remoteJobFileName(const QString& uploadName, QString& remote)
{
    static const char* const prefixes[] = {"R1", "R2", "R3", "R4"};
    const QString prefix = uploadName.left(2);
    for (const char* p : prefixes) {
        if (prefix == QLatin1String(p)) {
            remote = QStringLiteral("job/") + prefix + QLatin1Char('/') + uploadName.mid(2);
            return true;
        }
    }
    remote.clear();
    return false;
}

bool uploadRequest(const TcpUpDownFile& channel, Json::Value& request)
{
    request = Json::Value(Json::objectValue);
    switch (channel.transType) {
    case TRANS_CONFIG_UPLOAD:
    case TRANS_UPLOAD_OTHER:
        request["name"] = channel.uploadName.toStdString();
        break;
    case TRANS_JOB_UPLOAD: {
        QString remote;
        if (remoteJobFileName(channel.uploadName, remote))
            request["name"] = remote.toStdString();
        break;
    }
    default:
        return false;
    }
    request["size"] = static_cast<Json::Int64>(channel.uploadSize);
    return true;
}

void sendUpLoadFileRequest(TcpUpDownFile& channel)
{
    if (channel.uploadIndex < 0 || channel.uploadIndex >= channel.uploadNames.size())
        return;
    Json::Value request;
    if (!uploadRequest(channel, request))
        return;
    if (channel.transType == TRANS_JOB_UPLOAD)
        channel.transferRunning = true;
    // A consent the controller gave for an earlier file is no consent for
    // this one (as in the Linux build).
    if (Robot* robot = channel.facade()) {
        QMutexLocker locker(&robot->valuesMutex);
        robot->uploadAnswer = QStringLiteral("no");
    }
    channel.noAnswerCount = 0;
    channel.sendFileData(TcpUpDownFile::kUploadRequest, ovk::compactPayload(request));
}

} // namespace win
} // namespace ovk
