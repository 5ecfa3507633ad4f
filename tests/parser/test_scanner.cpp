// The job-file scanner: token classes, keywords, skipped text, values and
// line counting.
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jobgrammar.hpp"
#include "jobparser.h"
#include "parsertestutil.h"

namespace {

// A compact picture of a token stream: "NAME" for a keyword, "CLASS:text"
// for a text token, "INTEGER:n", "NUMBER:x", "SPEEDUNIT:n".
std::string picture(const std::vector<ScannedToken>& tokens)
{
    // Each token's piece is appended after a single space, except the first, so an empty stream
    // gives an empty string and no token leaves a trailing blank.
    std::string out;
    for (const ScannedToken& t : tokens) {
        if (!out.empty())
            out += ' ';
        switch (t.token) {
        case TOK_POSNAME: out += "POSNAME:" + t.text; break;
        case TOK_LABELNAME: out += "LABELNAME:" + t.text; break;
        case TOK_MOVETYPE: out += "MOVETYPE:" + t.text; break;
        case TOK_HASHTEXT: out += "HASHTEXT:" + t.text; break;
        case TOK_NOTEBLOCK: out += "NOTEBLOCK:" + t.text; break;
        case TOK_BRNAME: out += "BRNAME:" + t.text; break;
        case TOK_BRTEXT: out += "BRTEXT:" + t.text; break;
        case TOK_VERSIONTEXT: out += "VERSIONTEXT:" + t.text; break;
        case TOK_VAR: out += "VAR:" + t.text; break;
        case TOK_POSVARREF: out += "POSVARREF:" + t.text; break;
        case TOK_IOVARREF: out += "IOVARREF:" + t.text; break;
        case TOK_ADDRTYPE: out += "ADDRTYPE:" + t.text; break;
        case TOK_UCOORD: out += "UCOORD:" + t.text; break;
        case TOK_TCOORD: out += "TCOORD:" + t.text; break;
        case TOK_IOPORT: out += "IOPORT:" + t.text; break;
        case TOK_FRAME: out += "FRAME:" + t.text; break;
        // INTEGER and SPEEDUNIT both show ival; the table fixes the unit codes as cm/s 0, mm/s 1
        // and % 2.
        case TOK_INTEGER: out += "INTEGER:" + std::to_string(t.ival); break;
        case TOK_SPEEDUNIT: out += "SPEEDUNIT:" + std::to_string(t.ival); break;
        case TOK_NUMBER: {
            char buf[64];
            // %g drops trailing zeros and a bare point, so 1.250 shows as "NUMBER:1.25" and "5."
            // as "NUMBER:5"; it keeps six significant digits, so the picture cannot tell apart
            // values that differ only further down.
            std::snprintf(buf, sizeof buf, "%g", t.dval);
            out += std::string("NUMBER:") + buf;
            break;
        }
        case TOK_MOVJ: out += "MOVJ"; break;
        case TOK_MOVJEXT: out += "MOVJEXT"; break;
        case TOK_V_EQ: out += "V="; break;
        case TOK_V: out += "V"; break;
        case TOK_EQ: out += "="; break;
        case TOK_EQEQ: out += "=="; break;
        case TOK_LE: out += "<="; break;
        case TOK_COMMA: out += ","; break;
        case TOK_HASH: out += "#"; break;
        case TOK_F: out += "F"; break;
        case TOK_T: out += "T"; break;
        case TOK_TO: out += "TO"; break;
        case TOK_G: out += "G"; break;
        case TOK_R: out += "R"; break;
        case TOK_AO: out += "AO"; break;
        case TOK_END: out += "END"; break;
        case TOK_ENDIF: out += "ENDIF"; break;
        case TOK_NOP: out += "NOP"; break;
        case TOK_DOUBLE: out += "DOUBLE"; break;
        case TOK_DISABLE: out += "DISABLE"; break;
        case TOK_ROBOTTYPE: out += "ROBOTTYPE"; break;
        case TOK_ROBOTTYPE_EMPTY: out += "ROBOTTYPE=[]"; break;
        case TOK_ROBOTTYPE_TEXT: out += "ROBOTTYPE_TEXT:" + t.text; break;
        case TOK_DOUBLEROBOT_TEXT: out += "DOUBLEROBOT_TEXT:" + t.text; break;
        case TOK_IOVARIABLE: out += "IOVARIABLE:" + t.text; break;
        case TOK_DOUBLEROBOT_EMPTY: out += "DOUBLEROBOT=[]"; break;
        case TOK_MainProgram: out += "MainProgram"; break;
        case TOK_PTHREAD_END: out += "PTHREAD_END"; break;
        case TOK_ALL: out += "ALL"; break;
        // An unlisted token class prints as "#" followed by its numeric code, which stays distinct
        // from TOK_HASH's bare "#" because digits follow.
        default: out += "#" + std::to_string(t.token); break;
        }
    }
    return out;
}

// One table row: the scanner input and the picture its tokens must give.
struct ScanCase {
    const char* input;
    const char* tokens;
};

class ScannerTokens : public testing::TestWithParam<ScanCase> {};

TEST_P(ScannerTokens, CutsTextAsTheRulesSay)
{
    // The input is streamed on failure, because gtest names the case only by its index and label.
    EXPECT_EQ(picture(scanText(GetParam().input)), GetParam().tokens) << "input: " << GetParam().input;
}

// Rows fix, among other things, that a signed literal past int range saturates (99999999999 gives
// 2147483647, 2147483648 gives 2147483647 too), that ".5" yields INTEGER:5, and that text the
// rules don't match ("HELLO", lowercase "movj", control and non-ASCII bytes) yields no token.
INSTANTIATE_TEST_SUITE_P(Table, ScannerTokens, testing::Values(
    // Glued parameter keywords and the longest match.
    ScanCase{"MOVJ V=10", "MOVJ V= INTEGER:10"},
    ScanCase{"V = 10", "V = INTEGER:10"},
    ScanCase{"ENDIF MOVJEXT", "ENDIF MOVJEXT"},
    ScanCase{"PTHREAD_ENDALL", "PTHREAD_END ALL"},
    // Numbers.
    ScanCase{".5", "INTEGER:5"},
    ScanCase{"5.", "NUMBER:5"},
    ScanCase{"-3 +4", "INTEGER:-3 INTEGER:4"},
    ScanCase{"- + 1.250", "NUMBER:1.25"},
    ScanCase{"ON OFF", "INTEGER:1 INTEGER:0"},
    ScanCase{"99999999999 -99999999999", "INTEGER:2147483647 INTEGER:-2147483648"},
    ScanCase{"2147483647 -2147483648 2147483648", "INTEGER:2147483647 INTEGER:-2147483648 INTEGER:2147483647"},
    // Address types.
    ScanCase{"1x 4x-bit", "ADDRTYPE:1x ADDRTYPE:4x-bit"},
    ScanCase{"10x", "INTEGER:10"},
    ScanCase{"0x1F", "ADDRTYPE:0x INTEGER:1 F"},
    // Position keys and references.
    ScanCase{"P0001 P001 P00012", "POSNAME:P0001 POSNAME:P001 POSNAME:P0001 INTEGER:2"},
    ScanCase{"S001 R001 G001 GP001 AE0001 RE0001 GE0012",
             "POSNAME:S001 POSNAME:R001 POSNAME:G001 POSNAME:GP001 POSNAME:AE0001 POSNAME:RE0001 POSNAME:GE0012"},
    ScanCase{"P$I001 GP$GI002 G$I003", "POSVARREF:P$I001 POSVARREF:GP$GI002 POSVARREF:G$I003"},
    ScanCase{"AIN$I001 DIN$GI002", "IOVARREF:AIN$I001 IOVARREF:DIN$GI002"},
    // Variables and single letters.
    ScanCase{"A AO GA G R I001 GD12 [-] D[I001] S[GI002]",
             "VAR:A AO VAR:GA G R VAR:I001 VAR:GD12 VAR:[-] VAR:D[I001] VAR:S[GI002]"},
    ScanCase{"AXIS", "VAR:A VAR:I"},
    // Frames and frame components.
    ScanCase{"TX TF TO T T,", "TCOORD:TX FRAME:TF TO T TCOORD:T,"},
    ScanCase{"UF UX UF# RF", "FRAME:UF UCOORD:UX FRAME:UF# FRAME:RF"},
    ScanCase{"OT# IGH# cm/s mm/s %", "IOPORT:OT# IOPORT:IGH# SPEEDUNIT:0 SPEEDUNIT:1 SPEEDUNIT:2"},
    // Texts in markers.
    ScanCase{"#abc# x #def#", "HASHTEXT:#abc# x #def#"},
    ScanCase{"##", "HASHTEXT:##"},
    ScanCase{"##note$$", "NOTEBLOCK:##note$$"},
    ScanCase{"##$$", "HASHTEXT:##"},
    ScanCase{"# x", "#"},
    ScanCase{"[abc] [$a b$] [1.0.5] *L_1 MovJ", "BRNAME:[abc] BRTEXT:[$a b$] VERSIONTEXT:[1.0.5] LABELNAME:*L_1 MOVETYPE:MovJ"},
    // Shared tokens and skipped text.
    ScanCase{"DOUBLE FLOAT", "DOUBLE DOUBLE"},
    ScanCase{"HELLO NOP", "NOP"},
    ScanCase{"movj NOP", "NOP"},
    ScanCase{"NOP // END\nEND", "NOP END"},
    ScanCase{"//NAME JOB\n///DATE 2022.08.05\nNOP", "NOP"},
    ScanCase{"NOP\r\nEND\r\n", "NOP END"},
    ScanCase{"\x01\x7f\xe4\xbd\xa0 NOP", "NOP"},
    ScanCase{"MainProgram", "MainProgram"},
    // What the writer produces for an empty robot type or cooperative flag.
    ScanCase{"ROBOTTYPE = [] DOUBLEROBOT = []", "ROBOTTYPE=[] DOUBLEROBOT=[]"},
    ScanCase{"ROBOTTYPE = [R]", "ROBOTTYPE_TEXT:ROBOTTYPE = [R]"},
    // Robot-type and cooperative texts of any printable characters but
    // brackets and "//"; otherwise the pieces as before.
    ScanCase{"ROBOTTYPE = [R-6 X/1]", "ROBOTTYPE_TEXT:ROBOTTYPE = [R-6 X/1]"},
    ScanCase{"DOUBLEROBOT\t=[0]", "DOUBLEROBOT_TEXT:DOUBLEROBOT\t=[0]"},
    ScanCase{"ROBOTTYPE =\n[R]", "ROBOTTYPE = BRNAME:[R]"},
    ScanCase{"ROBOTTYPE = [a[R]", "ROBOTTYPE = BRNAME:[R]"},
    ScanCase{"ROBOTTYPE = [a//b]", "ROBOTTYPE ="},
    // An IO variable line only at the head of a file, at a line's start.
    ScanCase{"X1 = 1\nK20 =0", "IOVARIABLE:X1 = 1 IOVARIABLE:K20 =0"},
    ScanCase{"P0001 = I001\nY7 = 0", "POSNAME:P0001 = VAR:I001 IOVARIABLE:Y7 = 0"},
    ScanCase{"NOP\nX1 = 1", "NOP INTEGER:1 = INTEGER:1"},
    ScanCase{"a X1 = 1", "INTEGER:1 = INTEGER:1"},
    ScanCase{"ROBOTTYPE = ", "ROBOTTYPE ="}),
    // The row's number (inputs such as "##" and "##$$" have no letter to
    // tell them apart) and the first words of its input: 07_ON_OFF.
    [](const testing::TestParamInfo<ScanCase>& info) {
        char number[8];
        // Index 7 gives "07_"; the buffer holds up to five digits plus the underscore and the
        // terminator.
        std::snprintf(number, sizeof number, "%02zu_", info.index);
        // Only the first 32 characters of the label are kept, so long inputs still give short test
        // names.
        return number + caseLabel(info.param.input).substr(0, 32);
    });

TEST(Scanner, CountsLineFeedsOfBlanksNoteBlocksAndBracketedTexts)
{
    const auto tokens = scanText("NOP\n\n##a\nb\nc$$\n[$x\ny$] END\r\n");
    // Blank lines, the note block and the bracketed text give no extra tokens: NOP, NOTEBLOCK,
    // BRTEXT and END are the only four.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].line, 0);
    EXPECT_EQ(tokens[1].line, 4);   // two line feeds before, two inside
    EXPECT_EQ(tokens[1].text, "##a\nb\nc$$");
    EXPECT_EQ(tokens[2].line, 6);
    EXPECT_EQ(tokens[3].line, 6);
    // Carriage returns stay inside marked texts.
    const auto crlf = scanText("##a\r\nb$$");
    ASSERT_EQ(crlf.size(), 1u);
    EXPECT_EQ(crlf[0].text, "##a\r\nb$$");
    // Only the "\n" inside the block is counted, so the line is 1.
    EXPECT_EQ(crlf[0].line, 1);
}

TEST(Scanner, ReadsNumbersWhateverTheLocale)
{
    // A locale whose decimal mark is a comma, when the system has one. The
    // test run of scripts/test.sh installs one and names it in
    // OVK_COMMA_LOCALE: there the case must run, not skip.
    const char* required = std::getenv("OVK_COMMA_LOCALE");
    // Several spellings are tried because locale names differ between systems; a set environment
    // variable replaces the whole list.
    std::vector<std::string> candidates = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    if (required && *required)
        candidates = {required};
    // The name is copied into a std::string because a later setlocale call may overwrite the
    // buffer the returned pointer refers to.
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    for (const std::string& name : candidates) {
        // A locale counts only if it both loads and really uses "," as its decimal mark; the loop
        // stops at the first such one.
        if (std::setlocale(LC_NUMERIC, name.c_str()) && std::string(std::localeconv()->decimal_point) == ",") {
            switched = true;
            break;
        }
    }
    // Under a comma locale a conversion that followed the locale would stop at the ".", reading
    // "1.5" as 1, so these values show whether the scanner ignores the locale.
    const auto tokens = scanText("1.5 -0.25 12345678901234567890.5");
    // The old locale is restored before any ASSERT, because an early return from a failed
    // assertion would otherwise leave later tests in the comma locale.
    std::setlocale(LC_NUMERIC, old.c_str());
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_DOUBLE_EQ(tokens[0].dval, 1.5);
    EXPECT_DOUBLE_EQ(tokens[1].dval, -0.25);
    EXPECT_DOUBLE_EQ(tokens[2].dval, 12345678901234567890.5);
    // When a locale is required, not finding it is a failure rather than a skip.
    if (required && *required) {
        ASSERT_TRUE(switched) << "OVK_COMMA_LOCALE=" << required << " is no comma-decimal locale here";
    }
    // The skip comes last, so the values are still checked in the current locale when no comma
    // locale is found.
    if (!switched)
        GTEST_SKIP() << "no comma-decimal locale installed; checked in the C locale only";
}

TEST(Scanner, LongTokensAndExtremeNumbers)
{
    // A token far longer than the 16384-byte buffer makes it grow.
    std::string note = "##" + std::string(100000, 'x') + "$$";
    auto tokens = scanText("NOP " + note + " END");
    ASSERT_EQ(tokens.size(), 3u);
    // The note is 100004 bytes: the 100000 x's plus the four marker characters. An equal length
    // means nothing was cut at the buffer boundary.
    EXPECT_EQ(tokens[1].text.size(), note.size());

    // 400 nines is beyond the largest double, so the checks below only ask for magnitudes above
    // 1e300, which an infinity also meets.
    const std::string huge = std::string(400, '9') + ".0";
    const std::string tiny = "0." + std::string(400, '0') + "1";
    tokens = scanText(huge + " -" + huge + " " + tiny + " " + std::string(5000, '7'));
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_GT(tokens[0].dval, 1e300);
    EXPECT_LT(tokens[1].dval, -1e300);
    // 1e-401 is below the smallest subnormal double, so the value underflows to exactly 0.0.
    EXPECT_EQ(tokens[2].dval, 0.0);
    // 5000 digits with no point saturate to INT_MAX, as 99999999999 does in the table.
    EXPECT_EQ(tokens[3].ival, INT_MAX);
}

TEST(Scanner, ClearcurBuffEmptiesTheCurrentBufferAndIsSafeWithoutOne)
{
    // Called before any buffer has been pushed, this must simply return.
    clearcurBuff();   // no buffer stack at all
    yy_scan_string("NOP END");
    EXPECT_EQ(yylex(), TOK_NOP);
    clearcurBuff();
    // Clearing the current buffer drops the unread " END", so the next yylex call reports end of
    // input (0) instead of TOK_END.
    EXPECT_EQ(yylex(), 0);
    yylex_destroy();
    // After yylex_destroy the global line counter must be back at 1, so later scans do not inherit
    // lines counted here.
    EXPECT_EQ(yylineno, 1);
}

} // namespace
