// Without a Qt application object the application directory is unknown: a
// synchronisation must then make, remove and request nothing, rather than
// work on folders at the root of the file system.
#include "robot.h"
#include "tcpupdownfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(SyncWithoutApplication, IsRefused)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TcpUpDownFile::setStoreBaseDirectory(QString());
    ASSERT_TRUE(TcpUpDownFile::storeBaseDirectory().isEmpty());

    const QString id = QStringLiteral("0A1B2C3D4E5F6A7B");
    Robot facade{QString()};
    {
        QMutexLocker lock(&facade.valuesMutex);
        facade.controllerID = id;
    }
    TcpUpDownFile ch(&facade);
    QSignalSpy refresh(&ch, &TcpUpDownFile::reflushprolist);
    ch.startDownLoadJobFileFromController();
    EXPECT_NE(ch.transType, TRANS_JOB_DOWNLOAD);
    EXPECT_EQ(refresh.count(), 0);
    EXPECT_FALSE(QDir(QStringLiteral("/") + id).exists());
    EXPECT_FALSE(ch.judgeLocalJobFileMoreThanController());
}
