#pragma once
// Base of every instruction of a job program.
//
// An instruction converts to its job-file text line (toString), to its JSON
// form (toJson) and back (paraFormJson). The base writes and reads the
// members every instruction shares; a class adds its own members after them,
// normally through a field table (fieldtable.h), and builds its line with
// ovk::LineBuilder (linetext.h), which ends it with toDisableString().
#include <json/value.h>
#include <string>

#include "commandkinds.h"

class ProgramJOB;
class RobotPos;

class Command {
public:
    // Instruction kinds; only the numbers appear in files and JSON.
    enum Type : int {
#define OVK_KIND_ENUM(code, name, keyword) CMD_##name = code,
        OVK_COMMAND_KINDS(OVK_KIND_ENUM)
#undef OVK_KIND_ENUM
    };

    explicit Command(Type type);
    virtual ~Command();

    // Instructions own bindings, conditions and sometimes a position through
    // raw pointers: copying one would free them twice, so no instruction is
    // copyable.
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // The job-file line without line terminator. Base: empty.
    virtual std::string toString() const;
    // The JSON object: "type", "logout", "userParamInt", "userParamString".
    virtual Json::Value toJson() const;
    // Reads "logout", "userParamInt" and "userParamString" ("type" is fixed
    // at construction). Never throws; a non-object reads as {}. `job` is the
    // job program that receives the instruction (positions are shared with
    // it); the base ignores it.
    virtual void paraFormJson(const Json::Value& json, ProgramJOB* job);
    virtual RobotPos* getRobotPos() const;
    virtual std::string getRobotPosId() const;
    virtual bool haveVariable() const;

    // " DISABLE" when the instruction is disabled, else "".
    std::string toDisableString() const;
    // Upgrades a legacy position key as it stands inside an instruction line
    // (P001 -> P0001, S001 -> RP0001, R001 -> AP0001, G001 -> GP0001,
    // G$I001 -> GP$I001); current keys pass unchanged.
    static std::string changePosId(std::string key);

    // The keyword that opens the line of `type` ("" for kinds whose first
    // word a field chooses, for the note and for codes without a kind).
    static const char* keyword(int type);
    // Whether `type` names an instruction kind.
    static bool isKnownType(int type);

    // Unit texts by speed unit number 0..2: " cm/s", " mm/s", " %".
    static const std::string s_unitString[3];
    // s_unitString[unit], or "" for a unit outside 0..2 (units come from
    // JSON unchecked).
    static const std::string& unitString(int unit);

    std::string text;            // keyword of END/NOP (DummyCommand)
    int lineNo = 0;              // job-file line the reader finished it on
    bool logout = false;         // disabled
    int userParamInt = 0;
    std::string userParamString;
    Type type;
};
