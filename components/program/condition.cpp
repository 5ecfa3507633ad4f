/*
 * Writes flow-control conditions as line text and JSON, and rebuilds them from JSON. A condition
 * is a three-level tree: CommandConditionFINAL owns brace groups (CommandConditionMid), each group
 * owns comparisons (CommandCondition), and LogicSymbolClass connectives sit between comparisons
 * and between groups. toString walks the tree and writes each entry followed by the connective
 * with the same index. toJson lays the same tree out as the nested arrays "conditionGroup",
 * "logicGroup" and "logic", and paraFormJson appends what they hold. The ovk helpers store a
 * condition as one member of an instruction's JSON, and the reader frees the old condition only
 * after the new one is built.
 */
#include "condition.h"

#include "jsonaccess.h"
#include "linetext.h"

CommandCondition::CommandCondition() = default;

std::string CommandCondition::toString() const
{
    // Only 0 and 1 choose a side, so any other value yields an empty comparison; the group around
    // it still writes its braces and connectives.
    if ((paramType != 0 && paramType != 1) || (soueceType != 0 && soueceType != 1))
        return std::string();
    // logicType comes from JSON unchecked: an unknown comparison is dropped
    // rather than read past the table.
    if (logicType < 0 || logicType > 6)
        return std::string();
    // With key "I001", logicType 1, soueceType 0 and desValue "0", the result is "(I001 == 0)".
    const std::string& left = paramType == 0 ? key : paramName;
    // The reader keeps a constant as printf's %g gives it (1234567.0 as
    // 1.23457e+06), which the scanner cannot read back.
    const std::string right = soueceType == 0 ? ovk::lineValue(desValue) : soueceName;
    return "(" + left + " " + operatorTexts[logicType] + " " + right + ")";
}

Json::Value CommandCondition::toJson() const
{
    Json::Value json(Json::objectValue);
    json["keyType"] = keyType;
    json["key"] = key;
    json["inNumLeft"] = inNumLeft;
    json["inNumRight"] = inNumRight;
    json["logicType"] = logicType;
    json["desType"] = desType;
    json["desValue"] = desValue;
    json["paramType"] = paramType;
    json["paramName"] = paramName;
    json["soueceType"] = soueceType;
    json["soueceName"] = soueceName;
    return json;
}

void CommandCondition::paraFormJson(const Json::Value& json)
{
    keyType = ovk::readInt(json, "keyType");
    key = ovk::readText(json, "key");
    inNumLeft = ovk::readInt(json, "inNumLeft");
    inNumRight = ovk::readInt(json, "inNumRight");
    logicType = ovk::readInt(json, "logicType");
    desType = ovk::readInt(json, "desType");
    desValue = ovk::readText(json, "desValue");
    paramType = ovk::readInt(json, "paramType");
    paramName = ovk::readText(json, "paramName");
    soueceType = ovk::readInt(json, "soueceType");
    soueceName = ovk::readText(json, "soueceName");
}

std::string LogicSymbolClass::toString() const
{
    switch (symbol) {
    case 0: return " AND ";
    case 1: return " OR ";
    case 2: return " NOT ";
    default: return std::string();
    }
}

CommandConditionMid::~CommandConditionMid()
{
    // Each group deletes what it holds; null entries are harmless because deleting null does
    // nothing.
    for (CommandCondition* c : conditions)
        delete c;
    for (LogicSymbolClass* l : logics)
        delete l;
}

CommandConditionFINAL::~CommandConditionFINAL()
{
    for (CommandConditionMid* g : groups)
        delete g;
    for (LogicSymbolClass* l : logics)
        delete l;
}

std::string CommandConditionFINAL::toString() const
{
    std::string out;
    // Condition i is followed by group logics[i] when it exists. Groups {A, B} with logics [AND],
    // {C} with no logics, and outer logics [OR] give "{A AND B} OR {C}". Connectives beyond the
    // count of conditions are never written.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const CommandConditionMid* group = groups[g];
        out += '{';
        if (group) {
            for (std::size_t i = 0; i < group->conditions.size(); ++i) {
                if (group->conditions[i])
                    out += group->conditions[i]->toString();
                if (i < group->logics.size() && group->logics[i])
                    out += group->logics[i]->toString();
            }
        }
        out += '}';
        // Outer connectives beyond the number of groups are not written, for the same reason as
        // inside a group.
        if (g < logics.size() && logics[g])
            out += logics[g]->toString();
    }
    return out;
}

Json::Value CommandConditionFINAL::toJson() const
{
    Json::Value json;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const CommandConditionMid* group = groups[g];
        if (!group)
            continue;
        // Array indexes follow the vectors. A null entry before a set one therefore leaves a null
        // slot. A group with nothing set at the end of the list writes nothing, so reading the
        // JSON back gives one group fewer.
        const Json::ArrayIndex gi = Json::ArrayIndex(g);
        for (std::size_t i = 0; i < group->conditions.size(); ++i) {
            if (group->conditions[i])
                json["conditionGroup"][gi][Json::ArrayIndex(i)] = group->conditions[i]->toJson();
        }
        for (std::size_t j = 0; j < group->logics.size(); ++j) {
            if (group->logics[j])
                json["logicGroup"][gi][Json::ArrayIndex(j)] = group->logics[j]->symbol;
        }
    }
    for (std::size_t k = 0; k < logics.size(); ++k) {
        if (logics[k])
            json["logic"][Json::ArrayIndex(k)] = logics[k]->symbol;
    }
    return json;
}

void CommandConditionFINAL::paraFormJson(const Json::Value& json)
{
    const Json::Value& conditionGroup = ovk::memberOrNull(json, "conditionGroup");
    if (conditionGroup.isArray()) {
        // Each entry, including one that is not an array, becomes a group, so group g still lines
        // up with logicGroup[g].
        for (Json::ArrayIndex g = 0; g < conditionGroup.size(); ++g) {
            CommandConditionMid* group = new CommandConditionMid;
            const Json::Value& items = conditionGroup[g];
            if (items.isArray()) {
                for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
                    CommandCondition* c = new CommandCondition;
                    c->paraFormJson(items[i]);
                    group->conditions.push_back(c);
                }
            }
            groups.push_back(group);
        }
    }
    const Json::Value& logicGroup = ovk::memberOrNull(json, "logicGroup");
    if (logicGroup.isArray()) {
        // Stops at the number of groups already in the vector, so connectives for groups that do
        // not exist are dropped.
        for (Json::ArrayIndex g = 0; g < logicGroup.size() && g < groups.size(); ++g) {
            const Json::Value& items = logicGroup[g];
            if (!items.isArray())
                continue;
            for (Json::ArrayIndex j = 0; j < items.size(); ++j)
                groups[g]->logics.push_back(new LogicSymbolClass(ovk::toInt(items[j])));
        }
    }
    const Json::Value& logic = ovk::memberOrNull(json, "logic");
    if (logic.isArray()) {
        for (Json::ArrayIndex k = 0; k < logic.size(); ++k)
            logics.push_back(new LogicSymbolClass(ovk::toInt(logic[k])));
    }
}

namespace ovk {

void writeConditionMember(Json::Value& json, const char* name, const CommandConditionFINAL* condition)
{
    if (condition)
        json[name] = condition->toJson();
}

void readConditionMember(const Json::Value& json, const char* name, bool needGroup,
                         CommandConditionFINAL*& condition)
{
    const Json::Value* member = findMember(json, name);
    if (!member)
        return;
    if (needGroup && !hasMember(*member, "conditionGroup"))
        return;
    // Reading into a fresh object keeps paraFormJson's appending from stacking onto the old
    // groups. On return, `condition` holds either the old or the new object, never a freed one.
    CommandConditionFINAL* fresh = new CommandConditionFINAL;
    fresh->paraFormJson(*member);
    delete condition;
    condition = fresh;
}

} // namespace ovk
