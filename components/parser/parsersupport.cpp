#include "parsersupport.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "callcommands.h"
#include "commandfactory.h"
#include "condition.h"
#include "flowcommands.h"
#include "timingcommands.h"
#include "jobgrammar.hpp"

#include <json/value.h>

namespace ovk {

char* parserTokenText(const char* text, int length)
{
    const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy)
        return nullptr;
    if (n)
        std::memcpy(copy, text, n);
    // A NUL byte inside a text token (a name, a message or a note from a
    // damaged file) would cut the text short where it is used: it reads as
    // a blank, so the text is written back as it was read.
    for (char* nul = static_cast<char*>(std::memchr(copy, '\0', n)); nul;
         nul = static_cast<char*>(std::memchr(nul, '\0', n - static_cast<std::size_t>(nul - copy))))
        *nul = ' ';
    copy[n] = '\0';
    return copy;
}

int parserIntegerValue(const char* text, int length)
{
    int i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude in 64 bits and stop growing once it is past
    // the 32-bit range: the same result on every platform, whatever the
    // width of long.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN)
                                        : static_cast<std::int64_t>(INT_MAX);
    std::int64_t magnitude = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) {
            magnitude = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

double parserNumberValue(const char* text, int length)
{
    const char* begin = text;
    const char* end = text + (length > 0 ? length : 0);
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow when a digit other than 0 stands before the point,
        // underflow otherwise.
        bool big = false;
        for (const char* p = begin; p < end && *p != '.'; ++p) {
            if (*p >= '1' && *p <= '9') {
                big = true;
                break;
            }
        }
        // An over-range literal reads as the largest finite double, which
        // the writer can write back; infinity it cannot.
        value = big ? std::numeric_limits<double>::max() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

int parserTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(value);
}

std::string parserFormatInt(const char* prefix, int value)
{
    std::string out(prefix ? prefix : "");
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
    return out;
}

std::string parserFormatG(double value)
{
    // %g of any double fits easily; the buffer is sized for the longest
    // form ("-2.22507e-308") with room to spare.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, 6);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

std::string parserFormatFixed(double value)
{
    // The largest finite double needs 309 digits before the point.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

std::string parserBracketValue(const std::string& line)
{
    const std::string::size_type open = line.find('[');
    const std::string::size_type close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return std::string();
    return line.substr(open + 1, close - open - 1);
}

std::string parserStripText(const char* text, std::size_t front, std::size_t back)
{
    if (!text)
        return std::string();
    const std::size_t n = std::strlen(text);
    if (n < front + back)
        return std::string();
    return std::string(text + front, n - front - back);
}

bool parserTokenOwnsText(int token)
{
    switch (token) {
    case TOK_POSNAME:
    case TOK_LABELNAME:
    case TOK_MOVETYPE:
    case TOK_HASHTEXT:
    case TOK_NOTEBLOCK:
    case TOK_BRNAME:
    case TOK_BRTEXT:
    case TOK_VERSIONTEXT:
    case TOK_VAR:
    case TOK_POSVARREF:
    case TOK_IOVARREF:
    case TOK_ADDRTYPE:
    case TOK_UCOORD:
    case TOK_TCOORD:
    case TOK_IOPORT:
    case TOK_FRAME:
    case TOK_ROBOTTYPE_TEXT:
    case TOK_DOUBLEROBOT_TEXT:
    case TOK_IOVARIABLE:
        return true;
    default:
        return false;
    }
}

Command* parserMakeNote(const char* text)
{
    // Built through the class's registered maker and JSON reader, so the
    // reader needs nothing of the note class but its kind.
    const CommandMaker make = findCommandMaker(Command::CMD_NOTE);
    if (!make)
        return nullptr;
    Command* note = make(Command::CMD_NOTE);
    if (!note)
        return nullptr;
    // The block as read, copied once (a note may be megabytes long).
    if (CMDNOTECommand* block = dynamic_cast<CMDNOTECommand*>(note)) {
        block->note = text ? text : "";
        return block;
    }
    Json::Value json(Json::objectValue);
    json["note"] = text ? text : "";
    note->paraFormJson(json, nullptr);
    return note;
}

Command* parserMakeThread(int type, const char* text, std::size_t strip)
{
    PTHREADCommand* thread = new PTHREADCommand(static_cast<Command::Type>(type));
    thread->jobName = parserStripText(text, strip, strip);
    thread->localOrGlobal = 0;
    return thread;
}

Command* parserMakeRun(int type, int programtype, const char* text, std::size_t strip)
{
    PROGRAMRUNCommand* run = new PROGRAMRUNCommand(static_cast<Command::Type>(type));
    run->programtype = programtype;
    if (text)
        run->jobname = parserStripText(text, strip, strip);
    return run;
}

Command* parserMakeWait(CommandConditionFINAL* condition, double duration, double filterTime,
                        bool nowSet, int now)
{
    WaitCommand* wait = new WaitCommand();
    wait->condition = condition;
    wait->duration = duration;
    wait->m_filterTime = filterTime;
    wait->nowSet = nowSet;
    wait->now = now;
    return wait;
}

Command* parserMakeLabel(int type, const char* text)
{
    JUMPCommand* jump = new JUMPCommand(static_cast<Command::Type>(type));
    const std::string label = text ? std::string(text) : std::string();
    if (!label.empty() && label[0] == '*')
        jump->label = "[$" + label.substr(1) + "$]";
    else
        jump->label = label;
    jump->jumpConditionFlag = false;
    return jump;
}

int parserConditionVarKind(const char* name)
{
    if (!name || !name[0])
        return 0;
    switch (name[0]) {
    case 'I': return 1;
    case 'D': return 2;
    case 'B':
    case 'A': return 3;
    case 'G':
        switch (name[1]) {
        case 'I': return 4;
        case 'D': return 5;
        case 'B':
        case 'A': return 6;
        default: return 0;
        }
    default: return 0;
    }
}

CommandCondition* parserPortCondition(const char* prefix, int keyType, int number)
{
    CommandCondition* condition = new CommandCondition();
    condition->paramType = 0;
    condition->keyType = keyType;
    condition->inNumLeft = number;
    condition->key = parserFormatInt(prefix, number);
    return condition;
}

void parserPortOperand(CommandCondition* condition, int logicType, const char* prefix, int desType, int number)
{
    condition->logicType = logicType;
    condition->desValue = parserFormatInt(prefix, number);
    condition->desType = desType;
    condition->inNumRight = number;
    condition->soueceType = 0;
}

CommandConditionFINAL* parserWrapCondition(CommandCondition* condition)
{
    CommandConditionMid* group = new CommandConditionMid();
    group->conditions.push_back(condition);
    CommandConditionFINAL* whole = new CommandConditionFINAL();
    whole->groups.push_back(group);
    return whole;
}

} // namespace ovk
