// Job file writer: the job program as a job file.
#include "program.h"

#include "linetext.h"

#include <ctime>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>

// Null entries are skipped, so the line count can be lower than the list's size.
std::string CommandSegment::toString() const
{
    std::string out;
    for (const Command* c : *commands) {
        if (!c)
            continue;
        out += c->toString();
        out += '\n';
    }
    return out;
}

bool PositionSegment::isWritten(const RobotPos* pos)
{
    // GP, GE and kind-0 positions get no line; a null pointer counts as not written.
    return pos && pos->ctype != RobotPos::POS_NONE && pos->ctype != RobotPos::POS_GP
           && pos->ctype != RobotPos::POS_GE;
}

std::string PositionSegment::toString() const
{
    // The map is ordered by key, so the lines come out in key order (P0001 before P0002).
    std::string out;
    for (const auto& entry : positions) {
        RobotPos* pos = entry.second;
        if (!isWritten(pos))
            continue;
        out += pos->toString();
        out += '\n';
    }
    return out;
}

std::string VariantSegment::toString() const
{
    std::ostringstream out;
    // The classic locale keeps the decimal point a "." and stops digit grouping, whatever the
    // process's global locale is, so the reader can parse the numbers back.
    out.imbue(std::locale::classic());
    for (const auto& v : ioVariants)
        out << ovk::lineText(v.first) << " = " << (v.second ? 1 : 0) << " \n";
    for (const auto& v : intVariants)
        out << "INTV " << ovk::lineText(v.first) << " = " << v.second << " \n";
    // This is set after the integer lines, so only reals get four fixed decimals: 1.5 is written
    // as 1.5000.
    out << std::fixed << std::setprecision(4);
    for (const auto& v : doubleVariants)
        out << "FLOATV " << ovk::lineText(v.first) << " = " << ovk::finiteValue(v.second) << " \n";
    for (const auto& v : boolVariants)
        out << "BOOLV " << ovk::lineText(v.first) << " = " << (v.second ? 1 : 0) << " \n";
    return out.str();
}

std::string programNoteSegment::toString() const
{
    // An empty version is written as 1.0.5.
    return "PROVERSION = [" + (proVersion.empty() ? std::string("1.0.5") : ovk::lineText(proVersion)) + "]\n";
}

std::string RobotTypeSegment::toString() const
{
    return "ROBOTTYPE = [" + ovk::lineText(robotType) + "]\nDOUBLEROBOT = [" + ovk::lineText(wetherDB) + "]\n";
}

std::string ProgramJOB::toString() const
{
    std::string out;
    if (positionSegment)
        out += positionSegment->toString();
    if (variantSegment)
        out += variantSegment->toString();
    if (commandSegment)
        out += commandSegment->toString();
    return out;
}

namespace {
long lineCount(const std::string& text)
{
    // Counts line feeds; text that does not end in one still counts its last line as part of the
    // next.
    long n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}
} // namespace

std::string ProgramJOB::fileText(const std::string& date, std::vector<int>* instructionLines) const
{
    // Not a position count: the instructions between NOP and END.
    const long between = (commandSegment ? static_cast<long>(commandSegment->commands->size()) : 0L) - 2;
    std::string out;
    out += "//DIR\n";
    out += "//JOB\n";
    out += "//NAME " + ovk::commentText(jobName) + "\n";
    out += "//POS\n";
    // With NOP, three instructions and END (size 5), NPOS is 3.
    out += "///NPOS " + std::to_string(between) + ",0,0,0,0,0\n";
    out += "///POSTYPE PULSE\n";
    out += "///PULSE\n";
    if (positionSegment)
        out += positionSegment->toString();
    if (variantSegment)
        out += variantSegment->toString();
    out += "//INSTRUCTION\n";
    out += "///DATE " + ovk::commentText(date) + "\n";
    // A job without these segments still gets complete header lines, so
    // that the file reads back.
    out += robotTypeSegment ? robotTypeSegment->toString() : RobotTypeSegment().toString();
    out += noteSegment ? noteSegment->toString() : programNoteSegment().toString();
    if (!commandSegment)
        return out;
    if (!instructionLines)
        return out + commandSegment->toString();
    instructionLines->clear();
    long line = lineCount(out) + 1;
    for (const Command* c : *commandSegment->commands) {
        if (!c)
            continue;
        const std::string text = c->toString();
        instructionLines->push_back(static_cast<int>(line));
        out += text;
        out += '\n';
        // An instruction whose text holds line feeds moves every later start down; one inner line
        // feed adds 2 instead of 1.
        line += lineCount(text) + 1;
    }
    return out;
}

std::string getSysTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &now) != 0)
        return std::string();
#else
    // If the local-time conversion fails, the result is an empty string, not a zero date.
    if (!localtime_r(&now, &local))
        return std::string();
#endif
    char buf[64];
    // strftime returns 0 when the text does not fit in the buffer, which also gives an empty
    // string.
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M:%S", &local);
    return std::string(buf, n);
}
