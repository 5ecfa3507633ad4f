// Remote names of uploaded job files in the Windows library.
#include "winjobnames.h"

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

} // namespace win
} // namespace ovk
