#pragma once
// Helpers shared by the job-file scanner and the grammar actions: token
// texts, number conversion and formatting that do not depend on the
// process locale, and the scanner's failure flag that the parser driver
// reads.
#include <string>

class Command;
class CommandCondition;
class CommandConditionFINAL;

namespace ovk {

// A heap copy (malloc) of a token's text, NUL-terminated, each NUL byte
// inside it a blank; released with free() by the rule that consumes the
// token or by the parser's destructor.
char* parserTokenText(const char* text, int length);

// The INTEGER token's value: an optional sign and decimal digits;
// values beyond the 32-bit range saturate at INT_MIN / INT_MAX.
int parserIntegerValue(const char* text, int length);

// The NUMBER token's value: [+-]digits.digits* read as a decimal number
// whatever the locale; a magnitude beyond the double range gives the
// largest finite double of its sign, one below it a zero of the same sign.
double parserNumberValue(const char* text, int length);

// A number that lands in an integer member: truncated toward zero and
// clamped to the int range (never undefined for large values).
int parserTruncate(double value);

// prefix followed by the decimal integer ("DIN" and 3 give "DIN3").
std::string parserFormatInt(const char* prefix, int value);
// The number as printf's "%g" writes it in the C locale (six significant
// digits; 1.5 -> "1.5", 1234567.0 -> "1.23457e+06").
std::string parserFormatG(double value);
// The number as printf's "%.6f" writes it in the C locale (1.5 ->
// "1.500000"); the whole text, however long the number.
std::string parserFormatFixed(double value);

// The text without its first `front` and last `back` characters ("" when it
// is shorter): [abc] -> abc, [$a b$] -> a b.
std::string parserStripText(const char* text, std::size_t front, std::size_t back);
// The text between the first "[" and the last "]" of a line such as
// "ROBOTTYPE = [R 6]" ("R 6").
std::string parserBracketValue(const std::string& line);

// The note instruction (type 127) of a note block, its "note" the whole
// block text with "##" and "$$"; null while the note class is not built in.
Command* parserMakeNote(const char* text);

// ---- flow-control and condition forms ----

// A thread instruction of `type` for the job named by a [name] (strip 1) or
// [$name$] (strip 2) token text.
Command* parserMakeThread(int type, const char* text, std::size_t strip);
// A run-control instruction; `text` (stripped like a thread's name) names
// the job when programtype is 2, else it is null.
Command* parserMakeRun(int type, int programtype, const char* text, std::size_t strip);
// WAIT with its condition (taken over) and tail values.
Command* parserMakeWait(CommandConditionFINAL* condition, double duration, double filterTime,
                        bool nowSet, int now);
// LABEL or JUMP; the label is stored bracketed: *L1 -> [$L1$], [$L1$] as is.
Command* parserMakeLabel(int type, const char* text);

// The variable kind of a condition operand by the first letters of its
// name: I 1, D 2, B or A 3, GI 4, GD 5, GB or GA 6; 0 when none fits.
int parserConditionVarKind(const char* name);
// A new condition whose left operand is port `number` of the kind `prefix`
// ("DIN" and 3 give the key DIN3).
CommandCondition* parserPortCondition(const char* prefix, int keyType, int number);
// Sets the operator and a port as the right operand of `condition`.
void parserPortOperand(CommandCondition* condition, int logicType, const char* prefix, int desType, int number);
// A single condition as the whole condition of an instruction: one group
// holding just it.
CommandConditionFINAL* parserWrapCondition(CommandCondition* condition);

// Whether the scanner hands the parser a heap string with this token.
bool parserTokenOwnsText(int token);

// ---- the state of one parse ----
// Defined with the parser (jobgrammar.y): the library's own copy of the
// reader has a set of its own (jobreader.h).

// The line (yylineno, counted from 0) of the last syntax error; -1 until
// one is reported.
void parserNoteError(int line);
int parserLastErrorLine();
// While set, syntax errors are recorded but not written to standard error,
// and a complete parse prints no completion line (a job text that the
// writer reads back to check it is not a file the user opened).
void parserSetErrorsQuiet(bool quiet);
bool parserErrorsQuiet();

// The scanner reports a fatal condition; the parser driver takes the flag
// once per parse.
void parserNoteScannerFailure();
bool parserTakeScannerFailure();

} // namespace ovk
