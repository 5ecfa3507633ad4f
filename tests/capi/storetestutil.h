#pragma once
// A C-interface test whose local job store lies in a temporary folder of
// its own: <tmp>/app/robotJob/R1 .. R4.
#include "capitestutil.h"
#include "tcpupdownfile.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace capitest {

class StoreTest : public SimConnectedTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        base = tmp.path() + QStringLiteral("/app");
        ASSERT_TRUE(QDir().mkpath(base));
        TcpUpDownFile::setStoreBaseDirectory(base);
    }
    void TearDown() override
    {
        SimConnectedTest::TearDown();
        TcpUpDownFile::setStoreBaseDirectory(QString());
    }

    QTemporaryDir tmp;
    QString base;
};

} // namespace capitest
