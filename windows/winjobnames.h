#pragma once
// The Windows library's names of uploaded job files on the controller.
//
// The Linux library names an uploaded job file by the job folder that the
// controller reported for its robot; the Windows library uses fixed folders:
// an upload name made of a robot prefix R1 to R4 and the file name goes to
// "job/R<n>/" followed by the file name (R2WELD.JBR becomes
// job/R2/WELD.JBR). The prefix is compared case-sensitively; a name without
// one gets no remote name, and its upload request carries no "name".
//
// The file channel's upload request (TcpUpDownFile::sendUpLoadFileRequest)
// uses this rule for job uploads in the Windows variant.
#include <QString>

namespace ovk {
namespace win {

// "job/R<n>/" + the rest of `uploadName` for a prefix "R1" to "R4"; false
// (and `remote` empty) for any other prefix.
bool remoteJobFileName(const QString& uploadName, QString& remote);

} // namespace win
} // namespace ovk
