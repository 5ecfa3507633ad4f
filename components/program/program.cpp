/*
 * Holds a job in memory as separately allocated segments owned by ProgramJOB: the instruction
 * list, positions by key, variables by name, a note with the program version, and the robot type.
 * ProgramJOB forwards calls to these segments and checks each segment pointer before using it.
 * Through insertRange and editable it keeps a leading NOP and a trailing END in place. An
 * instruction passed in by reference to a pointer belongs to the job afterwards; a refused one is
 * deleted and the caller's pointer is set to null. Setters check names and texts against what the
 * job file reader accepts.
 */
#include "program.h"

#include "linetext.h"
#include "wholeprogram.h"

#include <cmath>
#include <iostream>

ProgramJOB* whole_program = nullptr;
// Another name for whole_program's storage: assigning through it, as createAndOpen does, changes
// whole_program itself.
extern ProgramJOB* ovk_own_whole_program __attribute__((alias("whole_program")));
// Serializes createAndOpen, so two jobs are not built and published to the global at the same
// time.
std::mutex ProgramJOB::mutex_open_jobfile;

namespace {
std::string textOf(const char* s)
{
    return s ? std::string(s) : std::string();
}

bool isNop(const Command* c)
{
    // Any other kind of instruction, or null, counts as neither NOP nor END.
    const DummyCommand* d = dynamic_cast<const DummyCommand*>(c);
    return d && d->isNop();
}

bool isEnd(const Command* c)
{
    const DummyCommand* d = dynamic_cast<const DummyCommand*>(c);
    return d && d->isEnd();
}

// Takes the caller's pointer by reference, so after a refusal it no longer points at the freed
// instruction.
void refuse(Command*& command)
{
    delete command;
    command = nullptr;
}
} // namespace

// ---------------------------------------------------------------- NOP / END

DummyCommand::DummyCommand(Command::Type t, const std::string& keyword)
    : Command(t)
{
    text = keyword;
}

DummyCommand::~DummyCommand() = default;

std::string DummyCommand::toString() const
{
    ovk::LineBuilder line;
    // A DummyCommand of any other type writes the unknown-instruction text instead of its keyword.
    if (type == CMD_DUMMY)
        line << text;
    else
        line << "#UNKNOWN COMMAND!!";
    return line.finish(*this);
}

// ---------------------------------------------------------------- segments

CommandSegment::CommandSegment()
    : commands(new CommandList)
{
}

CommandSegment::~CommandSegment()
{
    // The segment owns its instructions: each one is deleted, and then the list itself.
    for (Command* c : *commands)
        delete c;
    delete commands;
}

void CommandSegment::appendCommand(Command* command)
{
    // A null instruction is dropped without any message.
    if (command)
        commands->push_back(command);
}

PositionSegment::~PositionSegment()
{
    // Stored positions are owned by the segment and deleted along with it.
    for (auto& entry : positions)
        delete entry.second;
}

RobotPos* PositionSegment::getPosition(const std::string& key) const
{
    const auto it = positions.find(key);
    if (it == positions.end())
        return nullptr;
    // A position whose own key differs from its map key is reported and treated as absent. A key
    // changed after insertion therefore makes the position unreachable here.
    if (it->second && it->second->key == key)
        return it->second;
    std::cout << "SOMETHING MUST BE WRONG:" << "KEY [" << key << "] DOES NOT MATCH POSITION ["
              << (it->second ? it->second->key : std::string()) << "]. \n";
    return nullptr;
}

namespace {
bool isStoredKey(const std::string& key)
{
    // Example: "RP0003" gives the prefix "RP" and four digits, so it is kept. "P12345" gives the
    // prefix "P1" and is refused, and "P001" is too short.
    if (key.size() < 5)
        return false;
    const std::string prefix = key.substr(0, key.size() - 4);
    return (prefix == "P" || prefix == "RP" || prefix == "AP" || prefix == "E")
           && key.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}
} // namespace

bool PositionSegment::insertPosition(const std::string& key, RobotPos* position)
{
    if (!position || key.empty())
        return false;
    // GP and GE positions are reported as accepted without being stored or counted.
    if (position->ctype == RobotPos::POS_GP || position->ctype == RobotPos::POS_GE)
        return true;
    // Only a kind the job file has a line for (P, E, RP, AP): a position of
    // kind 0 (its key set directly, not through setPosKey) would be taken
    // and then left out of the file.
    if (position->ctype < RobotPos::POS_P || position->ctype > RobotPos::POS_AP)
        return false;
    // Only a key the job file has a line for: P, RP, AP or E and four
    // digits (any other would be taken and never saved).
    if (!isStoredKey(key))
        return false;
    // A duplicate key is refused, and the earlier position stays in place.
    if (positions.count(key))
        return false;
    positions[key] = position;
    const int number = RobotPos::getPosNumber(key);
    // The counter stays at INT_MAX rather than overflow for a huge key.
    const int next = number < 2147483647 ? number + 1 : number;
    int* counter = nullptr;
    switch (position->ctype) {
    case RobotPos::POS_P: counter = &nextP; break;
    case RobotPos::POS_RP: counter = &nextRP; break;
    case RobotPos::POS_E: counter = &nextE; break;
    case RobotPos::POS_AP: counter = &nextAP; break;
    default: break;
    }
    // Counters only ever move up. Example: if getPosNumber yields 12 for P0012 while nextP is 5,
    // nextP becomes 13; inserting P0003 afterwards leaves it at 13.
    if (counter && number >= *counter)
        *counter = next;
    return true;
}

bool PositionSegment::holdsPosition(const RobotPos* position) const
{
    if (!position)
        return false;
    // By key: a job of tens of thousands of positions is read one position
    // at a time, and each one is checked here.
    const auto it = positions.find(position->key);
    // When the key maps to another object, the answer is false without any scan. The linear scan
    // runs only for a position whose key is not in the map.
    if (it != positions.end())
        return it->second == position;
    for (const auto& entry : positions) {
        if (entry.second == position)
            return true;
    }
    return false;
}

bool VariantSegment::setIntVariant(const std::string& name, int value)
{
    // Overwriting an existing name is allowed and only logged. Every setter here returns true,
    // except the double setter for a non-finite value.
    if (intVariants.count(name))
        std::cout << "Variant[int] update value\n";
    intVariants[name] = value;
    return true;
}

bool VariantSegment::setDoubleVariant(const std::string& name, double value)
{
    // A value that is not a finite number has no text in a job file.
    if (!std::isfinite(value))
        return false;
    if (doubleVariants.count(name))
        std::cout << "Variant[float] update value\n";
    doubleVariants[name] = value;
    return true;
}

bool VariantSegment::setBoolVariant(const std::string& name, bool value)
{
    if (boolVariants.count(name))
        std::cout << "Variant[bool] update value\n";
    boolVariants[name] = value;
    return true;
}

bool VariantSegment::setIOVariant(const std::string& name, bool value)
{
    if (ioVariants.count(name))
        std::cout << "Variant[IO] update value\n";
    ioVariants[name] = value;
    return true;
}

namespace {
template <class Map>
const typename Map::mapped_type* lookup(const Map& map, const std::string& name)
{
    const auto it = map.find(name);
    if (it != map.end())
        return &it->second;
    // A missing name is logged, and the getters below then return 0, 0.0 or false, which looks the
    // same as a stored zero.
    std::cout << "KEY [" << name << "] NOT FOUND!\n";
    return nullptr;
}
} // namespace

int VariantSegment::getIntVariant(const std::string& name) const
{
    const int* v = lookup(intVariants, name);
    return v ? *v : 0;
}

float VariantSegment::getFloatVariant(const std::string& name) const
{
    const double* v = lookup(doubleVariants, name);
    // Stored as a double but returned narrowed to a float.
    return v ? static_cast<float>(*v) : 0.0f;
}

bool VariantSegment::getIOVariant(const std::string& name) const
{
    const bool* v = lookup(ioVariants, name);
    return v ? *v : false;
}

void VariantSegment::eraseVariant(const std::string& name)
{
    intVariants.erase(name);
    doubleVariants.erase(name);
    boolVariants.erase(name);
}

void programNoteSegment::setProVersion(const std::string& version)
{
    proVersion = version;
    std::cout << "proVersion =" << proVersion << "\n";
}

void RobotTypeSegment::setRobottype(const std::string& type)
{
    robotType = type;
    std::cout << "robotype =" << robotType << "\n";
}

void RobotTypeSegment::setwetherDB(const std::string& cooperative)
{
    std::cout << "setwetherDB =" << cooperative << "\n";
    wetherDB = cooperative;
}

void RobotTypeSegment::setCurrentRobottype(const char* type, const char* cooperative)
{
    // Null C strings become empty strings instead of being passed to std::string.
    robotType = textOf(type);
    wetherDB = textOf(cooperative);
}

// ---------------------------------------------------------------- job

ProgramJOB::ProgramJOB()
    : positionSegment(new PositionSegment)
    , commandSegment(new CommandSegment)
    , variantSegment(new VariantSegment)
    , noteSegment(new programNoteSegment)
    , robotTypeSegment(new RobotTypeSegment)
{
}

ProgramJOB::ProgramJOB(CommandSegment* commands, PositionSegment* positions)
    : positionSegment(positions)
    , commandSegment(commands)
{
}

ProgramJOB::ProgramJOB(CommandSegment* commands, PositionSegment* positions, VariantSegment* variants,
                       programNoteSegment* note, RobotTypeSegment* robotType)
    : positionSegment(positions)
    , commandSegment(commands)
    , variantSegment(variants)
    , noteSegment(note)
    , robotTypeSegment(robotType)
{
}

ProgramJOB::~ProgramJOB()
{
    delete positionSegment;
    delete commandSegment;
    delete variantSegment;
    delete noteSegment;
    delete robotTypeSegment;
}

ProgramJOB* ProgramJOB::createAndOpen(const char* name, const char* robotType, const char* cooperative)
{
    std::lock_guard<std::mutex> lock(mutex_open_jobfile);
    // The global now points at the new job; the job it pointed to before is not deleted here.
    ProgramJOB* job = new ProgramJOB;
    ovk_own_whole_program = job;
    job->initialize(robotType, cooperative);
    job->jobName = textOf(name);
    return job;
}

void ProgramJOB::initialize(const char* robotType, const char* cooperative)
{
    // On a fresh job this leaves the list as exactly NOP then END, the frame that insertRange and
    // editable protect.
    if (commandSegment) {
        commandSegment->appendCommand(new DummyCommand(Command::CMD_DUMMY, "NOP"));
        commandSegment->appendCommand(new DummyCommand(Command::CMD_DUMMY, "END"));
    }
    if (robotTypeSegment)
        robotTypeSegment->setCurrentRobottype(robotType, cooperative);
}

void ProgramJOB::appendCommand(Command*& command)
{
    if (!command)
        return;
    if (!commandSegment) {
        refuse(command);
        return;
    }
    commandSegment->appendCommand(command);
}

int ProgramJOB::getCommandCount() const
{
    if (!commandSegment) {
        std::cout << "No command list\n";
        return 0;
    }
    // NOP and END are included in the count.
    return static_cast<int>(commandSegment->commands->size());
}

namespace {
// Indexes at which instructions may be inserted: [first, last]. A leading
// NOP and a trailing END stay where they are.
void insertRange(const CommandList& list, long& first, long& last)
{
    const long n = static_cast<long>(list.size());
    // Example: [NOP, A, B, END] gives first 1 and last 3, so index 3 inserts before END. An empty
    // list gives 0 and 0.
    first = (n > 0 && isNop(list.front())) ? 1 : 0;
    last = (n > 0 && isEnd(list.back())) ? n - 1 : n;
}

// Whether the instruction at `index` may be erased or replaced.
bool editable(const CommandList& list, int index)
{
    const long n = static_cast<long>(list.size());
    // Example: in [NOP, A, END], only index 1 may be erased or replaced.
    if (index < 0 || index >= n)
        return false;
    if (index == 0 && isNop(list.front()))
        return false;
    if (index == n - 1 && isEnd(list.back()))
        return false;
    return true;
}
} // namespace

void ProgramJOB::insertCommand(int index, Command*& command)
{
    if (!command)
        return;
    if (!commandSegment) {
        refuse(command);
        return;
    }
    CommandList& list = *commandSegment->commands;
    long first = 0;
    long last = 0;
    insertRange(list, first, last);
    if (index < first || index > last) {
        refuse(command);
        return;
    }
    // Index last is allowed: it inserts before END, or at the very end when there is no END.
    list.insertAt(static_cast<std::size_t>(index), command);
}

void ProgramJOB::eraseCommand(int index)
{
    if (!commandSegment || !editable(*commandSegment->commands, index))
        return;
    CommandList& list = *commandSegment->commands;
    // The instruction is freed before its slot is erased, while the iterator is still valid.
    delete *list.iteratorAt(static_cast<std::size_t>(index));
    list.eraseAt(static_cast<std::size_t>(index));
}

void ProgramJOB::modifyCommand(int index, Command*& command)
{
    if (!command)
        return;
    if (!commandSegment || !editable(*commandSegment->commands, index)) {
        refuse(command);
        return;
    }
    // Replaced in place, so the last instruction before END can be changed
    // as well as any other.
    Command*& slot = *commandSegment->commands->iteratorAt(static_cast<std::size_t>(index));
    // If the same pointer is passed back, it is kept rather than freed.
    if (slot != command)
        delete slot;
    slot = command;
}

void ProgramJOB::removeAllCommand()
{
    if (!commandSegment)
        return;
    for (Command* c : *commandSegment->commands)
        delete c;
    // NOP and END are removed too, so afterwards every index up to the size is open for insertion.
    commandSegment->commands->clear();
}

Command* ProgramJOB::getCommandByPos(int index) const
{
    // Unlike the editing methods, this also reaches NOP and END.
    if (!commandSegment || index < 0 || static_cast<std::size_t>(index) >= commandSegment->commands->size())
        return nullptr;
    return *commandSegment->commands->iteratorAt(static_cast<std::size_t>(index));
}

CommandList* ProgramJOB::getCmdList() const
{
    return commandSegment ? commandSegment->commands : nullptr;
}

int ProgramJOB::getCmdSegStartLineNo() const
{
    return commandSegment ? commandSegment->startLineNo : 0;
}

RobotPos* ProgramJOB::getPosition(const std::string& key) const
{
    return positionSegment ? positionSegment->getPosition(key) : nullptr;
}

bool ProgramJOB::insertPosition(const std::string& key, RobotPos* position)
{
    return positionSegment ? positionSegment->insertPosition(key, position) : false;
}

bool ProgramJOB::holdsPosition(const RobotPos* position) const
{
    return positionSegment && positionSegment->holdsPosition(position);
}

void ProgramJOB::erasePosition(const std::string& key)
{
    // Removes the entry without deleting the position and without changing the next-number
    // counters.
    if (positionSegment)
        positionSegment->positions.erase(key);
}

int ProgramJOB::getNextPositionID(RobotPos::POSTYPE kind) const
{
    if (positionSegment) {
        switch (kind) {
        case RobotPos::POS_P: return positionSegment->nextP;
        case RobotPos::POS_E: return positionSegment->nextE;
        case RobotPos::POS_RP: return positionSegment->nextRP;
        case RobotPos::POS_AP: return positionSegment->nextAP;
        default: break;
        }
    }
    // Reached for GP, GE or any other kind, and also when there is no position segment; callers
    // then get -1.
    std::cout << "Unknown position type!\n";
    return -1;
}

// The variable setters take only names that the job file reader reads back
// as that one variable: any other name would be written into a line that
// reads back as something else (or not at all).
bool ProgramJOB::setVariantInt(const std::string& name, int value)
{
    // Fails when there is no variable segment or the name is one the reader would not take back;
    // for doubles it also fails on a non-finite value.
    return variantSegment && ovk::isVariableName(name) && variantSegment->setIntVariant(name, value);
}

bool ProgramJOB::setVariantDouble(const std::string& name, double value)
{
    return variantSegment && ovk::isVariableName(name) && variantSegment->setDoubleVariant(name, value);
}

bool ProgramJOB::setVariantBool(const std::string& name, bool value)
{
    return variantSegment && ovk::isVariableName(name) && variantSegment->setBoolVariant(name, value);
}

bool ProgramJOB::setVariantIO(const std::string& name, bool value)
{
    // IO variables are checked against their own name rule.
    return variantSegment && ovk::isIoVariableName(name) && variantSegment->setIOVariant(name, value);
}

std::map<std::string, int>* ProgramJOB::getVariantINT()
{
    return variantSegment ? variantSegment->getAllINTVariant() : nullptr;
}

std::map<std::string, double>* ProgramJOB::getVariantDOUBLE()
{
    return variantSegment ? variantSegment->getAllDOUBLEVariant() : nullptr;
}

std::map<std::string, bool>* ProgramJOB::getVariantBOOL()
{
    return variantSegment ? variantSegment->getAllBOOLVariant() : nullptr;
}

void ProgramJOB::setJobName(const char* name)
{
    jobName = textOf(name);
}

void ProgramJOB::setJobNameSuffix(const char* suffix)
{
    jobNameSuffix = textOf(suffix);
    std::cout << "_jobNameSuffix :" << jobNameSuffix << "\n";
}

std::string ProgramJOB::getProgramVersion() const
{
    return noteSegment ? noteSegment->proVersion : std::string();
}

bool ProgramJOB::setProgramVersion(const std::string& version)
{
    // The reader takes a version of three one-digit numbers only.
    if (!noteSegment || !ovk::isVersionText(version))
        return false;
    noteSegment->proVersion = version;
    return true;
}

std::string ProgramJOB::getCmdRobotType() const
{
    return robotTypeSegment ? robotTypeSegment->robotType : std::string();
}

std::string ProgramJOB::getCmdRobotWetherDB() const
{
    return robotTypeSegment ? robotTypeSegment->wetherDB : std::string();
}

bool ProgramJOB::setProgramRobtype(const char* robotType, const char* cooperative)
{
    // Both texts are checked before either one is stored, so a bad cooperative text leaves the
    // robot type unchanged as well.
    if (!robotTypeSegment || !ovk::isBracketText(textOf(robotType)) || !ovk::isBracketText(textOf(cooperative)))
        return false;
    robotTypeSegment->setCurrentRobottype(robotType, cooperative);
    return true;
}

bool ProgramJOB::setProgramRobTypeSignal(const char* robotType)
{
    if (!robotTypeSegment || !ovk::isBracketText(textOf(robotType)))
        return false;
    robotTypeSegment->setRobottype(textOf(robotType));
    return true;
}

bool ProgramJOB::setProgramWetherDB(const char* cooperative)
{
    if (!robotTypeSegment || !ovk::isBracketText(textOf(cooperative)))
        return false;
    robotTypeSegment->setwetherDB(textOf(cooperative));
    return true;
}
