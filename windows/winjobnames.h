#pragma once
// The Windows build's names of uploaded job files on the controller.
//
// The Linux build names an uploaded job file by the job folder that the
// controller reported for its robot; the Windows build uses fixed folders:
// an upload name made of a robot prefix R1 to R4 and the file name goes to
// "job/R<n>/" followed by the file name (R2WELD.JBR becomes
// job/R2/WELD.JBR). The prefix is compared case-sensitively; a name without
// one gets no remote name, and its upload request carries no "name".
//
// In the Windows build TcpUpDownFile::sendUpLoadFileRequest is this file's
// sendUpLoadFileRequest.
#include <QString>

#include <json/value.h>

class TcpUpDownFile;

namespace ovk {
namespace win {

// "job/R<n>/" + the rest of `uploadName` for a prefix "R1" to "R4"; false
// (and `remote` empty) for any other prefix.
bool remoteJobFileName(const QString& uploadName, QString& remote);

// The upload request (0x5501) for the channel's current file: {"name",
// "size"}. Job uploads (kind 4) are named by remoteJobFileName, and have no
// "name" without a robot prefix; configuration and other uploads (kinds 2
// and 8) carry the upload name unchanged. False for every other kind: no
// request.
bool uploadRequest(const TcpUpDownFile& channel, Json::Value& request);

// The Windows form of TcpUpDownFile::sendUpLoadFileRequest: nothing when the
// current index lies beyond the upload list; otherwise a job upload marks a
// transfer as running, and the request is sent on the file socket.
void sendUpLoadFileRequest(TcpUpDownFile& channel);

} // namespace win
} // namespace ovk
