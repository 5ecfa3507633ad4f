#pragma once
// Helpers shared by the file channel's source files (not part of its interface).
#include "jsonwriter.h"
#include "tcpupdownfile.h"

#include "jsonread.h"

#include <QFile>
#include <QString>

#include <string>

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

// Two MD5 digests in hexadecimal are the same digest whatever the case of
// their letters (controllers write either); an empty one matches none.
inline bool sameDigest(const QString& a, const QString& b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// "/R1" .. "/R4": a robot's folder in a job store.
inline QString robotFolder(int robot)
{
    return QStringLiteral("/R") + QString::number(robot);
}

// A payload's JSON with its texts' bytes as sent (up to the first zero
// byte; the link's usual reading makes every byte that is not valid UTF-8 a
// replacement character): a name that is not valid UTF-8 stays recognisable
// as such.
inline bool parsePayloadAsSent(const QByteArray& payload, Json::Value& root) noexcept
{
    const int end = payload.indexOf('\0');
    const char* const begin = payload.constData();
    return ovk::jsonread::parseText(begin, begin + (end < 0 ? payload.size() : end), root);
}

// A text member that names a file: false when it is missing, not text, or
// holds a zero byte (a name that would be cut short is no name).
inline bool readFileName(const Json::Value& obj, const char* key, QString& out)
{
    std::string text;
    if (!ovk::jsonread::readTextMember(obj, key, text) || text.find('\0') != std::string::npos)
        return false;
    out = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    return true;
}

// The last component of a controller-side path fits a local file name.
inline bool fitsLocalName(const QString& remote, int maxBytes)
{
    const QString last = remote.mid(remote.lastIndexOf(QLatin1Char('/')) + 1);
    return QFile::encodeName(last).size() <= maxBytes;
}

} // namespace filechannel
} // namespace ovk
