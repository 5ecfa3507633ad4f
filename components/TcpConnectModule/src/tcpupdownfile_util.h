#pragma once
// Helpers shared by the file channel's source files (not part of its interface).
#include "jsonwriter.h"
#include "tcpupdownfile.h"

#include <QString>

namespace ovk {
namespace filechannel {

inline bool isDownloadKind(TransTypeFun kind)
{
    return kind == TRANS_CONFIG_DOWNLOAD || kind == TRANS_JOB_DOWNLOAD
           || kind == TRANS_LOG_DOWNLOAD || kind == TRANS_ENI_DOWNLOAD;
}

inline QByteArray jsonPayload(const Json::Value& root)
{
    return ovk::compactPayload(root);
}

// "/R1" .. "/R4": a robot's folder in a job store.
inline QString robotFolder(int robot)
{
    return QStringLiteral("/R") + QString::number(robot);
}

} // namespace filechannel
} // namespace ovk
