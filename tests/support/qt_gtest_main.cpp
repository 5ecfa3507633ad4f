// GoogleTest entry for tests that need a Qt application object on the main
// thread (queued signals, timers, sockets of the host thread).
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
