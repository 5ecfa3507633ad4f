#pragma once
// Conditions of the flow-control instructions (IF, ELSEIF, WHILE, UNTIL,
// WAIT, JUMP): comparisons joined by AND / OR / NOT inside brace groups, and
// groups joined in turn. The library only carries them as text and JSON.
#include <json/value.h>
#include <string>
#include <vector>

// One comparison, such as (I001 == 0).
class CommandCondition {
public:
    CommandCondition();
    virtual ~CommandCondition() = default;

    // "(" left " " operator " " right ")"; empty when paramType or soueceType
    // is neither 0 nor 1, or logicType is outside 0..6.
    virtual std::string toString() const;
    Json::Value toJson() const;
    // Never throws; missing members read as 0 / "" (not the constructor's
    // defaults).
    void paraFormJson(const Json::Value& json);
    bool getResult() const { return false; }

    int keyType = 1;
    std::string key = "I001";
    int inNumLeft = 0;
    int paramType = 0;          // 0: key, 1: paramName
    std::string paramName;
    int logicType = 1;          // index into operatorTexts
    std::string operatorTexts[7] = {"<>", "==", "<", ">", "<=", ">=", "!="};
    int desType = 0;
    std::string desValue = "0";
    int inNumRight = 0;
    int soueceType = 0;         // 0: desValue, 1: soueceName
    std::string soueceName;
};

// One connective: 0 AND, 1 OR, 2 NOT.
class LogicSymbolClass {
public:
    LogicSymbolClass() = default;
    explicit LogicSymbolClass(int s) : symbol(s) {}
    virtual ~LogicSymbolClass() = default;
    // " AND ", " OR ", " NOT ", or "" for any other symbol.
    std::string toString() const;
    int symbol = 0;
};

// One brace group; logics[i] follows conditions[i]. Owns both.
class CommandConditionMid {
public:
    CommandConditionMid() = default;
    virtual ~CommandConditionMid();
    CommandConditionMid(const CommandConditionMid&) = delete;
    CommandConditionMid& operator=(const CommandConditionMid&) = delete;

    std::vector<CommandCondition*> conditions;
    std::vector<LogicSymbolClass*> logics;
};

// The whole condition; logics[g] follows groups[g]. Owns both.
class CommandConditionFINAL {
public:
    CommandConditionFINAL() = default;
    virtual ~CommandConditionFINAL();
    CommandConditionFINAL(const CommandConditionFINAL&) = delete;
    CommandConditionFINAL& operator=(const CommandConditionFINAL&) = delete;

    // {(I001 == 1) AND (D002 > 0.5)} OR {(B001 == 1)}; "" when empty.
    virtual std::string toString() const;
    // {"conditionGroup": [[...]], "logicGroup": [[...]], "logic": [...]},
    // each member only when it has an entry; null for an empty condition.
    virtual Json::Value toJson() const;
    // Appends what `json` holds. Never throws: members of the wrong type
    // count as empty.
    virtual void paraFormJson(const Json::Value& json);

    std::vector<CommandConditionMid*> groups;
    std::vector<LogicSymbolClass*> logics;
};

namespace ovk {

// The condition member of an instruction's JSON (for example
// "ifconditionArrayFINAL"): written only when `condition` is set.
void writeConditionMember(Json::Value& json, const char* name, const CommandConditionFINAL* condition);

// Reads the condition member `name` into a new condition that replaces (and
// frees) `condition`. With `needGroup` the member must hold "conditionGroup"
// (IF, WHILE, UNTIL, WAIT); otherwise its presence suffices (JUMP). When the
// member does not qualify, `condition` stays as it was.
void readConditionMember(const Json::Value& json, const char* name, bool needGroup,
                         CommandConditionFINAL*& condition);

} // namespace ovk
