// Motion instruction lines: moves with their speed units, PL / ACC / DEC /
// time / spin / sync items, position keys and position variables, and the
// other motion forms; lines the grammar must refuse.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "callcommands.h"
#include "grammartestutil.h"
#include "movecommand.h"
#include "program.h"

namespace {

// Job text handed to parseLine as the job's positions: P0001, P0002, the three-digit key P001 and
// the six-character key RP0001 are defined, so each row can say which key a move is expected to
// share and which it must not.
const char kPositions[] = "P0001 = 1.0\nP0002 = 2.0\nP001 = 3.0\nRP0001 = 4.0\n";

// One table row: the instruction line to parse, the numeric command type expected, a JSON object
// whose members must all appear in the instruction's JSON, and the position key whose job entry
// the move must point at.
struct MotionCase {
    const char* name;
    const char* line;
    int type;
    const char* json;       // members the instruction's JSON form must hold
    const char* position;   // key of the job position the move shares; "" none
};

// Parameterised fixture; every MotionCase row becomes its own test of BuildsTheInstruction.
class MotionTable : public testing::TestWithParam<MotionCase> {};

TEST_P(MotionTable, BuildsTheInstruction)
{
    const MotionCase& c = GetParam();
    // Each line is parsed together with kPositions, so position keys in the line can be looked up
    // in the job that parse builds.
    LineOutcome o = parseLine(c.line, kPositions);
    // A result of 0 means the line was accepted; on failure the line and the parser's error text
    // are printed so the failing row is obvious.
    ASSERT_EQ(o.parse.result, 0) << c.line << "\n" << o.parse.err;
    ASSERT_NE(o.command, nullptr) << c.line;
    EXPECT_EQ(static_cast<int>(o.command->type), c.type);
    // Only the members listed in c.json are compared, so a row checks just the fields it cares
    // about and ignores the rest of the JSON.
    expectJsonSubset(c.json, o.command->toJson(), c.line);
    // Position checks apply only to move instructions; other commands, such as USERDEFINE, stop
    // after the JSON check.
    if (MoveCommand* m = dynamic_cast<MoveCommand*>(o.command)) {
        // A non-empty key means the move must reuse the job's position object; an empty key means
        // it must hold none.
        if (*c.position) {
            // Pointer equality: the move must hold the very object the job owns, not a copy of it.
            EXPECT_EQ(m->robotPos, o.parse.job->getPosition(c.position)) << c.line;
            // Without this check the equality above would also pass if the lookup and the move
            // were both null.
            EXPECT_NE(m->robotPos, nullptr) << c.line;
        } else {
            // Rows whose key is undefined, legacy or global expect no position object at all, even
            // when the JSON still names the key.
            EXPECT_EQ(m->robotPos, nullptr) << c.line;
        }
        // Whether or not it holds a position, the move never owns it, so destroying the command
        // must leave the job's position alone.
        EXPECT_FALSE(m->ownsRobotPos);
    }
}

// In these rows m_vUnit 0 is cm/s, 1 mm/s and 2 per cent; a bound item's value is 0 for a number
// and otherwise the variable's kind code, for example I 1, D 2, B 3, GI 4 and GD 5. The numeric
// items PL, SYNC and ID truncate toward zero, so 1.9 becomes 1 and -2.7 becomes -2.
INSTANTIATE_TEST_SUITE_P(Table, MotionTable, testing::Values(
    MotionCase{"joint move with PL ACC DEC", "MOVJ P0001 VJ = 50 % PL = 0 ACC = 20 DEC = 20", 1,
               R"({"positionId":"P0001","posidtype":0,"ParaV":{"value":0,"data":50,"m_vUnit":2},
                   "ParaPL":{"value":0,"data":0},"ParaACC":{"data":20},"ParaDEC":{"data":20}})", "P0001"},
    MotionCase{"speed in cm/s", "MOVL P0002 V = 12.5 cm/s", 2, R"({"ParaV":{"data":12.5,"m_vUnit":0}})", "P0002"},
    MotionCase{"speed in mm/s", "MOVC P0002 V = 100 mm/s", 3, R"({"ParaV":{"data":100,"m_vUnit":1}})", "P0002"},
    MotionCase{"VJ with mm/s keeps the unit", "MOVJ P0001 VJ = 7 mm/s", 1, R"({"ParaV":{"m_vUnit":1}})", "P0001"},
    MotionCase{"V bound to a variable: mm/s", "MOVJ P0001 V = I003", 1,
               R"({"ParaV":{"value":1,"varname":"I003","data":0,"m_vUnit":1}})", "P0001"},
    MotionCase{"VJ bound to a variable: per cent", "MOVJ P0001 VJ = GD001", 1,
               R"({"ParaV":{"value":5,"varname":"GD001","m_vUnit":2}})", "P0001"},
    MotionCase{"position by variable", "MOVL P$I001 V = 100 mm/s", 2,
               R"({"posidtype":1,"posidname":"P$I001","positionId":"","ParaV":{"data":100,"m_vUnit":1}})", ""},
    MotionCase{"legacy global position by variable", "MOVL G$I001 V = 10 mm/s", 2,
               R"({"posidtype":1,"posidname":"GP$I001"})", ""},
    MotionCase{"legacy key is upgraded, lookup uses the key as written", "MOVJ P001 VJ = 10 %", 1,
               R"({"positionId":"P0001"})", ""},
    MotionCase{"legacy S key", "MOVJ S001 VJ = 10 %", 1, R"({"positionId":"RP0001"})", ""},
    MotionCase{"legacy R key", "MOVJ R001 VJ = 10 %", 1, R"({"positionId":"AP0001"})", ""},
    MotionCase{"legacy G key", "MOVJ G001 VJ = 10 %", 1, R"({"positionId":"GP0001"})", ""},
    MotionCase{"legacy E key", "MOVJ E001 VJ = 10 %", 1, R"({"positionId":"E0001"})", ""},
    MotionCase{"global position is never a job position", "MOVJ GP0001 VJ = 10 %", 1,
               R"({"positionId":"GP0001"})", ""},
    MotionCase{"six-character key", "MOVL RP0001 V = 1 mm/s", 2, R"({"positionId":"RP0001"})", "RP0001"},
    MotionCase{"undefined key", "MOVL P0009 V = 1 mm/s", 2, R"({"positionId":"P0009"})", ""},
    MotionCase{"PL and SYNC truncate toward zero", "MOVLEXT P0001 V = 5 mm/s PL = 1.9 ACC = 1 DEC = 2 SYNC = -2.7", 33,
               R"({"ParaPL":{"data":1},"ParaSYNC":{"data":-2,"value":0}})", "P0001"},
    MotionCase{"bindings to variables", "MOVJ P0001 V = 5 mm/s PL = B001 ACC = GI001 DEC = D002", 1,
               R"({"ParaPL":{"value":3,"varname":"B001"},"ParaACC":{"value":4,"varname":"GI001"},
                   "ParaDEC":{"value":2,"varname":"D002"}})", "P0001"},
    MotionCase{"ACC DEC without PL", "MOVL P0001 V = 5 mm/s ACC = 3.5 DEC = 4.5", 2,
               R"({"ParaACC":{"data":3.5},"ParaDEC":{"data":4.5}})", "P0001"},
    MotionCase{"spin", "MOVCA P0001 V = 5 mm/s SPIN = GD002", 4, R"({"ParaSPIN":{"value":5,"varname":"GD002"}})", "P0001"},
    MotionCase{"spin number", "MOVCADOUBLE P0001 V = 5 mm/s SPIN = 2.5", 59, R"({"ParaSPIN":{"data":2.5}})", "P0001"},
    MotionCase{"time number", "MOVJ P0001 V = 5 mm/s 2.5", 1, R"({"ParaTIME":{"value":0,"data":2.5}})", "P0001"},
    MotionCase{"time variable", "MOVJ P0001 V = 5 mm/s I005", 1, R"({"ParaTIME":{"value":1,"varname":"I005"}})", "P0001"},
    MotionCase{"last time wins", "MOVJ P0001 V = 5 mm/s 1 2 3", 1, R"({"ParaTIME":{"data":3}})", "P0001"},
    MotionCase{"frame", "IMOV P0001 V = 5 mm/s TF", 5, R"({"imovecoord":"TF"})", "P0001"},
    MotionCase{"frame glued to the unit", "SAMOV P0001 V = 5 mm/sUF#", 60, R"({"imovecoord":"UF#"})", "P0001"},
    MotionCase{"circle ID truncates", "CIL P0001 V = 5 mm/s ID = 1.9", 28, R"({"para":1})", "P0001"},
    MotionCase{"external circle begin", "CILEXT_BEGIN V = 5 mm/s ACC = 1 DEC = 1 ID = -1.5", 54,
               R"({"para":-1,"positionId":""})", ""},
    MotionCase{"times then ID is the polish ID", "MOVJ T = 3 ID = 2", 1, R"({"polish":3,"polishID":2,"para":0})", ""},
    MotionCase{"ID then times", "MOVJ ID = 2 T = 3", 1, R"({"polish":3,"polishID":1,"para":2})", ""},
    MotionCase{"polish edge", "POLISH_EDGE P0001 V = 5 mm/s TIMES = 2 ID = 3.9 ANGLE = 45.5", 109,
               R"({"polish":2,"polishID":3,"polishAngle":45.5})", "P0001"},
    MotionCase{"CTYPE", "MOVJ P0001 V = 5 mm/s CTYPE = 3", 1, R"({"ctype":3})", "P0001"},
    MotionCase{"second position replaces the first", "MOVJ P0001 V = 1 mm/s P0002 VJ = 2 %", 1,
               R"({"positionId":"P0002","ParaV":{"data":2,"m_vUnit":2}})", "P0002"},
    MotionCase{"keyword alone", "MOVS", 6, R"({"positionId":"","posidtype":0})", ""},
    MotionCase{"user-defined instruction", "USERDEFINE ID = 2.9", 171, R"({"id":2})", ""}),
    RowName());

// Maps each move keyword to the numeric type its command must carry.
TEST(MotionGrammar, EveryMoveKeywordMakesItsKind)
{
    const struct {
        const char* keyword;
        int type;
    } kinds[] = {{"MOVJ", 1}, {"MOVL", 2}, {"MOVC", 3}, {"MOVCA", 4}, {"IMOV", 5}, {"MOVS", 6},
                 {"CIL", 28}, {"MOVJEXT", 32}, {"MOVLEXT", 33}, {"MOVCEXT", 34}, {"CILEXT_BEGIN", 54},
                 {"CILEXT_MOVE", 55}, {"MOVJDOUBLE", 56}, {"MOVLDOUBLE", 57}, {"MOVCDOUBLE", 58},
                 {"MOVCADOUBLE", 59}, {"SAMOV", 60}, {"POLISH_EDGE", 109}};
    for (const auto& k : kinds) {
        // Appending only a speed keeps every line valid without a position, so the test checks
        // nothing but the keyword-to-type mapping.
        LineOutcome o = parseLine(std::string(k.keyword) + " V = 1 mm/s");
        ASSERT_EQ(o.parse.result, 0) << k.keyword << o.parse.err;
        // Each keyword has to produce a MoveCommand, not just any command with the right type
        // number.
        ASSERT_NE(dynamic_cast<MoveCommand*>(o.command), nullptr) << k.keyword;
        EXPECT_EQ(static_cast<int>(o.command->type), k.type) << k.keyword;
    }
}

TEST(MotionGrammar, MoveWithoutItemsHasNoBindings)
{
    // A bare keyword is a complete move: it needs neither a position nor a speed.
    LineOutcome o = parseLine("MOVJ");
    ASSERT_EQ(o.parse.result, 0);
    MoveCommand* m = dynamic_cast<MoveCommand*>(o.command);
    ASSERT_NE(m, nullptr);
    // With no items on the line, no parameter object is created, so every Para pointer stays null.
    EXPECT_EQ(m->ParaV, nullptr);
    EXPECT_EQ(m->ParaPL, nullptr);
    EXPECT_EQ(m->ParaACC, nullptr);
    EXPECT_EQ(m->ParaDEC, nullptr);
    EXPECT_EQ(m->ParaTIME, nullptr);
    EXPECT_EQ(m->ParaSPIN, nullptr);
    EXPECT_EQ(m->ParaSYNC, nullptr);
    // With no frame written, the move falls back to "UF".
    EXPECT_EQ(m->imovecoord, "UF");
}

// The keyword that bound a speed to a variable is written back: a joint
// speed in per cent must not come back as a linear speed in mm/s.
TEST(MotionGrammar, SpeedBoundToAVariableKeepsItsKeyword)
{
    // Both lines bind the speed to the same variable D001; they differ only in the keyword VJ or
    // V, and each has to be written back exactly as it was read.
    for (const char* line : {"MOVJ P0001 VJ = D001 PL = 0 ACC = 0 DEC = 0 0",
                             "MOVJ P0001 V = D001 PL = 0 ACC = 0 DEC = 0 0"}) {
        LineOutcome o = parseLine(line, kPositions);
        ASSERT_NE(o.command, nullptr) << line << o.parse.err;
        // toString has to reproduce the input text character for character, item order and spacing
        // included.
        EXPECT_EQ(o.command->toString(), line);
    }
}

TEST(MotionGrammar, RefusedLines)
{
    // Each text must fail as a whole, whether it is a single line or a line followed by END.
    for (const char* text : {
             "MOVJ P0001 VJ = 10 % PL = 0\nEND",   // PL needs ACC and DEC
             "MOVJ P0001 ACC = 1\nEND",            // ACC needs DEC
             "MOVJ P0001\nEND",                    // a position needs a speed
             "MOVJ P$I001\nEND",
             "MOVJ P0001 VJ = 10\nEND",            // a number speed needs its unit
             "MOVJ P0001 V=50 %",                  // V= is a keyword of its own
             "MOVJ ANGLE = 1",                     // ANGLE only after T and ID
             "MOVJ ID = 1 ANGLE = 1",
             "MOVJ CTYPE = 1.5",
             "MOVJ P0001 V = 1 mm/s PL = 0.5 ACC = 1",
             "USERDEFINE 2",
         }) {
        LineOutcome o = parseLine(text, kPositions);
        // A result of 1 means the parse was refused.
        EXPECT_EQ(o.parse.result, 1) << text;
        // A refused parse leaves no job behind for the caller.
        EXPECT_EQ(o.parse.job, nullptr) << text;
        // Every refusal reports the same generic syntax error text, whatever the rule that was
        // broken.
        EXPECT_NE(o.parse.err.find("[VELTA]Parse error:syntax error"), std::string::npos) << text;
    }
}

TEST(MotionGrammar, LineNumbersAndDisable)
{
    // Text lines: 1 NOP, 2 MOVJ, 3 blank, 4 MOVL with DISABLE, 5 END.
    ParseOutcome p = parseJobText("NOP\nMOVJ P0001 VJ = 1 %\n\nMOVL P0001 V = 1 mm/s DISABLE\nEND\n");
    ASSERT_EQ(p.result, 0) << p.err;
    std::vector<Command*> list = commandsOf(*p.job);
    // The blank line produces no command, which leaves NOP, the two moves and END.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1]->lineNo, 3);   // the blank line after it is counted
    // A move without DISABLE is not marked logout.
    EXPECT_FALSE(list[1]->logout);
    EXPECT_EQ(list[2]->lineNo, 4);
    // A trailing DISABLE marks the move as logout while still building it.
    EXPECT_TRUE(list[2]->logout);
}

} // namespace
