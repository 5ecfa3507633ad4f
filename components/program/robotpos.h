#pragma once
// Stored positions and value bindings.
//
// A RobotPos holds a key (P0001, E0001, RP0001, AP0001, GP0001, GE0001),
// a kind and 21 values, each bound either to a number or to a variable name
// (ParaVarCommand). ParaVarCommand also serves instructions as a general
// operand that is a number or a variable.
#include <json/value.h>
#include <string>

class ProgramJOB;

class ParaVarCommand {
public:
    ParaVarCommand() = default;
    virtual ~ParaVarCommand() = default;

    // The variable's name when bound (value != 0), else the number with six
    // significant digits in plain notation.
    virtual std::string toString() const;

    // Binds to `name`: kind 1/2/3 for I/D/B names, 4/5/6 for GI/GD/GB names;
    // any other name keeps the kind. "[" in the name marks an indexed
    // variable (secondvalue 1).
    void setParaNameAndValue(std::string name);

    // {"value", "data", "varname", "secondvalue"}
    Json::Value toJson() const;
    // Reads the same members; never throws, missing or wrongly typed members
    // read as 0 / 0.0 / "".
    void paraFormJson(const Json::Value& json);

    int value = 0;        // 0 number; 1 I, 2 D, 3 B, 4 GI, 5 GD, 6 GB variable
    int secondvalue = 0;  // 1: indexed variable
    double data = 0.0;    // the number when value == 0
    std::string varname;  // the variable when value != 0
};

class RobotPos {
public:
    enum POSTYPE : int {
        POS_NONE = 0,
        POS_P = 1,
        POS_E = 2,
        POS_RP = 3,
        POS_AP = 4,
        POS_GP = 5,
        POS_GE = 6,
    };
    static const int kValueCount = 21;

    RobotPos();
    RobotPos(const RobotPos& other);
    RobotPos& operator=(const RobotPos& other);   // safe for self-assignment
    ~RobotPos();

    // Stores upgradePosKey(key) and sets ctype from it; an unknown key form
    // leaves ctype as it was.
    void setPosKey(std::string key);
    static std::string upgradePosKey(std::string key);
    static POSTYPE getPosKeyType(const std::string& key);
    static std::string getPosKeyChars(POSTYPE type);
    // Digits after the key's prefix (strtol rules, 0 when none), clamped to
    // the int range.
    static int getPosNumber(const std::string& key);

    // The job-file line: key, " = ", 14 or 21 values joined by ",".
    // Literals below 0.0001 in magnitude are set to 0.0 in their binding.
    std::string toString();
    // {"key", "ctype", "data"[21], "paraVarData"[21]}; refreshes each
    // literal binding from data[] first.
    Json::Value toJson();
    // Reads the same members; "paraVarData" wins over "data". Never throws.
    void paraFormJson(const Json::Value& json);

    // For the job-file reader, which fills a position value by value: stores
    // value number valueCount (a number, or a variable through
    // setParaNameAndValue) and counts it. Refused (false) once all 21 values
    // are filled, so an over-long line cannot write past the arrays, and for
    // a value that is not a finite number (a job file has no text for it).
    bool appendValue(double value);
    bool appendVariable(const std::string& name);

    int valueCount = 0;                        // values filled by the reader
    double data[kValueCount] = {};
    POSTYPE ctype = POS_NONE;
    ParaVarCommand* paraVarData[kValueCount];  // owned, never null
    std::string key;
};

namespace ovk {

// An instruction's embedded position, JSON members "RobotPos" and "noFile".
//
// `pos` is the instruction's position, `owned` says whether the instruction
// must free it: true for a position it built that no job holds (a "noFile"
// copy, or one the job did not take, such as a GP/GE position), false for a
// position of the job's store.

// Writes "RobotPos" when `pos` is set; "noFile" is never written.
void writeEmbeddedPosition(Json::Value& json, RobotPos* pos);

// Reads "RobotPos" (when it is an object):
//  - "noFile" true: a private copy of the JSON values;
//  - a job with a position of that key: the job's position, values ignored;
//  - a job without it: a new position handed to the job; kept as the
//    instruction's own when the job does not store it;
//  - no job: the position stays as it was.
// Without "RobotPos" the position stays as it was. A replaced owned position
// is freed.
void readEmbeddedPosition(const Json::Value& json, ProgramJOB* job, RobotPos*& pos, bool& owned);

// Makes `fresh` the instruction's own position (freeing a replaced owned one).
void setOwnedPosition(RobotPos*& pos, bool& owned, RobotPos* fresh);
// Points the instruction at a position it does not own (freeing a replaced
// owned one).
void setSharedPosition(RobotPos*& pos, bool& owned, RobotPos* shared);
// Frees the position when owned; leaves pos null and owned false.
void releasePosition(RobotPos*& pos, bool& owned);

} // namespace ovk
