/*
 * Handles the block and jump instructions: IF / ELSE / ELSEIF / ENDIF, WHILE / ENDWHILE, UNTIL /
 * ENDUNTIL and LABEL / JUMP. Each class covers an opener and its closers and tells them apart by
 * type. Each class owns at most one CommandConditionFINAL and frees it in its destructor. toJson
 * and paraFormJson run a per-class field table after Command's own members and store the condition
 * under a member name specific to the class. The CommandKinds objects register each class with the
 * factory for its kind numbers.
 */
#include "flowcommands.h"

#include "commandfactory.h"
#include "condition.h"
#include "fieldtable.h"
#include "linetext.h"

namespace {

// The line of a condition-carrying block opener ("IF ", "WHILE ", ...):
// without a condition there is nothing to test, so nothing is written.
void conditionLine(ovk::LineBuilder& line, const char* keyword, const CommandConditionFINAL* condition)
{
    if (condition)
        line << keyword << condition->toString();
}

// Each class gets its own static table, and the member name captured on the first call is kept for
// good. This works because each caller always passes the same literal.
template <class C>
const ovk::FieldTable<C>& conditionFields(const char* member)
{
    // One table per class; `member` is the same on every call for a class.
    static const auto table = ovk::FieldTable<C>().custom(
        [member](const C& c, Json::Value& j) { ovk::writeConditionMember(j, member, c.condition); },
        [member](C& c, const Json::Value& j, ProgramJOB*) {
            // The member must contain "conditionGroup". If it does not, or if the member is
            // missing, the condition read earlier into this object stays.
            ovk::readConditionMember(j, member, true, c.condition);
        });
    return table;
}

const ovk::FieldTable<IFCommand>& ifFields() { return conditionFields<IFCommand>("ifconditionArrayFINAL"); }
const ovk::FieldTable<WHILECommand>& whileFields() { return conditionFields<WHILECommand>("whileconditionArrayFINAL"); }
const ovk::FieldTable<UNTILCommand>& untilFields() { return conditionFields<UNTILCommand>("untilconditionArrayFINAL"); }

const ovk::FieldTable<JUMPCommand>& jumpFields()
{
    // Fields are read in the order label, flag, condition.
    static const auto table = ovk::FieldTable<JUMPCommand>()
        .text("label", &JUMPCommand::label)
        .boolean("jumpConditionFlag", &JUMPCommand::jumpConditionFlag)
        .custom([](const JUMPCommand& c, Json::Value& j) { ovk::writeConditionMember(j, "jumpCondition", c.condition); },
                // Any "jumpCondition" member, null included, gives a condition.
                [](JUMPCommand& c, const Json::Value& j, ProgramJOB*) {
                    ovk::readConditionMember(j, "jumpCondition", false, c.condition);
                });
    return table;
}

// Each class is registered for both its opener and closer kinds; the type passed in selects the
// line form.
const ovk::CommandKinds s_ifKinds({9, 10, 11, 12}, [](Command::Type t) -> Command* { return new IFCommand(t); });
const ovk::CommandKinds s_whileKinds({13, 14}, [](Command::Type t) -> Command* { return new WHILECommand(t); });
const ovk::CommandKinds s_untilKinds({87, 88}, [](Command::Type t) -> Command* { return new UNTILCommand(t); });
const ovk::CommandKinds s_jumpKinds({52, 53}, [](Command::Type t) -> Command* { return new JUMPCommand(t); });

} // namespace

// ---- IF -------------------------------------------------------------------

IFCommand::~IFCommand()
{
    delete condition;
}

std::string IFCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_IF: conditionLine(line, "IF ", condition); break;
    case CMD_ELSE: line << "ELSE"; break;
    // ELSE and ENDIF write fixed keywords and ignore any condition the object holds.
    case CMD_ELSEIF: conditionLine(line, "ELSEIF ", condition); break;
    case CMD_ENDIF: line << "ENDIF"; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value IFCommand::toJson() const
{
    return ifFields().write(*this, Command::toJson());
}

void IFCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    ifFields().read(*this, json, job);
}

// ---- WHILE ----------------------------------------------------------------

WHILECommand::~WHILECommand()
{
    delete condition;
}

std::string WHILECommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_WHILE: conditionLine(line, "WHILE ", condition); break;
    case CMD_ENDWHILE: line << "ENDWHILE"; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value WHILECommand::toJson() const
{
    return whileFields().write(*this, Command::toJson());
}

void WHILECommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    whileFields().read(*this, json, job);
}

// ---- UNTIL ----------------------------------------------------------------

UNTILCommand::~UNTILCommand()
{
    delete condition;
}

std::string UNTILCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_UNTIL: conditionLine(line, "UNTIL ", condition); break;
    case CMD_ENDUNTIL: line << "ENDUNTIL"; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value UNTILCommand::toJson() const
{
    return untilFields().write(*this, Command::toJson());
}

void UNTILCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    untilFields().read(*this, json, job);
}

// ---- LABEL / JUMP ---------------------------------------------------------

JUMPCommand::~JUMPCommand()
{
    delete condition;
}

std::string JUMPCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_LABEL) {
        line << "LABEL " << ovk::labelText(label);
    } else if (type == CMD_JUMP) {
        line << "JUMP " << ovk::labelText(label);
        // A guarded JUMP read from JSON without "jumpCondition" holds no
        // condition: it keeps the guarded form with an empty condition text,
        // as a JUMP holding an empty condition writes it, rather than turning
        // into an unconditional jump.
        if (jumpConditionFlag)
            line << "  WHEN " << (condition ? condition->toString() : std::string());
    } else {
        line << "///";
    }
    return line.finish(*this);
}

Json::Value JUMPCommand::toJson() const
{
    return jumpFields().write(*this, Command::toJson());
}

void JUMPCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    jumpFields().read(*this, json, job);
}

// "[$L1$]" gives "L1". Any other label of two or more characters loses only its first character,
// so "*L1" gives "L1". A label of zero or one character gives an empty name.
std::string JUMPCommand::getLabelName() const
{
    const std::size_t n = label.size();
    if (n < 2)
        return std::string();
    if (n >= 5 && label.compare(0, 2, "[$") == 0 && label.compare(n - 2, 2, "$]") == 0)
        return label.substr(2, n - 4);
    return label.substr(1);
}
