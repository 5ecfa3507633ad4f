#include "program.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using testing::internal::CaptureStdout;

// True while the thread `tid` of this process sleeps in a futex wait (as on a
// contended mutex); false while it runs or when it is gone.
bool sleepsOnAFutex(long tid)
{
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return static_cast<bool>(f >> number) && number == SYS_futex;
}
using testing::internal::GetCapturedStdout;

struct JobFixture : testing::Test {
    void SetUp() override
    {
        job.reset(ProgramJOB::createAndOpen("J1", "R_GENERAL_6S", "0"));
    }
    Command* note(int n)
    {
        Command* c = new Command(Command::CMD_TIMER);
        c->userParamInt = n;
        return c;
    }
    // NOP, END, or the number of a note.
    static std::string label(const Command* c)
    {
        return c->text.empty() ? std::to_string(c->userParamInt) : c->text;
    }
    std::string order() const
    {
        std::string out;
        for (Command* c : *job->getCmdList())
            out += label(c);
        return out;
    }
    std::unique_ptr<ProgramJOB> job;
};

TEST_F(JobFixture, CreateAndOpenMakesAnEmptyJob)
{
    CaptureStdout();
    std::unique_ptr<ProgramJOB> j(ProgramJOB::createAndOpen("J2", "R_SCARA", "1"));
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(whole_program, j.get());
    EXPECT_EQ(j->getCommandCount(), 2);
    EXPECT_EQ(j->getCommandByPos(0)->toString(), "NOP");
    EXPECT_EQ(j->getCommandByPos(1)->toString(), "END");
    EXPECT_EQ(j->getCmdRobotType(), "R_SCARA");
    EXPECT_EQ(j->getCmdRobotWetherDB(), "1");
    EXPECT_STREQ(j->getJobName(), "J2");
    EXPECT_EQ(j->getProgramVersion(), "");
    whole_program = nullptr;

    std::unique_ptr<ProgramJOB> nulls(ProgramJOB::createAndOpen(nullptr, nullptr, nullptr));
    EXPECT_STREQ(nulls->getJobName(), "");
    EXPECT_EQ(nulls->getCmdRobotType(), "");
    whole_program = nullptr;
}

TEST_F(JobFixture, CreateAndOpenWaitsForAJobFileRead)
{
    std::unique_lock<std::mutex> reading(ProgramJOB::mutex_open_jobfile);
    ProgramJOB* const current = whole_program;
    std::atomic<long> maker{0};
    auto made = std::async(std::launch::async, [&maker] {
        maker.store(::syscall(SYS_gettid));
        return ProgramJOB::createAndOpen("J3", "", "");
    });
    // While the reader holds the lock, the new job cannot take its slot: the
    // maker goes to sleep on the lock (seen three times in a row, not a
    // passing wait elsewhere) instead of finishing.
    int asleep = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (asleep < 3 && std::chrono::steady_clock::now() < until
           && made.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        asleep = maker.load() != 0 && sleepsOnAFutex(maker.load()) ? asleep + 1 : 0;
    EXPECT_EQ(asleep, 3) << "the maker did not wait for the lock";
    EXPECT_NE(made.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(whole_program, current);
    reading.unlock();
    std::unique_ptr<ProgramJOB> j(made.get());
    EXPECT_EQ(whole_program, j.get());
    whole_program = nullptr;
}

TEST_F(JobFixture, DummyCommandLines)
{
    DummyCommand nop(Command::CMD_DUMMY, "NOP");
    nop.logout = true;
    EXPECT_EQ(nop.toString(), "NOP DISABLE");
    DummyCommand other(Command::CMD_TIMER, "END");
    EXPECT_EQ(other.toString(), "#UNKNOWN COMMAND!!");
    EXPECT_EQ(nop.toJson().size(), 4u);   // the base form only
}

TEST_F(JobFixture, InsertKeepsNopFirstAndEndLast)
{
    Command* c = note(1);
    job->insertCommand(1, c);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(order(), "NOP1END");

    // After END, before NOP, negative: refused, freed, caller's pointer cleared.
    for (int index : {3, 0, -1, INT_MIN, INT_MAX}) {
        Command* refused = note(9);
        job->insertCommand(index, refused);
        EXPECT_EQ(refused, nullptr) << index;
    }
    EXPECT_EQ(order(), "NOP1END");

    Command* last = note(2);
    job->insertCommand(2, last);   // just before END: the append
    EXPECT_EQ(order(), "NOP12END");
    Command* first = note(0);
    job->insertCommand(1, first);
    EXPECT_EQ(order(), "NOP012END");

    Command* nothing = nullptr;
    job->insertCommand(1, nothing);
    EXPECT_EQ(job->getCommandCount(), 5);
}

// Code written for std::list walks a job's instructions through a const
// list both ways: cbegin/cend forwards, crbegin/crend backwards, each giving
// const iterators.
TEST_F(JobFixture, ConstListWalksBothWays)
{
    for (int n = 1; n <= 3; ++n) {
        Command* c = note(n);
        job->insertCommand(n, c);
    }
    const CommandList& list = *job->getCmdList();
    static_assert(std::is_same_v<decltype(list.cbegin()), CommandList::const_iterator>);
    static_assert(std::is_same_v<decltype(list.crbegin()), CommandList::const_reverse_iterator>);
    static_assert(std::is_same_v<decltype(list.crend()), CommandList::const_reverse_iterator>);
    std::string forwards, backwards;
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        forwards += label(*it);
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        backwards += label(*it);
    EXPECT_EQ(forwards, "NOP123END");
    EXPECT_EQ(backwards, "END321NOP");
    EXPECT_EQ(std::distance(list.crbegin(), list.crend()), 5);
}

TEST_F(JobFixture, EraseModifyAndLookup)
{
    for (int i = 1; i <= 3; ++i) {
        Command* c = note(i);
        job->insertCommand(i, c);
    }
    ASSERT_EQ(order(), "NOP123END");
    EXPECT_EQ(job->getCommandByPos(5), nullptr);
    EXPECT_EQ(job->getCommandByPos(-1), nullptr);
    EXPECT_EQ(job->getCommandByPos(2)->userParamInt, 2);

    job->eraseCommand(-1);
    job->eraseCommand(5);
    job->eraseCommand(0);   // NOP stays
    job->eraseCommand(4);   // END stays
    EXPECT_EQ(order(), "NOP123END");
    job->eraseCommand(2);
    EXPECT_EQ(order(), "NOP13END");

    // Replacing the last instruction before END works; END and NOP are kept.
    Command* m = note(7);
    job->modifyCommand(2, m);
    EXPECT_EQ(order(), "NOP17END");
    Command* onEnd = note(8);
    job->modifyCommand(3, onEnd);
    EXPECT_EQ(onEnd, nullptr);
    Command* onNop = note(8);
    job->modifyCommand(0, onNop);
    EXPECT_EQ(onNop, nullptr);
    Command* outside = note(8);
    job->modifyCommand(9, outside);
    EXPECT_EQ(outside, nullptr);
    EXPECT_EQ(order(), "NOP17END");

    job->removeAllCommand();
    EXPECT_EQ(job->getCommandCount(), 0);
    // An empty list takes an instruction at 0; append goes to the end.
    Command* only = note(5);
    job->insertCommand(0, only);
    Command* tail = note(6);
    job->appendCommand(tail);
    EXPECT_EQ(order(), "56");
}

TEST_F(JobFixture, PositionsAndCounters)
{
    auto pos = [](const char* key) {
        RobotPos* p = new RobotPos;
        p->setPosKey(key);
        return p;
    };
    RobotPos* p = pos("P0005");
    EXPECT_TRUE(job->insertPosition("P0005", p));
    EXPECT_EQ(job->getNextPositionID(RobotPos::POS_P), 6);
    EXPECT_TRUE(job->insertPosition("P0002", pos("P0002")));
    EXPECT_EQ(job->getNextPositionID(RobotPos::POS_P), 6);
    std::unique_ptr<RobotPos> q(pos("P0005"));
    EXPECT_FALSE(job->insertPosition("P0005", q.get()));
    EXPECT_EQ(job->getPosition("P0005"), p);
    EXPECT_FALSE(job->insertPosition("", q.get()));
    EXPECT_FALSE(job->insertPosition("P0009", nullptr));

    EXPECT_TRUE(job->insertPosition("E0003", pos("E0003")));
    EXPECT_TRUE(job->insertPosition("RP0010", pos("RP0010")));
    EXPECT_TRUE(job->insertPosition("AP0001", pos("AP0001")));
    EXPECT_EQ(job->getNextPositionID(RobotPos::POS_E), 4);
    EXPECT_EQ(job->getNextPositionID(RobotPos::POS_RP), 11);
    EXPECT_EQ(job->getNextPositionID(RobotPos::POS_AP), 2);

    // Global positions are reported as inserted but stay with the caller.
    std::unique_ptr<RobotPos> g(pos("GP0001"));
    std::unique_ptr<RobotPos> ge(pos("GE0001"));
    EXPECT_TRUE(job->insertPosition("GP0001", g.get()));
    EXPECT_TRUE(job->insertPosition("GE0001", ge.get()));
    EXPECT_EQ(job->getPosition("GP0001"), nullptr);
    EXPECT_FALSE(job->holdsPosition(g.get()));
    EXPECT_TRUE(job->holdsPosition(p));

    // Keys the job file has no line for are refused and not taken (they
    // used to be taken, saved as nothing and lost on the next open).
    for (const char* key : {"X0001", "P99999", "Q1", "P99999999999", "P001", "GP0002", "P00a1"}) {
        std::unique_ptr<RobotPos> odd(pos(key));
        odd->ctype = RobotPos::POS_P;
        EXPECT_FALSE(job->insertPosition(key, odd.get())) << key;
        EXPECT_EQ(job->getPosition(key), nullptr) << key;
        EXPECT_FALSE(job->holdsPosition(odd.get())) << key;
    }
    EXPECT_EQ(job->getNextPositionID(RobotPos::POS_P), 6);

    CaptureStdout();
    EXPECT_EQ(job->getNextPositionID(RobotPos::POS_GP), -1);
    RobotPos* wrong = pos("P0002");
    job->getAllPosition()->positions["P0001"] = wrong;
    EXPECT_EQ(job->getPosition("P0001"), nullptr);
    EXPECT_EQ(job->getPosition("P0404"), nullptr);
    EXPECT_EQ(GetCapturedStdout(),
              "Unknown position type!\nSOMETHING MUST BE WRONG:KEY [P0001] DOES NOT MATCH POSITION [P0002]. \n");

    // erasePosition hands the position back.
    RobotPos* mine = job->getPosition("P0005");
    job->erasePosition("P0005");
    EXPECT_EQ(job->getPosition("P0005"), nullptr);
    delete mine;
}

TEST_F(JobFixture, Variables)
{
    CaptureStdout();
    EXPECT_TRUE(job->setVariantInt("I001", 1));
    EXPECT_TRUE(job->setVariantInt("I001", 2));
    EXPECT_EQ(GetCapturedStdout(), "Variant[int] update value\n");
    EXPECT_EQ(job->getVariantINT()->size(), 1u);
    EXPECT_EQ(job->getVariantINT()->at("I001"), 2);

    // X1 is an IO variable's name, no INTV, FLOATV or BOOLV name: the job's
    // setters refuse it there (the segment itself takes any name).
    EXPECT_FALSE(job->setVariantInt("X1", 1));
    EXPECT_FALSE(job->setVariantDouble("X1", 0.1));
    EXPECT_FALSE(job->setVariantBool("X1", true));
    EXPECT_TRUE(job->setVariantIO("X1", true));
    VariantSegment* vars = job->variantSegment;
    vars->setIntVariant("X1", 1);
    vars->setDoubleVariant("X1", 0.1);
    vars->setBoolVariant("X1", true);
    EXPECT_EQ(vars->getFloatVariant("X1"), 0.1f);
    job->variantSegment->eraseVariant("X1");
    EXPECT_EQ(job->getVariantINT()->count("X1"), 0u);
    EXPECT_EQ(job->getVariantDOUBLE()->count("X1"), 0u);
    EXPECT_EQ(job->getVariantBOOL()->count("X1"), 0u);
    EXPECT_TRUE(vars->getIOVariant("X1"));
    CaptureStdout();
    EXPECT_EQ(vars->getIntVariant("X1"), 0);
    EXPECT_EQ(GetCapturedStdout(), "KEY [X1] NOT FOUND!\n");
}

// The variable setters and setProgramVersion take only names and texts
// the job-file reader reads back as they stand: anything else is refused
// (false) and nothing is stored.
TEST_F(JobFixture, SettersRefuseWhatTheReaderCannotReadBack)
{
    const char* const hostile[] = {"", "I001 // x", "I001 = 3\n", "D001 DISABLE", "5DISABLE", "1.0.3] //",
                                   "X", "IO0", "I001\r", "P0001", "1", "A B"};
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(job->setVariantInt(name, 7));
        EXPECT_FALSE(job->setVariantDouble(name, 7.5));
        EXPECT_FALSE(job->setVariantBool(name, true));
        EXPECT_FALSE(job->setVariantIO(name, true));
        EXPECT_FALSE(job->setProgramVersion(name));
    }
    EXPECT_FALSE(job->setVariantIO("I001", true));
    EXPECT_FALSE(job->setVariantIO("X1 ", true));
    EXPECT_FALSE(job->setProgramVersion("1.0.10"));
    EXPECT_TRUE(job->getVariantINT()->empty());
    EXPECT_TRUE(job->getVariantDOUBLE()->empty());
    EXPECT_TRUE(job->getVariantBOOL()->empty());
    EXPECT_TRUE(job->variantSegment->ioVariants.empty());
    EXPECT_EQ(job->getProgramVersion(), "");

    for (const char* name : {"I001", "GD002", "B", "D[I001]", "GB[GI002]", "[-]"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(job->setVariantInt(name, 1));
        EXPECT_TRUE(job->setVariantDouble(name, 1.5));
        EXPECT_TRUE(job->setVariantBool(name, false));
    }
    for (const char* name : {"X1", "Y20", "H7", "K0", "Z99"})
        EXPECT_TRUE(job->setVariantIO(name, true)) << name;
    EXPECT_TRUE(job->setProgramVersion("1.0.3"));
    EXPECT_EQ(job->getProgramVersion(), "1.0.3");
}

// The instruction list against a plain vector, through every operation in
// a long random sequence (fixed seed): the same elements in the same order,
// by iteration both ways and by position; the positions of elements; an
// iterator still naming its element after inserts and erases elsewhere.
TEST(CommandList, AgreesWithAVectorThroughEveryOperation)
{
    CommandList list;
    std::vector<Command*> model;
    std::mt19937 random(52);
    const auto item = [](std::size_t n) { return reinterpret_cast<Command*>(0x1000 + 16 * n); };
    const auto at = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(random); };
    std::size_t made = 0;
    CommandList::iterator kept;
    Command* keptValue = nullptr;
    for (int step = 0; step < 20000; ++step) {
        const std::size_t n = model.size();
        switch (random() % 10) {
        case 0: list.push_back(item(++made)); model.push_back(item(made)); break;
        case 1: list.push_front(item(++made)); model.insert(model.begin(), item(made)); break;
        case 2: case 3: {
            const std::size_t i = at(n + 2);   // beyond the end: appended
            list.insertAt(i, item(++made));
            model.insert(model.begin() + static_cast<long>(std::min(i, n)), item(made));
            break;
        }
        case 4: {
            const std::size_t i = at(n);
            Command* const fresh = item(++made);
            EXPECT_EQ(*list.insert(list.iteratorAt(i), fresh), fresh);
            model.insert(model.begin() + static_cast<long>(i), fresh);
            break;
        }
        case 5: {
            const std::size_t i = at(n + 1);   // at or beyond the end: nothing
            if (keptValue && i < n && model[i] == keptValue)
                break;
            const auto next = list.eraseAt(i);
            if (i < n) {
                model.erase(model.begin() + static_cast<long>(i));
                EXPECT_EQ(next == list.end() ? model.size() : list.indexOf(next), i);
            }
            break;
        }
        case 6:
            if (n > 0) {
                const std::size_t i = at(n - 1);
                const std::size_t j = std::min(n, i + at(3));
                if (keptValue && std::find(model.begin() + static_cast<long>(i), model.begin() + static_cast<long>(j),
                                           keptValue) != model.begin() + static_cast<long>(j))
                    break;
                list.erase(list.iteratorAt(i), list.iteratorAt(j));
                model.erase(model.begin() + static_cast<long>(i), model.begin() + static_cast<long>(j));
            }
            break;
        case 7:
            if (n > 0 && model.back() != keptValue && model.front() != keptValue) {
                if (random() % 2) {
                    list.pop_back();
                    model.pop_back();
                } else {
                    list.pop_front();
                    model.erase(model.begin());
                }
            }
            break;
        case 8:
            if (n > 0) {
                const std::size_t i = at(n - 1);
                kept = list.iteratorAt(i);
                keptValue = model[i];
                EXPECT_EQ(list.indexOf(kept), i);
            }
            break;
        default:
            if (n > 0) {
                const std::size_t i = at(n - 1);
                // Replaced in place: an iterator to it names the new one.
                if (model[i] == keptValue)
                    keptValue = item(made + 1);
                *list.iteratorAt(i) = item(++made);
                model[i] = item(made);
            }
            break;
        }
        ASSERT_EQ(list.size(), model.size());
        if (keptValue) {
            ASSERT_EQ(*kept, keptValue);
            ASSERT_EQ(model[list.indexOf(kept)], keptValue);
        }
        if (step % 500 == 0 || step == 19999) {
            ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end()));
            ASSERT_TRUE(std::equal(list.rbegin(), list.rend(), model.rbegin(), model.rend()));
            for (std::size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(*list.iteratorAt(i), model[i]) << i;
            EXPECT_EQ(list.iteratorAt(model.size()), list.end());
            EXPECT_EQ(list.indexOf(list.end()), model.size());
            if (!model.empty()) {
                EXPECT_EQ(list.front(), model.front());
                EXPECT_EQ(list.back(), model.back());
            }
        }
    }
    EXPECT_GT(model.size(), 1000u);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    list.push_back(item(1));
    EXPECT_EQ(list.front(), item(1));
}

TEST(ProgramJOB, TwoSegmentJobNeverTouchesMissingSegments)
{
    ProgramJOB job(new CommandSegment, new PositionSegment);
    CaptureStdout();
    job.setProgramVersion("1.0.3");
    job.setProgramRobtype("R", "1");
    job.setProgramRobTypeSignal("R");
    job.setProgramWetherDB("1");
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(job.getProgramVersion(), "");
    EXPECT_EQ(job.getCmdRobotType(), "");
    EXPECT_EQ(job.getCmdRobotWetherDB(), "");
    EXPECT_FALSE(job.setVariantInt("I001", 1));
    EXPECT_FALSE(job.setVariantIO("IO1", true));
    EXPECT_EQ(job.getVariantINT(), nullptr);
    job.initialize("R", "0");
    EXPECT_EQ(job.getCommandCount(), 2);
    EXPECT_EQ(job.toString(), "NOP\nEND\n");

    ProgramJOB bare(nullptr, nullptr);
    CaptureStdout();
    EXPECT_EQ(bare.getCommandCount(), 0);
    EXPECT_EQ(GetCapturedStdout(), "No command list\n");
    Command* c = new Command(Command::CMD_TIMER);
    bare.insertCommand(0, c);
    EXPECT_EQ(c, nullptr);
    Command* d = new Command(Command::CMD_TIMER);
    bare.appendCommand(d);
    EXPECT_EQ(d, nullptr);
    bare.eraseCommand(0);
    bare.removeAllCommand();
    EXPECT_EQ(bare.getCommandByPos(0), nullptr);
    EXPECT_EQ(bare.getCmdList(), nullptr);
    EXPECT_EQ(bare.getPosition("P0001"), nullptr);
    std::unique_ptr<RobotPos> p(new RobotPos);
    p->setPosKey("P0001");
    EXPECT_FALSE(bare.insertPosition("P0001", p.get()));
    EXPECT_EQ(bare.toString(), "");
}

// A host that frees the job it opened and opens the file again, without
// clearing whole_program: the new job may be built where the old one was
// (an allocator that reuses the address at once, as the thread checker's
// does, showed it) and must still be taken for a parse that succeeded.
TEST(ProgramJOB, OpensAgainAfterTheHostFreedTheLastJob)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("MAIN.JBR").toStdString();
    std::ofstream(file) << "ROBOTTYPE = [R]\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\nNOP\nEND\n";
    testing::internal::CaptureStdout();
    std::vector<int> codes;
    for (int i = 0; i < 20; ++i) {
        int err = -100;
        ProgramJOB* job = ProgramJOB::open(file.c_str(), "R", err, "NoCooperative");
        if (!job)
            codes.push_back(err);
        delete job;   // whole_program still names it, as a host leaves it
    }
    testing::internal::GetCapturedStdout();
    whole_program = nullptr;
    EXPECT_TRUE(codes.empty()) << codes.size() << " opens refused, the first with code " << codes.front();
}

TEST(ProgramJOB, NamesAndMessages)
{
    ProgramJOB job;
    CaptureStdout();
    job.setJobNameSuffix(".JBR");
    job.setProgramRobTypeSignal("R_X");
    job.setProgramWetherDB("1");
    job.noteSegment->setProVersion("1.0.4");
    EXPECT_EQ(GetCapturedStdout(), "_jobNameSuffix :.JBR\nrobotype =R_X\nsetwetherDB =1\nproVersion =1.0.4\n");
    EXPECT_STREQ(job.getJobNameSuffix(), ".JBR");
    EXPECT_EQ(job.getCmdRobotType(), "R_X");
    job.setJobName(nullptr);
    EXPECT_STREQ(job.getJobName(), "");
    EXPECT_EQ(job.commandSegment->run(), 1);
}

} // namespace
