// The shared test helpers themselves: debug-line counters alive side by
// side, and one that hands its lines to an action.
#include "hosttestutil.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QStringList>

#include <thread>

namespace {

std::atomic<int> g_outerLines{0};
void outerHandler(QtMsgType, const QMessageLogContext&, const QString&)
{
    g_outerLines.fetch_add(1);
}

} // namespace

// Two counters alive at once count their own texts, also lines written on
// another thread; the one left alive keeps counting after the other has
// gone, and the handler found before the first is back after the last.
TEST(HostTestUtil, DebugLinesAliveTogetherCountTheirOwnText)
{
    QtMessageHandler before = qInstallMessageHandler(&outerHandler);
    {
        ovktest::DebugLines first("first text");
        {
            ovktest::DebugLines second("second text");
            qDebug() << "a first text";
            std::thread([] {
                qDebug() << "a second text";
                qDebug() << "the second text again";
            }).join();
            EXPECT_EQ(first.count(), 1);
            EXPECT_EQ(second.count(), 2);
        }
        qDebug() << "the first text again";
        EXPECT_EQ(first.count(), 2);
        EXPECT_EQ(g_outerLines.load(), 0);
    }
    qDebug() << "after both";
    EXPECT_EQ(g_outerLines.load(), 1);
    EXPECT_EQ(qInstallMessageHandler(before), &outerHandler);
}

// A counter with an action hands it each line of its text as it is
// written, and only those.
TEST(HostTestUtil, DebugLinesHandTheirLinesToAnAction)
{
    QStringList seen;
    ovktest::DebugLines acting("act", [&](const QString& line) { seen << line; });
    qDebug() << "an act";
    qDebug() << "something else";
    std::thread([] { qDebug() << "act two"; }).join();
    EXPECT_EQ(seen, (QStringList{"an act", "act two"}));
    EXPECT_EQ(acting.count(), 2);
}
