// Condition and flow-control lines: conditions (bare and in brace groups,
// every operator code, ports and input references), WAIT tails, JUMP with
// repeated WHEN, calls, threads, run control, timers and clocks.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "callcommands.h"
#include "condition.h"
#include "flowcommands.h"
#include "grammartestutil.h"
#include "timingcommands.h"

namespace {

// One table row: a label for the row, the single job line to parse, the instruction type code
// expected for it and a JSON fragment to compare against the built instruction.
struct FlowCase {
    const char* name;
    const char* line;
    // Compared with the command's type cast to int, so rows give raw codes: 9 for IF, 13 for
    // WHILE, 8 for WAIT, 53 for JUMP.
    int type;
    const char* json;   // members the instruction's JSON form must hold
};

// Parameterised fixture: each FlowCase listed in the Table instantiation below runs
// BuildsTheInstruction once.
class FlowTable : public testing::TestWithParam<FlowCase> {};

TEST_P(FlowTable, BuildsTheInstruction)
{
    const FlowCase& c = GetParam();
    // parseLine parses one line and returns the parse result together with the command it built.
    LineOutcome o = parseLine(c.line);
    // ASSERT rather than EXPECT ends the row here, so a failed parse never reaches the dereference
    // of a null command; the line and the parser's error text are printed with the failure.
    ASSERT_EQ(o.parse.result, 0) << c.line << "\n" << o.parse.err;
    ASSERT_NE(o.command, nullptr) << c.line;
    EXPECT_EQ(static_cast<int>(o.command->type), c.type) << c.line;
    // Only the members named in the row are compared, so one row can check a single rule, such as
    // the operator code, without spelling out the whole instruction.
    expectJsonSubset(c.json, o.command->toJson(), c.line);
}

// The JSON form of a whole condition holding one condition with `members`.
#define ONE(member, members) "{\"" member "\":{\"conditionGroup\":[[" members "]]}}"

// Rows also fix the numeric codes. ONE("ifconditionArrayFINAL", X) expands to
// {"ifconditionArrayFINAL":{"conditionGroup":[[X]]}}. In "every operator code", == < > <= >= in
// the first group give logicType 1 to 5 and != in the second gives 6. AND, OR and NOT between
// conditions give 0, 1 and 2 in logicGroup, which reads [0,1,2,0], and the OR between groups gives
// logic [1]. A WAIT with NOW but no T writes duration -1, and one with no tail writes 0. CLKSTART
// ID = 2.9 gives 2 and -1.5 gives -1.
INSTANTIATE_TEST_SUITE_P(Table, FlowTable, testing::Values(
    // Conditions
    FlowCase{"left operand alone", "WHILE (I001", 13,
             ONE("whileconditionArrayFINAL", R"({"keyType":1,"key":"I001","paramType":0,"logicType":1,"desType":0,"desValue":"0","soueceType":0})")},
    FlowCase{"every operator code", "IF {(I001 == 1) AND (I002 < 2) OR (I003 > 3) NOT (I004 <= 4) AND (I005 >= 5)} OR {(D001 != 6)}", 9,
             R"({"ifconditionArrayFINAL":{"conditionGroup":[[{"logicType":1},{"logicType":2},{"logicType":3},{"logicType":4},{"logicType":5}],[{"logicType":6,"desValue":"6","desType":0}]],
                 "logicGroup":[[0,1,2,0]],"logic":[1]}})"},
    FlowCase{"five groups", "ELSEIF {(I001 == 1)} AND {(I002 == 1)} OR {(I003 == 1)} NOT {(I004 == 1)} AND {(I005 == 5)}", 11,
             R"({"ifconditionArrayFINAL":{"conditionGroup":[[{"key":"I001"}],[{"key":"I002"}],[{"key":"I003"}],[{"key":"I004"}],[{"key":"I005","desValue":"5"}]],"logic":[0,1,2,0]}})"},
    FlowCase{"operators in a row: the last counts", "UNTIL (I001 > < 5)", 87,
             ONE("untilconditionArrayFINAL", R"({"logicType":2,"desValue":"5"})")},
    FlowCase{"<> is the comparison 0, as the writer writes it", "UNTIL (I001 <> 5)", 87,
             ONE("untilconditionArrayFINAL", R"({"logicType":0,"desValue":"5"})")},
    FlowCase{"< and > apart: the last counts", "UNTIL (I001 < > 5)", 87, ONE("untilconditionArrayFINAL", R"({"logicType":3})")},
    FlowCase{"%g of a number", "IF (D001 >= 1.50)", 9, ONE("ifconditionArrayFINAL", R"({"desValue":"1.5","desType":0,"keyType":2})")},
    FlowCase{"%g exponent form, large", "IF (D001 >= 1234567.0)", 9, ONE("ifconditionArrayFINAL", R"({"desValue":"1.23457e+06"})")},
    FlowCase{"%g exponent form, small", "IF (D001 >= 0.00001)", 9, ONE("ifconditionArrayFINAL", R"({"desValue":"1e-05"})")},
    FlowCase{"ON is 1", "IF (I001 == ON)", 9, ONE("ifconditionArrayFINAL", R"({"desValue":"1","desType":0})")},
    FlowCase{"negative integer", "IF (I001 == -3)", 9, ONE("ifconditionArrayFINAL", R"({"desValue":"-3"})")},
    FlowCase{"digital input left", "IF (DIN 007 == 1)", 9,
             ONE("ifconditionArrayFINAL", R"({"key":"DIN7","keyType":7,"inNumLeft":7,"paramType":0})")},
    FlowCase{"analog input left", "IF (AIN2 > 1.5)", 9, ONE("ifconditionArrayFINAL", R"({"key":"AIN2","keyType":8,"inNumLeft":2})")},
    FlowCase{"output read back left", "IF (READ_DOUT3 == 0)", 9,
             ONE("ifconditionArrayFINAL", R"({"key":"READ_DOUT3","keyType":9,"inNumLeft":3})")},
    FlowCase{"inputs by variable", "IF (DIN$I001 != AIN$GI002)", 9,
             ONE("ifconditionArrayFINAL", R"({"paramType":1,"paramName":"DIN$I001","key":"I001","keyType":1,"soueceType":1,"soueceName":"AIN$GI002","desValue":"0","logicType":6})")},
    FlowCase{"global and plain boolean", "IF (GB003 == B004)", 9,
             ONE("ifconditionArrayFINAL", R"({"keyType":6,"desType":3,"desValue":"B004","soueceType":0})")},
    FlowCase{"A names are booleans", "IF (GA001 == A002)", 9, ONE("ifconditionArrayFINAL", R"({"keyType":6,"desType":3})")},
    FlowCase{"global int and double", "IF (GI001 == GD002)", 9, ONE("ifconditionArrayFINAL", R"({"keyType":4,"desType":5})")},
    FlowCase{"indexed S name fits no kind", "IF (S[I001] == I002)", 9,
             ONE("ifconditionArrayFINAL", R"({"key":"S[I001]","keyType":1,"desType":1})")},
    FlowCase{"right name that fits no kind keeps the kind", "IF (I001 == S[I002])", 9,
             ONE("ifconditionArrayFINAL", R"({"desValue":"S[I002]","desType":0})")},
    FlowCase{"digital input right", "IF (I001 == DIN 2)", 9,
             ONE("ifconditionArrayFINAL", R"({"desType":7,"desValue":"DIN2","inNumRight":2,"logicType":1,"soueceType":0})")},
    FlowCase{"analog input right", "IF (I001 < AIN 4)", 9, ONE("ifconditionArrayFINAL", R"({"desType":8,"desValue":"AIN4","logicType":2})")},
    FlowCase{"output right", "IF (I001 != READ_DOUT 5)", 9,
             ONE("ifconditionArrayFINAL", R"({"desType":9,"desValue":"READ_DOUT5","logicType":6})")},
    FlowCase{"ELSE", "ELSE", 10, R"({"type":10})"},
    FlowCase{"ENDIF", "ENDIF", 12, R"({"type":12})"},
    FlowCase{"ENDWHILE", "ENDWHILE", 14, R"({"type":14})"},
    FlowCase{"ENDUNTIL", "ENDUNTIL", 88, R"({"type":88})"},
    // WAIT tails
    FlowCase{"WAIT without tail", "WAIT {(DIN1 == 1)}", 8,
             R"({"duration":0,"m_filterTime":-1,"waitConditionFinal":{"conditionGroup":[[{"key":"DIN1"}]]}})"},
    FlowCase{"WAIT T", "WAIT (DIN1 == 1) T = 2.5", 8, R"({"duration":2.5,"m_filterTime":-1})"},
    FlowCase{"WAIT NOW", "WAIT {(DIN1 == 1)} NOW = 1", 8, R"({"duration":-1,"m_filterTime":-1,"now":1})"},
    FlowCase{"WAIT T NOW", "WAIT (DIN1 == 1) T = 3 NOW = 0", 8, R"({"duration":3,"m_filterTime":-1,"now":0})"},
    FlowCase{"WAIT F NOW", "WAIT (DIN1 == 1) F = 0.5 NOW = 1", 8, R"({"duration":-1,"m_filterTime":0.5,"now":1})"},
    FlowCase{"WAIT T F NOW", "WAIT {(DIN1 == 1)} T = 4 F = 0.25 NOW = 1", 8,
             R"({"duration":4,"m_filterTime":0.25,"now":1,"desType":0,"desValue":"0"})"},
    // Timer and clocks
    FlowCase{"TIMER number", "TIMER T = 2.5", 7, R"({"paraTime":{"value":0,"data":2.5}})"},
    FlowCase{"TIMER variable", "TIMER T = GD001", 7, R"({"paraTime":{"value":5,"varname":"GD001"}})"},
    FlowCase{"TIMER indexed variable", "TIMER T = D[I001]", 7, R"({"paraTime":{"value":2,"secondvalue":1}})"},
    FlowCase{"CLKSTART", "CLKSTART ID = 2.9 GD001", 128, R"({"ID":2,"m_varname":"GD001","m_vartype":1})"},
    FlowCase{"CLKSTART local variable", "CLKSTART ID = 1 D001", 128, R"({"m_vartype":0})"},
    FlowCase{"CLKSTOP", "CLKSTOP ID = -1.5", 129, R"({"ID":-1})"},
    FlowCase{"CLKRESET", "CLKRESET ID = 3", 130, R"({"ID":3})"},
    // Labels and jumps
    FlowCase{"LABEL name", "LABEL *L1", 52, R"({"label":"[$L1$]","jumpConditionFlag":false})"},
    FlowCase{"LABEL text", "LABEL [$L1$]", 52, R"({"label":"[$L1$]"})"},
    FlowCase{"JUMP", "JUMP *L_2", 53, R"({"label":"[$L_2$]","jumpConditionFlag":false})"},
    FlowCase{"JUMP with repeated WHEN: the last counts", "JUMP *L1 WHEN (I001 == 1) WHEN {(I002 == 2)}", 53,
             R"({"jumpConditionFlag":true,"jumpCondition":{"conditionGroup":[[{"key":"I002","desValue":"2"}]]}})"},
    FlowCase{"WHEN after LABEL", "LABEL [$X$] WHEN (I001", 52, R"({"jumpConditionFlag":true})"},
    // Calls, threads, run control
    FlowCase{"CALL keeps blanks", "CALL [$a b$]", 15, R"({"jobName":"a b","lineNoToCall":0})"},
    FlowCase{"CALL name", "CALL [abc]", 15, R"({"jobName":"abc"})"},
    FlowCase{"CALL_LUAFILE", "CALL_LUAFILE [$x.lua$]", 215, R"({"luafileName":"x.lua"})"},
    FlowCase{"thread start", "PTHREAD_START [$t$] LOCAL", 90, R"({"jobName":"t","localOrGlobal":0})"},
    FlowCase{"thread end", "PTHREAD_END [t] GLOBAL", 91, R"({"jobName":"t","localOrGlobal":1})"},
    FlowCase{"thread state", "PTHREAD_STATE [abc]", 209, R"({"jobName":"abc","localOrGlobal":0})"},
    FlowCase{"thread state items: the last counts", "PTHREAD_STATE [$t$] GLOBAL I001 LOCAL GI002", 209,
             R"({"localOrGlobal":0,"m_VariableValue":"GI002"})"},
    FlowCase{"main-program thread state", "PTHREAD_STATE  MainProgram I001", 209,
             R"({"jobName":"","localOrGlobal":2,"m_VariableValue":"I001"})"},
    FlowCase{"thread items after NOP are ignored", "NOP LOCAL I001", 31, R"({"type":31})"},
    FlowCase{"PAUSERUN ALL", "PAUSERUN ALL", 111, R"({"programtype":0})"},
    FlowCase{"PAUSERUN MAIN", "PAUSERUN MAIN", 111, R"({"programtype":1})"},
    FlowCase{"PAUSERUN job", "PAUSERUN [$j 1$]", 111, R"({"programtype":2,"jobname":"j 1"})"},
    FlowCase{"CONTINUERUN MAIN", "CONTINUERUN MAIN", 112, R"({"programtype":1})"},
    FlowCase{"CONTINUERUN job", "CONTINUERUN [j]", 112, R"({"programtype":2,"jobname":"j"})"},
    FlowCase{"STOPRUN", "STOPRUN", 113, R"({"programtype":0})"},
    FlowCase{"RESTARTRUN", "RESTARTRUN", 119, R"({"programtype":0})"}),
    RowName());

// Every text here must fail the same way: result 1, no job, and the parser's syntax-error message.
TEST(FlowGrammar, RefusedLines)
{
    // Six conditions in one brace group; the table's "every operator code" row parses five, so
    // five is the most a group takes.
    std::string sixConditions = "IF {(I001 == 1) AND (I002 == 1) AND (I003 == 1) AND (I004 == 1) AND (I005 == 1) AND (I006 == 1)}";
    // Six brace groups; the table's "five groups" row parses five, so the sixth group is one too
    // many.
    std::string sixGroups = "IF {(I001 == 1)} AND {(I002 == 1)} AND {(I003 == 1)} AND {(I004 == 1)} AND {(I005 == 1)} AND {(I006 == 1)}";
    // Braced initializer of std::string, so the two named strings and the literals form one list
    // of the same type.
    for (const std::string& text : {
             std::string("IF (I001 == 1) AND (I002 == 2)"),   // two conditions need braces
             sixConditions, sixGroups,
             std::string("WHILE (I001)"),                     // ")" only after a right operand
             std::string("IF {}"),
             std::string("IF (I001 == DIN)"),
             std::string("WAIT {(DIN1 == 1)} F = 0.5"),       // F only with NOW
             std::string("WAIT {(DIN1 == 1)} NOW = 1 T = 2"), // NOW last
             std::string("WAIT {(DIN1 == 1)} F = 1 T = 2 NOW = 1"),
             std::string("WAIT"),
             std::string("CLKSTART ID = 1"),                  // needs its variable
             std::string("CONTINUERUN ALL"),
             std::string("PTHREAD_ENDALL"),
             std::string("PTHREAD_START"),
             std::string("CALL abc"),
             std::string("JUMP"),
             std::string("JUMP *L1 WHEN"),
             std::string("TIMER 5"),
             std::string("IF (D001 >= 1.23457e+06)"),         // no exponent form in job files
         }) {
        LineOutcome o = parseLine(text);
        EXPECT_EQ(o.parse.result, 1) << text;
        // A refused line must leave no job behind as well as report the error.
        EXPECT_EQ(o.parse.job, nullptr) << text;
        // Matched as a substring, so the position and token details after this prefix may vary
        // from text to text.
        EXPECT_NE(o.parse.err.find("[VELTA]Parse error:syntax error"), std::string::npos) << text;
    }
    // The sixth condition and the sixth group fail at the connective that
    // would join them.
    for (const std::string& text : {sixConditions, sixGroups}) {
        LineOutcome o = parseLine(text);
        // The trailing newline makes the match end at the token, so the message must name exactly
        // AND and not a longer word that starts with it.
        EXPECT_NE(o.parse.err.find("text : AND\n"), std::string::npos) << o.parse.err;
    }
}

// The parser checks no block structure: closers without openers and a jump to a label that is
// never defined are still accepted.
TEST(FlowGrammar, BlocksAreNotPaired)
{
    // Four flow lines plus END, parsed as one job text rather than line by line.
    ParseOutcome p = parseJobText("ENDIF\nELSE\nENDWHILE\nJUMP *NOWHERE\nEND\n");
    ASSERT_EQ(p.result, 0) << p.err;
    // Five commands: the four flow lines and END, which counts as a command of its own.
    EXPECT_EQ(p.job->getCommandCount(), 5);
}

// Whether NOW was given is tracked apart from its value, so NOW = 0 still differs from leaving NOW
// out.
TEST(FlowGrammar, NowIsWrittenOnlyWhenGiven)
{
    LineOutcome without = parseLine("WAIT (DIN1 == 1) T = 2");
    ASSERT_NE(without.command, nullptr);
    // With only T given, the JSON has no "now" member at all, rather than one holding 0.
    EXPECT_FALSE(without.command->toJson().isMember("now"));
    LineOutcome with = parseLine("WAIT (DIN1 == 1) NOW = 0");
    ASSERT_NE(with.command, nullptr);
    // The static_cast assumes this line built a WaitCommand; the table's WAIT rows show such lines
    // carry type 8.
    EXPECT_TRUE(static_cast<WaitCommand*>(with.command)->nowSet);
    // The member is written even though its value, 0, is the same as the value the JSON would hold
    // by default.
    EXPECT_TRUE(with.command->toJson().isMember("now"));
}

} // namespace
