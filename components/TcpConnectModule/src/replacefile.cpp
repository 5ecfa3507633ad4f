// The Windows download target's store step (replacefile.h). Compiled into
// the Windows library and the Windows variant (OVK_WINDOWS_BUILD) only.
#include "replacefile.h"

#if defined(_WIN32) || defined(OVK_WINDOWS_BUILD)
#include "winplatform.h"

#include <QDir>

namespace ovk {
namespace filechannel {

bool replaceFileInOneStep(const QString& from, const QString& to, QString& error)
{
    // Never a removal first: were the move to fail after it, neither the
    // old file nor the new one would be left.
    unsigned long why = 0;
    if (ovk::win::platform::moveFile(QDir::toNativeSeparators(from).toStdWString(),
                                     QDir::toNativeSeparators(to).toStdWString(),
                                     ovk::win::kMoveReplaceExisting | ovk::win::kMoveWriteThrough, why))
        return true;
    error = qt_error_string(static_cast<int>(why));
    return false;
}

} // namespace filechannel
} // namespace ovk
#endif
