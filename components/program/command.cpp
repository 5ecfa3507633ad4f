/*
 * Supplies the defaults every instruction inherits: the shared JSON members, an empty line, and no
 * position or variable. It also provides keyword and unit lookups by number and an upgrade for
 * legacy position keys.
 */
#include "command.h"

#include "jsonaccess.h"

const std::string Command::s_unitString[3] = {" cm/s", " mm/s", " %"};

Command::Command(Type t)
    : type(t)
{
}

Command::~Command() = default;

std::string Command::toString() const
{
    return std::string();
}

Json::Value Command::toJson() const
{
    Json::Value json(Json::objectValue);
    json["type"] = static_cast<int>(type);
    json["logout"] = logout;
    json["userParamInt"] = userParamInt;
    json["userParamString"] = userParamString;
    return json;
}

void Command::paraFormJson(const Json::Value& json, ProgramJOB*)
{
    // type is never read here, so JSON cannot change the kind an instruction was built as.
    logout = ovk::readBool(json, "logout");
    userParamInt = ovk::readInt(json, "userParamInt");
    userParamString = ovk::readText(json, "userParamString");
}

RobotPos* Command::getRobotPos() const
{
    return nullptr;
}

std::string Command::getRobotPosId() const
{
    return std::string();
}

bool Command::haveVariable() const
{
    return false;
}

std::string Command::toDisableString() const
{
    return logout ? " DISABLE" : "";
}

std::string Command::changePosId(std::string key)
{
    // Worked example: G001 has four characters and starts with G, so P is inserted to give GP001.
    // That five-character GP key then gets a 0 after GP, giving GP0001. S001 skips the first step
    // and becomes RP0001.
    if (!key.empty() && key[0] == 'G') {
        if (key.size() == 4 || (key.size() >= 2 && key[1] == '$'))
            key.insert(1, "P");
    }
    if (key.size() == 4) {
        switch (key[0]) {
        case 'P':
        case 'E': key.insert(1, "0"); break;
        case 'S': key.replace(0, 1, "RP0"); break;
        case 'R': key.replace(0, 1, "AP0"); break;
        default: break;
        }
    } else if (key.size() == 5 && key[0] == 'G' && (key[1] == 'P' || key[1] == 'E')) {
        key.insert(2, "0");
    }
    return key;
}

namespace {
struct KindName {
    int code;
    const char* keyword;
};
// Built from the same OVK_COMMAND_KINDS list as the Type enum, so codes and keywords stay in step;
// findKind scans it in order and returns the first row with the code.
const KindName kKinds[] = {
#define OVK_KIND_ROW(code, name, keyword) {code, keyword},
    OVK_COMMAND_KINDS(OVK_KIND_ROW)
#undef OVK_KIND_ROW
};

const KindName* findKind(int type)
{
    for (const KindName& k : kKinds) {
        if (k.code == type)
            return &k;
    }
    return nullptr;
}
} // namespace

const char* Command::keyword(int type)
{
    const KindName* k = findKind(type);
    return k ? k->keyword : "";
}

bool Command::isKnownType(int type)
{
    return findKind(type) != nullptr;
}

const std::string& Command::unitString(int unit)
{
    static const std::string none;
    return (unit >= 0 && unit < 3) ? s_unitString[unit] : none;
}
