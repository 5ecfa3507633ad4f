#pragma once
// Helpers shared by the job-file scanner and the grammar actions: token
// texts, number conversion and formatting that do not depend on the
// process locale, and the scanner's failure flag that the parser driver
// reads.
#include <string>

class Command;

namespace ovk {

// A heap copy (malloc) of a token's text, NUL-terminated; released with
// free() by the rule that consumes the token or by the parser's destructor.
char* parserTokenText(const char* text, int length);

// The INTEGER token's value: an optional sign and decimal digits;
// values beyond the 32-bit range saturate at INT_MIN / INT_MAX.
int parserIntegerValue(const char* text, int length);

// The NUMBER token's value: [+-]digits.digits* read as a decimal number
// whatever the locale; a magnitude beyond the double range gives
// +-HUGE_VAL, one below it a zero of the same sign.
double parserNumberValue(const char* text, int length);

// A number that lands in an integer member: truncated toward zero and
// clamped to the int range (never undefined for large values).
int parserTruncate(double value);

// prefix followed by the decimal integer ("DIN" and 3 give "DIN3").
std::string parserFormatInt(const char* prefix, int value);
// The number as printf's "%g" writes it in the C locale (six significant
// digits; 1.5 -> "1.5", 1234567.0 -> "1.23457e+06").
std::string parserFormatG(double value);

// The text without its first `front` and last `back` characters ("" when it
// is shorter): [abc] -> abc, [$a b$] -> a b.
std::string parserStripText(const char* text, std::size_t front, std::size_t back);

// The note instruction (type 127) of a note block, its "note" the whole
// block text with "##" and "$$"; null while the note class is not built in.
Command* parserMakeNote(const char* text);

// Whether the scanner hands the parser a heap string with this token.
bool parserTokenOwnsText(int token);

// The scanner reports a fatal condition; the parser driver takes the flag
// once per parse.
void parserNoteScannerFailure();
bool parserTakeScannerFailure();

} // namespace ovk
