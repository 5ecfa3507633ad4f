// Messaging instructions.
#include "messagingcommands.h"
#include "test_flow_support.h"

#include <gtest/gtest.h>

#include <climits>

#include <functional>
#include <memory>
#include <string>

using namespace flowtest;

namespace {

// One line per case: the command comes from `make`, `set` changes it.
struct Case {
    // Builds a fresh command that the test loop then owns through a unique_ptr.
    std::function<Command*()> make;
    // Optional; a null set keeps the constructor defaults.
    std::function<void(Command&)> set;
    const char* line;
};

// Captures the raw int and casts it on each call, so a row can pair a class with another class's
// type.
template <class C>
std::function<Command*()> make(int type)
{
    return [type] { return new C(static_cast<Command::Type>(type)); };
}

// Adapts a setter written for C to the base-class signature. The reference dynamic_cast throws
// std::bad_cast if a row pairs the wrong class.
template <class C>
std::function<void(Command&)> with(std::function<void(C&)> f)
{
    return [f](Command& c) { f(dynamic_cast<C&>(c)); };
}

TEST(MessagingCommands, Lines)
{
    // Rows cover each class's defaults and its selectable forms. READCOMM commType 0 and 1 name
    // the link, while 2 drops the name and its space. READPOSMSG message 1 and 4 write a word,
    // while 9 writes only the variable. PRINTMSG printType 3 writes only the suffix. OPENCLOSEMSG
    // given type 94 writes "#UNKNOWN COMMAND!!". The default strings "GIOO1" and "AOO1" are
    // expected as written.
    const Case cases[] = {
        {make<SENDMSGCommand>(94), nullptr, "SENDMSG ID = 1 ##"},
        {make<SENDMSGCommand>(94), with<SENDMSGCommand>([](SENDMSGCommand& c) { c.sendChar = "hello"; }),
         "SENDMSG ID = 1 #hello#"},
        {make<MSG_CONN_STCommand>(95), nullptr, "MSG_CONN_ST 1 AOO1"},
        {make<PARSEMSGCommand>(96), nullptr, "PARSEMSG ID = 1 GIOO1 CLEARCACHE = 0"},
        {make<READCOMMCommand>(110), nullptr, "READCOMM ID = 1 EHTERNET TO  GIOO1"},
        {make<READCOMMCommand>(110), with<READCOMMCommand>([](READCOMMCommand& c) { c.commType = 1; c.positionId = "P0001"; }),
         "READCOMM ID = 1 MODBUS TO P0001 GIOO1"},
        {make<READCOMMCommand>(110), with<READCOMMCommand>([](READCOMMCommand& c) { c.commType = 2; }),
         "READCOMM ID = 1TO  GIOO1"},
        {make<OPENCLOSEMSGCommand>(115), with<OPENCLOSEMSGCommand>([](OPENCLOSEMSGCommand& c) { c.ID = 2; }),
         "OPENMSG ID = 2"},
        {make<OPENCLOSEMSGCommand>(116), nullptr, "CLOSEMSG ID = 1"},
        {make<OPENCLOSEMSGCommand>(94), nullptr, "#UNKNOWN COMMAND!!"},
        {make<OPENCLOSEMSGCommand>(94), [](Command& c) { c.logout = true; }, "#UNKNOWN COMMAND!! DISABLE"},
        {make<PRINTMSGCommand>(120), with<PRINTMSGCommand>([](PRINTMSGCommand& c) { c.printType = 1; c.printChar = "done"; }),
         "PRINTMSG 1 #done#"},
        {make<PRINTMSGCommand>(120), with<PRINTMSGCommand>([](PRINTMSGCommand& c) { c.printType = 3; c.logout = true; }),
         " DISABLE"},
        {make<READPOSMSGCommand>(173), with<READPOSMSGCommand>([](READPOSMSGCommand& c) { c.positionId = "P0001"; c.message = 1; }),
         "READPOSMSG P0001 UCS I001"},
        {make<READPOSMSGCommand>(173), with<READPOSMSGCommand>([](READPOSMSGCommand& c) { c.message = 4; }),
         "READPOSMSG  SHARP I001"},
        {make<READPOSMSGCommand>(173), with<READPOSMSGCommand>([](READPOSMSGCommand& c) { c.message = 9; }),
         "READPOSMSG I001"},
        {make<SETPOSMSGCommand>(207), nullptr, "SETPOSMSG  0 0 0 0 0"},
        {make<SETPOSMSGCommand>(207), with<SETPOSMSGCommand>([](SETPOSMSGCommand& c) {
             c.positionId = "P0001";
             // posidtype 1 makes the line use posidname in place of positionId.
             c.posidtype = 1;
             c.posidname = "P$I002";
             // Only the fifth data text is changed; the other four stay "0".
             c.posData[4] = "D001";
         }),
         "SETPOSMSG P$I002 0 0 0 0 D001"},
        {make<WINDOWCommand>(208), with<WINDOWCommand>([](WINDOWCommand& c) {
             c.text1 = "Continue?";
             c.variable = "I001";
             // count 2 writes two choices, text2 with value1 and text3 with value2.
             c.count = 2;
             c.text2 = "Yes";
             c.value1 = 1;
             c.text3 = "No";
         }),
         "WINDOW [$Continue?$] I001 2 [$Yes$] 1 [$No$] 0"},
        {make<WINDOWCommand>(208), with<WINDOWCommand>([](WINDOWCommand& c) {
             // count 3 adds text4 with value3, and the unset texts and values appear empty or as
             // 0.
             c.count = 3;
             c.value3 = 7;
             c.text4 = "c";
         }),
         "WINDOW [$$]  3 [$$] 0 [$$] 0 [$c$] 7"},
        {make<WINDOWCommand>(208), with<WINDOWCommand>([](WINDOWCommand& c) { c.count = 0; }), ""},
        // More choices than the three it holds: nothing but the suffix (no
        // fourth choice is read from past its fields).
        {make<WINDOWCommand>(208), with<WINDOWCommand>([](WINDOWCommand& c) {
             // count 4 is one more than the three choices the class holds; a count of 0 or INT_MAX
             // also writes nothing.
             c.count = 4;
             c.text4 = "c";
         }),
         ""},
        {make<WINDOWCommand>(208), with<WINDOWCommand>([](WINDOWCommand& c) { c.count = INT_MAX; }), ""},
        // a text with a line break cannot start a second line
        {make<PRINTMSGCommand>(120), with<PRINTMSGCommand>([](PRINTMSGCommand& c) { c.printChar = "a\r\nEND"; }),
         "PRINTMSG 0 #a  END#"},
    };
    // A running index labels the failing row, since the rows carry no name.
    int i = 0;
    for (const Case& c : cases) {
        std::unique_ptr<Command> cmd(c.make());
        if (c.set)
            c.set(*cmd);
        EXPECT_EQ(cmd->toString(), c.line) << "case " << i;
        ++i;
    }

    // Every class but OPENCLOSEMSG writes only the suffix for a foreign type.
    std::unique_ptr<Command> foreign[] = {
        std::make_unique<SENDMSGCommand>(Command::CMD_WINDOW),   std::make_unique<MSG_CONN_STCommand>(Command::CMD_WINDOW),
        std::make_unique<PARSEMSGCommand>(Command::CMD_WINDOW),  std::make_unique<READCOMMCommand>(Command::CMD_WINDOW),
        std::make_unique<PRINTMSGCommand>(Command::CMD_WINDOW),  std::make_unique<READPOSMSGCommand>(Command::CMD_WINDOW),
        std::make_unique<SETPOSMSGCommand>(Command::CMD_WINDOW), std::make_unique<WINDOWCommand>(Command::CMD_SENDMSG)};
    for (auto& f : foreign) {
        f->logout = true;
        // Each class is given a type it does not handle, and the streamed type labels which one
        // failed.
        EXPECT_EQ(f->toString(), " DISABLE") << f->type;
    }
}

TEST(MessagingCommands, JsonForms)
{
    SETPOSMSGCommand s(Command::CMD_SETPOSMSG);
    s.positionId = "P0002";
    // The variable form of slot 1 is shown through posDataType and posData. posDataCount is not
    // among the expected members.
    s.posDataType[1] = 1;
    s.posData[1] = "I001";
    s.posDataCount = 2;
    EXPECT_EQ(compact(s.toJson()),
              R"({"logout":false,"posData":["0","I001","0","0","0"],"posDataType":[0,1,0,0,0],)"
              R"("posidname":"","posidtype":0,"positionId":"P0002","type":207,"userParamInt":0,)"
              R"("userParamString":""})");

    WINDOWCommand w(Command::CMD_WINDOW);
    // count 0 is still written as a member, even though such a window writes no line.
    w.count = 0;
    w.text1 = "t";
    EXPECT_EQ(compact(w.toJson()),
              R"({"count":0,"logout":false,"text1":"t","text2":"","text3":"","text4":"","type":208,)"
              R"("userParamInt":0,"userParamString":"","value1":0,"value2":0,"value3":0,"variable":""})");

    MSG_CONN_STCommand m(Command::CMD_MSG_CONN_ST);
    // ID 1 and m_valueName "AOO1" appear as the constructor defaults.
    m.m_varType = 4;
    EXPECT_EQ(compact(m.toJson()),
              R"({"ID":1,"logout":false,"m_valueName":"AOO1","m_varType":4,"type":95,"userParamInt":0,)"
              R"("userParamString":""})");

    // Missing members read as 0 / "", replacing the defaults.
    auto bare = create(parse(R"({"type":96})"));
    ASSERT_TRUE(bare);
    // ID reads as 0, and the empty explainValue leaves two spaces before CLEARCACHE.
    EXPECT_EQ(bare->toString(), "PARSEMSG ID = 0  CLEARCACHE = 0");
    // posData is not an array, so all five texts read as empty and the line ends in six spaces.
    auto bareSet = create(parse(R"({"type":207,"posData":7})"));
    ASSERT_TRUE(bareSet);
    EXPECT_EQ(bareSet->toString(), "SETPOSMSG      ");
}

// Every class: the factory builds it, and a read of its own JSON gives the
// same JSON and line back.
TEST(MessagingCommands, FactoryRoundTrip)
{
    std::unique_ptr<Command> all[] = {
        std::make_unique<SENDMSGCommand>(Command::CMD_SENDMSG),
        std::make_unique<MSG_CONN_STCommand>(Command::CMD_MSG_CONN_ST),
        std::make_unique<PARSEMSGCommand>(Command::CMD_PARSEMSG),
        std::make_unique<READCOMMCommand>(Command::CMD_READCOMM),
        std::make_unique<OPENCLOSEMSGCommand>(Command::CMD_OPENMSG),
        std::make_unique<OPENCLOSEMSGCommand>(Command::CMD_CLOSEMSG),
        std::make_unique<PRINTMSGCommand>(Command::CMD_PRINTMSG),
        std::make_unique<READPOSMSGCommand>(Command::CMD_READPOSMSG),
        std::make_unique<SETPOSMSGCommand>(Command::CMD_SETPOSMSG),
        std::make_unique<WINDOWCommand>(Command::CMD_WINDOW),
    };
    // non-default values in every field
    auto& send = dynamic_cast<SENDMSGCommand&>(*all[0]);
    send.sendChar = "abc";
    send.ID = 3;
    auto& conn = dynamic_cast<MSG_CONN_STCommand&>(*all[1]);
    conn.m_varType = 2;
    conn.m_valueName = "B004";
    conn.ID = 4;
    auto& parse_ = dynamic_cast<PARSEMSGCommand&>(*all[2]);
    parse_.expvarType = 5;
    parse_.explainValue = "I009";
    parse_.ID = 2;
    parse_.clearCache = 1;
    auto& comm = dynamic_cast<READCOMMCommand&>(*all[3]);
    comm.ID = 6;
    comm.commType = 1;
    comm.positionId = "P0010";
    comm.m_varname = "I002";
    dynamic_cast<OPENCLOSEMSGCommand&>(*all[4]).ID = 8;
    // CLOSEMSG has no own fields, so logout is the only non-default value that can travel.
    all[5]->logout = true;
    auto& print = dynamic_cast<PRINTMSGCommand&>(*all[6]);
    print.printChar = "hi";
    print.printType = 2;
    auto& rpm = dynamic_cast<READPOSMSGCommand&>(*all[7]);
    rpm.varType = 3;
    rpm.positionId = "P0007";
    rpm.varName = "D003";
    rpm.message = 3;
    auto& spm = dynamic_cast<SETPOSMSGCommand&>(*all[8]);
    spm.posidtype = 1;
    spm.posidname = "P$I001";
    spm.positionId = "P0001";
    // Gives each slot a distinct type 0 to 4 and text "0" to "40".
    for (int i = 0; i < 5; ++i) {
        spm.posDataType[i] = i;
        spm.posData[i] = std::to_string(i * 10);
    }
    auto& win = dynamic_cast<WINDOWCommand&>(*all[9]);
    win.text1 = "a";
    win.text2 = "b";
    win.text3 = "c";
    win.text4 = "d";
    win.variable = "I005";
    win.count = 3;
    win.value1 = 1;
    win.value2 = 2;
    win.value3 = 3;

    for (const auto& c : all) {
        // create must build a command from the JSON alone, with the type member choosing the
        // class.
        std::unique_ptr<Command> back = create(c->toJson());
        ASSERT_TRUE(back) << c->type;
        // typeid of plain references: no call inside it.
        const Command& built = *back;
        const Command& original = *c;
        // typeid on a reference to a polymorphic class gives the dynamic type, so this checks the
        // factory picked the same class.
        EXPECT_EQ(typeid(built), typeid(original));
        EXPECT_EQ(back->toJson(), c->toJson()) << c->type;
        EXPECT_EQ(back->toString(), c->toString()) << c->type;
    }
    // With count 3, all four texts and all three values appear in the line.
    EXPECT_EQ(all[9]->toString(), "WINDOW [$a$] I005 3 [$b$] 1 [$c$] 2 [$d$] 3");
    EXPECT_EQ(all[3]->toString(), "READCOMM ID = 6 MODBUS TO P0010 I002");
}

} // namespace
