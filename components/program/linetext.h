#pragma once
// Text pieces of job-file lines.
//
// Instruction lines write reals with six significant digits, as a default
// output stream does, but never in exponent form: the job-file reader only
// reads plain decimals, so 1.5e+06 is written 1500000 and 1e-05 0.00001.
// Every text that goes into a line passes through lineText(): a carriage
// return or line feed inside a stored name or text would otherwise split the
// line and smuggle further instructions into the program.
#include <string>
#include <type_traits>

class Command;

namespace ovk {

// A value the reader can read back: infinity becomes the largest finite
// double of its sign and not-a-number 0 (the reader has no text for
// either; it reads an over-range literal as the largest finite double).
double finiteValue(double value);

// Counts, while it lives, what the line writer meets on this thread that a
// line cannot hold as given: a file whose text holds a stand-in for one is
// not saved. Watches nest; each sees what happens in its time.
class WriterWatch {
public:
    enum Kind {
        // A value that is not a finite number (finiteValue()).
        NonFinite,
        // A text written otherwise than given: a line break, or a "#" or
        // "$" in a bracketed name or a note, made a blank.
        ChangedText,
    };
    explicit WriterWatch(Kind kind);
    ~WriterWatch();
    WriterWatch(const WriterWatch&) = delete;
    WriterWatch& operator=(const WriterWatch&) = delete;

    int count() const { return m_count; }
    // The first one met: "nan", "inf" or "-inf", or the text as given.
    const std::string& first() const { return m_first; }

    // Counted by every watch of `kind` on this thread.
    static void note(Kind kind, const std::string& what);

private:
    WriterWatch* m_outer;
    Kind m_kind;
    int m_count = 0;
    std::string m_first;
};

class NonFiniteWatch : public WriterWatch {
public:
    NonFiniteWatch() : WriterWatch(NonFinite) {}
};

class TextChangeWatch : public WriterWatch {
public:
    TextChangeWatch() : WriterWatch(ChangedText) {}
};

// "nan", "inf" or "-inf" for a value that is not a finite number.
std::string nonFiniteText(double value);

// Six significant digits, trailing zeros and a trailing point dropped, plain
// decimal notation, independent of the process locale ("0" for -0.0;
// non-finite values as finiteValue() makes them). A whole number beyond the int range
// keeps ".0" (1e12 is written 1000000000000.0), so that the reader takes it
// as a real instead of saturating it as an integer.
std::string lineNumber(double value);

// A stored value text (a number or a variable name, as the reader or a host
// gave it): a decimal number in exponent form ("1.23457e+06", "1e-05") is
// rewritten by lineNumber(), every other text is returned unchanged.
std::string lineValue(const std::string& text);

// `text` with every CR and LF replaced by one blank (a TextChangeWatch
// counts the change).
std::string lineText(const std::string& text);
// The same for a comment line (//NAME, ///DATE), which the reader passes
// over: nothing is lost, nothing counted.
std::string commentText(const std::string& text);

// A note block as the reader takes it: "##", a body of at least one
// character without "#" or "$" (line breaks allowed), "$$". A text that
// already is one such block is returned unchanged (so stored files keep
// their notes byte for byte); any other text becomes one: its own opening
// "##" and closing "$$" are kept as the markers (those it lacks are added),
// and every other "#" or "$" becomes a blank (an empty body one blank), so
// that no terminator inside the text can end the block early and let the
// rest be read as instructions. Every such change is counted
// (TextChangeWatch): adding a marker too, since the reader gives the block
// back, markers and all, not the text it was made of.
std::string noteBlock(const std::string& text);
// Whether noteBlock() keeps every character of `text`: its body (the text
// without its own "##" and "$$") is not empty and holds no "#" or "$".
bool noteKeepsText(const std::string& text);
// For a text noteKeepsText() keeps: the block the file holds for it, that
// is the text with the markers it lacks added ("a" gives "##a$$"). What
// the reader gives back, so a model holding this form stores and reopens
// the same. Counts nothing.
std::string noteForm(const std::string& text);

// A name written between "[$" and "$]" (a job, script, thread or text
// name): every "#" and "$" becomes a blank (counted as a change), so that a
// name cannot close its bracket early and let the rest of the line be read
// as further instructions. Names the reader gives back never hold either
// character.
std::string bracketName(const std::string& text);
// Whether `text` stands between "[$" and "$]" as given and reads back as
// itself: not empty, no "#", "$", CR or LF.
bool isBracketName(const std::string& text);

// A label as stored ("*NAME" or "[$NAME$]"): a bracketed label keeps its
// markers and its name goes through bracketName(); *NAME with a name the
// reader keeps whole (one to eight letters, digits or "_") is written in the
// form the reader makes of it, [$NAME$]; in any other label every "#" and
// "$" becomes a blank.
std::string labelText(const std::string& label);

// A number text from a host put through the number rule: `text` must be a
// decimal number ([+-], digits with an optional point and decimals or a
// point and decimals, an optional exponent) within the double range. A
// text the reader reads as it stands (digits with or without a point and
// decimals) is written to `out` unchanged, any other by lineNumber(); with
// `integer` it must be a whole number within the int range and is written
// without a point. False for any other text.
bool numberText(const std::string& text, std::string& out, bool integer = false);

// Whether `text` is a variable name as the reader takes it: an optional G,
// A, B, D or I and digits (the bare letter too), "[-]", or an indexed name
// such as D[I001].
bool isVariableName(const std::string& text);
// An IO variable name as the reader takes it: H, K, X, Y or Z and digits
// (X1, Y12), the only names whose line "name = 1" cannot be read as
// anything else.
bool isIoVariableName(const std::string& text);
// A job-file format version as the reader takes it: three one-digit numbers
// separated by points (1.0.5).
bool isVersionText(const std::string& text);
// Whether `text` reads back as itself between the brackets of a header line
// (ROBOTTYPE = [text]): empty, or printable ASCII characters other than "["
// and "]" with no "//" (which would begin a comment).
bool isBracketText(const std::string& text);
// A position key as the reader takes it (P0001, E0001, RP0001, AP0001,
// GP0001, the three-digit legacy keys P001, S001, ...).
bool isPositionKey(const std::string& text);
// A position chosen by an integer variable (P$I001, GP$GI002, ...).
bool isPositionReference(const std::string& text);

// Whether `text` is a move word the reader takes inside compound
// instructions: "Mov" and one capital letter (MovJ, MovL, ...).
bool isMoveWord(const std::string& text);

// Builds one instruction line piece by piece:
//   ovk::LineBuilder line;
//   line << "AITOON AIN" << ain << " AOUT" << aout << "  " << para1;
//   return line.finish(*this);          // appends " DISABLE" when disabled
class LineBuilder {
public:
    LineBuilder& operator<<(const std::string& text);   // through lineText()
    LineBuilder& operator<<(const char* text);          // through lineText()
    LineBuilder& operator<<(char c);
    LineBuilder& operator<<(bool value);                // "1" or "0"
    LineBuilder& operator<<(double value);              // lineNumber()
    LineBuilder& operator<<(float value) { return *this << static_cast<double>(value); }
    template <class T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value
                                            && !std::is_same<T, char>::value, int> = 0>
    LineBuilder& operator<<(T value)
    {
        m_text += std::to_string(value);
        return *this;
    }

    // Appends `text` unchanged. Only for content that is a block of lines by
    // design (the note instruction); everything else uses operator<<.
    LineBuilder& raw(const std::string& text);

    const std::string& str() const { return m_text; }
    bool empty() const { return m_text.empty(); }
    // The line followed by the instruction's disabled marker.
    std::string finish(const Command& command) const;

private:
    std::string m_text;
};

} // namespace ovk
