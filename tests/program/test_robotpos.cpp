/*
 * Tests RobotPos and ParaVarCommand as the job code uses them: key normalisation and kinds,
 * job-file text lines, JSON round trips, copying and the bounded value reader. They also cover the
 * shared helpers that read and write a position embedded in an instruction's JSON. Each test
 * builds fresh objects, except EmbeddedPosition, which drives one ProgramJOB through a sequence
 * whose later steps depend on the position stored first. Positional stands in for an instruction
 * holding a position pointer and an ownership flag, and its destructor hands both to
 * releasePosition at scope end.
 */
#include "jsonaccess.h"
#include "jsonwriter.h"
#include "program.h"
#include "robotpos.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <climits>

namespace {

// The reader's success flag is ignored; every caller passes text that is valid JSON, including a
// top-level array and the literal null, so the parsed value is always defined.
Json::Value parse(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// setPosKey pads a three-digit number to four digits and maps the short prefixes S, R and G to RP,
// AP and GP, setting ctype from the stored prefix. A key it does not recognise is stored as given
// and leaves ctype as it was.
TEST(RobotPos, KeysKindsAndNumbers)
{
    struct KeyCase {
        const char* given;
        const char* stored;
        int ctype;
    };
    // Worked cases: "S001" is stored as "RP0001" with ctype 3, while "G001" and "GP001" both end
    // up as "GP0001" with ctype 5.
    const KeyCase keys[] = {
        {"P001", "P0001", 1}, {"E001", "E0001", 2}, {"S001", "RP0001", 3}, {"R001", "AP0001", 4},
        {"G001", "GP0001", 5}, {"GP001", "GP0001", 5}, {"GE001", "GE0001", 6}, {"P0007", "P0007", 1},
        {"X0001", "X0001", 2 /* unchanged */}, {"", "", 2},
    };
    for (const KeyCase& k : keys) {
        RobotPos p;
        // Starting each case from POS_E (2) is what lets the unrecognised and empty keys show that
        // ctype is left alone rather than reset.
        p.ctype = RobotPos::POS_E;
        p.setPosKey(k.given);
        EXPECT_EQ(p.key, k.stored) << k.given;
        EXPECT_EQ(p.ctype, k.ctype) << k.given;
    }

    // getPosKeyType expects the stored four-digit form: "P001" gives 0 while "P0001" gives 1, and
    // an unknown prefix such as GX gives 0.
    const std::pair<const char*, int> types[] = {{"P001", 0}, {"P0001", 1}, {"E0001", 2}, {"RP0001", 3},
                                                 {"AP0001", 4}, {"GP0001", 5}, {"GE0001", 6}, {"GX0001", 0},
                                                 {"", 0}};
    for (const auto& t : types)
        EXPECT_EQ(RobotPos::getPosKeyType(t.first), t.second) << t.first;

    // getPosNumber reads the digits after a known prefix and stops at the first non-digit, so
    // "P12AB" gives 12. An unknown prefix, a bare prefix or an empty key gives 0, and a digit run
    // too large for int saturates at INT_MAX.
    const std::pair<const char*, int> numbers[] = {{"AP0007", 7}, {"AX0007", 0}, {"P12AB", 12},
                                                   {"GE0100", 100}, {"G12", 12}, {"RP0003", 3},
                                                   {"", 0}, {"G", 0}, {"R", 0}, {"Z0001", 0},
                                                   {"P99999999999999", INT_MAX}};
    for (const auto& n : numbers)
        EXPECT_EQ(RobotPos::getPosNumber(n.first), n.second) << n.first;

    // getPosKeyChars maps a kind back to its prefix; a kind outside the enumeration gives an empty
    // string.
    EXPECT_EQ(RobotPos::getPosKeyChars(RobotPos::POS_RP), "RP");
    EXPECT_EQ(RobotPos::getPosKeyChars(RobotPos::POSTYPE(9)), "");
}

// toString writes "key = " followed by one comma-separated field per value. A P position writes 14
// fields: here 1.5 as 1.50, the bound entry as its variable name and each zero as 0.0.
TEST(RobotPos, JobFileLine)
{
    RobotPos p;
    p.setPosKey("P0001");
    // The literals written come from paraVarData. Binding index 1 to D001 puts the name in place
    // of a number in the second field.
    p.paraVarData[0]->data = 1.5;
    p.paraVarData[1]->setParaNameAndValue("D001");
    EXPECT_EQ(p.toString(), "P0001 = 1.50,D001,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0");

    // Tiny literals are written, and kept, as 0.0; 0.0001 is not tiny.
    p.paraVarData[2]->data = -0.00009;
    // This entry is written as 0.00010, with more decimals than 1.50, as the substring check
    // shows.
    p.paraVarData[3]->data = 0.0001;
    p.paraVarData[4]->data = 0.00005;
    const std::string line = p.toString();
    EXPECT_EQ(line.substr(0, 32), "P0001 = 1.50,D001,0.0,0.00010,0.");
    // Reading the entries after toString shows they were reset to 0.0, so writing a line changes
    // the object it writes.
    EXPECT_EQ(p.paraVarData[2]->data, 0.0);
    EXPECT_EQ(p.paraVarData[4]->data, 0.0);

    RobotPos e;
    e.setPosKey("E0002");
    std::string eLine = e.toString();
    // An E position writes 21 fields, hence 20 commas.
    EXPECT_EQ(std::count(eLine.begin(), eLine.end(), ','), 20);
    RobotPos none;
    // A key assigned directly on a fresh object, bypassing setPosKey, writes no values after "Q1 =
    // ".
    none.key = "Q1";
    EXPECT_EQ(none.toString(), "Q1 = ");

    // A variable name cannot break the line.
    RobotPos bad;
    bad.setPosKey("AP0001");
    bad.paraVarData[0]->setParaNameAndValue("D001\nMOVJ");
    // Only the absence of '\n' is checked; what replaces it in the written name is left open.
    EXPECT_EQ(bad.toString().find('\n'), std::string::npos);
}

// toJson writes key, ctype and one object per value holding data, secondvalue, value and varname.
// compactJson prints those members in key order, which is what the searched substrings assume.
TEST(RobotPos, JsonRoundTripAndPreference)
{
    RobotPos p;
    p.setPosKey("E0003");
    for (int i = 0; i < RobotPos::kValueCount; ++i)
        p.data[i] = i * 0.5;
    // GD002[1] gives value 5, the GD kind, and secondvalue 1 for the bracketed index.
    p.paraVarData[4]->setParaNameAndValue("GD002[1]");
    const Json::Value json = p.toJson();
    const std::string text = ovk::compactJson(json);
    EXPECT_NE(text.find("\"ctype\":2"), std::string::npos);
    EXPECT_NE(text.find("{\"data\":1.50,\"secondvalue\":0,\"value\":0,\"varname\":\"\"}"), std::string::npos);
    EXPECT_NE(text.find("{\"data\":2.0,\"secondvalue\":1,\"value\":5,\"varname\":\"GD002[1]\"}"),
              std::string::npos);

    RobotPos q;
    q.paraFormJson(json);
    EXPECT_EQ(q.key, "E0003");
    EXPECT_EQ(q.ctype, RobotPos::POS_E);
    for (int i = 0; i < RobotPos::kValueCount; ++i)
        EXPECT_EQ(q.data[i], i == 4 ? 0.0 : i * 0.5) << i;   // a bound value leaves data[] alone
    EXPECT_EQ(q.paraVarData[4]->value, 5);
    EXPECT_EQ(q.paraVarData[4]->secondvalue, 1);
    EXPECT_EQ(q.paraVarData[4]->varname, "GD002[1]");
    // Copying data[4] back restores the one literal the binding dropped. After that,
    // re-serialising gives identical text, so the round trip loses only the data of bound values.
    q.data[4] = p.data[4];
    EXPECT_EQ(ovk::compactJson(q.toJson()), text);

    // "paraVarData" wins over "data"; short arrays give zeros; no upgrade.
    RobotPos r;
    r.paraFormJson(parse(R"({"key":"P001","ctype":1,"data":[9,9,9],"paraVarData":[{"data":4.5}]})"));
    EXPECT_EQ(r.key, "P001");
    EXPECT_EQ(r.data[0], 4.5);
    EXPECT_EQ(r.data[1], 0.0);
    // A second read overwrites the first, so data[0] goes from 4.5 to 7.
    r.paraFormJson(parse(R"({"key":"P0001","ctype":1,"data":[7,8]})"));
    EXPECT_EQ(r.data[0], 7.0);
    EXPECT_EQ(r.data[1], 8.0);
    EXPECT_EQ(r.data[2], 0.0);

    // Wrong types and non-objects read as zeros.
    for (const char* text2 : {R"({"key":5,"ctype":"1","data":"x","paraVarData":{"a":1}})", "[1,2]", "null"}) {
        RobotPos s;
        // Both stores are preset to 2.0 so the check shows that a read of unusable JSON clears
        // data[3] instead of leaving it.
        s.data[3] = 2.0;
        s.paraVarData[3]->data = 2.0;
        EXPECT_NO_THROW(s.paraFormJson(parse(text2))) << text2;
        EXPECT_EQ(s.data[3], 0.0) << text2;
    }
}

// The copy gets its own ParaVarCommand objects with copied fields and valueCount. Assignment
// copies into the target's existing objects and keeps their addresses, and self-assignment keeps
// the binding.
TEST(RobotPos, CopyAndAssignmentOwnTheirBindings)
{
    RobotPos a;
    a.setPosKey("P0002");
    a.data[0] = 3.0;
    a.paraVarData[0]->data = 3.0;
    a.paraVarData[1]->setParaNameAndValue("I001");
    a.valueCount = 2;
    RobotPos b(a);
    // Changing the source after the copy must not show through b, so the binding is not shared.
    a.paraVarData[1]->varname = "I999";
    EXPECT_EQ(b.paraVarData[1]->varname, "I001");
    EXPECT_NE(b.paraVarData[1], a.paraVarData[1]);
    EXPECT_EQ(b.valueCount, 2);

    RobotPos c;
    ParaVarCommand* const before = c.paraVarData[0];
    c = b;
    EXPECT_EQ(c.paraVarData[0], before);   // reused, not leaked
    EXPECT_EQ(c.toString(), b.toString());
    RobotPos& self = c;
    // Self-assignment through a reference must leave the bound name I001 in place.
    c = self;
    EXPECT_EQ(c.paraVarData[1]->varname, "I001");
}

// Each append fills the next slot and returns true until valueCount reaches 21; after that both
// calls return false and change nothing. Slot 20 holds GB003, whose kind is 6.
TEST(RobotPos, ReaderFillsAtMost21Values)
{
    RobotPos p;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(p.appendValue(i));
    EXPECT_TRUE(p.appendVariable("GB003"));
    EXPECT_FALSE(p.appendValue(99));
    EXPECT_FALSE(p.appendVariable("I001"));
    EXPECT_EQ(p.valueCount, 21);
    EXPECT_EQ(p.paraVarData[20]->value, 6);
    EXPECT_EQ(p.data[19], 19.0);
}

// setParaNameAndValue stores the name as given and sets value from its prefix: I, D and B give 1
// to 3, GI, GD and GB give 4 to 6, and anything else gives 0. data is never touched.
TEST(ParaVarCommand, NamesTextAndJson)
{
    const std::pair<const char*, int> kinds[] = {{"I001", 1}, {"D12", 2}, {"B1", 3}, {"GI007", 4},
                                                 {"GD1", 5}, {"GB1", 6}, {"GX1", 0}, {"A001", 0},
                                                 {"G", 0}, {"", 0}};
    for (const auto& k : kinds) {
        ParaVarCommand b;
        b.data = 2.5;
        b.setParaNameAndValue(k.first);
        EXPECT_EQ(b.value, k.second) << k.first;
        EXPECT_EQ(b.data, 2.5) << k.first;
        EXPECT_EQ(b.varname, k.first);
    }
    ParaVarCommand idx;
    // A bracketed index sets secondvalue to 1, and the text form is the name itself.
    idx.setParaNameAndValue("I[2]");
    EXPECT_EQ(idx.secondvalue, 1);
    EXPECT_EQ(idx.toString(), "I[2]");

    ParaVarCommand lit;
    // Without a name, toString writes the literal in plain notation with no decimals, while the
    // JSON form keeps a decimal point (1500000.0).
    lit.data = 1.5e6;
    EXPECT_EQ(lit.toString(), "1500000");
    EXPECT_EQ(ovk::compactJson(lit.toJson()), "{\"data\":1500000.0,\"secondvalue\":0,\"value\":0,\"varname\":\"\"}\n");
    ParaVarCommand back;
    back.paraFormJson(lit.toJson());
    EXPECT_EQ(back.data, 1.5e6);
}

// An instruction with an embedded position, built on the shared helpers.
struct Positional {
    // Hands the pointer and its flag to releasePosition at scope end, so positions the instruction
    // owns do not leak between steps of the test.
    ~Positional() { ovk::releasePosition(robotPos, ownsRobotPos); }
    RobotPos* robotPos = nullptr;
    bool ownsRobotPos = false;
};

// Builds {"noFile":...,"RobotPos":{"key":...,"ctype":...,"data":[first]}}; std::to_string writes
// the number with six decimals, for example 9.0 as 9.000000.
std::string positionJson(const char* key, int ctype, double first, bool noFile)
{
    return std::string("{\"noFile\":") + (noFile ? "true" : "false") + ",\"RobotPos\":{\"key\":\"" + key
           + "\",\"ctype\":" + std::to_string(ctype) + ",\"data\":[" + std::to_string(first) + "]}}";
}

// readEmbeddedPosition picks between the job's stored position, a private copy and a new job
// entry, using noFile, the key and whether the job stores it. The steps share one job, so later
// expectations depend on P0001 being stored first.
TEST(EmbeddedPosition, SharedPrivateAndRefused)
{
    ProgramJOB job;
    // The job takes the pointer; the test keeps it only to compare addresses.
    RobotPos* stored = new RobotPos;
    stored->setPosKey("P0001");
    stored->data[0] = 1.0;
    ASSERT_TRUE(job.insertPosition("P0001", stored));

    // The job's position, JSON values not applied.
    Positional shared;
    ovk::readEmbeddedPosition(parse(positionJson("P0001", 1, 9.0, false).c_str()), &job, shared.robotPos,
                              shared.ownsRobotPos);
    EXPECT_EQ(shared.robotPos, stored);
    EXPECT_FALSE(shared.ownsRobotPos);
    // The JSON carried 9.0, but the shared position still holds the job's 1.0.
    EXPECT_EQ(stored->data[0], 1.0);

    // "noFile": a private copy.
    Positional priv;
    ovk::readEmbeddedPosition(parse(positionJson("P0001", 1, 9.0, true).c_str()), &job, priv.robotPos,
                              priv.ownsRobotPos);
    ASSERT_NE(priv.robotPos, nullptr);
    EXPECT_NE(priv.robotPos, stored);
    EXPECT_TRUE(priv.ownsRobotPos);
    EXPECT_EQ(priv.robotPos->data[0], 9.0);
    // Read again: the first private copy is freed (ASan reports a leak
    // otherwise), then the job's position replaces the second.
    ovk::readEmbeddedPosition(parse(positionJson("P0001", 1, 8.0, true).c_str()), &job, priv.robotPos,
                              priv.ownsRobotPos);
    EXPECT_EQ(priv.robotPos->data[0], 8.0);
    ovk::readEmbeddedPosition(parse(positionJson("P0001", 1, 8.0, false).c_str()), &job, priv.robotPos,
                              priv.ownsRobotPos);
    EXPECT_EQ(priv.robotPos, stored);
    EXPECT_FALSE(priv.ownsRobotPos);

    // A new key: handed to the job, which owns it.
    Positional added;
    ovk::readEmbeddedPosition(parse(positionJson("P0004", 1, 4.0, false).c_str()), &job, added.robotPos,
                              added.ownsRobotPos);
    ASSERT_NE(added.robotPos, nullptr);
    EXPECT_EQ(job.getPosition("P0004"), added.robotPos);
    EXPECT_FALSE(added.ownsRobotPos);
    // Storing P0004 advances the job's next free P number to 5.
    EXPECT_EQ(job.getNextPositionID(RobotPos::POS_P), 5);

    // A global key: the job reports success without storing it, so the
    // instruction keeps and frees it.
    Positional global;
    ovk::readEmbeddedPosition(parse(positionJson("GP0002", 5, 2.0, false).c_str()), &job, global.robotPos,
                              global.ownsRobotPos);
    ASSERT_NE(global.robotPos, nullptr);
    EXPECT_TRUE(global.ownsRobotPos);
    EXPECT_EQ(job.getPosition("GP0002"), nullptr);

    // An empty key is refused by the job as well.
    Positional empty;
    ovk::readEmbeddedPosition(parse(R"({"RobotPos":{"ctype":1}})"), &job, empty.robotPos, empty.ownsRobotPos);
    EXPECT_TRUE(empty.ownsRobotPos);

    // No job, no "noFile": unchanged. A "RobotPos" that is not an object, or
    // no "RobotPos" at all: unchanged.
    Positional none;
    ovk::readEmbeddedPosition(parse(positionJson("P0001", 1, 1.0, false).c_str()), nullptr, none.robotPos,
                              none.ownsRobotPos);
    EXPECT_EQ(none.robotPos, nullptr);
    ovk::readEmbeddedPosition(parse(R"({"RobotPos":[1],"noFile":true})"), &job, shared.robotPos,
                              shared.ownsRobotPos);
    ovk::readEmbeddedPosition(parse(R"({"noFile":true})"), &job, shared.robotPos, shared.ownsRobotPos);
    // shared still points at the job's position; neither call replaced it.
    EXPECT_EQ(shared.robotPos, stored);

    Json::Value out(Json::objectValue);
    // writeEmbeddedPosition writes only the RobotPos member, never noFile, and adds nothing for a
    // null position.
    ovk::writeEmbeddedPosition(out, shared.robotPos);
    EXPECT_EQ(ovk::toText(out["RobotPos"]["key"]), "P0001");
    EXPECT_FALSE(out.isMember("noFile"));
    Json::Value nothing(Json::objectValue);
    ovk::writeEmbeddedPosition(nothing, nullptr);
    EXPECT_TRUE(nothing.empty());
}

} // namespace
