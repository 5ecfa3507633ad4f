/*
 * Keeps stored positions as 21 numbers, each mirrored by a ParaVarCommand binding that holds
 * either that number or a variable name, and moves them between job-file lines, JSON and
 * instructions. Keys are brought to their current form by upgradePosKey before their kind is
 * derived from prefix and length. The job-file reader fills a position with appendValue and
 * appendVariable in value order, while toJson and paraFormJson keep data[] and the bindings in
 * step. The ovk functions decide whether an instruction's embedded position belongs to the job's
 * store or to the instruction, so that only an owned one is deleted.
 */
#include "robotpos.h"

#include "jsonaccess.h"
#include "linetext.h"
#include "numbertext.h"
#include "program.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

// ---------------------------------------------------------------- binding

std::string ParaVarCommand::toString() const
{
    return value != 0 ? varname : ovk::lineNumber(data);
}

void ParaVarCommand::setParaNameAndValue(std::string name)
{
    varname = name;
    // Any '[' anywhere in the name marks it indexed: "GD[3]" gets secondvalue 1 and, below, kind
    // 5. This runs before the empty check, so an empty name still clears varname and secondvalue
    // but keeps its kind.
    secondvalue = name.find('[') != std::string::npos ? 1 : 0;
    if (name.empty())
        return;
    switch (name[0]) {
    case 'I': value = 1; break;
    case 'D': value = 2; break;
    case 'B': value = 3; break;
    // A lone "G", or "G" followed by any letter other than I, D or B, keeps the kind it had.
    case 'G':
        if (name.size() > 1) {
            switch (name[1]) {
            case 'I': value = 4; break;
            case 'D': value = 5; break;
            case 'B': value = 6; break;
            default: break;
            }
        }
        break;
    default: break;
    }
}

Json::Value ParaVarCommand::toJson() const
{
    Json::Value json(Json::objectValue);
    json["value"] = value;
    json["data"] = data;
    json["varname"] = varname;
    json["secondvalue"] = secondvalue;
    return json;
}

void ParaVarCommand::paraFormJson(const Json::Value& json)
{
    value = ovk::readInt(json, "value");
    data = ovk::readReal(json, "data");
    varname = ovk::readText(json, "varname");
    secondvalue = ovk::readInt(json, "secondvalue");
}

// ---------------------------------------------------------------- position

RobotPos::RobotPos()
{
    for (ParaVarCommand*& b : paraVarData)
        b = new ParaVarCommand;
}

// Each copy gets bindings of its own, copied from the source's, so the destructor of either
// position frees only its own.
RobotPos::RobotPos(const RobotPos& other)
    : valueCount(other.valueCount)
    , ctype(other.ctype)
    , key(other.key)
{
    for (int i = 0; i < kValueCount; ++i) {
        data[i] = other.data[i];
        paraVarData[i] = new ParaVarCommand(*other.paraVarData[i]);
    }
}

RobotPos& RobotPos::operator=(const RobotPos& other)
{
    if (this == &other)
        return *this;
    valueCount = other.valueCount;
    ctype = other.ctype;
    key = other.key;
    for (int i = 0; i < kValueCount; ++i) {
        data[i] = other.data[i];
        // The bindings are reused: the position keeps owning exactly 21.
        *paraVarData[i] = *other.paraVarData[i];
    }
    return *this;
}

RobotPos::~RobotPos()
{
    for (ParaVarCommand* b : paraVarData)
        delete b;
}

// Brings short keys to the forms getPosKeyType knows: "P001" becomes "P0001", "S001" becomes
// "RP0001", "R001" becomes "AP0001", "G001" becomes "GP0001" and "GE001" becomes "GE0001". Keys of
// any other length or prefix come back unchanged.
std::string RobotPos::upgradePosKey(std::string k)
{
    if (k.size() == 4) {
        switch (k[0]) {
        case 'P':
        case 'E': k.insert(1, "0"); break;
        case 'S': k.replace(0, 1, "RP0"); break;
        case 'R': k.replace(0, 1, "AP0"); break;
        case 'G': k.replace(0, 1, "GP0"); break;
        default: break;
        }
    } else if (k.size() == 5 && k[0] == 'G' && (k[1] == 'P' || k[1] == 'E')) {
        k.insert(2, "0");
    }
    return k;
}

RobotPos::POSTYPE RobotPos::getPosKeyType(const std::string& k)
{
    // Only length and prefix are checked, not the digits: "P0001" is POS_P and "GE0012" is POS_GE,
    // while "G0001" or "PX" are POS_NONE.
    if (k.size() == 5) {
        if (k[0] == 'P')
            return POS_P;
        if (k[0] == 'E')
            return POS_E;
    } else if (k.size() == 6) {
        const std::string prefix = k.substr(0, 2);
        if (prefix == "GP")
            return POS_GP;
        if (prefix == "GE")
            return POS_GE;
        if (prefix == "RP")
            return POS_RP;
        if (prefix == "AP")
            return POS_AP;
    }
    return POS_NONE;
}

std::string RobotPos::getPosKeyChars(POSTYPE t)
{
    switch (t) {
    case POS_P: return "P";
    case POS_E: return "E";
    case POS_RP: return "RP";
    case POS_AP: return "AP";
    case POS_GP: return "GP";
    case POS_GE: return "GE";
    default: return std::string();
    }
}

int RobotPos::getPosNumber(const std::string& k)
{
    std::string::size_type from = std::string::npos;
    // The digits start after the prefix: "GP0012" from index 2 gives 12, "G12" from index 1 gives
    // 12, "P0007" gives 7. An "R" or "A" not followed by "P" has no number and gives 0.
    if (!k.empty()) {
        const char second = k.size() > 1 ? k[1] : '\0';
        switch (k[0]) {
        case 'G': from = (second == 'P' || second == 'E') ? 2 : 1; break;
        case 'P':
        case 'E': from = 1; break;
        case 'R':
        case 'A':
            if (second == 'P')
                from = 2;
            break;
        default: break;
        }
    }
    if (from == std::string::npos || from > k.size())
        return 0;
    errno = 0;
    // strtoll stops at the first non-digit, so "P12a" gives 12; from may equal the size, as for
    // "P", and then the empty rest gives 0.
    const long long n = std::strtoll(k.c_str() + from, nullptr, 10);
    // Keys come from files and JSON: a huge number must not overflow the
    // job's next-number counters.
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

void RobotPos::setPosKey(std::string k)
{
    // The key is upgraded before its kind is derived, so an old four-character key such as "E001"
    // still sets ctype to POS_E.
    key = upgradePosKey(std::move(k));
    const POSTYPE t = getPosKeyType(key);
    if (t != POS_NONE)
        ctype = t;
}

std::string RobotPos::toString()
{
    std::string line = ovk::lineText(key) + " = ";
    int count = 0;
    // P, RP, AP and GP write the first 14 values, E and GE all 21; a position of kind POS_NONE
    // writes only the key and " = ".
    switch (ctype) {
    case POS_P:
    case POS_RP:
    case POS_AP:
    case POS_GP: count = 14; break;
    case POS_E:
    case POS_GE: count = 21; break;
    default: break;
    }
    for (int i = 0; i < count; ++i) {
        if (i)
            line += ',';
        ParaVarCommand* b = paraVarData[i];
        // The text is built from the bindings alone; data[] is not read here.
        if (b->value != 0) {
            line += ovk::lineText(b->varname);
        } else {
            if (std::fabs(b->data) < 0.0001)
                b->data = 0.0;
            line += ovk::valueToString(ovk::finiteValue(b->data));
        }
    }
    return line;
}

Json::Value RobotPos::toJson()
{
    Json::Value json(Json::objectValue);
    json["key"] = key;
    json["ctype"] = static_cast<int>(ctype);
    Json::Value values(Json::arrayValue);
    Json::Value bindings(Json::arrayValue);
    for (int i = 0; i < kValueCount; ++i) {
        values.append(data[i]);
        // Every binding, variable ones too, takes data[i] as its number before it is written, so
        // both JSON arrays carry the same numbers.
        paraVarData[i]->data = data[i];
        bindings.append(paraVarData[i]->toJson());
    }
    json["data"] = values;
    json["paraVarData"] = bindings;
    return json;
}

void RobotPos::paraFormJson(const Json::Value& json)
{
    key = ovk::readText(json, "key");
    ctype = static_cast<POSTYPE>(ovk::readInt(json, "ctype"));
    // Without "paraVarData" every binding is turned into a literal holding the matching "data"
    // element.
    const Json::Value* bound = ovk::findMember(json, "paraVarData");
    const Json::Value& values = ovk::memberOrNull(json, "data");
    for (int i = 0; i < kValueCount; ++i) {
        ParaVarCommand* b = paraVarData[i];
        if (bound) {
            b->paraFormJson(ovk::elementOrNull(*bound, Json::ArrayIndex(i)));
        } else {
            b->value = 0;
            b->secondvalue = 0;
            b->varname.clear();
            b->data = ovk::toReal(ovk::elementOrNull(values, Json::ArrayIndex(i)));
        }
        // A variable binding leaves data[i] as it was; only a literal binding feeds its number
        // into data[].
        if (b->value == 0)
            data[i] = b->data;
    }
}

bool RobotPos::appendValue(double value)
{
    if (valueCount < 0 || valueCount >= kValueCount || !std::isfinite(value))
        return false;
    data[valueCount] = value;
    ParaVarCommand* b = paraVarData[valueCount];
    // The binding is reused, so its variable fields are cleared, or a name from an earlier fill
    // would still be written by toString.
    b->value = 0;
    b->secondvalue = 0;
    b->varname.clear();
    b->data = value;
    ++valueCount;
    return true;
}

bool RobotPos::appendVariable(const std::string& name)
{
    if (valueCount < 0 || valueCount >= kValueCount)
        return false;
    // For a variable slot only the binding changes; data[] keeps its old number.
    paraVarData[valueCount]->setParaNameAndValue(name);
    ++valueCount;
    return true;
}

// ---------------------------------------------------------------- embedding

namespace ovk {

void writeEmbeddedPosition(Json::Value& json, RobotPos* pos)
{
    // Goes through toJson, which also refreshes the position's bindings from data[].
    if (pos)
        json["RobotPos"] = pos->toJson();
}

void releasePosition(RobotPos*& pos, bool& owned)
{
    if (owned)
        delete pos;
    pos = nullptr;
    owned = false;
}

void setOwnedPosition(RobotPos*& pos, bool& owned, RobotPos* fresh)
{
    // When the same object comes back, releasing it first would delete the position about to be
    // kept, so only the flag is set.
    if (pos == fresh) {
        owned = fresh != nullptr;
        return;
    }
    releasePosition(pos, owned);
    pos = fresh;
    owned = fresh != nullptr;
}

void setSharedPosition(RobotPos*& pos, bool& owned, RobotPos* shared)
{
    // As in setOwnedPosition, a position already held is not freed, only marked as not owned.
    if (pos == shared) {
        owned = false;
        return;
    }
    // releasePosition already leaves owned false, which is what a shared position needs.
    releasePosition(pos, owned);
    pos = shared;
}

void readEmbeddedPosition(const Json::Value& json, ProgramJOB* job, RobotPos*& pos, bool& owned)
{
    const Json::Value* member = findMember(json, "RobotPos");
    if (!member || !member->isObject())
        return;
    // The "noFile" copy is built before the job is consulted, so it works with a null job and
    // never enters the job's store.
    if (readBool(json, "noFile")) {
        RobotPos* fresh = new RobotPos;
        fresh->paraFormJson(*member);
        setOwnedPosition(pos, owned, fresh);
        return;
    }
    if (!job)
        return;
    // The key is used as it stands in the JSON; when the job has it, the JSON values are not read
    // at all.
    if (RobotPos* shared = job->getPosition(readText(*member, "key"))) {
        setSharedPosition(pos, owned, shared);
        return;
    }
    // The position is filled before insertion so the job receives it under the key read from the
    // JSON.
    RobotPos* fresh = new RobotPos;
    fresh->paraFormJson(*member);
    job->insertPosition(fresh->key, fresh);
    // The job reports a GP/GE position as inserted without storing it, and
    // refuses an empty key: such a position stays the instruction's own.
    if (job->holdsPosition(fresh))
        setSharedPosition(pos, owned, fresh);
    else
        setOwnedPosition(pos, owned, fresh);
}

} // namespace ovk
