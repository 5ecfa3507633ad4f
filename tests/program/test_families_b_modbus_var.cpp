// Modbus, variable and arithmetic instructions.
#include "modbuscommands.h"
#include "robotpos.h"
#include "test_flow_support.h"
#include "variablecommands.h"

#include <gtest/gtest.h>

#include <functional>

using namespace flowtest;

namespace {

// ---- Modbus -----------------------------------------------------------------

TEST(ModbusCommands, Lines)
{
    // The type is kept as a plain int so that a value outside the Modbus family, such as 18, can
    // be listed beside the others.
    struct Case {
        int type;
        std::function<void(MODBUSCommand&)> set;
        const char* line;
    };
    // Sets every field to a distinct value, so the different field order of READ and WRITE shows
    // in the line.
    const auto filled = [](MODBUSCommand& m) {
        m.ID = 1;
        m.m_addressType = "3";
        m.m_firstAddress = "100";
        m.m_addressNum = "4";
        m.m_variableValue = "I010";
    };
    // With defaults, ID is 0 and the address texts are empty, which gives READ its four spaces
    // before "B001". Type 18 is not a Modbus type, so it writes nothing but the optional suffix.
    const Case cases[] = {
        {210, nullptr, "MODBUS_OPEN ID = 0"},
        {211, nullptr, "MODBUS_CLOSE ID = 0"},
        {212, nullptr, "MODBUS_CONNECTION_STATUS ID = 0 B001"},
        {213, nullptr, "MODBUS_READ ID = 0    B001"},
        // READ puts the variable last, WRITE between address kind and first address
        {213, filled, "MODBUS_READ ID = 1 3 100 4 I010"},
        {214, filled, "MODBUS_WRITE ID = 1 3 I010 100 4"},
        {211, [](MODBUSCommand& m) { m.ID = 7; m.logout = true; }, "MODBUS_CLOSE ID = 7 DISABLE"},
        {18, nullptr, ""},
        {18, [](MODBUSCommand& m) { m.logout = true; }, " DISABLE"},
    };
    for (const Case& c : cases) {
        // The int is cast to the enum unchecked; this is how the foreign type 18 reaches the
        // class.
        MODBUSCommand m(static_cast<Command::Type>(c.type));
        if (c.set)
            c.set(m);
        EXPECT_EQ(m.toString(), c.line) << c.type;
    }
}

TEST(ModbusCommands, JsonRoundTripAndMissingVariable)
{
    MODBUSCommand m(Command::CMD_MODBUS_WRITE);
    m.ID = 2;
    m.desType = 3;
    m.m_addressType = "4x";
    m.m_firstAddress = "10";
    m.m_addressNum = "2";
    m.m_variableValue = "GI005";
    // desType appears only here and never in the line, so this JSON check is what pins its name
    // and value.
    EXPECT_EQ(compact(m.toJson()),
              R"({"ID":2,"desType":3,"logout":false,"m_addressNum":"2","m_addressType":"4x",)"
              R"("m_firstAddress":"10","m_variableValue":"GI005","type":214,"userParamInt":0,)"
              R"("userParamString":""})");
    auto back = roundTrip<MODBUSCommand>(m);
    ASSERT_TRUE(back);
    // Compares the whole JSON trees, which covers fields the line leaves out, such as desType.
    EXPECT_EQ(back->toJson(), m.toJson());
    EXPECT_EQ(back->toString(), "MODBUS_WRITE ID = 2 4x GI005 10 2");

    // An absent variable reads as empty text and replaces "B001".
    auto bare = create(parse(R"({"type":212})"));
    ASSERT_TRUE(bare);
    // The default "B001" is gone and the line ends with a bare space.
    EXPECT_EQ(bare->toString(), "MODBUS_CONNECTION_STATUS ID = 0 ");
    // Wrongly typed members read as zero values instead of throwing.
    auto odd = readDirect(parse(R"({"type":210,"ID":"x","m_variableValue":[1]})"));
    ASSERT_TRUE(odd);
    // ID "x" reads as 0, and the array-valued variable is ignored without throwing.
    EXPECT_EQ(odd->toString(), "MODBUS_OPEN ID = 0");
}

// ---- VAR ----------------------------------------------------------------------

TEST(VariableCommands, VarLinesAndHaveVariable)
{
    // declares is the expected haveVariable() result for the row. A null key or value keeps the
    // constructor's "I000" and "0".
    struct Case {
        int type;
        const char* key;
        const char* value;
        bool logout;
        const char* line;
        bool declares;
    };
    // Only the declaring forms INT, DOUBLE and BOOLEAN report haveVariable true; the SET forms do
    // not. Type 43 writes no line at all.
    const Case cases[] = {
        {35, nullptr, nullptr, false, "INT I000 = 0", true},
        {37, "D001", "3.14159", false, "DOUBLE D001 = 3.14159", true},
        {39, "B001", "1", false, "BOOLEAN B001 = 1", true},
        {40, "I003", "7", true, "SETINT I003 = 7 DISABLE", false},
        {41, "D002", "GD001", false, "SETDOUBLE D002 = GD001", false},
        {42, "B002", "0", false, "SETBOOL B002 = 0", false},
        {43, "I001", "5", false, "", false},
    };
    for (const Case& c : cases) {
        VARCommand v(static_cast<Command::Type>(c.type));
        if (c.key)
            v.key = c.key;
        if (c.value)
            v.strValue = c.value;
        v.logout = c.logout;
        EXPECT_EQ(v.toString(), c.line) << c.type;
        EXPECT_EQ(v.haveVariable(), c.declares) << c.type;
    }
    // A name with a line break cannot split the line.
    VARCommand evil(Command::CMD_SETINT);
    evil.strValue = "1\nDOUT OT#(1) ON";
    // The line break is replaced by a space, so the injected text stays on the same line.
    EXPECT_EQ(evil.toString(), "SETINT I000 = 1 DOUT OT#(1) ON");
}

TEST(VariableCommands, VarJson)
{
    // What the continuous-motion queue sends for SETDOUBLE.
    VARCommand v(Command::CMD_SETDOUBLE);
    v.key = "D003";
    // doubleValue is written with two decimals (2.50), while strValue keeps the text as given.
    v.doubleValue = 2.5;
    v.strValue = "2.5";
    v.varType = 0;
    EXPECT_EQ(compact(v.toJson()),
              R"({"boolValue":false,"doubleValue":2.50,"intValue":0,"key":"D003","logout":false,)"
              R"("strValue":"2.5","type":41,"userParamInt":0,"userParamString":"","varType":0})");
    VARCommand b(Command::CMD_SETBOOL);
    // boolValue, intValue and varType are not in the line, so only the JSON round trip below
    // checks them.
    b.boolValue = true;
    b.intValue = 4;
    b.varType = 6;
    // Both commands must come back with equal JSON, and boolValue is compared directly as well.
    for (const VARCommand* c : {&v, &b}) {
        auto back = roundTrip<VARCommand>(*c);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->toJson(), c->toJson());
        EXPECT_EQ(back->boolValue, c->boolValue);
    }
    // Types 36 and 38 name no class.
    EXPECT_FALSE(create(parse(R"({"type":36})")));
    EXPECT_FALSE(create(parse(R"({"type":38})")));
}

// ---- OP -----------------------------------------------------------------------

TEST(VariableCommands, OpLines)
{
    // Each arithmetic type number paired with the keyword its line starts with.
    const std::pair<int, const char*> keywords[] = {{44, "ADD"}, {45, "SUB"}, {46, "MUL"}, {47, "DIV"},
                                                    {48, "MOD"}, {102, "SIN"}, {103, "COS"}, {104, "ATAN"}};
    for (const auto& k : keywords) {
        OPCommand op(static_cast<Command::Type>(k.first));
        // The operands are assigned as raw pointers and never deleted here.
        op.paraSourceGroup = new ParaVarCommand;
        // The source operand is a variable name and the value operand a literal; the line writes
        // source then value.
        op.paraSourceGroup->setParaNameAndValue("D001");
        op.paraValueGroup = new ParaVarCommand;
        op.paraValueGroup->data = 2.5;
        EXPECT_EQ(op.toString(), std::string(k.second) + " D001 2.5");
    }
    // CMD_FORCESET is not an arithmetic type, so only the logout suffix is written.
    OPCommand other(Command::CMD_FORCESET);
    other.logout = true;
    EXPECT_EQ(other.toString(), " DISABLE");

    // Built by the constructor alone: no operands yet. The line writes what a
    // read of its JSON gives (two literal zeros) and dereferences nothing.
    OPCommand bare(Command::CMD_SUB);
    // Neither operand pointer is set, and the line still writes two zeros.
    EXPECT_EQ(bare.toString(), "SUB 0 0");
    const Json::Value json = bare.toJson();
    // Null operands are left out of the JSON entirely.
    EXPECT_FALSE(json.isMember("paraSourceGroup"));
    EXPECT_FALSE(json.isMember("paraValueGroup"));
    auto back = roundTrip<OPCommand>(bare);
    ASSERT_TRUE(back);
    // Reading the JSON creates both operands even though the JSON held none.
    ASSERT_TRUE(back->paraSourceGroup && back->paraValueGroup);
    EXPECT_EQ(back->toString(), bare.toString());
}

TEST(VariableCommands, OpJsonFallbacksAndRoundTrip)
{
    // Without operands and without "key"/"desValue": two literal zeros.
    auto plain = create(parse(R"({"type":44})"));
    ASSERT_TRUE(plain);
    auto& p = dynamic_cast<OPCommand&>(*plain);
    ASSERT_TRUE(p.paraSourceGroup && p.paraValueGroup);
    // The created source operand is a literal whose value is 0.
    EXPECT_EQ(p.paraSourceGroup->value, 0);
    EXPECT_EQ(p.toString(), "ADD 0 0");
    EXPECT_EQ(p.key, "");
    EXPECT_EQ(p.desValue, "");

    // Numeric "key"/"desValue" feed the fallback literals; as text they read
    // as "0" and 5 here (a number read as text gives its digits).
    auto numeric = readDirect(parse(R"({"type":46,"key":1.5,"desValue":5})"));
    ASSERT_TRUE(numeric);
    // The numeric key 1.5 and desValue 5 become the two literal operands.
    EXPECT_EQ(numeric->toString(), "MUL 1.5 5");
    EXPECT_EQ(dynamic_cast<OPCommand&>(*numeric).desValue, "5");
    // Text "key"/"desValue" cannot be read as numbers: literal 0, no throw.
    auto text = create(parse(R"({"type":47,"key":"I001","desValue":"2"})"));
    ASSERT_TRUE(text);
    // Both texts fall back to literal 0 instead of throwing.
    EXPECT_EQ(text->toString(), "DIV 0 0");

    // I001 and literal 3: both operands travel and come back.
    OPCommand sub(Command::CMD_SUB);
    sub.paraSourceGroup = new ParaVarCommand;
    sub.paraSourceGroup->setParaNameAndValue("I001");
    sub.paraValueGroup = new ParaVarCommand;
    sub.paraValueGroup->data = 3;
    EXPECT_EQ(sub.toString(), "SUB I001 3");
    const Json::Value json = sub.toJson();
    EXPECT_TRUE(json.isMember("paraSourceGroup"));
    EXPECT_TRUE(json.isMember("paraValueGroup"));
    // The test pins desType 2 for a variable source with a literal value.
    EXPECT_EQ(json["desType"].asInt(), 2);
    auto back = roundTrip<OPCommand>(sub);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), json);
    EXPECT_EQ(back->toString(), "SUB I001 3");

    // A second read replaces (and frees) both operands.
    back->paraFormJson(parse(R"({"type":45,"paraValueGroup":{"value":2,"varname":"D004"}})"), nullptr);
    EXPECT_EQ(back->toString(), "SUB 0 D004");
}

// ---- LOGICAL_OP -----------------------------------------------------------------

TEST(VariableCommands, LogicalOp)
{
    struct Case {
        int logicalType;
        const char* line;
    };
    // logicalType 0 and 1 write two operands with AND or OR, and 2 writes NOT with one operand.
    // Any other value, 5 here, leaves only "answer = ". Every name defaults to GA001.
    const Case cases[] = {
        {0, "LOGICAL_OP GA001 = GA001 AND GA001"},
        {1, "LOGICAL_OP GA001 = GA001 OR GA001"},
        {2, "LOGICAL_OP GA001 = NOT GA001"},
        {5, "LOGICAL_OP GA001 = "},
    };
    for (const Case& c : cases) {
        LOGICAL_OPCommand l;
        l.logicalType = c.logicalType;
        EXPECT_EQ(l.toString(), c.line);
    }
    LOGICAL_OPCommand l;
    EXPECT_EQ(l.type, Command::CMD_LOGICAL_OP);
    l.answerName = "GB001";
    l.firstName = "GB002";
    l.secondName = "GB003";
    // The chained assignment sets answerType and firstType to 6; the types appear only in the
    // JSON, never in the line.
    l.answerType = l.firstType = 6;
    l.secondType = 3;
    l.logout = true;
    EXPECT_EQ(l.toString(), "LOGICAL_OP GB001 = GB002 AND GB003 DISABLE");
    EXPECT_EQ(compact(l.toJson()),
              R"({"answerName":"GB001","answerType":6,"firstName":"GB002","firstType":6,"logicalType":0,)"
              R"("logout":true,"secondName":"GB003","secondType":3,"type":121,"userParamInt":0,)"
              R"("userParamString":""})");
    auto back = roundTrip<LOGICAL_OPCommand>(l);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), l.toJson());
    EXPECT_EQ(back->toString(), l.toString());
}

} // namespace
