#pragma once
// A job program in memory: positions, declared variables, the instruction
// list (NOP first, END last), the format-version note and the robot type.
#include "command.h"
#include "robotpos.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

class ProgramJOB;

// The job program that the last successful ProgramJOB::open returned, or
// that the last ProgramJOB::createAndOpen made, or that the last parse
// through the exported yyparse built. Owns nothing. The library writes its
// own definition: a host program that defines a whole_program of its own
// (in the executable or in a shared library loaded before this one, which
// the loader searches first) keeps it untouched (and sees none of these),
// and so does one built without -fPIC, which may hold a copy of the
// variable (pkg-config and the CMake package build hosts with -fPIC).
extern ProgramJOB* whole_program;

// NOP and END (type 31); the keyword is kept in `text`.
class DummyCommand : public Command {
public:
    explicit DummyCommand(Command::Type type = CMD_DUMMY, const std::string& keyword = std::string());
    ~DummyCommand() override;
    // `text` and the disabled marker; "#UNKNOWN COMMAND!!" for another type.
    std::string toString() const override;

    bool isNop() const { return type == CMD_DUMMY && text == "NOP"; }
    bool isEnd() const { return type == CMD_DUMMY && text == "END"; }
};

// The instructions of a job in program order: a linked sequence with the
// operations of std::list that a job needs (iterators stay valid until their
// own element is erased) which also reaches, inserts and erases by position
// in O(log n) steps, so that a job of tens of thousands of instructions is
// built and walked by index in linear time. Holds the pointers only: the
// command segment owns the instructions.
class CommandList {
public:
    // One element; only the list reads its links.
    struct Node {
        Node* left = nullptr;
        Node* right = nullptr;
        Node* parent = nullptr;
        std::size_t size = 0;   // nodes in this subtree; 0 marks end()
        std::uint32_t priority = 0;
        Command* value = nullptr;
    };

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Command*;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, Command* const*, Command**>;
        using reference = std::conditional_t<Const, Command* const&, Command*&>;

        Iterator() = default;
        // A const_iterator from an iterator.
        template <bool C = Const, std::enable_if_t<C, int> = 0>
        Iterator(const Iterator<false>& other) : m_node(other.m_node)
        {
        }

        reference operator*() const { return m_node->value; }
        pointer operator->() const { return &m_node->value; }
        Iterator& operator++()
        {
            m_node = CommandList::next(m_node);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator was = *this;
            ++*this;
            return was;
        }
        Iterator& operator--()
        {
            m_node = CommandList::previous(m_node);
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator was = *this;
            --*this;
            return was;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_node == b.m_node; }
        friend bool operator!=(const Iterator& a, const Iterator& b) { return a.m_node != b.m_node; }

    private:
        friend class CommandList;
        friend class Iterator<true>;
        explicit Iterator(Node* node) : m_node(node) {}
        Node* m_node = nullptr;
    };

    using value_type = Command*;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Command*&;
    using const_reference = Command* const&;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    CommandList();
    // Frees the list's nodes, not the instructions.
    ~CommandList();
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    bool empty() const { return size() == 0; }
    size_type size() const;

    iterator begin();
    const_iterator begin() const;
    iterator end() { return iterator(&m_end); }
    const_iterator end() const { return const_iterator(const_cast<Node*>(&m_end)); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const { return rbegin(); }
    const_reverse_iterator crend() const { return rend(); }

    // The first and last element (the list must not be empty).
    reference front();
    const_reference front() const;
    reference back();
    const_reference back() const;

    void push_back(Command* value);
    void push_front(Command* value);
    // Removes the last or first element (the list must not be empty).
    void pop_back();
    void pop_front();
    // Inserts before `position`; the new element's iterator.
    iterator insert(const_iterator position, Command* value);
    // Removes the element(s); the iterator of the one after them.
    iterator erase(const_iterator position);
    iterator erase(const_iterator first, const_iterator last);
    void clear();

    // By position, counted from 0, in O(log n): the element at `index`
    // (end() when index >= size()); the position of an element (size() for
    // end()); insertion before the element at `index` (at the end when
    // index >= size()); removal of the element at `index` (nothing when
    // index >= size()), giving the iterator of the one after it.
    iterator iteratorAt(size_type index);
    const_iterator iteratorAt(size_type index) const;
    size_type indexOf(const_iterator position) const;
    iterator insertAt(size_type index, Command* value);
    iterator eraseAt(size_type index);

private:
    static Node* next(Node* node);
    static Node* previous(Node* node);
    void setRoot(Node* root);
    Node* newNode(Command* value);
    void freeNode(Node* node);

    // The anchor: end(), and the root as its left child.
    Node m_end;
    std::uint32_t m_seed = 0x9E3779B9u;
};

// The instructions in program order; owns them.
class CommandSegment {
public:
    CommandSegment();
    ~CommandSegment();
    CommandSegment(const CommandSegment&) = delete;
    CommandSegment& operator=(const CommandSegment&) = delete;

    // Appends and takes ownership (a null pointer is ignored).
    void appendCommand(Command* command);
    int run() { return 1; }
    // One line per instruction, each followed by a line feed.
    std::string toString() const;

    CommandList* commands;
    int startLineNo = 0;
};

// The stored positions by key; owns them.
class PositionSegment {
public:
    PositionSegment() = default;
    ~PositionSegment();
    PositionSegment(const PositionSegment&) = delete;
    PositionSegment& operator=(const PositionSegment&) = delete;

    // The position stored under `key`, or null (a stored position whose own
    // key differs is reported on standard output and not returned).
    RobotPos* getPosition(const std::string& key) const;
    // Stores `position` under `key` and takes ownership. False for a null
    // position, a position of a kind the job file has no line for (kind 0,
    // as a position whose key was set directly has, or a value outside the
    // kinds), a key the job file has no line for (anything but P, RP, AP or
    // E and four digits) or a key already present (nothing is taken); true
    // without storing for a GP or GE position, which stays the caller's.
    bool insertPosition(const std::string& key, RobotPos* position);
    // Whether `position` is one of the stored positions (the segment owns
    // it): stored under its own key, or, when no position has its key,
    // under any key.
    bool holdsPosition(const RobotPos* position) const;
    // Position lines in key order; GP, GE and kind-0 positions are skipped.
    std::string toString() const;
    // Whether the job file has a line for `pos`: not null, not kind 0, and
    // not a global position (GP, GE), which never belongs to a job program.
    static bool isWritten(const RobotPos* pos);

    std::map<std::string, RobotPos*> positions;
    int nextP = 1;
    int nextRP = 1;
    int nextE = 1;
    int nextAP = 1;
};

// Declared variables by name.
class VariantSegment {
public:
    VariantSegment() = default;

    bool setIntVariant(const std::string& name, int value);
    bool setDoubleVariant(const std::string& name, double value);
    bool setBoolVariant(const std::string& name, bool value);
    bool setIOVariant(const std::string& name, bool value);
    int getIntVariant(const std::string& name) const;
    float getFloatVariant(const std::string& name) const;
    bool getIOVariant(const std::string& name) const;
    // Removes the name from the int, double and bool maps (not IO).
    void eraseVariant(const std::string& name);
    std::map<std::string, int>* getAllINTVariant() { return &intVariants; }
    std::map<std::string, double>* getAllDOUBLEVariant() { return &doubleVariants; }
    std::map<std::string, bool>* getAllBOOLVariant() { return &boolVariants; }
    // IO, INTV, FLOATV and BOOLV lines, each ending in a blank and a line feed.
    std::string toString() const;

    std::map<std::string, int> intVariants;
    std::map<std::string, double> doubleVariants;
    std::map<std::string, bool> boolVariants;
    std::map<std::string, bool> ioVariants;
};

class programNoteSegment {
public:
    programNoteSegment() = default;
    void setProVersion(const std::string& version);   // prints
    // PROVERSION line ("1.0.5" when empty), with its line feed.
    std::string toString() const;
    std::string proVersion;
};

class RobotTypeSegment {
public:
    RobotTypeSegment() = default;
    void setRobottype(const std::string& robotType);   // prints
    void setwetherDB(const std::string& cooperative);  // prints
    // Stores both silently; a null text counts as empty.
    void setCurrentRobottype(const char* robotType, const char* cooperative);
    // ROBOTTYPE and DOUBLEROBOT lines, with their line feeds.
    std::string toString() const;
    std::string robotType;
    std::string wetherDB;
};

class ProgramJOB {
public:
    ProgramJOB();
    ProgramJOB(CommandSegment* commands, PositionSegment* positions);
    ProgramJOB(CommandSegment* commands, PositionSegment* positions, VariantSegment* variants,
               programNoteSegment* note, RobotTypeSegment* robotType);
    ~ProgramJOB();
    // A job owns its segments through raw pointers.
    ProgramJOB(const ProgramJOB&) = delete;
    ProgramJOB& operator=(const ProgramJOB&) = delete;

    // A new job of NOP and END with the given robot type and cooperative
    // text, named `name`; also stored in whole_program (under
    // mutex_open_jobfile, as the job-file reader uses that slot). Belongs to
    // the caller. Null texts count as empty.
    static ProgramJOB* createAndOpen(const char* name, const char* robotType, const char* cooperative);
    void initialize(const char* robotType, const char* cooperative);
    // Reads the job file `path` (the job-file reader, jobopen.cpp): checks,
    // migrates an older format version and reconciles robot type and
    // cooperative flag with the caller's. The job on success (the caller's;
    // also in whole_program), else null with `err` set. The file is read
    // whole into memory (at most ovk::kJobFileMaxBytes). A write-back
    // happens only when its text opens again and, written again, gives the
    // same text; otherwise the file is left as it is and the job is handed
    // back from memory; the first write-back keeps the original beside the
    // file as `path` + ".bak" (".bak1", ".bak2", ... when that name is
    // taken).
    //
    // Cooperative flag (`doubleRobot`, the file's DOUBLEROBOT text): the
    // texts in use are "Cooperative" and "NoCooperative". A file that has a
    // flag opens only when it equals `doubleRobot` byte for byte; any other
    // `doubleRobot` ("cooperative", "", "Cooperative " ...) returns null
    // with err kJobOpenRobotMismatch (1). A file without a flag is given
    // "NoCooperative" (and the file says so from then on) and opens unless
    // `doubleRobot` is "Cooperative"; a file of a format older than 1.0.2
    // without a flag is given `doubleRobot` itself. Robot type: the file's
    // ROBOTTYPE must equal `robotType` byte for byte (else err 1); an empty
    // one is given `robotType`.
    static ProgramJOB* open(const char* path, const char* robotType, int& err, const char* doubleRobot);

    // Instructions. Every operation that takes an instruction takes
    // ownership; an instruction it refuses is deleted and the caller's
    // pointer set to null. NOP stays first and END last: nothing is inserted
    // before a leading NOP or after a trailing END, and neither is erased or
    // replaced by index (removeAllCommand clears everything). The operations
    // by index take O(log n) steps in a job of n instructions.
    void appendCommand(Command*& command);
    int getCommandCount() const;
    void insertCommand(int index, Command*& command);
    void eraseCommand(int index);
    void modifyCommand(int index, Command*& command);
    void removeAllCommand();
    Command* getCommandByPos(int index) const;
    // The command segment's list itself (null without one).
    CommandList* getCmdList() const;
    int getCmdSegStartLineNo() const;

    // Positions.
    RobotPos* getPosition(const std::string& key) const;
    bool insertPosition(const std::string& key, RobotPos* position);
    bool holdsPosition(const RobotPos* position) const;
    // Removes the entry; the position is not freed (whoever holds it now
    // owns it).
    void erasePosition(const std::string& key);
    int getNextPositionID(RobotPos::POSTYPE kind) const;
    PositionSegment* getAllPosition() const { return positionSegment; }

    // Variables (false / null when the job has no variable segment; false,
    // nothing stored, for a real that is not a finite number).
    bool setVariantInt(const std::string& name, int value);
    bool setVariantDouble(const std::string& name, double value);
    bool setVariantBool(const std::string& name, bool value);
    bool setVariantIO(const std::string& name, bool value);
    std::map<std::string, int>* getVariantINT();
    std::map<std::string, double>* getVariantDOUBLE();
    std::map<std::string, bool>* getVariantBOOL();

    // Names, version, robot type.
    const char* getJobName() const { return jobName.c_str(); }
    void setJobName(const char* name);
    const char* getJobNameSuffix() const { return jobNameSuffix.c_str(); }
    void setJobNameSuffix(const char* suffix);
    std::string getProgramVersion() const;
    // False, nothing stored, for a text the reader cannot read back (it
    // takes three one-digit numbers: 1.0.5).
    bool setProgramVersion(const std::string& version);
    std::string getCmdRobotType() const;
    std::string getCmdRobotWetherDB() const;
    // The robot type and cooperative texts. False, nothing stored, for a
    // text its bracketed header line cannot hold (see ovk::isBracketText)
    // or a job without the segment.
    bool setProgramRobtype(const char* robotType, const char* cooperative);
    bool setProgramRobTypeSignal(const char* robotType);
    bool setProgramWetherDB(const char* cooperative);

    // Writes the job file to `path` with `date` on its DATE line (the
    // job-file reader's side, jobstore.cpp, as the text is read back before
    // it is written). True only for a file that open, with this job's robot
    // type and cooperative flag, opens with the same instructions. Refused,
    // with the old file kept, a message on standard output naming what is
    // at fault and the result false, when: the path's file name has no
    // extension; the text is larger than open reads; the job holds a value
    // that is not a finite number (a position value or binding, a real
    // variable, an instruction's number); the job holds a text its line
    // cannot hold as given (a line break, or a "#" or "$" in a bracketed
    // name or a note: CALL "a$b" would read back as a call of job "a b");
    // the job holds a position without a kind the file holds (kind 0),
    // which would be lost; the reader refuses the text, reads it back with
    // another number, kind or disabled flag of instructions, or reads it
    // back to a job that is written as another text, compared byte for
    // byte; open refuses the job's shape (fewer than two instructions, NOP
    // not first, END not last); open would move the job's position values
    // to a newer layout (a format version older than that layout); the
    // robot type, cooperative flag or a position's key read back differs
    // from the job's own; something other than a regular file (or a link to
    // one) is at the path; or the write fails (the system's reason given).
    // The path's bytes are used as given; any name the file system holds
    // (up to 255 bytes) can be saved. The file is replaced atomically, by a
    // temporary file (.ovkjob.XXXXXX beside it) read back as the text
    // before the rename; a file the user may write in a folder the user may
    // not write is rewritten in place, with room for the new text reserved
    // first and the old bytes put back when a write fails. What is at the
    // path is checked before the write and again just before the rename; a
    // rename cannot be made conditional, so a FIFO, device or folder put
    // there in the instant between that check and the rename is replaced:
    // the check is best effort against a path changed during the save.
    // Takes mutex_open_jobfile to read the text back: not to be called
    // while holding it.
    bool storeFile(const char* path, const char* date);
    // The same with jobName as the path.
    bool storeFile(const std::string& date);
    // Position, variable and instruction lines (no header).
    std::string toString() const;
    // The whole job file as text. When `instructionLines` is given it
    // receives the line (counted from 1) on which each instruction's text
    // starts, in program order.
    std::string fileText(const std::string& date, std::vector<int>* instructionLines = nullptr) const;

    std::string jobName;
    std::string jobNameSuffix;
    PositionSegment* positionSegment = nullptr;
    CommandSegment* commandSegment = nullptr;
    VariantSegment* variantSegment = nullptr;
    programNoteSegment* noteSegment = nullptr;
    RobotTypeSegment* robotTypeSegment = nullptr;

    // Held by the job-file reader for a whole read (its scanner and parser
    // keep their state in globals) and by createAndOpen (whole_program).
    // Not recursive.
    static std::mutex mutex_open_jobfile;
};

// The local time now as "YYYY.MM.DD hh:mm:ss".
std::string getSysTime();
