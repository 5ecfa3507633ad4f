// The field-table machinery, driven by an instruction class written the way
// the instruction families use it.
#include "commandfactory.h"
#include "fieldtable.h"
#include "jsonwriter.h"
#include "linetext.h"
#include "program.h"

#include <gtest/gtest.h>
#include <json/reader.h>

namespace {

// Drops the reader's success flag; the caller gets whatever value the reader left in v.
Json::Value parse(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// A test instruction with one member for each entry kind the field table offers, plus one owned
// binding and one position. The non-zero defaults (-1, "GIOO1", true) make it visible when reading
// replaces a missing member with zero.
class SampleCommand : public Command {
public:
    explicit SampleCommand(Type t) : Command(t) {}
    // Frees the binding, then hands the position and its ownership flag, as set by the position
    // entry, to releasePosition.
    ~SampleCommand() override
    {
        delete ParaGroup;
        ovk::releasePosition(robotPos, ownsRobotPos);
    }
    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;
    RobotPos* getRobotPos() const override { return robotPos; }

    int count = -1;
    double rate = -1.0;
    std::string name = "GIOO1";
    bool flag = true;
    int pl = 0;
    double spin = 0.0;
    // Fixed-size array, read and written element by element by the integers entry.
    int datatype[3] = {1, 1, 1};
    std::string calData[2] = {"0", "0"};
    // Read in Append mode: what the JSON holds is added after the elements already there.
    std::vector<int> axes;
    // Read in Replace mode: the list is cleared before reading, so a missing member leaves it
    // empty.
    std::vector<double> values;
    ParaVarCommand* ParaGroup = nullptr;
    RobotPos* robotPos = nullptr;
    // Set while the position is read; it decides what the destructor's release does with robotPos.
    bool ownsRobotPos = false;
};

// The table is a function-local static, so it is built once on the first call and shared by every
// SampleCommand. The binding entry's lambda is its fallback: it fills a fresh binding when the
// JSON gives no binding object.
const ovk::FieldTable<SampleCommand>& sampleFields()
{
    static const auto table =
        ovk::FieldTable<SampleCommand>()
            .owned<ParaVarCommand>("ParaGroup", &SampleCommand::ParaGroup,
                                   [](ParaVarCommand& b, const Json::Value& json) {
                                       // The fallback takes the binding's data from the plain
                                       // "count" member, so {"count":4} without "ParaGroup" yields
                                       // a binding with data 4.
                                       b.data = ovk::readInt(json, "count");
                                   })
            .integer("count", &SampleCommand::count)
            .real("rate", &SampleCommand::rate)
            .text("name", &SampleCommand::name)
            .boolean("flag", &SampleCommand::flag)
            .intFromReal("pl", &SampleCommand::pl)
            .realFromInt("spin", &SampleCommand::spin)
            .integers("datatype", &SampleCommand::datatype)
            .texts("calData", &SampleCommand::calData)
            .intList("axes", &SampleCommand::axes, ovk::ListRead::Append)
            .realList("values", &SampleCommand::values, ovk::ListRead::Replace)
            .position(&SampleCommand::robotPos, &SampleCommand::ownsRobotPos,
                      [](const SampleCommand& c) { return c.type != Command::CMD_CILEXT_MOVE; });
    return table;
}

std::string SampleCommand::toString() const
{
    ovk::LineBuilder line;
    // With no binding the parentheses stay empty.
    line << "SAMPLE " << name << " (" << (ParaGroup ? ParaGroup->toString() : std::string()) << ") " << rate;
    // finish adds the disable suffix; the tests show " DISABLE" appended when logout is set.
    return line.finish(*this);
}

Json::Value SampleCommand::toJson() const
{
    // The table writes its members into the base JSON, so the base keys type, logout and the user
    // parameters appear beside the sample members.
    return sampleFields().write(*this, Command::toJson());
}

void SampleCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    // Base members are read first, then the table's entries.
    Command::paraFormJson(json, job);
    sampleFields().read(*this, json, job);
}

TEST(FieldTable, WritesEveryKind)
{
    SampleCommand c(Command::CMD_MOVJ);
    // Empty lists, a null binding and a null position write no key, so the default JSON holds only
    // scalars and arrays; keys come out sorted.
    EXPECT_EQ(ovk::compactJson(c.toJson()),
              "{\"calData\":[\"0\",\"0\"],\"count\":-1,\"datatype\":[1,1,1],\"flag\":true,\"logout\":false,"
              "\"name\":\"GIOO1\",\"pl\":0,\"rate\":-1.0,\"spin\":0.0,\"type\":1,\"userParamInt\":0,"
              "\"userParamString\":\"\"}\n");
    c.axes = {1, 3};
    c.values = {0.5};
    c.ParaGroup = new ParaVarCommand;
    c.ParaGroup->setParaNameAndValue("I007");
    const std::string text = ovk::compactJson(c.toJson());
    EXPECT_NE(text.find("\"axes\":[1,3]"), std::string::npos);
    // compactJson writes 0.5 as 0.50.
    EXPECT_NE(text.find("\"values\":[0.50]"), std::string::npos);
    // setParaNameAndValue("I007") sets value 1 and the variable name; data and secondvalue stay 0.
    EXPECT_NE(text.find("\"ParaGroup\":{\"data\":0.0,\"secondvalue\":0,\"value\":1,\"varname\":\"I007\"}"),
              std::string::npos);
    EXPECT_EQ(c.toString(), "SAMPLE GIOO1 (I007) -1");
}

TEST(FieldTable, ReadsBackAndResetsMissingMembers)
{
    SampleCommand src(Command::CMD_MOVJ);
    src.count = 4;
    src.rate = 2.5;
    src.name = "D001";
    src.flag = false;
    src.pl = 3;
    src.spin = 7;
    src.datatype[2] = 9;
    src.calData[1] = "D002";
    src.axes = {2};
    src.values = {1.5, 2.5};
    src.logout = true;
    const Json::Value json = src.toJson();

    SampleCommand back(Command::CMD_MOVJ);
    // The existing elements show the list modes: axes is appended to and becomes [7,2], values is
    // replaced by [1.5,2.5].
    back.axes = {7};
    back.values = {9.0};
    back.paraFormJson(json, nullptr);
    // Checks that the first "axes" key in the text is followed by [7,2], that is, that the
    // appended list kept its old element.
    EXPECT_EQ(ovk::compactJson(back.toJson()).find("\"axes\":[7,2]"), ovk::compactJson(back.toJson()).find("\"axes\""));
    back.axes = {2};
    // src has no binding, but reading made one for back through the fallback, so src gets a
    // matching one before the two JSON forms are compared.
    src.ParaGroup = new ParaVarCommand;   // the fallback made one from "count"
    src.ParaGroup->data = 4;
    EXPECT_EQ(ovk::compactJson(back.toJson()), ovk::compactJson(src.toJson()));
    // The binding made from count 4 prints as 4, and the disable flag came through the JSON.
    EXPECT_EQ(back.toString(), "SAMPLE D001 (4) 2.5 DISABLE");

    // Missing members: zero values replace the constructor's defaults; an
    // appended list stays, a replaced list is emptied; a fresh binding.
    ParaVarCommand* const oldBinding = back.ParaGroup;
    // An empty object: every member is missing at once.
    back.paraFormJson(parse("{}"), nullptr);
    EXPECT_EQ(back.count, 0);
    EXPECT_EQ(back.rate, 0.0);
    EXPECT_EQ(back.name, "");
    EXPECT_FALSE(back.flag);
    EXPECT_EQ(back.datatype[2], 0);
    EXPECT_EQ(back.calData[1], "");
    // The Append list keeps {2}; the Replace list, checked next, is emptied.
    EXPECT_EQ(back.axes, std::vector<int>{2});
    EXPECT_TRUE(back.values.empty());
    ASSERT_NE(back.ParaGroup, nullptr);
    EXPECT_NE(back.ParaGroup, oldBinding);   // the old one was freed (ASan)
}

TEST(FieldTable, ConversionsAndWrongTypes)
{
    SampleCommand c(Command::CMD_MOVJ);
    // Every member has the wrong JSON type or an unusual one. "5" as a string reads as 0, 3.9
    // becomes 3, 4.7 becomes 4.0, the third calData element is beyond the two slots, the "x"
    // inside values reads as 0.0 in place, and a number given as the binding still yields a fresh
    // binding.
    const Json::Value json = parse(R"({"count":"5","rate":"x","name":["a"],"flag":{},"pl":3.9,"spin":4.7,
        "datatype":"abc","calData":[1,"D9",[2]],"axes":{"a":1},"values":[1,"x",2],"ParaGroup":7})");
    const Json::Value before = json;
    EXPECT_NO_THROW(c.paraFormJson(json, nullptr));
    // Reading leaves its input unchanged.
    EXPECT_EQ(json, before);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.rate, 0.0);
    EXPECT_EQ(c.name, "");
    EXPECT_FALSE(c.flag);
    EXPECT_EQ(c.pl, 3);        // a real truncated toward zero
    EXPECT_EQ(c.spin, 4.0);    // read as an integer, kept as a real
    EXPECT_EQ(c.datatype[0], 0);
    EXPECT_EQ(c.calData[0], "1");
    EXPECT_EQ(c.calData[1], "D9");
    EXPECT_TRUE(c.axes.empty());
    EXPECT_EQ(c.values, (std::vector<double>{1.0, 0.0, 2.0}));
    ASSERT_NE(c.ParaGroup, nullptr);
    EXPECT_EQ(c.ParaGroup->value, 0);

    // Top-level documents that are not objects must be read without throwing.
    for (const char* text : {"[1]", "\"s\"", "null", "3"})
        EXPECT_NO_THROW(c.paraFormJson(parse(text), nullptr)) << text;
}

TEST(FieldTable, PositionEntryFollowsTheSharingRule)
{
    // With a job given, the position is looked up in or entered into the job under its key, so the
    // instruction shares it and does not own it.
    ProgramJOB job;
    SampleCommand c(Command::CMD_MOVJ);
    c.paraFormJson(parse(R"({"RobotPos":{"key":"P0003","ctype":1,"data":[1.5]}})"), &job);
    ASSERT_NE(c.getRobotPos(), nullptr);
    EXPECT_EQ(job.getPosition("P0003"), c.getRobotPos());
    EXPECT_FALSE(c.ownsRobotPos);

    // Written back and read into a fresh instruction without a job: no
    // position ("noFile" is never written).
    const Json::Value json = c.toJson();
    EXPECT_FALSE(json.isMember("noFile"));
    SampleCommand d(Command::CMD_MOVJ);
    // Read without a job and without "noFile": no position is built.
    d.paraFormJson(json, nullptr);
    EXPECT_EQ(d.getRobotPos(), nullptr);

    // A kind that carries no position ignores "RobotPos".
    SampleCommand e(Command::CMD_CILEXT_MOVE);
    // The position entry's condition is false for CMD_CILEXT_MOVE, so even "noFile" with a
    // position is skipped.
    e.paraFormJson(parse(R"({"noFile":true,"RobotPos":{"key":"P0009","ctype":1}})"), &job);
    EXPECT_EQ(e.getRobotPos(), nullptr);

    // A global position the job refuses is owned and freed by the instruction.
    SampleCommand f(Command::CMD_MOVJ);
    f.paraFormJson(parse(R"({"RobotPos":{"key":"GE0001","ctype":6}})"), &job);
    EXPECT_TRUE(f.ownsRobotPos);
}

TEST(FieldTable, FactoryBuildsAndHandsOwnershipToTheCaller)
{
    // Saves the maker for kind 2 so it can be registered again at the end and later tests build
    // the real class.
    const ovk::CommandMaker previous = ovk::findCommandMaker(2);
    // Registers SampleCommand as the maker for kind 2, so the factory builds a test instruction
    // for it.
    ovk::CommandKinds({2}, [](Command::Type t) -> Command* { return new SampleCommand(t); });
    ProgramJOB job;
    // createCommand returns a raw pointer that the caller must free or hand on.
    Command* c = CommandFactory().createCommand(
        parse(R"({"type":2,"logout":true,"noFile":true,"RobotPos":{"key":"P0001","ctype":1}})"), &job);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, Command::CMD_MOVL);
    EXPECT_EQ(c->toString().substr(c->toString().size() - 8), " DISABLE");
    // "noFile" makes a private copy of the position, so the job holds nothing under the key.
    EXPECT_EQ(job.getPosition("P0001"), nullptr);   // private copy
    Command* owned = c;
    job.appendCommand(owned);                          // the job frees it with its private position
    // Puts the saved maker back for kind 2.
    ovk::CommandKinds({2}, previous);
}

} // namespace
