/*
 * Checks the call, thread, run-control, user-define and note instructions through three views: the
 * program line from toString, the JSON from toJson, and what the factory builds back from JSON.
 * Small builders make each instruction on the heap, and every test wraps the result in a
 * unique_ptr. The round-trip and wrong-type tests feed toJson output or malformed members back
 * through create and readDirect. A change to a member's JSON name or to a reader must therefore
 * keep writing and reading in step.
 */
#include "callcommands.h"
#include "test_flow_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace flowtest;

namespace {

// Builds a PTHREAD instruction of kind t with the job name, scope and variable, and the caller
// takes ownership. In the cases below, scope 0 prints LOCAL and 1 prints GLOBAL. Scope 2 is
// accepted only by PTHREAD_STATE, and any other scope gives an empty line.
Command* thread(Command::Type t, const char* job, int scope, const char* var = "")
{
    auto* c = new PTHREADCommand(t);
    c->jobName = job;
    c->localOrGlobal = scope;
    c->m_VariableValue = var;
    return c;
}

// Builds a PROGRAMRUN instruction. For PAUSERUN, programtype 0 prints ALL, 1 prints MAIN and 2
// prints the bracketed job name; off sets logout, which appends DISABLE.
Command* run(Command::Type t, int programtype, const char* job = "", bool off = false)
{
    auto* c = new PROGRAMRUNCommand(t);
    c->programtype = programtype;
    c->jobname = job;
    c->logout = off;
    return c;
}

TEST(CallCommands, Lines)
{
    // Each case pairs a maker with the exact line toString must give. Makers run inside the loop,
    // so every instruction is fresh and owned by exactly one unique_ptr.
    struct Case {
        std::function<Command*()> make;
        const char* line;
    };
    const Case cases[] = {
        {[] {
             auto* c = new CallCommand(Command::CMD_CALL);
             c->jobName = "WELD1";
             // lineNoToCall is stored but not written in the line: only the job name appears
             // between the brackets.
             c->lineNoToCall = 12;
             return c;
         },
         "CALL [$WELD1$]"},
        {[] { return new CallCommand(Command::Type(16)); }, "#UNKNOWN COMMAND!!"},
        {[] {
             auto* c = new CallCommand(Command::CMD_CALL);
             // The carriage return and the line feed each become a space, so A\r\nEND prints as A
             // and END with two spaces between, and the text cannot split the program line.
             c->jobName = "A\r\nEND";
             return c;
         },
         "CALL [$A  END$]"},
        {[] {
             // The Lua call prints its file name in the same bracket form as a job name; under
             // CMD_CALL the same class falls back to the unknown-command text.
             auto* c = new Call_luafileCommand(Command::CMD_CALL_LUAFILE);
             c->luafileName = "calc.lua";
             return c;
         },
         "CALL_LUAFILE [$calc.lua$]"},
        {[] { return new Call_luafileCommand(Command::CMD_CALL); }, "#UNKNOWN COMMAND!!"},
        {[] { return thread(Command::CMD_PTHREAD_START, "JOB2", 1); }, "PTHREAD_START [$JOB2$] GLOBAL"},
        {[] { return thread(Command::CMD_PTHREAD_START, "JOB2", 0); }, "PTHREAD_START [$JOB2$] LOCAL"},
        {[] { return thread(Command::CMD_PTHREAD_START, "JOB2", 2); }, ""},
        {[] { return thread(Command::CMD_PTHREAD_END, "JOB2", 0); }, "PTHREAD_END [$JOB2$] LOCAL"},
        {[] { return thread(Command::CMD_PTHREAD_END, "JOB2", 1); }, "PTHREAD_END [$JOB2$] GLOBAL"},
        {[] { return thread(Command::CMD_PTHREAD_END, "JOB2", -1); }, ""},
        {[] { return thread(Command::CMD_PTHREAD_ENDALL, "JOB2", 7, "I001"); }, "PTHREAD_ENDALL"},
        {[] { return thread(Command::CMD_PTHREAD_STATE, "JOB2", 0, "I005"); }, "PTHREAD_STATE [$JOB2$] LOCAL I005"},
        {[] { return thread(Command::CMD_PTHREAD_STATE, "JOB2", 1, "I005"); }, "PTHREAD_STATE [$JOB2$] GLOBAL I005"},
        {[] { return thread(Command::CMD_PTHREAD_STATE, "JOB2", 2, "I005"); }, "PTHREAD_STATE  MainProgram I005"},
        {[] { return thread(Command::CMD_PTHREAD_STATE, "JOB2", 3, "I005"); }, ""},
        {[] { return thread(Command::CMD_CALL, "JOB2", 0); }, "#UNKNOWN COMMAND!!"},
        {[] { return run(Command::CMD_PAUSERUN, 0); }, "PAUSERUN ALL"},
        {[] { return run(Command::CMD_PAUSERUN, 1); }, "PAUSERUN MAIN"},
        {[] { return run(Command::CMD_PAUSERUN, 2, "JOB2"); }, "PAUSERUN [$JOB2$]"},
        {[] { return run(Command::CMD_PAUSERUN, 3, "JOB2"); }, ""},
        {[] { return run(Command::CMD_CONTINUERUN, 1, "", true); }, "CONTINUERUN MAIN DISABLE"},
        {[] { return run(Command::CMD_CONTINUERUN, 2, "JOB2"); }, "CONTINUERUN [$JOB2$]"},
        {[] { return run(Command::CMD_CONTINUERUN, 0); }, ""},
        {[] { return run(Command::CMD_STOPRUN, 2, "JOB2"); }, "STOPRUN"},
        {[] { return run(Command::CMD_RESTARTRUN, 1); }, "RESTARTRUN"},
        {[] { return run(Command::CMD_CALL, 0, "", true); }, " DISABLE"},
        {[] {
             // USERDEFINE prints only its id; the same class under another type prints nothing.
             auto* c = new USERDEFINECommand(Command::CMD_USERDEFINE);
             c->id = 3;
             return c;
         },
         "USERDEFINE ID = 3"},
        {[] { return new USERDEFINECommand(Command::CMD_CALL); }, ""},
        {[] {
             auto* c = new CMDNOTECommand(Command::CMD_NOTE);
             // A note keeps its text exactly as given, including the ## and $$ markers and the
             // line break, and logout only appends DISABLE.
             c->note = "##first line\nsecond line$$";
             c->logout = true;
             return c;
         },
         "##first line\nsecond line$$ DISABLE"},
        {[] { return new CMDNOTECommand(Command::CMD_NOTE); }, ""},
        {[] {
             // Under a type other than CMD_NOTE, the note text is not printed and the line is
             // empty, unlike CallCommand, which prints the unknown-command text.
             auto* c = new CMDNOTECommand(Command::CMD_CALL);
             c->note = "##x$$";
             return c;
         },
         ""},
    };
    // The index is streamed with each failure so a mismatch names its row in cases.
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        std::unique_ptr<Command> c(cases[i].make());
        EXPECT_EQ(c->toString(), cases[i].line) << "case " << i;
    }
}

TEST(CallCommands, JsonMembers)
{
    // For scope 2 the line omits the job name and prints MainProgram, yet the JSON still carries
    // jobName and localOrGlobal 2.
    std::unique_ptr<Command> c(thread(Command::CMD_PTHREAD_STATE, "JOB2", 2, "I005"));
    // compact lists members in key order, so the kind's own members are interleaved with the base
    // members logout, type, userParamInt and userParamString.
    EXPECT_EQ(compact(c->toJson()), R"({"jobName":"JOB2","localOrGlobal":2,"logout":false,)"
                                    R"("m_VariableValue":"I005","type":209,"userParamInt":0,"userParamString":""})");
    // The run instruction names its job member jobname with a lower-case n, unlike jobName in the
    // thread and call forms.
    std::unique_ptr<Command> r(run(Command::CMD_PAUSERUN, 2, "JOB2"));
    EXPECT_EQ(compact(r->toJson()), R"({"jobname":"JOB2","logout":false,"programtype":2,)"
                                    R"("type":111,"userParamInt":0,"userParamString":""})");
    CallCommand call(Command::CMD_CALL);
    call.jobName = "WELD1";
    call.lineNoToCall = 4;
    EXPECT_EQ(compact(call.toJson()), R"({"jobName":"WELD1","lineNoToCall":4,"logout":false,)"
                                      R"("type":15,"userParamInt":0,"userParamString":""})");

    // PAUSERUN read from JSON: "jobname" with a lower-case n.
    auto p = create(parse(R"({"type":111,"programtype":2,"jobName":"WRONG","jobname":"JOB3"})"));
    ASSERT_TRUE(p);
    // Only jobname is read, so JOB3 is printed and the jobName value WRONG has no effect.
    EXPECT_EQ(p->toString(), "PAUSERUN [$JOB3$]");
    // With only the type present, programtype reads as 0 and the line prints ALL.
    auto all = create(parse(R"({"type":111})"));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->toString(), "PAUSERUN ALL");
}

TEST(CallCommands, Factory)
{
    // The factory returns null for type 114 rather than building a bare Command.
    EXPECT_EQ(create(parse(R"({"type":114,"jobName":"J"})")), nullptr);

    auto u7 = create(parse(R"({"type":171,"id":7})"));
    ASSERT_TRUE(u7);
    EXPECT_EQ(u7->toString(), "USERDEFINE ID = 7");
    // A missing id reads as 0.
    auto u0 = create(parse(R"({"type":171})"));
    ASSERT_TRUE(u0);
    EXPECT_EQ(u0->toString(), "USERDEFINE ID = 0");

    // Each type number must come back as the class labelled in klass, with the same type. The
    // label is only a string compared in the loop.
    const struct {
        int type;
        const char* klass;
    } kinds[] = {{15, "call"}, {215, "lua"}, {90, "thread"}, {91, "thread"}, {209, "thread"},
                 {111, "run"}, {112, "run"}, {113, "run"}, {119, "run"}, {127, "note"}, {171, "user"}};
    for (const auto& k : kinds) {
        // The JSON holds nothing but type, so each class must accept input with all of its own
        // members absent.
        Json::Value j(Json::objectValue);
        j["type"] = k.type;
        auto c = create(j);
        ASSERT_TRUE(c) << k.type;
        EXPECT_EQ(c->type, k.type);
        const std::string klass = k.klass;
        bool ok = false;
        if (klass == "call") ok = dynamic_cast<CallCommand*>(c.get()) != nullptr;
        if (klass == "lua") ok = dynamic_cast<Call_luafileCommand*>(c.get()) != nullptr;
        if (klass == "thread") ok = dynamic_cast<PTHREADCommand*>(c.get()) != nullptr;
        if (klass == "run") ok = dynamic_cast<PROGRAMRUNCommand*>(c.get()) != nullptr;
        if (klass == "note") ok = dynamic_cast<CMDNOTECommand*>(c.get()) != nullptr;
        if (klass == "user") ok = dynamic_cast<USERDEFINECommand*>(c.get()) != nullptr;
        EXPECT_TRUE(ok) << k.type;
    }
}

// Each instruction is written to JSON, read back by the factory and written again. Equal JSON and
// an equal line show that no member is lost or renamed in either direction.
TEST(CallCommands, JsonRoundTripGivesBackEveryField)
{
    std::vector<std::unique_ptr<Command>> all;
    {
        auto* c = new CallCommand(Command::CMD_CALL);
        c->jobName = "WELD1";
        c->lineNoToCall = 33;
        all.emplace_back(c);
    }
    {
        auto* c = new Call_luafileCommand(Command::CMD_CALL_LUAFILE);
        c->luafileName = "calc.lua";
        all.emplace_back(c);
    }
    all.emplace_back(thread(Command::CMD_PTHREAD_STATE, "JOB2", 1, "I005"));
    all.emplace_back(thread(Command::CMD_PTHREAD_START, "JOB9", 0));
    all.emplace_back(run(Command::CMD_CONTINUERUN, 2, "JOB4", true));
    {
        auto* c = new USERDEFINECommand(Command::CMD_USERDEFINE);
        c->id = 42;
        // The base members are set here so that their survival through the trip is checked too.
        c->userParamInt = -3;
        c->userParamString = "u";
        all.emplace_back(c);
    }
    {
        auto* c = new CMDNOTECommand(Command::CMD_NOTE);
        // The \r\n inside a note must survive the JSON trip unchanged, since the line comparison
        // also includes it.
        c->note = "##a\r\nb$$";
        all.emplace_back(c);
    }
    for (const auto& c : all) {
        auto back = create(c->toJson());
        ASSERT_TRUE(back) << c->type;
        EXPECT_EQ(back->toJson(), c->toJson()) << c->type;
        EXPECT_EQ(back->toString(), c->toString()) << c->type;
    }
}

TEST(CallCommands, WrongJsonTypesDoNotThrow)
{
    // These inputs put the wrong JSON kind in each member: an array for a name, a string for a
    // number or for id, an object for a text, and null for the note.
    const char* inputs[] = {
        R"({"type":15,"jobName":[],"lineNoToCall":"x"})",
        R"({"type":209,"localOrGlobal":"1e30","m_VariableValue":{}})",
        R"({"type":127,"note":null})",
        R"({"type":171,"id":"7"})",
    };
    for (const char* text : inputs) {
        std::unique_ptr<Command> c;
        // create goes through the factory's type checks, while readDirect calls the class's own
        // paraFormJson without them, so both readers see the same malformed input.
        EXPECT_NO_THROW(create(parse(text))) << text;
        EXPECT_NO_THROW(c = readDirect(parse(text))) << text;
        // readDirect must still build an object for each of these types; only then can its
        // toString and toJson be exercised on what it read.
        ASSERT_TRUE(c) << text;
        EXPECT_NO_THROW(c->toString());
        EXPECT_NO_THROW(c->toJson());
    }
}

} // namespace
