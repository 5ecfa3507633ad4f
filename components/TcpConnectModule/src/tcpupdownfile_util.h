#pragma once
// Helpers shared by the file channel's source files (not part of its interface).
#include "jsonwriter.h"
#include "tcpupdownfile.h"

#include "jsonread.h"
#include "folderfd.h"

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

// A job file the controller listed, in reports: R1 "NAME", the name's bytes
// made readable.
inline QString listedKey(int robot, const QByteArray& name)
{
    return QStringLiteral("R%1 \"").arg(robot) + TcpUpDownFile::readableName(name) + QLatin1Char('"');
}

// What stands at the local path `path`, a link at its name not followed.
inline ovk::LocalEntry localEntry(const QString& path)
{
    return ovk::localEntryAt(QFile::encodeName(path).constData());
}

// Something other than a plain file stands there (a link, a FIFO, a socket,
// a device node, a folder). An entry that cannot be looked at is not known
// to be one: opening or replacing it fails on its own.
inline bool isOtherThanPlainFile(ovk::LocalEntry entry)
{
    return entry != ovk::LocalEntry::Absent && entry != ovk::LocalEntry::Plain
           && entry != ovk::LocalEntry::Unreadable;
}

// Opens `file` for reading on the plain file at `path`: never blocking (a
// FIFO, a device node or a socket there is not opened) and, for a file of
// the channel's own folders, never through a symbolic link at the file's
// own name (the folders on the way may be links). A file the host names
// itself (the software file) may be reached through a link the host set
// up: LinkAtName::Follow. False, with `why` when given, otherwise; `file`
// is then closed. Every local file the channel reads is opened through
// this.
bool openPlainForReading(QFile& file, const QString& path, QString* why = nullptr,
                         ovk::LinkAtName links = ovk::LinkAtName::Refuse);
#ifndef _WIN32
// The same for the file `name` of the folder `folder` (a descriptor): a
// link at `name` is never followed.
bool openPlainForReadingAt(QFile& file, int folder, const QString& name, QString* why = nullptr);
#endif

} // namespace filechannel
} // namespace ovk
