#pragma once
// Builds an instruction from its JSON form.
//
// Each instruction family registers the class that builds its kinds from
// its own source file, once at load time:
//
//   // iocommand.cpp
//   static const ovk::CommandKinds s_ioKinds(
//       {16, 17, 20, 21, 22, 99},
//       [](Command::Type t) -> Command* { return new IOCommand(t); });
//
// The maker constructs the object with the class's construction defaults;
// the factory then lets it read the JSON object.
#include "command.h"

#include <initializer_list>
#include <json/value.h>

class ProgramJOB;

class CommandFactory {
public:
    // A new instruction of the kind in "type", filled from `json`, or null
    // for a kind without class (0, 29, 36, 38, 69, 100), for 31 (END/NOP)
    // and 114 (PTHREAD_ENDALL), which only the job-file reader builds, for
    // a value outside 1..219 or not an integer, and for a kind whose family
    // is not built in. Never throws. The object belongs to the caller.
    Command* createCommand(const Json::Value& json, ProgramJOB* job);
};

namespace ovk {

using CommandMaker = Command* (*)(Command::Type type);

// Registers `make` for every kind in `types`. A later registration of the
// same kind replaces the earlier one.
class CommandKinds {
public:
    CommandKinds(std::initializer_list<int> types, CommandMaker make);
};

// The maker registered for `type`, or null.
CommandMaker findCommandMaker(int type);

} // namespace ovk
