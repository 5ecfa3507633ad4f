// The instruction factory across every registered family: refusals, the
// class and kind it builds, and the way back from each kind's JSON form.
#include "callcommands.h"
#include "commandfactory.h"
#include "compoundmovecommands.h"
#include "conveyorcommands.h"
#include "flowcommands.h"
#include "iocommands.h"
#include "lasercommands.h"
#include "messagingcommands.h"
#include "modbuscommands.h"
#include "motionparams.h"
#include "movecommand.h"
#include "palletcommands.h"
#include "poscalcommands.h"
#include "presscommands.h"
#include "punchcommands.h"
#include "seamcommands.h"
#include "speedframecommands.h"
#include "spraycommands.h"
#include "timingcommands.h"
#include "variablecommands.h"
#include "visioncommands.h"
#include "weldcommands.h"

#include <typeindex>
#include <typeinfo>

#include "test_flow_support.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using flowtest::create;
using flowtest::parse;

// Builds the smallest input the factory accepts: the kind and nothing else, so every other member
// is absent and the built instruction shows what reading makes of missing members.
Json::Value typeOnly(int type)
{
    Json::Value json(Json::objectValue);
    json["type"] = type;
    return json;
}

// Kinds for which the factory must return null. 0 lies below the 1 to 219 range the other tests
// walk, so seven of the eight entries fall inside that range; the last test of the table relies on
// this count.
const std::set<int> kRefused = {0, 29, 31, 36, 38, 69, 100, 114};
// Kinds whose default names a job or script by an empty bracketed name.

TEST(InstructionFactory, RefusesKindsWithoutClassAndOutOfRange)
{
    // Each refused kind fails even with a well-formed object that carries only its number.
    for (int type : kRefused)
        EXPECT_EQ(create(typeOnly(type)), nullptr) << type;
    // Inputs refused before any maker is looked up: no "type", 220 just past the highest kind, a
    // negative kind, 4294967297 (2^32 + 1, which becomes 1, a move, if cut to 32 bits), a number
    // written as a string, a null type, and documents that are not objects at all.
    for (const char* text : {"{}", R"({"type":220})", R"({"type":-1})", R"({"type":4294967297})",
                             R"({"type":"105"})", R"({"type":null})", "[122]", "7", "null"})
        EXPECT_EQ(create(parse(text)), nullptr) << text;
}

// Every kind with a class has a maker: a kind without one would come back
// from the factory as null like a kind without class.
TEST(InstructionFactory, EveryKindWithAClassIsBuilt)
{
    // Walks the whole range 1 to 219; the refusal test above shows 220 is already out of range.
    for (int type = 1; type <= 219; ++type) {
        if (!kRefused.count(type)) {
            // A null maker here is the same result create gives for a refused kind, so this loop
            // is what tells an unregistered family apart from a deliberate refusal.
            EXPECT_NE(ovk::findCommandMaker(type), nullptr) << type;
        }
    }
    auto move = create(parse(R"({"type":1})"));
    EXPECT_TRUE(dynamic_cast<MoveCommand*>(move.get()));
    auto pallet = create(parse(R"({"type":219})"));
    ASSERT_TRUE(dynamic_cast<PALCommand*>(pallet.get()));
    // The kind number passes into the object's type member, not only into the class choice: 219
    // builds the pallet class with the CMD_PAL_SET_EXAMPLE kind.
    EXPECT_EQ(pallet->type, Command::CMD_PAL_SET_EXAMPLE);
    auto wait = create(parse(R"({"type":8})"));
    ASSERT_TRUE(dynamic_cast<WaitCommand*>(wait.get()));
    EXPECT_EQ(wait->type, Command::CMD_WAIT);
    EXPECT_TRUE(dynamic_cast<SWICHPAYLOADCommand*>(create(parse(R"({"type":216})")).get()));
    // "logout" set to true in the JSON marks the instruction disabled.
    auto disabled = create(parse(R"({"type":2,"logout":true})"));
    ASSERT_TRUE(disabled);
    const std::string line = disabled->toString();
    // " DISABLE" with its leading space is 8 characters, so the last 8 characters of the line hold
    // the marker.
    EXPECT_EQ(line.substr(line.size() - 8), " DISABLE") << line;
}

// Every kind a family has registered builds an object of exactly that kind,
// whose JSON form carries the kind and builds an equal object again.
TEST(InstructionFactory, EveryRegisteredKindRoundTrips)
{
    // Counts the kinds actually checked, so that the final expectation fails if no family
    // registered any maker and the loop checked nothing.
    int registered = 0;
    for (int type = 1; type <= 219; ++type) {
        // Refused kinds and kinds without a maker are skipped here; the table test below decides
        // whether a skipped kind was allowed to be skipped.
        if (kRefused.count(type) || !ovk::findCommandMaker(type))
            continue;
        ++registered;
        auto first = create(typeOnly(type));
        ASSERT_TRUE(first) << type;
        // The object's kind is the requested one, not another kind of the same family.
        EXPECT_EQ(int(first->type), type);
        const Json::Value json = first->toJson();
        EXPECT_EQ(json["type"].asInt(), type);
        // Every instruction the library made builds again from its JSON,
        // also where a default (an empty bracketed name) is not readable.
        auto second = create(json);
        ASSERT_TRUE(second) << type;
        // The JSON of the rebuilt object equals the JSON it was built from, so one more pass
        // through the factory changes nothing; the line is compared too because it can differ
        // where the JSON does not.
        EXPECT_EQ(second->toJson(), json) << type;
        EXPECT_EQ(second->toString(), first->toString()) << type;

        // Disabled through JSON: the line ends with the marker.
        Json::Value disabled = json;
        // Only the disable flag changes, so any difference in the third line comes from that flag.
        disabled["logout"] = true;
        auto third = create(disabled);
        ASSERT_TRUE(third) << type;
        const std::string line = third->toString();
        // The note kind is left out of the marker check.
        if (type != Command::CMD_NOTE) {
            // A line shorter than 8 characters is compared whole, so it fails as a plain mismatch
            // instead of making substr throw.
            EXPECT_EQ(line.substr(line.size() < 8 ? 0 : line.size() - 8), " DISABLE") << type << ": " << line;
        }
    }
    EXPECT_GT(registered, 0);
}

// The factory's table: every kind 1 to 219 and the class it builds, or none.
// Every kind is looked at; a family whose maker is missing fails here.
TEST(InstructionFactory, EveryKindBuildsExactlyTheClassOfItsTable)
{
    // One class and the kinds that must build it, given as inclusive ranges; for example {1, 6}
    // stands for kinds 1, 2, 3, 4, 5 and 6.
    struct Row {
        std::type_index klass;
        std::vector<std::pair<int, int>> kinds;   // inclusive ranges
    };
    // type_info cannot be copied or stored, so each class is wrapped in a type_index, which can be
    // kept in the table and the map and compared.
    auto t = [](const std::type_info& info) { return std::type_index(info); };
    const Row table[] = {
        {t(typeid(MoveCommand)), {{1, 6}, {28, 28}, {32, 34}, {54, 60}, {63, 66}, {109, 109}}},
        {t(typeid(TimerCommand)), {{7, 7}}},
        {t(typeid(WaitCommand)), {{8, 8}}},
        {t(typeid(IFCommand)), {{9, 12}}},
        {t(typeid(WHILECommand)), {{13, 14}}},
        {t(typeid(CallCommand)), {{15, 15}}},
        {t(typeid(IOCommand)), {{16, 17}, {20, 22}, {99, 99}}},
        {t(typeid(AITOCommand)), {{18, 19}}},
        {t(typeid(ARCCommand)), {{23, 27}, {70, 70}, {176, 177}}},
        {t(typeid(SysSettingCommand)), {{30, 30}}},
        {t(typeid(VARCommand)), {{35, 35}, {37, 37}, {39, 42}}},
        {t(typeid(FORCESETCommand)), {{43, 43}}},
        {t(typeid(OPCommand)), {{44, 48}, {102, 104}}},
        {t(typeid(COORDCommand)), {{49, 50}, {117, 117}}},
        {t(typeid(SWITCHSYNCCommand)), {{51, 51}}},
        {t(typeid(JUMPCommand)), {{52, 53}}},
        {t(typeid(LASERCommand)), {{61, 62}}},
        {t(typeid(TIGWeldCommand)), {{67, 68}}},
        {t(typeid(PALCommand)), {{71, 78}, {203, 204}, {218, 219}}},
        {t(typeid(VisionCommand)), {{79, 84}}},
        {t(typeid(TRACKCommand)), {{85, 86}}},
        {t(typeid(UNTILCommand)), {{87, 88}}},
        {t(typeid(CRAFTLINECommand)), {{89, 89}}},
        {t(typeid(PTHREADCommand)), {{90, 91}, {209, 209}}},
        {t(typeid(READPOSCommand)), {{92, 92}}},
        {t(typeid(POSCALCommand)), {{93, 93}}},
        {t(typeid(SENDMSGCommand)), {{94, 94}}},
        {t(typeid(MSG_CONN_STCommand)), {{95, 95}}},
        {t(typeid(PARSEMSGCommand)), {{96, 96}}},
        {t(typeid(UserCommand)), {{97, 97}}},
        {t(typeid(ToolCommand)), {{98, 98}}},
        {t(typeid(MOVCOMMCommand)), {{101, 101}}},
        {t(typeid(CONYTRACKCommand)), {{105, 108}, {174, 174}, {217, 217}}},
        {t(typeid(READCOMMCommand)), {{110, 110}}},
        {t(typeid(PROGRAMRUNCommand)), {{111, 113}, {119, 119}}},
        {t(typeid(OPENCLOSEMSGCommand)), {{115, 116}}},
        {t(typeid(COPYPOSCommand)), {{118, 118}}},
        {t(typeid(PRINTMSGCommand)), {{120, 120}}},
        {t(typeid(LOGICAL_OPCommand)), {{121, 121}}},
        {t(typeid(SPRAYCommand)), {{122, 126}}},
        {t(typeid(CMDNOTECommand)), {{127, 127}}},
        {t(typeid(ClkCommand)), {{128, 130}}},
        {t(typeid(POLISHCommand)), {{131, 132}}},
        {t(typeid(POS_REACHABLECommand)), {{133, 133}}},
        {t(typeid(SeamFindCommand)), {{134, 139}}},
        {t(typeid(POSCALALLCommand)), {{140, 140}}},
        {t(typeid(TOFFSETCommand)), {{141, 142}}},
        {t(typeid(SCREWCommand)), {{143, 143}}},
        {t(typeid(EXTMOVCommand)), {{144, 145}}},
        {t(typeid(READLINEARCommand)), {{146, 147}}},
        {t(typeid(GEARINCommand)), {{148, 148}, {150, 150}}},
        {t(typeid(MRESETCommand)), {{149, 149}}},
        {t(typeid(SEARCHCommand)), {{151, 157}}},
        {t(typeid(ARCTRACKCommand)), {{158, 159}}},
        {t(typeid(PUNCHCommand)), {{160, 169}}},
        {t(typeid(ARCBUILTINCommand)), {{170, 170}}},
        {t(typeid(USERDEFINECommand)), {{171, 171}}},
        {t(typeid(DragCommand)), {{172, 172}}},
        {t(typeid(READPOSMSGCommand)), {{173, 173}}},
        {t(typeid(STRETCHCommand)), {{175, 175}}},
        {t(typeid(PathCommand)), {{178, 182}}},
        {t(typeid(NEWPUNCHCommand)), {{183, 202}, {205, 206}}},
        {t(typeid(SETPOSMSGCommand)), {{207, 207}}},
        {t(typeid(WINDOWCommand)), {{208, 208}}},
        {t(typeid(MODBUSCommand)), {{210, 214}}},
        {t(typeid(Call_luafileCommand)), {{215, 215}}},
        {t(typeid(SWICHPAYLOADCommand)), {{216, 216}}},
    };
    // Spreads the ranges out into one entry per kind, mapping each kind to the class it must
    // build.
    std::map<int, std::type_index> expected;
    for (const Row& row : table) {
        for (const auto& range : row.kinds) {
            for (int type = range.first; type <= range.second; ++type)
                ASSERT_TRUE(expected.emplace(type, row.klass).second) << "kind twice in the table: " << type;
        }
    }
    // Every kind is either found in the table or must be refused; there is no third outcome.
    for (int type = 1; type <= 219; ++type) {
        auto built = create(typeOnly(type));
        const auto want = expected.find(type);
        if (want == expected.end()) {
            EXPECT_EQ(built, nullptr) << type;
            // A kind missing from the table passes only if it is also refused, so a gap in the
            // table is caught rather than silently skipped.
            EXPECT_TRUE(kRefused.count(type)) << type << " is neither built nor refused";
            continue;
        }
        ASSERT_NE(built, nullptr) << type;
        const Command& made = *built;   // typeid of a plain reference: no call inside it
        // Compares the exact dynamic class, so a subclass of the expected class fails here, where
        // a dynamic_cast would have accepted it.
        EXPECT_EQ(std::type_index(typeid(made)), want->second) << type << " built as " << typeid(made).name();
        EXPECT_EQ(int(built->type), type);
    }
    // Worked count: 219 kinds minus the 7 refused kinds inside the range leaves 212 table entries,
    // and 212 + 8 - 1 = 219; the -1 removes kind 0, which is refused but lies outside the range.
    EXPECT_EQ(expected.size() + kRefused.size() - 1, 219u) << "every kind but 0 is in one of the two";
}

// PAL and SPRAY read "time" twice: as their int member and, when there is
// no "ParaTIME" object, as the literal of their time binding.
TEST(InstructionFactory, PalletAndSprayReadTimeAsIntAndAsReal)
{
    // Kind 75 builds a pallet instruction and kind 125 a spray instruction; both are given the
    // same fractional time.
    for (const char* text : {R"({"type":75,"time":2.75})", R"({"type":125,"time":2.75})"}) {
        auto c = create(parse(text));
        ASSERT_TRUE(c) << text;
        // The -1 start value stays if neither cast matches, so an instruction of any other class
        // fails the check on the time.
        int time = -1;
        const ParaTimeCommand* binding = nullptr;
        if (auto* p = dynamic_cast<PALCommand*>(c.get())) {
            time = p->time;
            binding = p->ParaTIME;
        } else if (auto* s = dynamic_cast<SPRAYCommand*>(c.get())) {
            time = s->time;
            binding = s->ParaTIME;
        }
        // 2.75 read into the int member is cut to 2.
        EXPECT_EQ(time, 2) << text;
        ASSERT_NE(binding, nullptr) << text;
        // Value 0 with data 2.75: the binding keeps the literal with its fraction, the part the
        // int member loses.
        EXPECT_EQ(binding->value, 0) << text;
        EXPECT_DOUBLE_EQ(binding->data, 2.75) << text;
    }
}

TEST(InstructionFactory, BuildsTheClassOfEachKind)
{
    // Each case pairs a kind with a class test; captureless lambdas convert to the plain function
    // pointer.
    struct Case {
        int type;
        bool (*is)(const Command*);
    };
    // The first and last kinds of several ranges, plus the single screw kind, so an off-by-one at
    // either edge of a range is caught.
    const Case cases[] = {
        {122, [](const Command* c) { return dynamic_cast<const SPRAYCommand*>(c) != nullptr; }},
        {126, [](const Command* c) { return dynamic_cast<const SPRAYCommand*>(c) != nullptr; }},
        {105, [](const Command* c) { return dynamic_cast<const CONYTRACKCommand*>(c) != nullptr; }},
        {174, [](const Command* c) { return dynamic_cast<const CONYTRACKCommand*>(c) != nullptr; }},
        {217, [](const Command* c) { return dynamic_cast<const CONYTRACKCommand*>(c) != nullptr; }},
        {79, [](const Command* c) { return dynamic_cast<const VisionCommand*>(c) != nullptr; }},
        {84, [](const Command* c) { return dynamic_cast<const VisionCommand*>(c) != nullptr; }},
        {143, [](const Command* c) { return dynamic_cast<const SCREWCommand*>(c) != nullptr; }},
        {160, [](const Command* c) { return dynamic_cast<const PUNCHCommand*>(c) != nullptr; }},
        {169, [](const Command* c) { return dynamic_cast<const PUNCHCommand*>(c) != nullptr; }},
        {183, [](const Command* c) { return dynamic_cast<const NEWPUNCHCommand*>(c) != nullptr; }},
        {202, [](const Command* c) { return dynamic_cast<const NEWPUNCHCommand*>(c) != nullptr; }},
        {205, [](const Command* c) { return dynamic_cast<const NEWPUNCHCommand*>(c) != nullptr; }},
        {206, [](const Command* c) { return dynamic_cast<const NEWPUNCHCommand*>(c) != nullptr; }},
    };
    for (const Case& c : cases) {
        auto cmd = create(typeOnly(c.type));
        ASSERT_TRUE(cmd) << c.type;
        // The kind is streamed with the failure so the message names the failing case.
        EXPECT_TRUE(c.is(cmd.get())) << c.type;
    }
    // 203 and 204 lie among the press kinds but are not theirs.
    for (int type : {203, 204})
        EXPECT_FALSE(dynamic_cast<NEWPUNCHCommand*>(create(typeOnly(type)).get())) << type;
}

// Members that reading finds missing read as 0, not as the defaults.
TEST(InstructionFactory, MissingMembersReadAsZero)
{
    auto screw = create(typeOnly(143));
    ASSERT_TRUE(screw);
    // The screw id reads as 0 although the instruction was built from nothing but its kind.
    EXPECT_EQ(screw->toString(), "SCREW ID = 0 TIGHT ");
    auto vision = create(typeOnly(81));
    ASSERT_TRUE(vision);
    EXPECT_EQ(vision->toString(), "VISION_POSNUM ID = 0 ");
    // These checks run only when the kind has a registered maker, so a missing family skips them
    // instead of failing here.
    if (ovk::findCommandMaker(148)) {
        auto gear = create(typeOnly(148));
        ASSERT_TRUE(gear);
        EXPECT_EQ(gear->toJson()["mainAxle"].asInt(), 0);
    }
    if (ovk::findCommandMaker(8)) {
        auto wait = create(typeOnly(8));
        ASSERT_TRUE(wait);
        // The wait instruction's filter time reads as 0.0 from a JSON object that does not contain
        // it.
        EXPECT_EQ(wait->toJson()["m_filterTime"].asDouble(), 0.0);
    }
}

} // namespace
