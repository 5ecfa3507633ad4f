#include "commandfactory.h"

#include "jsonaccess.h"

#include <array>

namespace ovk {

namespace {
const int kMaxType = 219;

std::array<CommandMaker, kMaxType + 1>& registry()
{
    static std::array<CommandMaker, kMaxType + 1> makers{};
    return makers;
}
} // namespace

CommandKinds::CommandKinds(std::initializer_list<int> types, CommandMaker make)
{
    for (int t : types) {
        if (t >= 0 && t <= kMaxType)
            registry()[static_cast<std::size_t>(t)] = make;
    }
}

CommandMaker findCommandMaker(int type)
{
    if (type < 0 || type > kMaxType)
        return nullptr;
    return registry()[static_cast<std::size_t>(type)];
}

} // namespace ovk

Command* CommandFactory::createCommand(const Json::Value& json, ProgramJOB* job)
{
    const int type = ovk::readInt(json, "type");
    if (type < 0 || type > 219)
        return nullptr;
    switch (type) {
    case 0: case 29: case 31: case 36: case 38: case 69: case 100: case 114:
        return nullptr;
    default: break;
    }
    const ovk::CommandMaker make = ovk::findCommandMaker(type);
    if (!make)
        return nullptr;
    Command* command = make(static_cast<Command::Type>(type));
    if (command)
        command->paraFormJson(json, job);
    return command;
}
