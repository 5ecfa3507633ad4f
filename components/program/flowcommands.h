#pragma once
// Branching, loop and jump instructions: IF / ELSEIF / ELSE / ENDIF,
// WHILE / ENDWHILE, UNTIL / ENDUNTIL, LABEL and JUMP (optionally guarded by
// a condition). Blocks are formed by instruction order alone; no instruction
// refers to its partner. The controller evaluates the conditions, the model
// only carries them.
#include "command.h"

#include <json/value.h>
#include <string>

class CommandConditionFINAL;

// IF (9), ELSE (10), ELSEIF (11), ENDIF (12). Only IF and ELSEIF use the
// condition. JSON member "ifconditionArrayFINAL".
class IFCommand : public Command {
public:
    explicit IFCommand(Type t) : Command(t) {}
    ~IFCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    CommandConditionFINAL* condition = nullptr;   // owned
};

// WHILE (13), ENDWHILE (14). JSON member "whileconditionArrayFINAL".
class WHILECommand : public Command {
public:
    explicit WHILECommand(Type t) : Command(t) {}
    ~WHILECommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    CommandConditionFINAL* condition = nullptr;   // owned
};

// UNTIL (87), ENDUNTIL (88). JSON member "untilconditionArrayFINAL".
class UNTILCommand : public Command {
public:
    explicit UNTILCommand(Type t) : Command(t) {}
    ~UNTILCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    CommandConditionFINAL* condition = nullptr;   // owned
};

// LABEL (52) and JUMP (53). The label is stored as "[$L1$]" or "*L1"; the
// line writes "*L1" as the reader keeps it, "[$L1$]" (see labelText), every
// other label unchanged.
class JUMPCommand : public Command {
public:
    explicit JUMPCommand(Type t) : Command(t) {}
    ~JUMPCommand() override;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    // The label's bare name: "[$L1$]" -> "L1", "*L1" -> "L1", "tip" -> "ip";
    // "" for a label of fewer than two characters.
    std::string getLabelName() const;

    std::string label = "tip";
    bool jumpConditionFlag = false;               // the JUMP is guarded
    CommandConditionFINAL* condition = nullptr;   // owned; "jumpCondition"
};
