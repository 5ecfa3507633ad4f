/* Parser of the job-file text.
 *
 * Builds one ProgramJOB from the token stream of jobscanner.l and leaves it
 * in whole_program. Non-reentrant (the state is process-wide; callers
 * serialise parses with ProgramJOB::mutex_open_jobfile), no error recovery:
 * the first syntax error ends the parse. Compiled twice: under the default
 * names, which the library exports for hosts (jobparser.h), and under
 * hidden names of its own for the library's reader (jobreader.h).
 *
 * Ownership on the stacks: a token text (char*, malloc) belongs to the rule
 * that consumes it, which frees it; an object built by a rule belongs to the
 * rule that takes it as a part and finally to the job program. Whatever a
 * failed parse leaves on the stacks is released by the %destructor
 * declarations, so a syntax error leaks nothing.
 *
 * Adding an instruction form: declare its family nonterminal with the type
 * <cmd> (and a %destructor comes with the type), add it as an alternative of
 * `instruction`, and build the instruction in its action; the instruction
 * list stores the line number, appends it and handles DISABLE.
 */

%code top {
// The generated parse function is wrapped by yyparse() at the end of this
// file, which adds the scanner's failure result and the per-parse clean-up.
// (In the library's own copy, jobreader.h has named yyparse already.)
#undef yyparse
#define yyparse ovk_parse_job_tokens
}

%code requires {
#include <cstdio>

class ProgramJOB;
class CommandSegment;
class PositionSegment;
class VariantSegment;
class programNoteSegment;
class RobotTypeSegment;
class RobotPos;
class Command;
class ParaVarCommand;
class ParaVCommand;
class ParaAccCommand;
class ParaDecCommand;
class ParaPlCommand;
class ParaTimeCommand;
class ParaSpinCommand;
class ParaSyncCommand;
class MoveCommand;
class CommandCondition;
class CommandConditionMid;
class CommandConditionFINAL;
class LogicSymbolClass;

#include <string>
// An operand of LOGICAL_OP: its text and its code (-1 keeps the default).
struct ParserOperand {
    std::string name;
    int type;
};
}

%code provides {
// The scanner and the parser, kept non-reentrant for host programs that link
// to them directly (see jobparser.h).
int yylex(void);
void yyerror(const char* message);
}

%code {
#include <cstdlib>
#include <cstring>
#include <string>

#include "jobparser.h"
#include "parsersupport.h"
#include "program.h"
#include "robotpos.h"
#include "condition.h"
#include "motionparams.h"
#include "movecommand.h"
#include "flowcommands.h"
#include "timingcommands.h"
#include "callcommands.h"
#include "speedframecommands.h"
#include "compoundmovecommands.h"
#include "iocommands.h"
#include "variablecommands.h"
#include "poscalcommands.h"
#include "visioncommands.h"
#include "messagingcommands.h"
#include "modbuscommands.h"
#include "seamcommands.h"
#include "weldcommands.h"
#include "lasercommands.h"
#include "palletcommands.h"
#include "spraycommands.h"
#include "punchcommands.h"
#include "presscommands.h"
#include "conveyorcommands.h"
#include "commandfactory.h"

#include <initializer_list>

PositionSegment* whole_pos = nullptr;
VariantSegment* whole_var = nullptr;

// A syntax error found by an action (the tables accepted the tokens, the
// values did not fit): reported like one the tables find, and the parse ends
// with 1. The action frees the values of its own rule first.
#define OVK_SYNTAX_ERROR() do { ++yynerrs; yyerror("syntax error"); YYABORT; } while (0)

// Stacks: 200 entries in the parser's frame, at most 10000 on the heap.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

// ---- helpers of the instruction actions ----
// Each takes over the token texts it is given and frees them.

// Value slots of the tool offset filled so far (the instruction has no
// count of its own); items follow their keyword directly, so one counter
// serves the non-reentrant parser.
static int slotCount = 0;

// A position key or reference as stored: legacy keys upgraded.
static std::string takeKey(char* text)
{
    std::string key = Command::changePosId(text);
    std::free(text);
    return key;
}

template <class Frame>
static Command* frameSet(Command::Type type, double id, char* coord, char* var, double number, bool isNumber = false)
{
    Frame* c = new Frame(type);
    c->ID = ovk::parserTruncate(id);
    c->coord = coord;
    std::free(coord);
    if (var) {
        c->m_varName = var;
        int kind = 0;
        if (var[0] == 'I') kind = 1;
        else if (var[0] == 'D') kind = 2;
        else if (std::strncmp(var, "GI", 2) == 0) kind = 3;
        else if (std::strncmp(var, "GD", 2) == 0) kind = 4;
        c->varType = kind;
        std::free(var);
    } else {
        c->m_newValue = isNumber ? ovk::parserFormatFixed(number)
                                 : ovk::parserFormatInt("", static_cast<int>(number));
        c->varType = 0;
    }
    return c;
}

static Command* switchFrame(Command::Type type, int coordType, int number, const char* var)
{
    COORDCommand* c = new COORDCommand(type);
    c->coordType = coordType;
    if (var) {
        c->valueName = var;
        c->varType = var[0] == 'I' ? 1 : (std::strncmp(var, "GI", 2) == 0 ? 2 : 0);
    } else {
        c->coordNum = number;
        c->varType = 0;
    }
    return c;
}

static Command* posReachable(int moveType, char* key, char* var)
{
    POS_REACHABLECommand* c = new POS_REACHABLECommand(Command::CMD_POS_REACHABLE);
    c->moveType = moveType;
    c->positionId = takeKey(key);
    c->m_varname = var;
    c->m_varType = var[0] == 'G' ? 1 : 0;
    std::free(var);
    return c;
}

// The I/O and logic code of `name` into `member` when the form accepts that
// code (`accepted` lists the digits); otherwise the member keeps its value.
static void setIoCode(int& member, const char* name, const char* accepted)
{
    const int kind = ovk::parserConditionVarKind(name);
    if (kind && std::strchr(accepted, '0' + kind))
        member = kind;
}

static Command* logicalOp(char* answer, int logicalType, ParserOperand* first, ParserOperand* second)
{
    LOGICAL_OPCommand* c = new LOGICAL_OPCommand();
    c->answerName = answer;
    setIoCode(c->answerType, answer, "123456");
    std::free(answer);
    c->firstName = first->name;
    if (first->type >= 0)
        c->firstType = first->type;
    c->secondName = second->name;
    if (second->type >= 0)
        c->secondType = second->type;
    c->logicalType = logicalType;
    delete first;
    delete second;
    return c;
}

static AITOCommand* newAito(Command::Type type)
{
    AITOCommand* c = new AITOCommand(type);
    c->ain = 1;
    c->aout = 1;
    c->para1 = c->para2 = c->para3 = 0.0;
    return c;
}

static IOCommand* newPortIo(Command::Type type, char* port, ParaVarCommand* number)
{
    IOCommand* c = new IOCommand(type);
    c->groupType = port;
    std::free(port);
    c->ParaGroup = number;
    return c;
}

static VisionCommand* newVision(Command::Type type, double id)
{
    VisionCommand* c = new VisionCommand(type);
    c->ID = ovk::parserTruncate(id);
    return c;
}

static Command* readPos(char* var, int posidtype, char* key, char* frame, int axis)
{
    READPOSCommand* c = new READPOSCommand(Command::CMD_READPOS);
    c->varname = var;
    std::free(var);
    c->posidtype = posidtype;
    if (key) {
        if (posidtype == 1)
            c->posidname = takeKey(key);
        else
            c->positionId = takeKey(key);
    } else {
        c->positionId.clear();
    }
    c->coord = frame;
    std::free(frame);
    c->axis = axis;
    return c;
}

static Command* copyPos(int sourceType, char* source, int destinationType, char* destination)
{
    COPYPOSCommand* c = new COPYPOSCommand(Command::CMD_COPYPOS);
    c->cppostype = sourceType;
    if (source) {
        if (sourceType == 1)
            c->cpposname = takeKey(source);
        else
            c->cpposId = takeKey(source);
    }
    c->cpdpostype = destinationType;
    if (destinationType == 1)
        c->cpdposname = takeKey(destination);
    else
        c->cpdposId = takeKey(destination);
    return c;
}

static Command* posCalItem(Command* command, char* frame, int axis, const char* data, int datatype)
{
    POSCALCommand* c = static_cast<POSCALCommand*>(command);
    c->coord = frame;
    std::free(frame);
    c->axis = axis;
    c->desData = data;
    c->datatype = datatype;
    return c;
}

static Command* posCalAllValue(Command* command, const std::string& data, int datatype)
{
    POSCALALLCommand* c = static_cast<POSCALALLCommand*>(command);
    if (c->calDataCount >= 0 && c->calDataCount < POSCALALLCommand::kOperandCount) {
        c->calData[c->calDataCount] = data;
        c->datatype[c->calDataCount] = datatype;
        ++c->calDataCount;
    }
    return c;
}

static Command* readComm(double id, int commType, char* key, char* var)
{
    READCOMMCommand* c = new READCOMMCommand(Command::CMD_READCOMM);
    c->ID = ovk::parserTruncate(id);
    c->commType = commType;
    c->positionId = takeKey(key);
    c->m_varname = var;
    std::free(var);
    return c;
}

static std::string takeBracketText(char* text)
{
    std::string stripped = ovk::parserStripText(text, 2, 2);
    std::free(text);
    return stripped;
}

static Command* windowCmd(char* text1, char* variable, int count, char* text2, int value1,
                          char* text3, int value2, char* text4, int value3)
{
    WINDOWCommand* c = new WINDOWCommand(Command::CMD_WINDOW);
    c->text1 = takeBracketText(text1);
    c->variable = variable;
    std::free(variable);
    c->count = count;
    c->text2 = takeBracketText(text2);
    c->value1 = value1;
    if (text3) {
        c->text3 = takeBracketText(text3);
        c->value2 = value2;
    }
    if (text4) {
        c->text4 = takeBracketText(text4);
        c->value3 = value3;
    }
    return c;
}

static Command* setPosMsgValue(Command* command, const std::string& data, int datatype)
{
    SETPOSMSGCommand* c = static_cast<SETPOSMSGCommand*>(command);
    if (c->posDataCount >= 0 && c->posDataCount < SETPOSMSGCommand::kValueCount) {
        c->posData[c->posDataCount] = data;
        c->posDataType[c->posDataCount] = datatype;
        ++c->posDataCount;
    }
    return c;
}

static SeamFindCommand* newSeamFind(Command::Type type, double id)
{
    SeamFindCommand* c = new SeamFindCommand(type);
    c->m_searchNetID = ovk::parserTruncate(id);
    return c;
}

static SEARCHCommand* newSearch(Command::Type type, double id)
{
    SEARCHCommand* c = new SEARCHCommand(type);
    c->ID = ovk::parserTruncate(id);
    return c;
}

static Command* tigWeld(int kind, double time, double l1, double l2)
{
    TIGWeldCommand* c = new TIGWeldCommand(Command::CMD_TIGWELDON);
    c->typeOFTIG = kind;
    c->timeOFTIG = time;
    c->l1 = l1;
    c->l2 = l2;
    return c;
}

static Command* arcTrack(Command::Type type, double id)
{
    ARCTRACKCommand* c = new ARCTRACKCommand(type);
    c->ID = ovk::parserTruncate(id);
    c->isArcTracking = true;
    return c;
}

// A laser shape: a key links the job's position (looked up as written), a
// reference is resolved at run time.
static MoveCommand* laserShape(Command::Type type, char* key, int posidtype)
{
    MoveCommand* m = new MoveCommand(type);
    m->posidtype = posidtype;
    if (posidtype == 0) {
        m->robotPos = whole_pos ? whole_pos->getPosition(key) : nullptr;
        m->ownsRobotPos = false;
        m->positionId = takeKey(key);
    } else {
        m->posidname = takeKey(key);
    }
    return m;
}

static PALCommand* newPallet(Command::Type type, double id)
{
    PALCommand* c = new PALCommand(type);
    c->ID = ovk::parserTruncate(id);
    return c;
}

static Command* palletOff(Command::Type type, double id, char* var)
{
    PALCommand* c = newPallet(type, id);
    c->VARNAME = var;
    std::free(var);
    return c;
}

static Command* palletMove(Command::Type type, double id, char* moveType, ParaVCommand* v,
                           ParaPlCommand* pl, ParaAccCommand* acc, ParaDecCommand* dec)
{
    PALCommand* c = newPallet(type, id);
    c->moveType = moveType;
    std::free(moveType);
    c->ParaV = v;
    c->ParaPL = pl;
    c->ParaACC = acc;
    c->ParaDEC = dec;
    return c;
}

// The next of the three value slots; once they are full, values are read
// and dropped.
static void palletValue(Command* command, const std::string& data, int kind)
{
    PALCommand* c = static_cast<PALCommand*>(command);
    if (c->numVariableCount >= 0 && c->numVariableCount < PALCommand::kNumOperands) {
        c->variableData[c->numVariableCount] = data;
        c->m_numVariableType[c->numVariableCount] = kind;
        ++c->numVariableCount;
    }
}

// The next example point, slots 1 to 9; further points are dropped.
static void examplePoint(PALCommand* c, const std::string& name, int kind)
{
    if (c->pointVariableCount >= 1 && c->pointVariableCount < PALCommand::kPointOperands) {
        c->pointVariableName[c->pointVariableCount] = name;
        c->m_pointVariableType[c->pointVariableCount] = kind;
        ++c->pointVariableCount;
    }
}

static SPRAYCommand* newSpray(Command::Type type, double id, ParaVCommand* v, ParaAccCommand* acc,
                              ParaDecCommand* dec)
{
    SPRAYCommand* c = new SPRAYCommand(type);
    c->traID = ovk::parserTruncate(id);
    c->ParaV = v;
    c->ParaACC = acc;
    c->ParaDEC = dec;
    return c;
}

static POLISHCommand* newPolish(Command::Type type)
{
    POLISHCommand* c = new POLISHCommand(type);
    c->times = 0;
    c->angle = 0;
    c->polishID = 1;
    c->time = 0;
    return c;
}

static Command* newScrew(double id, int screwType, char* var, double maxSpinTime)
{
    SCREWCommand* c = new SCREWCommand(Command::CMD_SCREW);
    c->screwID = ovk::parserTruncate(id);
    c->screwType = screwType;
    c->varName = var;
    // The I/O codes 1 to 6 less one: I 0, D 1, B/A 2, GI 3, GD 4, GB/GA 5.
    if (const int kind = ovk::parserConditionVarKind(var))
        c->varType = kind - 1;
    std::free(var);
    c->maxSpinTime = maxSpinTime;
    return c;
}

// A punch movement: the key stored upgraded, the job's position looked up
// with the key as written.
static PUNCHCommand* punchMove(int type, char* moveType, char* key, double v, int markPoint)
{
    PUNCHCommand* c = new PUNCHCommand(static_cast<Command::Type>(type));
    c->moveType = moveType;
    std::free(moveType);
    c->robotPos = whole_pos ? whole_pos->getPosition(key) : nullptr;
    c->ownsRobotPos = false;
    c->positionId = takeKey(key);
    c->V = v;
    c->markPoint = markPoint;
    return c;
}

static NEWPUNCHCommand* newPress(Command::Type type, int workstation, int notice)
{
    NEWPUNCHCommand* c = new NEWPUNCHCommand(type);
    c->workstation = workstation;
    c->notice = notice;
    return c;
}

static Command* waitDinWithId(int input, double id, double state)
{
    NEWPUNCHCommand* c = new NEWPUNCHCommand(Command::CMD_PH_WAITDIN);
    c->waitInValue = input;
    c->waitInState = ovk::parserTruncate(state);
    c->ID = ovk::parserTruncate(id);
    return c;
}

static CONYTRACKCommand* newConveyor(Command::Type type, double id)
{
    CONYTRACKCommand* c = new CONYTRACKCommand(type);
    c->ID = ovk::parserTruncate(id);
    return c;
}

// SEARCH_DYNAMIC: a key links the job's position (looked up as written),
// a reference is resolved at run time.
static SEARCHCommand* dynamicSearch(char* key, int posidtype, double id, double type)
{
    SEARCHCommand* c = newSearch(Command::CMD_SEARCH_DYNAMIC, id);
    c->posidtype = posidtype;
    if (posidtype == 0) {
        c->robotPos = whole_pos ? whole_pos->getPosition(key) : nullptr;
        c->ownsRobotPos = false;
        c->position1Id = takeKey(key);
    } else {
        c->posidname = takeKey(key);
    }
    c->pointEffet = ovk::parserTruncate(type);
    return c;
}

// SEARCH_CALC: the keys fill position1Id onward; with `lastIsOut` the last
// key is the result position instead.
static Command* searchCalc(Command* head, std::initializer_list<char*> keys, bool lastIsOut)
{
    SEARCHCommand* c = static_cast<SEARCHCommand*>(head);
    std::string* slots[] = {&c->position1Id, &c->position2Id, &c->position3Id,
                            &c->position4Id, &c->position5Id, &c->position6Id};
    std::size_t index = 0;
    const std::size_t last = keys.size() - 1;
    for (char* key : keys) {
        if (lastIsOut && index == last)
            c->positionOutId = takeKey(key);
        else if (index < 6)
            *slots[index] = takeKey(key);
        else
            std::free(key);
        ++index;
    }
    return c;
}
}

%union {
    int ival;
    double dval;
    char* sval;
    ProgramJOB* program;
    CommandSegment* cmdseg;
    PositionSegment* posseg;
    VariantSegment* varseg;
    programNoteSegment* noteseg;
    RobotTypeSegment* typeseg;
    RobotPos* pos;
    Command* cmd;
    ParaVarCommand* para;
    ParaVCommand* vpara;
    ParaAccCommand* accpara;
    ParaDecCommand* decpara;
    ParaPlCommand* plpara;
    ParaTimeCommand* timepara;
    ParaSpinCommand* spinpara;
    ParaSyncCommand* syncpara;
    MoveCommand* move;
    CommandCondition* cond;
    CommandConditionMid* condmid;
    CommandConditionFINAL* condfinal;
    LogicSymbolClass* logic;
    ParserOperand* lopnd;
}

/* Token names carry the prefix TOK_ in C++ (TOK_MOVJ), so that keywords such
   as CONST, POINT or DOUBLE never meet a platform macro. */
%define api.token.prefix {TOK_}

/* Reduce without look-ahead only in states with nothing else to do. Above
   all, the start rule then runs only once the end of input is the
   look-ahead: a file with a stray token after its last instruction fails
   before a job program is built (and whole_program keeps its value). */
%define lr.default-reduction consistent

/* No grammar change may add a conflict unnoticed: the shift/reduce count is
   pinned here, and the build treats any reduce/reduce conflict as an error
   (-Werror=conflicts-rr).

   The shift/reduce conflicts, each resolved by shifting on purpose:
   - a move's times phrase (T = n / TIMES = n) followed by "ID": the ID is
     read as the polishing ID of that times phrase, not as a separate ID
     item ("para"), so MOVJ T = 3 ID = 2 sets polish 3 and polishID 2.
   - a condition ending in a relational operator followed by "DIN", "AIN"
     or "READ_DOUT" (three conflicts, one per keyword): these keywords also
     open the DIN, AIN and READ_DOUT instructions, but an operator directly
     followed by one of them starts the port operand of the condition, so
     WAIT (I001 == DIN 3) compares with the input; a bare operator never
     ends a condition in front of such an instruction.
   - PALENTER's options followed by an integer or a variable (two
     conflicts): in PALENTER ... DEC = 10 0 1 2 3 the third integer could
     be the time (with 3 a trailing pallet value) or the posture (with 3 the
     time); the line is read with the third integer as the posture, and the
     same for a variable as the time after it. */
%expect 6

/* ---- token classes (values set by the scanner) ---- */
%token <sval> POSNAME "position key"
%token <ival> INTEGER "integer"
%token <dval> NUMBER "number"
%token <sval> LABELNAME "label"
%token <sval> MOVETYPE "motion kind"
%token <sval> HASHTEXT "#text#"
%token <sval> NOTEBLOCK "note block"
%token <sval> BRNAME "[name]"
%token <sval> BRTEXT "[$text$]"
%token <sval> VERSIONTEXT "[version]"
%token <sval> VAR "variable"
%token <sval> POSVARREF "position by variable"
%token <sval> IOVARREF "input by variable"
%token <sval> ADDRTYPE "address type"
%token <sval> UCOORD "user-frame component"
%token <sval> TCOORD "tool-frame component"
%token <ival> SPEEDUNIT "speed unit"
%token <sval> IOPORT "I/O port kind"
%token <sval> FRAME "coordinate frame"
/* "ROBOTTYPE = []" and "DOUBLEROBOT = []", as written for empty values */
%token ROBOTTYPE_EMPTY "ROBOTTYPE = []"
%token DOUBLEROBOT_EMPTY "DOUBLEROBOT = []"
/* "ROBOTTYPE = [text]" and "DOUBLEROBOT = [text]" in one piece, for any
   printable text without brackets or "//" */
%token <sval> ROBOTTYPE_TEXT "ROBOTTYPE = [text]"
%token <sval> DOUBLEROBOT_TEXT "DOUBLEROBOT = [text]"
/* "name = 0" or "name = 1": an IO variable of the variable section */
%token <sval> IOVARIABLE "IO variable"

/* ---- keywords (no value; "FLOAT" is read as "DOUBLE") ---- */
/* File layout */
%token PROVERSION "PROVERSION"
%token ROBOTTYPE "ROBOTTYPE"
%token DOUBLEROBOT "DOUBLEROBOT"
%token INTV "INTV"
%token FLOATV "FLOATV"
%token BOOLV "BOOLV"
%token DISABLE "DISABLE"
/* Variables, arithmetic and logic */
%token INT "INT"
%token DOUBLE "DOUBLE"
%token BOOLEAN "BOOLEAN"
%token SETINT "SETINT"
%token SETDOUBLE "SETDOUBLE"
%token SETBOOL "SETBOOL"
%token FORCESET "FORCESET"
%token ADD "ADD"
%token SUB "SUB"
%token MUL "MUL"
%token DIV "DIV"
%token MOD "MOD"
%token SIN "SIN"
%token COS "COS"
%token ATAN "ATAN"
%token LOGICAL_OP "LOGICAL_OP"
%token AND "AND"
%token OR "OR"
%token NOT "NOT"
/* Moves and motion settings */
%token MOVJ "MOVJ"
%token MOVL "MOVL"
%token MOVC "MOVC"
%token MOVCA "MOVCA"
%token MOVS "MOVS"
%token IMOV "IMOV"
%token SAMOV "SAMOV"
%token MOVJEXT "MOVJEXT"
%token MOVLEXT "MOVLEXT"
%token MOVCEXT "MOVCEXT"
%token CIL "CIL"
%token CILEXT_BEGIN "CILEXT_BEGIN"
%token CILEXT_MOVE "CILEXT_MOVE"
%token MOVJDOUBLE "MOVJDOUBLE"
%token MOVLDOUBLE "MOVLDOUBLE"
%token MOVCDOUBLE "MOVCDOUBLE"
%token MOVCADOUBLE "MOVCADOUBLE"
%token MOVCOMM "MOVCOMM"
%token SPEED "SPEED"
%token EXTMOV "EXTMOV"
%token ENDEXTMOV "ENDEXTMOV"
%token FOLLOW "FOLLOW"
%token CONST "CONST"
%token READLINEAR "READLINEAR"
%token ENDREADLINEAR "ENDREADLINEAR"
%token GEARIN "GEARIN"
%token ENDGEARIN "ENDGEARIN"
%token MRESET "MRESET"
%token DRAG_TRAJECTORY "DRAG_TRAJECTORY"
%token SWITCHPAYLOAD "SWITCHPAYLOAD"
%token USERDEFINE "USERDEFINE"
%token POS_REACHABLE "POS_REACHABLE"
%token TOFFSETON "TOFFSETON"
%token TOFFSETOFF "TOFFSETOFF"
%token SWITCHTOOL "SWITCHTOOL"
%token SWITCHUSER "SWITCHUSER"
%token USERCOORD_TRANS "USERCOORD_TRANS"
%token SWITCHSYNC "SWITCHSYNC"
%token USERFRAME_SET "USERFRAME_SET"
%token TOOLFRAME_SET "TOOLFRAME_SET"
/* Parameter names inside instructions */
%token V "V"
%token VJ "VJ"
%token PL "PL"
%token ACC "ACC"
%token DEC "DEC"
%token SPIN "SPIN"
%token SYNC "SYNC"
%token T "T"
%token F "F"
%token TIMES "TIMES"
%token ANGLE "ANGLE"
%token G "G"
%token AO "AO"
%token COLOR "COLOR"
%token CTYPE "CTYPE"
%token TIGTIME "TIGTIME"
%token L1 "L1"
%token L2 "L2"
%token SUM "SUM"
%token RATE "RATE"
%token LENGTH "LENGTH"
%token WIDTH "WIDTH"
%token R "R"
%token SIDE "SIDE"
%token M "M"
%token ID "ID"
%token NUM "NUM"
%token TYPE "TYPE"
%token MODE "MODE"
%token M_STRPOSNUM "M_STRPOSNUM"
%token TEMP "TEMP"
%token MULTI "MULTI"
%token GRIPPERS "GRIPPERS"
/* Parameter names written with their equals sign (one token each) */
%token V_EQ "V="
%token A_EQ "A="
%token G_EQ "G="
%token W_EQ "W="
%token Q_EQ "Q="
/* Flow control and timing */
%token NOP "NOP"
%token END "END"
%token CALL "CALL"
%token CALL_LUAFILE "CALL_LUAFILE"
%token JUMP "JUMP"
%token LABEL "LABEL"
%token WHEN "WHEN"
%token IF "IF"
%token ELSEIF "ELSEIF"
%token ELSE "ELSE"
%token ENDIF "ENDIF"
%token WHILE "WHILE"
%token ENDWHILE "ENDWHILE"
%token UNTIL "UNTIL"
%token ENDUNTIL "ENDUNTIL"
%token TIMER "TIMER"
%token WAIT "WAIT"
%token NOW "NOW"
%token CLKSTART "CLKSTART"
%token CLKSTOP "CLKSTOP"
%token CLKRESET "CLKRESET"
%token PTHREAD_START "PTHREAD_START"
%token PTHREAD_END "PTHREAD_END"
%token PTHREAD_STATE "PTHREAD_STATE"
%token LOCAL "LOCAL"
%token GLOBAL "GLOBAL"
%token MainProgram "MainProgram"
%token PAUSERUN "PAUSERUN"
%token CONTINUERUN "CONTINUERUN"
%token STOPRUN "STOPRUN"
%token RESTARTRUN "RESTARTRUN"
%token ALL "ALL"
%token MAIN "MAIN"
/* Inputs and outputs */
%token DIN "DIN"
%token DOUT "DOUT"
%token AIN "AIN"
%token AOUT "AOUT"
%token PULSEOUT "PULSEOUT"
%token READ_DOUT "READ_DOUT"
%token IOCTL "IOCTL"
%token AITOON "AITOON"
%token AITOOFF "AITOOFF"
/* Positions */
%token READPOS "READPOS"
%token CURPOS "CURPOS"
%token POSADD "POSADD"
%token POSSUB "POSSUB"
%token POSSET "POSSET"
%token POSADDALL "POSADDALL"
%token POSSUBALL "POSSUBALL"
%token POSSETALL "POSSETALL"
%token COPYPOS "COPYPOS"
%token TO "TO"
%token READPOSMSG "READPOSMSG"
%token SETPOSMSG "SETPOSMSG"
%token TCS "TCS"
%token UCS "UCS"
%token CSTYPE "CSTYPE"
%token ANGLEUNIT "ANGLEUNIT"
%token SHARP "SHARP"
/* Messages, window and Modbus */
%token SENDMSG "SENDMSG"
%token MSG_CONN_ST "MSG_CONN_ST"
%token PARSEMSG "PARSEMSG"
%token CLEARCACHE "CLEARCACHE"
%token OPENMSG "OPENMSG"
%token CLOSEMSG "CLOSEMSG"
%token PRINTMSG "PRINTMSG"
%token READCOMM "READCOMM"
%token EHTERNET "EHTERNET"
%token MODBUS "MODBUS"
%token WINDOW "WINDOW"
%token MODBUS_OPEN "MODBUS_OPEN"
%token MODBUS_CLOSE "MODBUS_CLOSE"
%token MODBUS_CONNECTION_STATUS "MODBUS_CONNECTION_STATUS"
%token MODBUS_READ "MODBUS_READ"
%token MODBUS_WRITE "MODBUS_WRITE"
/* Welding */
%token ARCON "ARCON"
%token ARCOFF "ARCOFF"
%token ARCSET "ARCSET"
%token WVON "WVON"
%token WVOFF "WVOFF"
%token FEEDWIRE "FEEDWIRE"
%token REFP "REFP"
%token SPOTWELD "SPOTWELD"
%token ARCBUILTIN "ARCBUILTIN"
%token TIGWELDON "TIGWELDON"
%token TIGWELDOFF "TIGWELDOFF"
%token ARCTRACKON "ARCTRACKON"
%token ARCTRACKOFF "ARCTRACKOFF"
%token ARCVTRACKON "ARCVTRACKON"
%token ARCVTRACKOFF "ARCVTRACKOFF"
%token WELDPATHSTART "WELDPATHSTART"
%token WELDPATHSTOP "WELDPATHSTOP"
%token WELDPATHOFFSET "WELDPATHOFFSET"
%token WELDPATH "WELDPATH"
%token WELDPATHCOUNT "WELDPATHCOUNT"
%token STARTOFFSETWELD "STARTOFFSETWELD"
%token CRAFTLINE "CRAFTLINE"
/* Seam finding and search */
%token SEARCH_INITIALIZE "SEARCH_INITIALIZE"
%token SEARCH_MEASURE "SEARCH_MEASURE"
%token SEARCH_CORR "SEARCH_CORR"
%token SEARCH_CANCELCORR "SEARCH_CANCELCORR"
%token SEARCH_CALBR "SEARCH_CALBR"
%token SEARCH_OFF "SEARCH_OFF"
%token PRO "PRO"
%token CORR "CORR"
%token POINT "POINT"
%token PART "PART"
%token POINTA "POINTA"
%token POINTB "POINTB"
%token POINTC "POINTC"
%token TASK "TASK"
%token USER "USER"
%token TOOL "TOOL"
%token SEARCH_START "SEARCH_START"
%token SEARCH_STATIC "SEARCH_STATIC"
%token SEARCH_DYNAMIC "SEARCH_DYNAMIC"
%token SEARCH_CALC "SEARCH_CALC"
%token SEARCH_END "SEARCH_END"
%token SEARCH_OFFSET "SEARCH_OFFSET"
%token SEARCH_OFFSETEND "SEARCH_OFFSETEND"
%token POS "POS"
%token OFFSET "OFFSET"
%token REC "REC"
%token POS_STRETCH "POS_STRETCH"
%token LINE "LINE"
%token ARC "ARC"
/* Laser and laser tracking */
%token LASER_ON "LASER_ON"
%token LASER_OFF "LASER_OFF"
%token LASER_CIRCLE "LASER_CIRCLE"
%token LASER_RECTANGLE "LASER_RECTANGLE"
%token LASER_MIDDLEHOLE "LASER_MIDDLEHOLE"
%token LASER_HEX "LASER_HEX"
%token LASERTRACK_ON "LASERTRACK_ON"
%token LASERTRACK_OFF "LASERTRACK_OFF"
/* Polishing, spraying, palletising, vision, conveyor and screwing */
%token POLISH_EDGE "POLISH_EDGE"
%token POLISH_CONTINUE "POLISH_CONTINUE"
%token POLISH_OFF "POLISH_OFF"
%token SPRAY_ON "SPRAY_ON"
%token SPRAY_OFF "SPRAY_OFF"
%token SPRAY_CHANGE "SPRAY_CHANGE"
%token SPRAY_MOVE "SPRAY_MOVE"
%token SPRAY_POSE "SPRAY_POSE"
%token SPRAY_STARTPOS "SPRAY_STARTPOS"
%token PALON "PALON"
%token PH_PALON "PH_PALON"
%token PALGRIPPER "PALGRIPPER"
%token PALLET "PALLET"
%token PALENTER "PALENTER"
%token PALSHIFT "PALSHIFT"
%token PALREAL "PALREAL"
%token PALCLEAR "PALCLEAR"
%token PALOFF "PALOFF"
%token PH_PALOFF "PH_PALOFF"
%token PALLET_POS "PALLET_POS"
%token PAL_SET_EXAMPLE "PAL_SET_EXAMPLE"
%token VISION_RUN "VISION_RUN"
%token VISION_TRG "VISION_TRG"
%token VISION_POSNUM "VISION_POSNUM"
%token VISION_POS "VISION_POS"
%token VISION_CLEAR "VISION_CLEAR"
%token VISION_END "VISION_END"
%token CONVEYOR_ON "CONVEYOR_ON"
%token CONVEYOR_OFF "CONVEYOR_OFF"
%token CONVEYOR_CHECKPOS "CONVEYOR_CHECKPOS"
%token CONVEYOR_CHECKEND "CONVEYOR_CHECKEND"
%token CONVEYOR_POS "CONVEYOR_POS"
%token CONVEYOR_REMOVE "CONVEYOR_REMOVE"
%token OUTP "OUTP"
%token SCREW "SCREW"
%token TIGHT "TIGHT"
%token UNSCREW "UNSCREW"
%token FREE "FREE"
/* Punching */
%token PUNCH "PUNCH"
%token PUNCH_MOVE "PUNCH_MOVE"
%token PUNCH_PICK "PUNCH_PICK"
%token PUNCH_PICKSAFEPOS "PUNCH_PICKSAFEPOS"
%token PUNCH_PICKUPPERPOS "PUNCH_PICKUPPERPOS"
%token PUNCH_PICKPOS "PUNCH_PICKPOS"
%token PUNCH_LAY "PUNCH_LAY"
%token PUNCH_LAYSAFEPOS "PUNCH_LAYSAFEPOS"
%token PUNCH_LAYUPPERPOS "PUNCH_LAYUPPERPOS"
%token PUNCH_LAYPOS "PUNCH_LAYPOS"
%token PH_TOPREVSAFEPOS "PH_TOPREVSAFEPOS"
%token PH_REPREVSAFEPOS "PH_REPREVSAFEPOS"
%token PH_TOLOCALSAFEPOS "PH_TOLOCALSAFEPOS"
%token PH_RELOCALSAFEPOS "PH_RELOCALSAFEPOS"
%token PH_TOPREVUPPOS "PH_TOPREVUPPOS"
%token PH_REPREVUPPOS "PH_REPREVUPPOS"
%token PH_TOLOCALUPPOS "PH_TOLOCALUPPOS"
%token PH_RELOCALUPPOS "PH_RELOCALUPPOS"
%token PH_REACHPICKPOS "PH_REACHPICKPOS"
%token PH_REACHDROPPOS "PH_REACHDROPPOS"
%token PH_DEALBEFOREPICK "PH_DEALBEFOREPICK"
%token PH_DEALBEFOREDROP "PH_DEALBEFOREDROP"
%token PH_DEALAFTERPICK "PH_DEALAFTERPICK"
%token PH_DEALAFTERDROP "PH_DEALAFTERDROP"
%token PH_FIXTUREOPEN "PH_FIXTUREOPEN"
%token PH_FIXTURECLOSE "PH_FIXTURECLOSE"
%token PH_STARTPUNCH "PH_STARTPUNCH"
%token PH_WAITPUNCHDONE "PH_WAITPUNCHDONE"
%token PH_WAITDIN "PH_WAITDIN"
%token PH_DOUT "PH_DOUT"
%token PH_MULTIPLEPUNON "PH_MULTIPLEPUNON"
%token PH_MULTIPLEPUNOFF "PH_MULTIPLEPUNOFF"
%token PREV "PREV"
%token NOTICE "NOTICE"
%token UNNOTICE "UNNOTICE"
%token FIXTURE_ID "FIXTURE_ID"
%token PREVTOPPOS "PREVTOPPOS"
%token LOCALTOPPOS "LOCALTOPPOS"
%token FIXTURE1CHECK "FIXTURE1CHECK"
%token FIXTURE2CHECK "FIXTURE2CHECK"
%token PREVALLOWPICK "PREVALLOWPICK"
%token LOCALALLOWDROP "LOCALALLOWDROP"
%token SPAREDIN1 "SPAREDIN1"
%token SPAREDIN2 "SPAREDIN2"
%token SPAREDIN3 "SPAREDIN3"
%token SPAREDIN4 "SPAREDIN4"
%token FIXTURE1PICK "FIXTURE1PICK"
%token FIXTURE2PICK "FIXTURE2PICK"
%token PICKCOMPLETE "PICKCOMPLETE"
%token LAYCOMPLETE "LAYCOMPLETE"
%token SPAREDOUT1 "SPAREDOUT1"
%token SPAREDOUT2 "SPAREDOUT2"
%token SPAREDOUT3 "SPAREDOUT3"
%token SPAREDOUT4 "SPAREDOUT4"
/* Punctuation and relational operators */
%token EQ "="
%token COMMA ","
%token LPAREN "("
%token RPAREN ")"
%token LBRACE "{"
%token RBRACE "}"
%token HASH "#"
%token EQEQ "=="
%token NEQ "!="
%token LT "<"
%token GT ">"
%token LE "<="
%token GE_OP ">="
%token LTGT "<>"

/* Whatever a failed parse leaves on the stacks is released here. A family
   that starts using another value type (<para>, <cond>, <condmid>,
   <condfinal>, <logic>) adds it to the second list: bison refuses a type
   that no symbol carries, so the list names only the types in use. */
%destructor { std::free($$); } <sval>
%destructor { delete $$; } <cmdseg> <posseg> <varseg> <noteseg> <typeseg> <pos> <cmd>
%destructor { delete $$; } <para> <vpara> <accpara> <decpara> <plpara> <timepara> <spinpara> <syncpara> <move>
%destructor { delete $$; } <cond> <condmid> <condfinal> <logic> <lopnd>

%type <posseg> position_section
%type <pos> position_values
%type <varseg> variable_section
%type <typeseg> robot_type_section
%type <noteseg> version_section
%type <cmdseg> instruction_list
%type <cmd> instruction control_instruction note_instruction
%type <dval> value
/* flow control and timing */
%type <cmd> run_control_instruction timing_instruction clock_instruction
%type <cmd> while_instruction until_instruction if_instruction label_instruction
%type <logic> logic_operator
%type <ival> relational_operator
%type <cond> condition
%type <condmid> condition_group condition_group_2 condition_group_3 condition_group_4 condition_group_5
%type <condfinal> condition_groups condition_groups_2 condition_groups_3 condition_groups_4 condition_groups_5
%type <condfinal> instruction_condition
/* motion */
%type <move> move_instruction
%type <ival> move_keyword
%type <cmd> userdefine_instruction
%type <vpara> speed_param
%type <accpara> acc_param
%type <decpara> dec_param
%type <plpara> pl_param
%type <spinpara> spin_param
%type <syncpara> sync_param
%type <timepara> value_or_var
%type <para> operand
%type <dval> id_phrase times_phrase angle_phrase
%type <cmd> movcomm_instruction speed_instruction frame_set_instruction switch_frame_instruction
%type <cmd> toffset_instruction extmov_instruction axis_instruction
/* variables, I/O and positions */
%type <ival> variable_keyword arithmetic_keyword poscal_keyword poscalall_keyword
%type <cmd> variable_instruction arithmetic_instruction logical_op_instruction aito_instruction
%type <cmd> dout_value dout_timed io_instruction readpos_instruction copypos_instruction
%type <cmd> poscal_instruction poscalall_instruction
%type <lopnd> logic_first logic_second
/* communication */
%type <ival> readposmsg_kind modbus_keyword
%type <cmd> message_instruction parsemsg_head window_instruction readposmsg_instruction
%type <cmd> setposmsg_instruction modbus_instruction
/* seam finding, search and stretch */
%type <cmd> seam_find_instruction search_instruction search_calc_head stretch_instruction
%type <dval> type_phrase sum_phrase rate_phrase device_id_phrase
/* welding, tracking and laser */
%type <cmd> arc_instruction arcset_head arc_builtin_instruction tig_weld_instruction
%type <cmd> laser_track_instruction weld_path_instruction arc_track_instruction laser_instruction
%type <dval> arc_t_phrase tig_t_phrase l1_phrase l2_phrase track_id_phrase
%type <dval> radius_phrase length_phrase width_phrase side_phrase m_phrase
%type <dval> velocity_phrase acc_phrase dec_phrase
/* palletising, spraying, polishing, screwing, punching and conveyors */
%type <cmd> pallet_instruction pallet_move pallet_shift pallet_example_instruction
%type <cmd> spray_instruction spray_on_head spray_pose polish_instruction polish_continue screw_instruction
%type <cmd> punch_instruction new_punch_instruction conveyor_instruction
%type <ival> pallet_on_keyword punch_move_keyword punch_step_keyword ph_plain_keyword
%type <ival> workstation notice_code wait_input wait_input_other output_code
%type <ival> id_value example_id_phrase
%type <dval> num_phrase pl_phrase grippers_phrase

%start program

%%

/* ==== layout ============================================================= */

program
    : position_section variable_section robot_type_section version_section instruction_list
      {
          if (!ovk::parserErrorsQuiet())
              std::fputs("\n=====作业文件解析完成======\n", stdout);
          whole_program = new ProgramJOB($5, $1, $2, $4, $3);
      }
    ;

/* Each section is made when the parser decides that it begins, in file
   order; the position segment before the first token is read. */
position_section
    : %empty
      {
          $$ = new PositionSegment();
          whole_pos = $$;
      }
    | position_section position_values
      {
          // The definition is complete (the next token is no ","). A key
          // already present keeps its first position; global positions are
          // never stored. What the segment did not take is freed here.
          const std::string key = $2->key;
          $1->insertPosition(key, $2);
          if (!$1->holdsPosition($2))
              delete $2;
          $$ = $1;
      }
    ;

position_values
    : POSNAME EQ value
      {
          $$ = new RobotPos();
          $$->setPosKey($1);
          std::free($1);
          $$->appendValue($3);
      }
    | POSNAME EQ VAR
      {
          // A first value bound to a variable, as the writer writes it.
          $$ = new RobotPos();
          $$->setPosKey($1);
          std::free($1);
          $$->appendVariable($3);
          std::free($3);
      }
    | position_values COMMA value
      {
          // A position has room for 21 values: more is a syntax error.
          if (!$1->appendValue($3)) {
              delete $1;
              OVK_SYNTAX_ERROR();
          }
          $$ = $1;
      }
    | position_values COMMA VAR
      {
          const bool stored = $1->appendVariable($3);
          std::free($3);
          if (!stored) {
              delete $1;
              OVK_SYNTAX_ERROR();
          }
          $$ = $1;
      }
    ;

variable_section
    : %empty
      {
          $$ = new VariantSegment();
          whole_var = $$;
      }
    | variable_section INTV VAR EQ INTEGER
      {
          $1->setIntVariant($3, $5);
          std::free($3);
          $$ = $1;
      }
    | variable_section FLOATV VAR EQ NUMBER
      {
          $1->setDoubleVariant($3, $5);
          std::free($3);
          $$ = $1;
      }
    | variable_section BOOLV VAR EQ INTEGER
      {
          $1->setBoolVariant($3, $5 == 1);
          std::free($3);
          $$ = $1;
      }
    | variable_section IOVARIABLE
      {
          const std::string line($2);
          std::free($2);
          $1->setIOVariant(line.substr(0, line.find_first_of(" \t=")), line.back() == '1');
          $$ = $1;
      }
    ;

robot_type_section
    : %empty
      {
          $$ = new RobotTypeSegment();
      }
    | robot_type_section ROBOTTYPE EQ BRNAME
      {
          $1->setRobottype(ovk::parserStripText($4, 1, 1));
          std::free($4);
          $$ = $1;
      }
    | robot_type_section ROBOTTYPE_TEXT
      {
          const std::string line($2);
          std::free($2);
          $1->setRobottype(ovk::parserBracketValue(line));
          $$ = $1;
      }
    | robot_type_section ROBOTTYPE_EMPTY
      {
          $1->setRobottype(std::string());
          $$ = $1;
      }
    | robot_type_section DOUBLEROBOT EQ BRNAME
      {
          $1->setwetherDB(ovk::parserStripText($4, 1, 1));
          std::free($4);
          $$ = $1;
      }
    | robot_type_section DOUBLEROBOT_TEXT
      {
          const std::string line($2);
          std::free($2);
          $1->setwetherDB(ovk::parserBracketValue(line));
          $$ = $1;
      }
    | robot_type_section DOUBLEROBOT_EMPTY
      {
          $1->setwetherDB(std::string());
          $$ = $1;
      }
    ;

version_section
    : %empty
      {
          $$ = new programNoteSegment();
      }
    | version_section PROVERSION EQ VERSIONTEXT
      {
          $1->setProVersion(ovk::parserStripText($4, 1, 1));
          std::free($4);
          $$ = $1;
      }
    ;

instruction_list
    : %empty
      {
          // Reduced once the first token after the version section has been
          // read: with yylineno starting at 0 this is the first
          // instruction's line counted from 1.
          $$ = new CommandSegment();
          $$->startLineNo = yylineno + 1;
      }
    | instruction_list instruction
      {
          // The instruction and any DISABLE are complete and the following
          // token has been scanned.
          if ($2) {
              $2->lineNo = yylineno;
              $1->appendCommand($2);
          }
          $$ = $1;
      }
    ;

/* One alternative per instruction family. */
instruction
    : control_instruction
    | run_control_instruction
    | timing_instruction
    | clock_instruction
    | while_instruction
    | until_instruction
    | if_instruction
    | label_instruction
    | move_instruction          { $$ = $1; }
    | userdefine_instruction
    | movcomm_instruction
    | speed_instruction
    | frame_set_instruction
    | switch_frame_instruction
    | toffset_instruction
    | extmov_instruction
    | axis_instruction
    | FORCESET VAR
      {
          FORCESETCommand* c = new FORCESETCommand(Command::CMD_FORCESET);
          c->gVarName = $2;
          // The kind is read from the second letter alone (global names).
          switch ($2[0] ? $2[1] : '\0') {
          case 'I': c->gVarType = 2; break;
          case 'D': c->gVarType = 3; break;
          case 'B':
          case 'A': c->gVarType = 1; break;
          default: break;
          }
          std::free($2);
          $$ = c;
      }
    | variable_instruction
    | arithmetic_instruction
    | logical_op_instruction
    | aito_instruction
    | io_instruction
    | readpos_instruction
    | copypos_instruction
    | poscal_instruction
    | poscalall_instruction
    | message_instruction
    | window_instruction
    | readposmsg_instruction
    | setposmsg_instruction
    | modbus_instruction
    | seam_find_instruction
    | search_instruction
    | stretch_instruction
    | arc_instruction
    | arc_builtin_instruction
    | tig_weld_instruction
    | laser_track_instruction
    | weld_path_instruction
    | arc_track_instruction
    | laser_instruction
    | pallet_instruction
    | pallet_example_instruction
    | spray_instruction
    | polish_instruction
    | screw_instruction
    | punch_instruction
    | new_punch_instruction
    | conveyor_instruction
    | note_instruction
    | instruction DISABLE
      {
          if ($1)
              $1->logout = true;
          $$ = $1;
      }
    ;

/* ==== flow control: job start and end, calls and threads ================ */

control_instruction
    : NOP
      {
          $$ = new DummyCommand(Command::CMD_DUMMY, "NOP");
      }
    | END
      {
          $$ = new DummyCommand(Command::CMD_DUMMY, "END");
      }
    | CALL BRNAME
      {
          CallCommand* c = new CallCommand(Command::CMD_CALL);
          c->jobName = ovk::parserStripText($2, 1, 1);
          std::free($2);
          $$ = c;
      }
    | CALL BRTEXT
      {
          CallCommand* c = new CallCommand(Command::CMD_CALL);
          c->jobName = ovk::parserStripText($2, 2, 2);
          std::free($2);
          $$ = c;
      }
    | CALL_LUAFILE BRNAME
      {
          Call_luafileCommand* c = new Call_luafileCommand(Command::CMD_CALL_LUAFILE);
          c->luafileName = ovk::parserStripText($2, 1, 1);
          std::free($2);
          $$ = c;
      }
    | CALL_LUAFILE BRTEXT
      {
          Call_luafileCommand* c = new Call_luafileCommand(Command::CMD_CALL_LUAFILE);
          c->luafileName = ovk::parserStripText($2, 2, 2);
          std::free($2);
          $$ = c;
      }
    | PTHREAD_START BRNAME      { $$ = ovk::parserMakeThread(Command::CMD_PTHREAD_START, $2, 1); std::free($2); }
    | PTHREAD_START BRTEXT      { $$ = ovk::parserMakeThread(Command::CMD_PTHREAD_START, $2, 2); std::free($2); }
    | PTHREAD_END BRNAME        { $$ = ovk::parserMakeThread(Command::CMD_PTHREAD_END, $2, 1); std::free($2); }
    | PTHREAD_END BRTEXT        { $$ = ovk::parserMakeThread(Command::CMD_PTHREAD_END, $2, 2); std::free($2); }
    | PTHREAD_STATE BRNAME      { $$ = ovk::parserMakeThread(Command::CMD_PTHREAD_STATE, $2, 1); std::free($2); }
    | PTHREAD_STATE BRTEXT      { $$ = ovk::parserMakeThread(Command::CMD_PTHREAD_STATE, $2, 2); std::free($2); }
    | PTHREAD_STATE             { $$ = new PTHREADCommand(Command::CMD_PTHREAD_STATE); }
    /* Thread items. Only thread instructions have the members they set; after
       NOP, END, CALL or CALL_LUAFILE (which the writer never gives such
       items) they are read and ignored. */
    | control_instruction LOCAL
      {
          if (PTHREADCommand* t = dynamic_cast<PTHREADCommand*>($1))
              t->localOrGlobal = 0;
          $$ = $1;
      }
    | control_instruction GLOBAL
      {
          if (PTHREADCommand* t = dynamic_cast<PTHREADCommand*>($1))
              t->localOrGlobal = 1;
          $$ = $1;
      }
    | control_instruction MainProgram
      {
          if (PTHREADCommand* t = dynamic_cast<PTHREADCommand*>($1))
              t->localOrGlobal = 2;
          $$ = $1;
      }
    | control_instruction VAR
      {
          if (PTHREADCommand* t = dynamic_cast<PTHREADCommand*>($1))
              t->m_VariableValue = $2;
          std::free($2);
          $$ = $1;
      }
    ;

/* ==== flow control: run control ========================================== */

run_control_instruction
    : PAUSERUN ALL              { $$ = ovk::parserMakeRun(Command::CMD_PAUSERUN, 0, nullptr, 0); }
    | PAUSERUN MAIN             { $$ = ovk::parserMakeRun(Command::CMD_PAUSERUN, 1, nullptr, 0); }
    | PAUSERUN BRNAME           { $$ = ovk::parserMakeRun(Command::CMD_PAUSERUN, 2, $2, 1); std::free($2); }
    | PAUSERUN BRTEXT           { $$ = ovk::parserMakeRun(Command::CMD_PAUSERUN, 2, $2, 2); std::free($2); }
    | CONTINUERUN MAIN          { $$ = ovk::parserMakeRun(Command::CMD_CONTINUERUN, 1, nullptr, 0); }
    | CONTINUERUN BRNAME        { $$ = ovk::parserMakeRun(Command::CMD_CONTINUERUN, 2, $2, 1); std::free($2); }
    | CONTINUERUN BRTEXT        { $$ = ovk::parserMakeRun(Command::CMD_CONTINUERUN, 2, $2, 2); std::free($2); }
    | STOPRUN                   { $$ = new PROGRAMRUNCommand(Command::CMD_STOPRUN); }
    | RESTARTRUN                { $$ = new PROGRAMRUNCommand(Command::CMD_RESTARTRUN); }
    ;

/* ==== flow control: timer, wait and clocks =============================== */

timing_instruction
    : TIMER T EQ operand
      {
          TimerCommand* t = new TimerCommand();
          t->paraTime = $4;
          $$ = t;
      }
    | WAIT instruction_condition
      {
          $$ = ovk::parserMakeWait($2, 0.0, -1.0, false, 0);
      }
    | WAIT instruction_condition T EQ value
      {
          $$ = ovk::parserMakeWait($2, $5, -1.0, false, 0);
      }
    | WAIT instruction_condition NOW EQ INTEGER
      {
          $$ = ovk::parserMakeWait($2, -1.0, -1.0, true, $5);
      }
    | WAIT instruction_condition T EQ value NOW EQ INTEGER
      {
          $$ = ovk::parserMakeWait($2, $5, -1.0, true, $8);
      }
    | WAIT instruction_condition F EQ value NOW EQ INTEGER
      {
          $$ = ovk::parserMakeWait($2, -1.0, $5, true, $8);
      }
    | WAIT instruction_condition T EQ value F EQ value NOW EQ INTEGER
      {
          $$ = ovk::parserMakeWait($2, $5, $8, true, $11);
      }
    ;

clock_instruction
    : CLKSTART id_phrase VAR
      {
          ClkCommand* c = new ClkCommand(Command::CMD_CLKSTART);
          c->ID = ovk::parserTruncate($2);
          c->m_varname = $3;
          c->m_vartype = $3[0] == 'G' ? 1 : 0;
          std::free($3);
          $$ = c;
      }
    | CLKSTOP id_phrase
      {
          ClkCommand* c = new ClkCommand(Command::CMD_CLKSTOP);
          c->ID = ovk::parserTruncate($2);
          $$ = c;
      }
    | CLKRESET id_phrase
      {
          ClkCommand* c = new ClkCommand(Command::CMD_CLKRESET);
          c->ID = ovk::parserTruncate($2);
          $$ = c;
      }
    ;

/* ==== flow control: loops, branches, labels and jumps ==================== */

while_instruction
    : WHILE instruction_condition
      {
          WHILECommand* c = new WHILECommand(Command::CMD_WHILE);
          c->condition = $2;
          $$ = c;
      }
    | ENDWHILE                  { $$ = new WHILECommand(Command::CMD_ENDWHILE); }
    ;

until_instruction
    : UNTIL instruction_condition
      {
          UNTILCommand* c = new UNTILCommand(Command::CMD_UNTIL);
          c->condition = $2;
          $$ = c;
      }
    | ENDUNTIL                  { $$ = new UNTILCommand(Command::CMD_ENDUNTIL); }
    ;

if_instruction
    : IF instruction_condition
      {
          IFCommand* c = new IFCommand(Command::CMD_IF);
          c->condition = $2;
          $$ = c;
      }
    | ELSEIF instruction_condition
      {
          IFCommand* c = new IFCommand(Command::CMD_ELSEIF);
          c->condition = $2;
          $$ = c;
      }
    | ELSE                      { $$ = new IFCommand(Command::CMD_ELSE); }
    | ENDIF                     { $$ = new IFCommand(Command::CMD_ENDIF); }
    ;

/* A label is always stored bracketed: LABEL *L1 and LABEL [$L1$] are the
   same label. */
label_instruction
    : LABEL LABELNAME           { $$ = ovk::parserMakeLabel(Command::CMD_LABEL, $2); std::free($2); }
    | LABEL BRTEXT              { $$ = ovk::parserMakeLabel(Command::CMD_LABEL, $2); std::free($2); }
    | JUMP LABELNAME            { $$ = ovk::parserMakeLabel(Command::CMD_JUMP, $2); std::free($2); }
    | JUMP BRTEXT               { $$ = ovk::parserMakeLabel(Command::CMD_JUMP, $2); std::free($2); }
    | label_instruction WHEN instruction_condition
      {
          // Built only as a JUMPCommand above; the last WHEN counts.
          JUMPCommand* j = static_cast<JUMPCommand*>($1);
          delete j->condition;
          j->condition = $3;
          j->jumpConditionFlag = true;
          $$ = $1;
      }
    ;

/* ==== conditions ========================================================= */

/* The condition of an instruction: brace groups as built, or one bare
   condition wrapped into a group of its own. */
instruction_condition
    : condition_groups          { $$ = $1; }
    | condition                 { $$ = ovk::parserWrapCondition($1); }
    ;

/* One to five groups: a sixth is a syntax error at its connective. */
condition_groups
    : condition_groups_2        { $$ = $1; }
    | condition_groups_3        { $$ = $1; }
    | condition_groups_4        { $$ = $1; }
    | condition_groups_5        { $$ = $1; }
    | LBRACE condition_group RBRACE
      {
          $$ = new CommandConditionFINAL();
          $$->groups.push_back($2);
      }
    ;
condition_groups_2
    : LBRACE condition_group RBRACE logic_operator LBRACE condition_group RBRACE
      {
          $$ = new CommandConditionFINAL();
          $$->groups.push_back($2);
          $$->logics.push_back($4);
          $$->groups.push_back($6);
      }
    ;
condition_groups_3
    : condition_groups_2 logic_operator LBRACE condition_group RBRACE
      {
          $1->logics.push_back($2);
          $1->groups.push_back($4);
          $$ = $1;
      }
    ;
condition_groups_4
    : condition_groups_3 logic_operator LBRACE condition_group RBRACE
      {
          $1->logics.push_back($2);
          $1->groups.push_back($4);
          $$ = $1;
      }
    ;
condition_groups_5
    : condition_groups_4 logic_operator LBRACE condition_group RBRACE
      {
          $1->logics.push_back($2);
          $1->groups.push_back($4);
          $$ = $1;
      }
    ;

/* One to five conditions: a sixth is a syntax error at its connective. */
condition_group
    : condition_group_2         { $$ = $1; }
    | condition_group_3         { $$ = $1; }
    | condition_group_4         { $$ = $1; }
    | condition_group_5         { $$ = $1; }
    | condition
      {
          $$ = new CommandConditionMid();
          $$->conditions.push_back($1);
      }
    ;
condition_group_2
    : condition logic_operator condition
      {
          $$ = new CommandConditionMid();
          $$->conditions.push_back($1);
          $$->logics.push_back($2);
          $$->conditions.push_back($3);
      }
    ;
condition_group_3
    : condition_group_2 logic_operator condition
      {
          $1->logics.push_back($2);
          $1->conditions.push_back($3);
          $$ = $1;
      }
    ;
condition_group_4
    : condition_group_3 logic_operator condition
      {
          $1->logics.push_back($2);
          $1->conditions.push_back($3);
          $$ = $1;
      }
    ;
condition_group_5
    : condition_group_4 logic_operator condition
      {
          $1->logics.push_back($2);
          $1->conditions.push_back($3);
          $$ = $1;
      }
    ;

logic_operator
    : AND                       { $$ = new LogicSymbolClass(0); }
    | OR                        { $$ = new LogicSymbolClass(1); }
    | NOT                       { $$ = new LogicSymbolClass(2); }
    ;

relational_operator
    : EQEQ                      { $$ = 1; }
    | LT                        { $$ = 2; }
    | GT                        { $$ = 3; }
    | LE                        { $$ = 4; }
    | GE_OP                     { $$ = 5; }
    | NEQ                       { $$ = 6; }
    | LTGT                      { $$ = 0; }
    ;

/* A condition is read left to right: "(" and the left operand make it,
   then operators and right operands (closed by ")") change it in place.
   An operator directly followed by DIN, AIN or READ_DOUT starts a port
   operand; any other operator stands alone. */
condition
    : LPAREN DIN INTEGER        { $$ = ovk::parserPortCondition("DIN", 7, $3); }
    | LPAREN AIN INTEGER        { $$ = ovk::parserPortCondition("AIN", 8, $3); }
    | LPAREN READ_DOUT INTEGER  { $$ = ovk::parserPortCondition("READ_DOUT", 9, $3); }
    | LPAREN IOVARREF
      {
          $$ = new CommandCondition();
          $$->paramType = 1;
          $$->paramName = $2;
          std::free($2);
      }
    | LPAREN VAR
      {
          $$ = new CommandCondition();
          $$->paramType = 0;
          $$->key = $2;
          const int kind = ovk::parserConditionVarKind($2);
          $$->keyType = kind ? kind : 1;
          std::free($2);
      }
    | condition relational_operator
      {
          $1->logicType = $2;
          $$ = $1;
      }
    | condition VAR RPAREN
      {
          $1->desValue = $2;
          $1->soueceType = 0;
          const int kind = ovk::parserConditionVarKind($2);
          if (kind)
              $1->desType = kind;
          std::free($2);
          $$ = $1;
      }
    | condition INTEGER RPAREN
      {
          $1->desValue = ovk::parserFormatInt("", $2);
          $1->desType = 0;
          $1->soueceType = 0;
          $$ = $1;
      }
    | condition NUMBER RPAREN
      {
          $1->desValue = ovk::parserFormatG($2);
          $1->desType = 0;
          $1->soueceType = 0;
          $$ = $1;
      }
    | condition IOVARREF RPAREN
      {
          $1->soueceType = 1;
          $1->soueceName = $2;
          std::free($2);
          $$ = $1;
      }
    | condition relational_operator DIN INTEGER RPAREN
      {
          ovk::parserPortOperand($1, $2, "DIN", 7, $4);
          $$ = $1;
      }
    | condition relational_operator AIN INTEGER RPAREN
      {
          ovk::parserPortOperand($1, $2, "AIN", 8, $4);
          $$ = $1;
      }
    | condition relational_operator READ_DOUT INTEGER RPAREN
      {
          ovk::parserPortOperand($1, $2, "READ_DOUT", 9, $4);
          $$ = $1;
      }
    ;

/* ==== moves ============================================================== */

move_keyword
    : MOVJ          { $$ = Command::CMD_MOVJ; }
    | MOVL          { $$ = Command::CMD_MOVL; }
    | MOVC          { $$ = Command::CMD_MOVC; }
    | MOVCA         { $$ = Command::CMD_MOVCA; }
    | IMOV          { $$ = Command::CMD_IMOV; }
    | MOVS          { $$ = Command::CMD_MOVS; }
    | CIL           { $$ = Command::CMD_CIL; }
    | MOVJEXT       { $$ = Command::CMD_MOVJEXT; }
    | MOVLEXT       { $$ = Command::CMD_MOVLEXT; }
    | MOVCEXT       { $$ = Command::CMD_MOVCEXT; }
    | CILEXT_BEGIN  { $$ = Command::CMD_CILEXT_BEGIN; }
    | CILEXT_MOVE   { $$ = Command::CMD_CILEXT_MOVE; }
    | MOVJDOUBLE    { $$ = Command::CMD_MOVJDOUBLE; }
    | MOVLDOUBLE    { $$ = Command::CMD_MOVLDOUBLE; }
    | MOVCDOUBLE    { $$ = Command::CMD_MOVCDOUBLE; }
    | MOVCADOUBLE   { $$ = Command::CMD_MOVCADOUBLE; }
    | SAMOV         { $$ = Command::CMD_SAMOV; }
    | POLISH_EDGE   { $$ = Command::CMD_POLISH_EDGE; }
    ;

/* A keyword and any items in any order; an item given again replaces the
   earlier one. A position key or reference must be followed by a speed,
   PL by ACC and DEC, ACC by DEC. */
move_instruction
    : move_keyword
      {
          $$ = new MoveCommand(static_cast<Command::Type>($1));
      }
    | move_instruction POSNAME speed_param
      {
          // The key is stored upgraded; the job's position is looked up with
          // the key as written and shared with the job, never copied.
          ovk::releasePosition($1->robotPos, $1->ownsRobotPos);
          $1->positionId = Command::changePosId($2);
          $1->robotPos = whole_pos ? whole_pos->getPosition($2) : nullptr;
          $1->ownsRobotPos = false;
          $1->posidtype = 0;
          std::free($2);
          delete $1->ParaV;
          $1->ParaV = $3;
          $$ = $1;
      }
    | move_instruction POSVARREF speed_param
      {
          // The target is chosen at run time by the variable: no lookup.
          $1->posidtype = 1;
          $1->posidname = Command::changePosId($2);
          std::free($2);
          delete $1->ParaV;
          $1->ParaV = $3;
          $$ = $1;
      }
    | move_instruction speed_param
      {
          delete $1->ParaV;
          $1->ParaV = $2;
          $$ = $1;
      }
    | move_instruction pl_param acc_param dec_param
      {
          delete $1->ParaPL;
          $1->ParaPL = $2;
          delete $1->ParaACC;
          $1->ParaACC = $3;
          delete $1->ParaDEC;
          $1->ParaDEC = $4;
          $$ = $1;
      }
    | move_instruction acc_param dec_param
      {
          delete $1->ParaACC;
          $1->ParaACC = $2;
          delete $1->ParaDEC;
          $1->ParaDEC = $3;
          $$ = $1;
      }
    | move_instruction spin_param
      {
          delete $1->ParaSPIN;
          $1->ParaSPIN = $2;
          $$ = $1;
      }
    | move_instruction sync_param
      {
          delete $1->ParaSYNC;
          $1->ParaSYNC = $2;
          $$ = $1;
      }
    | move_instruction value_or_var
      {
          delete $1->ParaTIME;
          $1->ParaTIME = $2;
          $$ = $1;
      }
    | move_instruction FRAME
      {
          $1->imovecoord = $2;
          std::free($2);
          $$ = $1;
      }
    | move_instruction id_phrase
      {
          $1->para = ovk::parserTruncate($2);
          $$ = $1;
      }
    | move_instruction times_phrase
      {
          $1->polish = ovk::parserTruncate($2);
          $$ = $1;
      }
    | move_instruction times_phrase id_phrase
      {
          $1->polish = ovk::parserTruncate($2);
          $1->polishID = ovk::parserTruncate($3);
          $$ = $1;
      }
    | move_instruction times_phrase id_phrase angle_phrase
      {
          $1->polish = ovk::parserTruncate($2);
          $1->polishID = ovk::parserTruncate($3);
          $1->polishAngle = $4;
          $$ = $1;
      }
    | move_instruction CTYPE EQ INTEGER
      {
          $1->ctype = $4;
          $$ = $1;
      }
    ;

/* ==== other motion instructions ========================================== */

userdefine_instruction
    : USERDEFINE id_phrase
      {
          USERDEFINECommand* u = new USERDEFINECommand(Command::CMD_USERDEFINE);
          u->id = ovk::parserTruncate($2);
          $$ = u;
      }
    ;

/* ==== combined move, speed, frames, offsets and external axes ============ */

/* The time is required after DEC; further times replace it. */
movcomm_instruction
    : MOVCOMM MOVETYPE speed_param pl_param acc_param dec_param value_or_var
      {
          MOVCOMMCommand* c = new MOVCOMMCommand(Command::CMD_MOVCOMM);
          c->moveType = $2;
          std::free($2);
          c->ParaV = $3;
          c->ParaPL = $4;
          c->ParaACC = $5;
          c->ParaDEC = $6;
          c->ParaTIME = $7;
          $$ = c;
      }
    | movcomm_instruction value_or_var
      {
          MOVCOMMCommand* c = static_cast<MOVCOMMCommand*>($1);
          delete c->ParaTIME;
          c->ParaTIME = $2;
          $$ = $1;
      }
    ;

speed_instruction
    : SPEED EQ value SPEEDUNIT
      {
          SysSettingCommand* c = new SysSettingCommand();
          c->speedType = 0;
          c->D_speed = $3;
          c->sUnit = $4;
          $$ = c;
      }
    | SPEED EQ VAR
      {
          SysSettingCommand* c = new SysSettingCommand();
          c->speedType = 1;
          c->S_speed = $3;
          std::free($3);
          $$ = c;
      }
    ;

frame_set_instruction
    : USERFRAME_SET id_phrase UCOORD VAR        { $$ = frameSet<UserCommand>(Command::CMD_USERFRAME_SET, $2, $3, $4, 0); }
    | USERFRAME_SET id_phrase UCOORD NUMBER     { $$ = frameSet<UserCommand>(Command::CMD_USERFRAME_SET, $2, $3, nullptr, $4, true); }
    | USERFRAME_SET id_phrase UCOORD INTEGER    { $$ = frameSet<UserCommand>(Command::CMD_USERFRAME_SET, $2, $3, nullptr, $4, false); }
    | TOOLFRAME_SET id_phrase TCOORD VAR        { $$ = frameSet<ToolCommand>(Command::CMD_TOOLFRAME_SET, $2, $3, $4, 0); }
    | TOOLFRAME_SET id_phrase TCOORD NUMBER     { $$ = frameSet<ToolCommand>(Command::CMD_TOOLFRAME_SET, $2, $3, nullptr, $4, true); }
    | TOOLFRAME_SET id_phrase TCOORD INTEGER    { $$ = frameSet<ToolCommand>(Command::CMD_TOOLFRAME_SET, $2, $3, nullptr, $4, false); }
    ;

switch_frame_instruction
    : SWITCHTOOL LPAREN INTEGER RPAREN          { $$ = switchFrame(Command::CMD_SWITCHTOOL, 0, $3, nullptr); }
    | SWITCHTOOL LPAREN VAR RPAREN              { $$ = switchFrame(Command::CMD_SWITCHTOOL, 0, 0, $3); std::free($3); }
    | SWITCHUSER LPAREN INTEGER RPAREN          { $$ = switchFrame(Command::CMD_SWITCHUSER, 1, $3, nullptr); }
    | SWITCHUSER LPAREN VAR RPAREN              { $$ = switchFrame(Command::CMD_SWITCHUSER, 1, 0, $3); std::free($3); }
    | USERCOORD_TRANS LPAREN INTEGER RPAREN LPAREN INTEGER RPAREN LPAREN INTEGER RPAREN
      {
          COORDCommand* c = new COORDCommand(Command::CMD_USERCOORD_TRANS);
          c->CoordA = $3;
          c->CoordB = $6;
          c->CoordC = $9;
          $$ = c;
      }
    | SWITCHSYNC INTEGER
      {
          SWITCHSYNCCommand* c = new SWITCHSYNCCommand(Command::CMD_SWITCHSYNC);
          c->syncgroup = $2;
          $$ = c;
      }
    ;

/* Seven offset values at most; further values are read and ignored. */
toffset_instruction
    : TOFFSETON                 { $$ = new TOFFSETCommand(Command::CMD_TOFFSETON); slotCount = 0; }
    | TOFFSETOFF                { $$ = new TOFFSETCommand(Command::CMD_TOFFSETOFF); slotCount = 0; }
    | toffset_instruction INTEGER
      {
          TOFFSETCommand* c = static_cast<TOFFSETCommand*>($1);
          if (slotCount < 7) { c->calData[slotCount] = ovk::parserFormatInt("", $2); c->datatype[slotCount] = 0; ++slotCount; }
          $$ = $1;
      }
    | toffset_instruction NUMBER
      {
          TOFFSETCommand* c = static_cast<TOFFSETCommand*>($1);
          if (slotCount < 7) { c->calData[slotCount] = ovk::parserFormatFixed($2); c->datatype[slotCount] = 0; ++slotCount; }
          $$ = $1;
      }
    | toffset_instruction VAR
      {
          TOFFSETCommand* c = static_cast<TOFFSETCommand*>($1);
          if (slotCount < 7) { c->calData[slotCount] = $2; c->datatype[slotCount] = 1; ++slotCount; }
          std::free($2);
          $$ = $1;
      }
    | toffset_instruction FRAME
      {
          static_cast<TOFFSETCommand*>($1)->coord = $2;
          std::free($2);
          $$ = $1;
      }
    ;

extmov_instruction
    : EXTMOV INTEGER
      {
          EXTMOVCommand* c = new EXTMOVCommand(Command::CMD_EXTMOV);
          c->extaxle = $2;
          $$ = c;
      }
    | ENDEXTMOV                 { $$ = new EXTMOVCommand(Command::CMD_ENDEXTMOV); }
    | extmov_instruction FOLLOW value
      {
          EXTMOVCommand* c = static_cast<EXTMOVCommand*>($1);
          c->movtype = 0;
          c->speedproportionfactor = $3;
          $$ = $1;
      }
    | extmov_instruction CONST value
      {
          EXTMOVCommand* c = static_cast<EXTMOVCommand*>($1);
          c->movtype = 1;
          c->speedtype = 0;
          c->handvalue = $3;
          $$ = $1;
      }
    | extmov_instruction CONST VAR
      {
          EXTMOVCommand* c = static_cast<EXTMOVCommand*>($1);
          c->movtype = 1;
          c->speedtype = 1;
          c->varname = $3;
          std::free($3);
          $$ = $1;
      }
    ;

axis_instruction
    : READLINEAR VAR
      {
          READLINEARCommand* c = new READLINEARCommand(Command::CMD_READLINEAR);
          c->varname = $2;
          c->vartype = std::strncmp($2, "GD", 2) == 0 ? 1 : 0;
          std::free($2);
          $$ = c;
      }
    | ENDREADLINEAR             { $$ = new READLINEARCommand(Command::CMD_ENDREADLINEAR); }
    | GEARIN INTEGER INTEGER value
      {
          GEARINCommand* c = new GEARINCommand(Command::CMD_GEARIN);
          c->mainAxle = $2;
          c->followAxle = $3;
          c->proportionfactor = $4;
          $$ = c;
      }
    | ENDGEARIN                 { $$ = new GEARINCommand(Command::CMD_ENDGEARIN); }
    | MRESET INTEGER
      {
          MRESETCommand* c = new MRESETCommand(Command::CMD_MRESET);
          c->exterAxis = $2;
          $$ = c;
      }
    | DRAG_TRAJECTORY NOTEBLOCK INTEGER
      {
          DragCommand* c = new DragCommand(Command::CMD_DRAG_TRAJECTORY);
          c->trackName = $2;
          std::free($2);
          c->trackSpeed = $3;
          $$ = c;
      }
    | SWITCHPAYLOAD VAR
      {
          SWICHPAYLOADCommand* c = new SWICHPAYLOADCommand(Command::CMD_SWITCHPAYLOAD);
          c->stringVar = $2;
          c->posIDType = 1;
          std::free($2);
          $$ = c;
      }
    | SWITCHPAYLOAD INTEGER
      {
          SWICHPAYLOADCommand* c = new SWICHPAYLOADCommand(Command::CMD_SWITCHPAYLOAD);
          c->intVar = $2;
          c->posIDType = 0;
          $$ = c;
      }
    | POS_REACHABLE MOVJ POSNAME VAR      { $$ = posReachable(0, $3, $4); }
    | POS_REACHABLE MOVL POSNAME VAR      { $$ = posReachable(1, $3, $4); }
    ;

/* ==== variables, arithmetic and bit logic ================================ */

variable_keyword
    : INT           { $$ = Command::CMD_INT; }
    | DOUBLE        { $$ = Command::CMD_DOUBLE; }
    | BOOLEAN       { $$ = Command::CMD_BOOLEAN; }
    | SETINT        { $$ = Command::CMD_SETINT; }
    | SETDOUBLE     { $$ = Command::CMD_SETDOUBLE; }
    | SETBOOL       { $$ = Command::CMD_SETBOOL; }
    ;

/* Assignments act in turn on the one instruction: each sets its own
   members only, so with several the last key and text win. */
variable_instruction
    : variable_keyword          { $$ = new VARCommand(static_cast<Command::Type>($1)); }
    | variable_instruction VAR EQ VAR
      {
          VARCommand* c = static_cast<VARCommand*>($1);
          c->key = $2;
          c->strValue = $4;
          static const int assignmentCode[] = {0, 2, 3, 1, 5, 6, 4};
          if (const int kind = ovk::parserConditionVarKind($4))
              c->varType = assignmentCode[kind];
          std::free($2);
          std::free($4);
          $$ = $1;
      }
    | variable_instruction VAR EQ NUMBER
      {
          VARCommand* c = static_cast<VARCommand*>($1);
          c->key = $2;
          c->varType = 0;
          c->doubleValue = $4;
          c->strValue = ovk::parserFormatG($4);
          std::free($2);
          $$ = $1;
      }
    | variable_instruction VAR EQ INTEGER
      {
          VARCommand* c = static_cast<VARCommand*>($1);
          c->key = $2;
          c->varType = 0;
          c->intValue = $4;
          if ($4 == 0 || $4 == 1)
              c->boolValue = $4 == 1;
          c->strValue = ovk::parserFormatInt("", $4);
          std::free($2);
          $$ = $1;
      }
    ;

arithmetic_keyword
    : ADD           { $$ = Command::CMD_ADD; }
    | SUB           { $$ = Command::CMD_SUB; }
    | MUL           { $$ = Command::CMD_MUL; }
    | DIV           { $$ = Command::CMD_DIV; }
    | MOD           { $$ = Command::CMD_MOD; }
    | SIN           { $$ = Command::CMD_SIN; }
    | COS           { $$ = Command::CMD_COS; }
    | ATAN          { $$ = Command::CMD_ATAN; }
    ;

/* Operands come in pairs; a later pair replaces (and frees) the earlier. */
arithmetic_instruction
    : arithmetic_keyword        { $$ = new OPCommand(static_cast<Command::Type>($1)); }
    | arithmetic_instruction operand operand
      {
          OPCommand* c = static_cast<OPCommand*>($1);
          delete c->paraSourceGroup;
          c->paraSourceGroup = $2;
          delete c->paraValueGroup;
          c->paraValueGroup = $3;
          $$ = $1;
      }
    ;

/* Operands of LOGICAL_OP: a name with its code (-1: keep the default). */
logic_first
    : VAR                       { $$ = new ParserOperand{$1, ovk::parserConditionVarKind($1)}; std::free($1); if (!$$->type) $$->type = -1; }
    | DIN INTEGER               { $$ = new ParserOperand{ovk::parserFormatInt("DIN", $2), 7}; }
    ;
logic_second
    : logic_first               { $$ = $1; }
    | value                     { $$ = new ParserOperand{ovk::parserFormatFixed($1), 0}; }
    ;

logical_op_instruction
    : LOGICAL_OP VAR EQ logic_first AND logic_second    { $$ = logicalOp($2, 0, $4, $6); }
    | LOGICAL_OP VAR EQ logic_first OR logic_second     { $$ = logicalOp($2, 1, $4, $6); }
    | LOGICAL_OP VAR EQ NOT logic_first
      {
          ParserOperand* none = new ParserOperand{std::string(), 0};
          $$ = logicalOp($2, 2, $5, none);
      }
    ;

aito_instruction
    : AITOON AIN INTEGER AOUT INTEGER value value value
      {
          AITOCommand* c = newAito(Command::CMD_AITOON);
          c->ain = $3;
          c->aout = $5;
          c->para1 = $6;
          c->para2 = $7;
          c->para3 = $8;
          $$ = c;
      }
    | AITOOFF                   { $$ = newAito(Command::CMD_AITOOFF); }
    ;

/* ==== inputs, outputs and vision ========================================= */

dout_value
    : DOUT IOPORT LPAREN operand RPAREN INTEGER
      {
          IOCommand* c = newPortIo(Command::CMD_DOUT, $2, $4);
          c->portValue = $6;
          c->valueIsVariant = false;
          c->varType = 0;
          $$ = c;
      }
    | DOUT IOPORT LPAREN operand RPAREN VAR
      {
          IOCommand* c = newPortIo(Command::CMD_DOUT, $2, $4);
          c->varName = $6;
          c->valueIsVariant = true;
          setIoCode(c->varType, $6, "123456");
          std::free($6);
          $$ = c;
      }
    ;
dout_timed
    : dout_value                { $$ = $1; }
    | dout_value T EQ value     { static_cast<IOCommand*>($1)->time = $4; $$ = $1; }
    ;

io_instruction
    : dout_timed                { $$ = $1; }
    | dout_timed INTEGER        { static_cast<IOCommand*>($1)->errorHanding = $2; $$ = $1; }
    | DIN VAR IOPORT LPAREN operand RPAREN
      {
          IOCommand* c = newPortIo(Command::CMD_DIN, $3, $5);
          c->varName = $2;
          c->valueIsVariant = true;
          setIoCode(c->varType, $2, "1346");
          std::free($2);
          $$ = c;
      }
    | AOUT AOUT INTEGER value
      {
          IOCommand* c = new IOCommand(Command::CMD_AOUT);
          c->portId = $3;
          c->portValue = $4;
          c->valueIsVariant = false;
          c->varType = 0;
          $$ = c;
      }
    | AOUT AOUT INTEGER VAR
      {
          IOCommand* c = new IOCommand(Command::CMD_AOUT);
          c->portId = $3;
          c->varName = $4;
          c->valueIsVariant = true;
          setIoCode(c->varType, $4, "25");
          std::free($4);
          $$ = c;
      }
    | AIN VAR AIN INTEGER
      {
          IOCommand* c = new IOCommand(Command::CMD_AIN);
          c->varName = $2;
          c->valueIsVariant = true;
          c->portId = $4;
          setIoCode(c->varType, $2, "25");
          std::free($2);
          $$ = c;
      }
    | PULSEOUT rate_phrase sum_phrase
      {
          IOCommand* c = new IOCommand(Command::CMD_PULSEOUT);
          c->rate = ovk::parserTruncate($2);
          c->sum = ovk::parserTruncate($3);
          $$ = c;
      }
    | READ_DOUT VAR IOPORT LPAREN operand RPAREN
      {
          IOCommand* c = newPortIo(Command::CMD_READ_DOUT, $3, $5);
          c->varName = $2;
          setIoCode(c->varType, $2, "1245");
          std::free($2);
          $$ = c;
      }
    | VISION_RUN device_id_phrase       { $$ = newVision(Command::CMD_VISION_RUN, $2); }
    | VISION_TRG device_id_phrase       { $$ = newVision(Command::CMD_VISION_TRG, $2); }
    | VISION_POSNUM device_id_phrase VAR
      {
          VisionCommand* c = newVision(Command::CMD_VISION_POSNUM, $2);
          c->M_STRPOSNUM = $3;
          std::free($3);
          $$ = c;
      }
    | VISION_POS device_id_phrase POSNAME
      {
          VisionCommand* c = newVision(Command::CMD_VISION_POS, $2);
          c->m_positionId = Command::changePosId($3);
          c->robotPos = whole_pos ? whole_pos->getPosition($3) : nullptr;
          c->ownsRobotPos = false;
          std::free($3);
          $$ = c;
      }
    | VISION_CLEAR device_id_phrase     { $$ = newVision(Command::CMD_VISION_CLEAR, $2); }
    | VISION_END device_id_phrase       { $$ = newVision(Command::CMD_VISION_END, $2); }
    ;

/* ==== positions: reading, copying and arithmetic ========================= */

readpos_instruction
    : READPOS VAR POSNAME FRAME INTEGER     { $$ = readPos($2, 0, $3, $4, $5); }
    | READPOS VAR CURPOS FRAME INTEGER      { $$ = readPos($2, 0, nullptr, $4, $5); }
    | READPOS VAR POSVARREF FRAME INTEGER   { $$ = readPos($2, 1, $3, $4, $5); }
    ;

copypos_instruction
    : COPYPOS CURPOS TO POSNAME             { $$ = copyPos(0, nullptr, 0, $4); }
    | COPYPOS CURPOS TO POSVARREF           { $$ = copyPos(0, nullptr, 1, $4); }
    | COPYPOS POSNAME TO POSNAME            { $$ = copyPos(0, $2, 0, $4); }
    | COPYPOS POSNAME TO POSVARREF          { $$ = copyPos(0, $2, 1, $4); }
    | COPYPOS POSVARREF TO POSNAME          { $$ = copyPos(1, $2, 0, $4); }
    | COPYPOS POSVARREF TO POSVARREF        { $$ = copyPos(1, $2, 1, $4); }
    | copypos_instruction INTEGER
      {
          COPYPOSCommand* c = static_cast<COPYPOSCommand*>($1);
          c->cpaxles.push_back($2);
          c->cpaxletype = 1;
          $$ = $1;
      }
    ;

poscal_keyword
    : POSADD        { $$ = 0; }
    | POSSUB        { $$ = 1; }
    | POSSET        { $$ = 2; }
    ;

poscal_instruction
    : poscal_keyword
      {
          POSCALCommand* c = new POSCALCommand(Command::CMD_POSCAL);
          c->caltype = $1;
          $$ = c;
      }
    | poscal_instruction FRAME INTEGER VAR      { $$ = posCalItem($1, $2, $3, $4, 1); std::free($4); }
    | poscal_instruction FRAME INTEGER NUMBER   { $$ = posCalItem($1, $2, $3, ovk::parserFormatFixed($4).c_str(), 0); }
    | poscal_instruction FRAME INTEGER INTEGER  { $$ = posCalItem($1, $2, $3, ovk::parserFormatInt("", $4).c_str(), 0); }
    | poscal_instruction POSNAME
      {
          POSCALCommand* c = static_cast<POSCALCommand*>($1);
          c->positionId = Command::changePosId($2);
          c->posidtype = 0;
          std::free($2);
          $$ = $1;
      }
    | poscal_instruction POSVARREF
      {
          POSCALCommand* c = static_cast<POSCALCommand*>($1);
          c->posidname = Command::changePosId($2);
          c->posidtype = 1;
          std::free($2);
          $$ = $1;
      }
    ;

poscalall_keyword
    : POSADDALL     { $$ = 0; }
    | POSSUBALL     { $$ = 1; }
    | POSSETALL     { $$ = 2; }
    ;

/* Fourteen value slots; a value item beyond them is read and ignored. */
poscalall_instruction
    : poscalall_keyword
      {
          POSCALALLCommand* c = new POSCALALLCommand(Command::CMD_POSCALALL);
          c->caltype = $1;
          c->calDataCount = 0;
          $$ = c;
      }
    | poscalall_instruction INTEGER     { $$ = posCalAllValue($1, ovk::parserFormatInt("", $2), 0); }
    | poscalall_instruction NUMBER      { $$ = posCalAllValue($1, ovk::parserFormatFixed($2), 0); }
    | poscalall_instruction VAR
      {
          const int kind = std::strcmp($2, "[-]") == 0 ? 2 : 1;
          $$ = posCalAllValue($1, $2, kind);
          std::free($2);
      }
    | poscalall_instruction POSNAME FRAME
      {
          POSCALALLCommand* c = static_cast<POSCALALLCommand*>($1);
          c->positionId = Command::changePosId($2);
          c->posidtype = 0;
          c->coord = $3;
          std::free($2);
          std::free($3);
          $$ = $1;
      }
    | poscalall_instruction POSVARREF FRAME
      {
          POSCALALLCommand* c = static_cast<POSCALALLCommand*>($1);
          c->posidname = Command::changePosId($2);
          c->posidtype = 1;
          c->coord = $3;
          std::free($2);
          std::free($3);
          $$ = $1;
      }
    ;

/* ==== messages, print, window and position messages ===================== */

message_instruction
    : SENDMSG id_phrase HASHTEXT
      {
          SENDMSGCommand* c = new SENDMSGCommand(Command::CMD_SENDMSG);
          c->ID = ovk::parserTruncate($2);
          c->sendChar = ovk::parserStripText($3, 1, 1);
          std::free($3);
          $$ = c;
      }
    | parsemsg_head             { $$ = $1; }
    | parsemsg_head CLEARCACHE EQ value
      {
          static_cast<PARSEMSGCommand*>($1)->clearCache = ovk::parserTruncate($4);
          $$ = $1;
      }
    | MSG_CONN_ST value VAR
      {
          MSG_CONN_STCommand* c = new MSG_CONN_STCommand(Command::CMD_MSG_CONN_ST);
          c->ID = ovk::parserTruncate($2);
          c->m_valueName = $3;
          c->m_varType = $3[0] == 'G' ? 1 : 0;
          std::free($3);
          $$ = c;
      }
    | READCOMM id_phrase EHTERNET TO POSNAME VAR    { $$ = readComm($2, 0, $5, $6); }
    | READCOMM id_phrase MODBUS TO POSNAME VAR      { $$ = readComm($2, 1, $5, $6); }
    | OPENMSG id_phrase
      {
          OPENCLOSEMSGCommand* c = new OPENCLOSEMSGCommand(Command::CMD_OPENMSG);
          c->ID = ovk::parserTruncate($2);
          $$ = c;
      }
    | CLOSEMSG id_phrase
      {
          OPENCLOSEMSGCommand* c = new OPENCLOSEMSGCommand(Command::CMD_CLOSEMSG);
          c->ID = ovk::parserTruncate($2);
          $$ = c;
      }
    | PRINTMSG HASHTEXT
      {
          PRINTMSGCommand* c = new PRINTMSGCommand(Command::CMD_PRINTMSG);
          c->printChar = ovk::parserStripText($2, 1, 1);
          std::free($2);
          $$ = c;
      }
    | PRINTMSG INTEGER HASHTEXT
      {
          PRINTMSGCommand* c = new PRINTMSGCommand(Command::CMD_PRINTMSG);
          c->printType = $2;
          c->printChar = ovk::parserStripText($3, 1, 1);
          std::free($3);
          $$ = c;
      }
    ;

parsemsg_head
    : PARSEMSG id_phrase VAR
      {
          PARSEMSGCommand* c = new PARSEMSGCommand(Command::CMD_PARSEMSG);
          c->ID = ovk::parserTruncate($2);
          c->explainValue = $3;
          c->expvarType = ($3[0] && $3[1] == 'D') ? 1 : 0;
          std::free($3);
          $$ = c;
      }
    ;

/* One to three options, each a text and a number. */
window_instruction
    : WINDOW BRTEXT VAR INTEGER BRTEXT INTEGER
      { $$ = windowCmd($2, $3, $4, $5, $6, nullptr, 0, nullptr, 0); }
    | WINDOW BRTEXT VAR INTEGER BRTEXT INTEGER BRTEXT INTEGER
      { $$ = windowCmd($2, $3, $4, $5, $6, $7, $8, nullptr, 0); }
    | WINDOW BRTEXT VAR INTEGER BRTEXT INTEGER BRTEXT INTEGER BRTEXT INTEGER
      { $$ = windowCmd($2, $3, $4, $5, $6, $7, $8, $9, $10); }
    ;

readposmsg_kind
    : TCS           { $$ = 0; }
    | UCS           { $$ = 1; }
    | CSTYPE        { $$ = 2; }
    | ANGLEUNIT     { $$ = 3; }
    | SHARP         { $$ = 4; }
    ;

readposmsg_instruction
    : READPOSMSG POSNAME readposmsg_kind VAR
      {
          READPOSMSGCommand* c = new READPOSMSGCommand(Command::CMD_READPOSMSG);
          c->positionId = Command::changePosId($2);
          c->message = $3;
          c->varName = $4;
          c->varType = std::strncmp($4, "GI", 2) == 0 ? 1 : 0;
          std::free($2);
          std::free($4);
          $$ = c;
      }
    ;

/* Five data slots; a data item beyond them is read and ignored. */
setposmsg_instruction
    : SETPOSMSG
      {
          SETPOSMSGCommand* c = new SETPOSMSGCommand(Command::CMD_SETPOSMSG);
          c->posDataCount = 0;
          $$ = c;
      }
    | setposmsg_instruction POSNAME
      {
          SETPOSMSGCommand* c = static_cast<SETPOSMSGCommand*>($1);
          c->posidtype = 0;
          c->positionId = Command::changePosId($2);
          std::free($2);
          $$ = $1;
      }
    | setposmsg_instruction POSVARREF
      {
          SETPOSMSGCommand* c = static_cast<SETPOSMSGCommand*>($1);
          c->posidtype = 1;
          c->posidname = Command::changePosId($2);
          std::free($2);
          $$ = $1;
      }
    | setposmsg_instruction INTEGER     { $$ = setPosMsgValue($1, ovk::parserFormatInt("", $2), 0); }
    | setposmsg_instruction NUMBER      { $$ = setPosMsgValue($1, ovk::parserFormatFixed($2), 0); }
    | setposmsg_instruction VAR
      {
          const int kind = std::strcmp($2, "[-]") == 0 ? 2 : 1;
          $$ = setPosMsgValue($1, $2, kind);
          std::free($2);
      }
    ;

/* ==== Modbus ============================================================= */

modbus_keyword
    : MODBUS_OPEN               { $$ = Command::CMD_MODBUS_OPEN; }
    | MODBUS_CLOSE              { $$ = Command::CMD_MODBUS_CLOSE; }
    | MODBUS_CONNECTION_STATUS  { $$ = Command::CMD_MODBUS_CONNECTION_STATUS; }
    | MODBUS_READ               { $$ = Command::CMD_MODBUS_READ; }
    | MODBUS_WRITE              { $$ = Command::CMD_MODBUS_WRITE; }
    ;

modbus_instruction
    : modbus_keyword            { $$ = new MODBUSCommand(static_cast<Command::Type>($1)); }
    | modbus_instruction device_id_phrase
      {
          static_cast<MODBUSCommand*>($1)->ID = ovk::parserTruncate($2);
          $$ = $1;
      }
    | modbus_instruction INTEGER INTEGER
      {
          MODBUSCommand* c = static_cast<MODBUSCommand*>($1);
          c->m_firstAddress = ovk::parserFormatInt("", $2);
          c->m_addressNum = ovk::parserFormatInt("", $3);
          $$ = $1;
      }
    | modbus_instruction ADDRTYPE
      {
          static_cast<MODBUSCommand*>($1)->m_addressType = $2;
          std::free($2);
          $$ = $1;
      }
    | modbus_instruction VAR
      {
          MODBUSCommand* c = static_cast<MODBUSCommand*>($1);
          c->m_variableValue = $2;
          static const int modbusCode[] = {-1, 0, 2, 4, 1, 3, 5};
          const int kind = ovk::parserConditionVarKind($2);
          // A and GA count as B and GB for conditions, not here.
          const bool boolAlias = $2[0] == 'A' || ($2[0] == 'G' && $2[1] == 'A');
          if (kind && !boolAlias)
              c->desType = modbusCode[kind];
          std::free($2);
          $$ = $1;
      }
    ;

/* ==== seam finding, search and position stretch ========================= */

seam_find_instruction
    : SEARCH_INITIALIZE id_phrase PRO EQ INTEGER CORR EQ INTEGER
      {
          SeamFindCommand* c = newSeamFind(Command::CMD_SEARCH_INITIALIZE, $2);
          c->m_searchProID = $5;
          c->m_searchCorrect = $8;
          $$ = c;
      }
    | SEARCH_MEASURE id_phrase POINT EQ INTEGER PART EQ INTEGER TASK EQ INTEGER
      {
          SeamFindCommand* c = newSeamFind(Command::CMD_SEARCH_MEASURE, $2);
          c->m_searchFeaturePA = $5;
          c->m_searchWorkPieNum = $8;
          c->m_searchtaskNum = $11;
          $$ = c;
      }
    | SEARCH_CORR id_phrase POINTA EQ INTEGER POINTB EQ INTEGER POINTC EQ INTEGER
      {
          SeamFindCommand* c = newSeamFind(Command::CMD_SEARCH_CORR, $2);
          c->m_searchFeaturePA = $5;
          c->m_searchFeaturePB = $8;
          c->m_searchFeaturePC = $11;
          $$ = c;
      }
    | SEARCH_CANCELCORR id_phrase USER EQ INTEGER
      {
          SeamFindCommand* c = newSeamFind(Command::CMD_SEARCH_CANCELCORR, $2);
          c->m_searchUserCoord = $5;
          $$ = c;
      }
    | SEARCH_CALBR id_phrase USER EQ INTEGER PART EQ INTEGER TASK EQ INTEGER TOOL EQ INTEGER
      {
          SeamFindCommand* c = newSeamFind(Command::CMD_SEARCH_CALBR, $2);
          c->m_searchUserCoord = $5;
          c->m_searchWorkPieNum = $8;
          c->m_searchtaskNum = $11;
          c->m_searchToolCoord = $14;
          $$ = c;
      }
    | SEARCH_OFF id_phrase      { $$ = newSeamFind(Command::CMD_SEARCH_OFF, $2); }
    ;

search_instruction
    : SEARCH_START id_phrase type_phrase
      {
          SEARCHCommand* c = newSearch(Command::CMD_SEARCH_START, $2);
          c->senseType = ovk::parserTruncate($3);
          $$ = c;
      }
    | SEARCH_STATIC id_phrase INTEGER POSNAME
      {
          SEARCHCommand* c = newSearch(Command::CMD_SEARCH_STATIC, $2);
          c->tableID = $3;
          c->positionOutId = takeKey($4);
          $$ = c;
      }
    | SEARCH_STATIC id_phrase INTEGER POSNAME value
      {
          SEARCHCommand* c = newSearch(Command::CMD_SEARCH_STATIC, $2);
          c->tableID = $3;
          c->positionOutId = takeKey($4);
          c->delay = $5;
          c->posidtype = 0;
          $$ = c;
      }
    | SEARCH_STATIC id_phrase INTEGER POSVARREF value
      {
          SEARCHCommand* c = newSearch(Command::CMD_SEARCH_STATIC, $2);
          c->tableID = $3;
          c->positionOutId = takeKey($4);
          c->delay = $5;
          c->posidtype = 1;
          $$ = c;
      }
    | SEARCH_DYNAMIC POSNAME id_phrase type_phrase speed_param pl_param acc_param
      {
          SEARCHCommand* c = dynamicSearch($2, 0, $3, $4);
          c->ParaV = $5;
          c->ParaPL = $6;
          c->ParaACC = $7;
          $$ = c;
      }
    | SEARCH_DYNAMIC POSVARREF id_phrase type_phrase speed_param pl_param acc_param
      {
          SEARCHCommand* c = dynamicSearch($2, 1, $3, $4);
          c->ParaV = $5;
          c->ParaPL = $6;
          c->ParaACC = $7;
          $$ = c;
      }
    | SEARCH_DYNAMIC POSNAME id_phrase INTEGER type_phrase POSNAME value
      {
          SEARCHCommand* c = dynamicSearch($2, 0, $3, $5);
          c->tableID = $4;
          c->positionOutId = takeKey($6);
          c->delay = $7;
          $$ = c;
      }
    | SEARCH_DYNAMIC POSVARREF id_phrase INTEGER type_phrase POSNAME value
      {
          SEARCHCommand* c = dynamicSearch($2, 1, $3, $5);
          c->tableID = $4;
          c->positionOutId = takeKey($6);
          c->delay = $7;
          $$ = c;
      }
    | search_calc_head POSNAME POSNAME
      { $$ = searchCalc($1, {$2, $3}, true); }
    | search_calc_head POSNAME POSNAME POSNAME
      { $$ = searchCalc($1, {$2, $3, $4}, true); }
    | search_calc_head POSNAME POSNAME POSNAME INTEGER
      { $$ = searchCalc($1, {$2, $3, $4}, false); static_cast<SEARCHCommand*>($$)->coordNum = $5; }
    | search_calc_head POSNAME POSNAME POSNAME POSNAME
      { $$ = searchCalc($1, {$2, $3, $4, $5}, true); }
    | search_calc_head POSNAME POSNAME POSNAME POSNAME INTEGER
      { $$ = searchCalc($1, {$2, $3, $4, $5}, false); static_cast<SEARCHCommand*>($$)->coordNum = $6; }
    | search_calc_head POSNAME POSNAME POSNAME POSNAME POSNAME
      { $$ = searchCalc($1, {$2, $3, $4, $5, $6}, true); }
    | search_calc_head POSNAME POSNAME POSNAME POSNAME INTEGER INTEGER
      {
          $$ = searchCalc($1, {$2, $3, $4, $5}, false);
          static_cast<SEARCHCommand*>($$)->searchParacoordinate = $6;
          static_cast<SEARCHCommand*>($$)->coordNum = $7;
      }
    | search_calc_head POSNAME POSNAME POSNAME POSNAME POSNAME POSNAME INTEGER
      { $$ = searchCalc($1, {$2, $3, $4, $5, $6, $7}, false); static_cast<SEARCHCommand*>($$)->coordNum = $8; }
    | search_calc_head POSNAME POSNAME value POSNAME
      { $$ = searchCalc($1, {$2, $3, $5}, true); static_cast<SEARCHCommand*>($$)->length = $4; }
    | SEARCH_END id_phrase      { $$ = newSearch(Command::CMD_SEARCH_END, $2); }
    | SEARCH_OFFSET POSNAME
      {
          SEARCHCommand* c = new SEARCHCommand(Command::CMD_SEARCH_OFFSET);
          c->position1Id = takeKey($2);
          $$ = c;
      }
    | SEARCH_OFFSETEND          { $$ = new SEARCHCommand(Command::CMD_SEARCH_OFFSETEND); }
    ;

search_calc_head
    : SEARCH_CALC PART EQ INTEGER type_phrase
      {
          SEARCHCommand* c = new SEARCHCommand(Command::CMD_SEARCH_CALC);
          c->artifactType = $4;
          c->calculType = ovk::parserTruncate($5);
          $$ = c;
      }
    ;

stretch_instruction
    : POS_STRETCH LINE POSNAME POSNAME value value POSNAME POSNAME
      {
          STRETCHCommand* c = new STRETCHCommand(Command::CMD_POS_STRETCH);
          c->stretchType = 0;
          c->position1Id = takeKey($3);
          c->position3Id = takeKey($4);
          c->stretchL1 = $5;
          c->stretchL2 = $6;
          c->position1OutId = takeKey($7);
          c->position2OutId = takeKey($8);
          $$ = c;
      }
    | POS_STRETCH ARC POSNAME POSNAME POSNAME value value POSNAME POSNAME
      {
          STRETCHCommand* c = new STRETCHCommand(Command::CMD_POS_STRETCH);
          c->stretchType = 1;
          c->position1Id = takeKey($3);
          c->position2Id = takeKey($4);
          c->position3Id = takeKey($5);
          c->stretchL1 = $6;
          c->stretchL2 = $7;
          c->position1OutId = takeKey($8);
          c->position2OutId = takeKey($9);
          $$ = c;
      }
    ;

/* ==== welding, tracking and laser ======================================== */

arc_instruction
    : ARCON HASH INTEGER
      {
          ARCCommand* c = new ARCCommand(Command::CMD_ARCON);
          c->arcParameterId = $3;
          $$ = c;
      }
    | ARCON id_phrase G_EQ LPAREN value COMMA value COMMA value RPAREN W_EQ LPAREN value COMMA value RPAREN value value value
      {
          ARCCommand* c = new ARCCommand(Command::CMD_ARCON);
          c->arcParameterId = ovk::parserTruncate($2);
          c->generatingOfArcCurrent = $5;
          c->generatingOfArcVoltage = $7;
          c->generatingOfArcTime = $9;
          c->weldCurrent = $13;
          c->weldVoltage = $15;
          c->anamorphismFlag = ovk::parserTruncate($17);
          c->startUpAgainFlag = ovk::parserTruncate($18);
          c->generatingOfArcAgainFlag = ovk::parserTruncate($19);
          $$ = c;
      }
    | ARCON id_phrase TEMP EQ value LPAREN value COMMA value COMMA value COMMA value COMMA value COMMA value COMMA value COMMA value RPAREN
      {
          ARCCommand* c = new ARCCommand(Command::CMD_ARCON);
          c->arcParameterId = ovk::parserTruncate($2);
          c->useTemp = ovk::parserTruncate($5);
          c->generatingOfArcCurrent = $7;
          c->generatingOfArcVoltage = $9;
          c->generatingOfArcTime = $11;
          c->weldCurrent = $13;
          c->weldVoltage = $15;
          c->anamorphismFlag = ovk::parserTruncate($17);
          c->startUpAgainFlag = ovk::parserTruncate($19);
          c->generatingOfArcAgainFlag = ovk::parserTruncate($21);
          $$ = c;
      }
    | ARCOFF                    { $$ = new ARCCommand(Command::CMD_ARCOFF); }
    | ARCOFF id_phrase Q_EQ LPAREN value COMMA value COMMA value RPAREN value value
      {
          ARCCommand* c = new ARCCommand(Command::CMD_ARCOFF);
          c->arcParameterId = ovk::parserTruncate($2);
          c->quenchingOfArcCurrent = $5;
          c->quenchingOfArcVoltage = $7;
          c->quenchingOfArcTime = $9;
          c->quenchingAnamorphismFlag = ovk::parserTruncate($11);
          c->preventStickingWireFlag = ovk::parserTruncate($12);
          $$ = c;
      }
    | ARCOFF id_phrase TEMP EQ value LPAREN value COMMA value COMMA value COMMA value COMMA value RPAREN
      {
          ARCCommand* c = new ARCCommand(Command::CMD_ARCOFF);
          c->arcParameterId = ovk::parserTruncate($2);
          c->useTemp = ovk::parserTruncate($5);
          c->quenchingOfArcCurrent = $7;
          c->quenchingOfArcVoltage = $9;
          c->quenchingOfArcTime = $11;
          c->quenchingAnamorphismFlag = ovk::parserTruncate($13);
          c->preventStickingWireFlag = ovk::parserTruncate($15);
          $$ = c;
      }
    | arcset_head               { $$ = $1; }
    | arcset_head T EQ value
      {
          ARCCommand* c = static_cast<ARCCommand*>($1);
          c->arcsetRamp = 1;
          c->arcsetTime_ms = $4;
          $$ = $1;
      }
    | arcset_head value value value
      {
          ARCCommand* c = static_cast<ARCCommand*>($1);
          c->arcsetRamp = ovk::parserTruncate($2);
          c->arcsetTime_ms = $3;
          c->arcsetDistance = $4;
          $$ = $1;
      }
    | WVON HASH INTEGER
      {
          ARCCommand* c = new ARCCommand(Command::CMD_WVON);
          c->arcParameterId = $3;
          $$ = c;
      }
    | WVOFF                     { $$ = new ARCCommand(Command::CMD_WVOFF); }
    | FEEDWIRE arc_t_phrase
      {
          ARCCommand* c = new ARCCommand(Command::CMD_FEEDWIRE);
          c->feedtime = $2;
          $$ = c;
      }
    | REFP INTEGER POSNAME
      {
          ARCCommand* c = new ARCCommand(Command::CMD_REFP);
          c->refpPointNum = $2;
          c->positionId = takeKey($3);
          $$ = c;
      }
    | REFP INTEGER POSNAME INTEGER value
      {
          ARCCommand* c = new ARCCommand(Command::CMD_REFP);
          c->refpPointNum = $2;
          c->positionId = takeKey($3);
          c->autoCorrection = $4;
          c->correctionSpeed = $5;
          $$ = c;
      }
    | SPOTWELD id_phrase arc_t_phrase
      {
          ARCCommand* c = new ARCCommand(Command::CMD_SPOTWELD);
          c->arcParameterId = ovk::parserTruncate($2);
          c->feedtime = $3;
          $$ = c;
      }
    ;

arcset_head
    : ARCSET V_EQ value A_EQ value
      {
          ARCCommand* c = new ARCCommand(Command::CMD_ARCSET);
          c->voltage = $3;
          c->current = $5;
          $$ = c;
      }
    ;

/* At most five values; later ones are read and dropped. */
arc_builtin_instruction
    : ARCBUILTIN id_phrase
      {
          ARCBUILTINCommand* c = new ARCBUILTINCommand(Command::CMD_ARCBUILTIN);
          c->ID = ovk::parserTruncate($2);
          c->Value.clear();
          $$ = c;
      }
    | arc_builtin_instruction value
      {
          ARCBUILTINCommand* c = static_cast<ARCBUILTINCommand*>($1);
          if (c->Value.size() < 5)
              c->Value.push_back($2);
          $$ = $1;
      }
    ;

tig_weld_instruction
    : TIGWELDON tig_t_phrase l2_phrase      { $$ = tigWeld(1, $2, 0.0, $3); }
    | TIGWELDON l1_phrase l2_phrase         { $$ = tigWeld(2, 0.0, $2, $3); }
    | TIGWELDOFF
      {
          TIGWeldCommand* c = new TIGWeldCommand(Command::CMD_TIGWELDOFF);
          c->typeOFTIG = 0;
          c->timeOFTIG = c->l1 = c->l2 = 0.0;
          $$ = c;
      }
    ;

laser_track_instruction
    : LASERTRACK_ON track_id_phrase value value
      {
          TRACKCommand* c = new TRACKCommand(Command::CMD_LASERTRACK_ON);
          c->ID = ovk::parserTruncate($2);
          c->segmentParam = ovk::parserTruncate($3);
          c->delay = $4;
          $$ = c;
      }
    | LASERTRACK_OFF track_id_phrase
      {
          TRACKCommand* c = new TRACKCommand(Command::CMD_LASERTRACK_OFF);
          c->ID = ovk::parserTruncate($2);
          c->segmentParam = 1;
          c->delay = 0.0;
          $$ = c;
      }
    ;

weld_path_instruction
    : WELDPATHSTART             { $$ = new PathCommand(Command::CMD_WELDPATHSTART); }
    | WELDPATHSTOP              { $$ = new PathCommand(Command::CMD_WELDPATHSTOP); }
    | WELDPATHOFFSET WELDPATH INTEGER value value value value value value WELDPATH INTEGER
      {
          PathCommand* c = new PathCommand(Command::CMD_WELDPATHOFFSET);
          c->initialPath = $3;
          c->xOffset = $4;
          c->yOffset = $5;
          c->zOffset = $6;
          c->aOffset = $7;
          c->bOffset = $8;
          c->cOffset = $9;
          c->targetPath = $11;
          $$ = c;
      }
    | WELDPATHCOUNT VAR INTEGER
      {
          PathCommand* c = new PathCommand(Command::CMD_WELDPATHCOUNT);
          c->varName = $2;
          std::free($2);
          c->usePath = $3;
          $$ = c;
      }
    | STARTOFFSETWELD           { $$ = new PathCommand(Command::CMD_STARTOFFSETWELD); }
    | CRAFTLINE INTEGER
      {
          CRAFTLINECommand* c = new CRAFTLINECommand(Command::CMD_CRAFTLINE);
          c->line = $2;
          $$ = c;
      }
    ;

/* The last integer after the id decides whether tracking is on. */
arc_track_instruction
    : ARCTRACKON id_phrase      { $$ = arcTrack(Command::CMD_ARCTRACKON, $2); }
    | ARCVTRACKON id_phrase     { $$ = arcTrack(Command::CMD_ARCTRACKON, $2); }
    | ARCTRACKOFF id_phrase     { $$ = arcTrack(Command::CMD_ARCTRACKOFF, $2); }
    | ARCVTRACKOFF id_phrase    { $$ = arcTrack(Command::CMD_ARCTRACKOFF, $2); }
    | arc_track_instruction INTEGER
      {
          static_cast<ARCTRACKCommand*>($1)->isArcTracking = $2 != 0;
          $$ = $1;
      }
    ;

laser_instruction
    : LASER_ON id_phrase
      {
          LASERCommand* c = new LASERCommand(Command::CMD_LASER_ON);
          c->ID = ovk::parserTruncate($2);
          $$ = c;
      }
    | LASER_OFF
      {
          LASERCommand* c = new LASERCommand(Command::CMD_LASER_OFF);
          c->ID = 1;
          $$ = c;
      }
    | LASER_CIRCLE POSNAME radius_phrase speed_param acc_param dec_param m_phrase value_or_var
      {
          MoveCommand* m = laserShape(Command::CMD_LASER_CIRCLE, $2, 0);
          m->radius = $3;
          m->ParaV = $4;
          m->ParaACC = $5;
          m->ParaDEC = $6;
          m->margin = $7;
          m->ParaTIME = $8;
          $$ = m;
      }
    | LASER_CIRCLE POSVARREF radius_phrase speed_param acc_param dec_param m_phrase value_or_var
      {
          MoveCommand* m = laserShape(Command::CMD_LASER_CIRCLE, $2, 1);
          m->radius = $3;
          m->ParaV = $4;
          m->ParaACC = $5;
          m->ParaDEC = $6;
          m->margin = $7;
          m->ParaTIME = $8;
          $$ = m;
      }
    | LASER_RECTANGLE POSNAME length_phrase width_phrase velocity_phrase SPEEDUNIT acc_phrase dec_phrase
      {
          MoveCommand* m = laserShape(Command::CMD_LASER_RECTANGLE, $2, 0);
          m->length = $3;
          m->width = $4;
          m->velocity = $5;
          m->vUnit = $6;
          m->acc = $7;
          m->dec = $8;
          $$ = m;
      }
    | LASER_MIDDLEHOLE POSNAME length_phrase width_phrase velocity_phrase SPEEDUNIT acc_phrase dec_phrase
      {
          MoveCommand* m = laserShape(Command::CMD_LASER_MIDDLEHOLE, $2, 0);
          m->length = $3;
          m->width = $4;
          m->velocity = $5;
          m->vUnit = $6;
          m->acc = $7;
          m->dec = $8;
          $$ = m;
      }
    | LASER_HEX POSNAME side_phrase velocity_phrase SPEEDUNIT acc_phrase dec_phrase
      {
          MoveCommand* m = laserShape(Command::CMD_LASER_HEX, $2, 0);
          m->side = $3;
          m->velocity = $4;
          m->vUnit = $5;
          m->acc = $6;
          m->dec = $7;
          $$ = m;
      }
    ;

/* ==== palletising ======================================================== */

pallet_instruction
    : PALLET id_phrase type_phrase num_phrase
      {
          PALCommand* c = newPallet(Command::CMD_PALLET, $2);
          c->STACKTYPE = ovk::parserTruncate($3);
          c->NUM = ovk::parserTruncate($4);
          $$ = c;
      }
    | pallet_on_keyword id_phrase type_phrase VAR VAR VAR MULTI EQ value
      {
          PALCommand* c = newPallet(static_cast<Command::Type>($1), $2);
          c->STACKTYPE = ovk::parserTruncate($3);
          c->PalVar = $4;
          c->PalLevel = $5;
          c->PalNumber = $6;
          c->MULTIPAL = ovk::parserTruncate($9);
          std::free($4);
          std::free($5);
          std::free($6);
          $$ = c;
      }
    | PALGRIPPER id_phrase grippers_phrase
      {
          PALCommand* c = newPallet(Command::CMD_PALGRIPPER, $2);
          c->tool = ovk::parserTruncate($3);
          $$ = c;
      }
    | pallet_move INTEGER INTEGER value_or_var
      {
          PALCommand* c = static_cast<PALCommand*>($1);
          c->xyOpt = $2;
          c->zOpt = $3;
          c->Posture = 0;
          c->ParaTIME = $4;
          $$ = $1;
      }
    | pallet_move INTEGER INTEGER INTEGER value_or_var
      {
          PALCommand* c = static_cast<PALCommand*>($1);
          c->xyOpt = $2;
          c->zOpt = $3;
          c->Posture = $4;
          c->ParaTIME = $5;
          $$ = $1;
      }
    | pallet_shift value_or_var
      {
          static_cast<PALCommand*>($1)->ParaTIME = $2;
          $$ = $1;
      }
    | PALCLEAR id_phrase        { $$ = newPallet(Command::CMD_PALCLEAR, $2); }
    | PALOFF id_phrase VAR      { $$ = palletOff(Command::CMD_PALOFF, $2, $3); }
    | PH_PALOFF id_phrase VAR   { $$ = palletOff(Command::CMD_PH_PALOFF, $2, $3); }
    | PALLET_POS ID EQ          { $$ = new PALCommand(Command::CMD_PALLET_POS); }
    | pallet_instruction INTEGER
      {
          palletValue($1, ovk::parserFormatInt("", $2), 0);
          $$ = $1;
      }
    | pallet_instruction VAR
      {
          palletValue($1, $2, 1);
          std::free($2);
          $$ = $1;
      }
    | pallet_instruction POSNAME
      {
          PALCommand* c = static_cast<PALCommand*>($1);
          c->pointVariableName[0] = takeKey($2);
          c->m_pointVariableType[0] = 0;
          $$ = $1;
      }
    | pallet_instruction POSVARREF
      {
          PALCommand* c = static_cast<PALCommand*>($1);
          c->pointVariableName[0] = takeKey($2);
          c->m_pointVariableType[0] = 1;
          $$ = $1;
      }
    ;

pallet_on_keyword
    : PALON         { $$ = Command::CMD_PALON; }
    | PH_PALON      { $$ = Command::CMD_PH_PALON; }
    ;

/* PALENTER's motion part; its options and time follow in pallet_instruction. */
pallet_move
    : PALENTER id_phrase MOVETYPE speed_param pl_param acc_param dec_param
      { $$ = palletMove(Command::CMD_PALENTER, $2, $3, $4, $5, $6, $7); }
    ;

pallet_shift
    : PALSHIFT id_phrase MOVETYPE speed_param pl_param acc_param dec_param
      { $$ = palletMove(Command::CMD_PALSHIFT, $2, $3, $4, $5, $6, $7); }
    | PALREAL id_phrase MOVETYPE speed_param pl_param acc_param dec_param
      { $$ = palletMove(Command::CMD_PALREAL, $2, $3, $4, $5, $6, $7); }
    ;

pallet_example_instruction
    : PAL_SET_EXAMPLE           { $$ = new PALCommand(Command::CMD_PAL_SET_EXAMPLE); }
    | pallet_example_instruction example_id_phrase
      {
          PALCommand* c = static_cast<PALCommand*>($1);
          c->ID = 0;
          c->VARNAME = ovk::parserFormatInt("", $2);
          $$ = $1;
      }
    | pallet_example_instruction ID EQ VAR
      {
          PALCommand* c = static_cast<PALCommand*>($1);
          c->ID = 1;
          c->VARNAME = $4;
          std::free($4);
          $$ = $1;
      }
    | pallet_example_instruction INTEGER
      {
          palletValue($1, ovk::parserFormatInt("", $2), 0);
          $$ = $1;
      }
    | pallet_example_instruction VAR
      {
          PALCommand* c = static_cast<PALCommand*>($1);
          ++c->operandCount;
          if (c->operandCount <= 6)
              examplePoint(c, $2, 2);
          else
              palletValue(c, $2, 1);
          std::free($2);
          $$ = $1;
      }
    | pallet_example_instruction POSNAME
      {
          PALCommand* c = static_cast<PALCommand*>($1);
          ++c->operandCount;
          examplePoint(c, Command::changePosId($2), 0);
          std::free($2);
          $$ = $1;
      }
    | pallet_example_instruction POSVARREF
      {
          PALCommand* c = static_cast<PALCommand*>($1);
          ++c->operandCount;
          examplePoint(c, Command::changePosId($2), 1);
          std::free($2);
          $$ = $1;
      }
    ;

/* ==== spraying, polishing and screwing =================================== */

spray_instruction
    : spray_on_head             { $$ = $1; }
    | spray_on_head value value value
      {
          SPRAYCommand* c = static_cast<SPRAYCommand*>($1);
          c->flow = $2;
          c->sector = $3;
          c->atom = $4;
          $$ = $1;
      }
    | SPRAY_OFF G EQ INTEGER
      {
          SPRAYCommand* c = new SPRAYCommand(Command::CMD_SPRAY_OFF);
          c->gunID = $4;
          $$ = c;
      }
    | SPRAY_CHANGE G EQ INTEGER T EQ INTEGER COLOR EQ INTEGER
      {
          SPRAYCommand* c = new SPRAYCommand(Command::CMD_SPRAY_CHANGE);
          c->gunID = $4;
          c->seqID = $7;
          c->colorID = $10;
          $$ = c;
      }
    | SPRAY_MOVE id_phrase speed_param pl_param acc_param dec_param value_or_var
      {
          SPRAYCommand* c = newSpray(Command::CMD_SPRAY_MOVE, $2, $3, $5, $6);
          c->ParaPL = $4;
          c->ParaTIME = $7;
          $$ = c;
      }
    | spray_pose                { $$ = $1; }
    | spray_pose value_or_var
      {
          static_cast<SPRAYCommand*>($1)->ParaTIME = $2;
          $$ = $1;
      }
    | SPRAY_STARTPOS id_phrase POINT EQ INTEGER speed_param acc_param dec_param value_or_var
      {
          SPRAYCommand* c = newSpray(Command::CMD_SPRAY_STARTPOS, $2, $6, $7, $8);
          c->point = $5;
          c->ParaTIME = $9;
          $$ = c;
      }
    ;

spray_on_head
    : SPRAY_ON G EQ INTEGER T EQ INTEGER AO EQ INTEGER
      {
          SPRAYCommand* c = new SPRAYCommand(Command::CMD_SPRAY_ON);
          c->gunID = $4;
          c->seqID = $7;
          c->anaID = $10;
          $$ = c;
      }
    ;

spray_pose
    : SPRAY_POSE id_phrase speed_param acc_param dec_param
      { $$ = newSpray(Command::CMD_SPRAY_STARTPOS, $2, $3, $4, $5); }
    ;

polish_instruction
    : polish_continue           { $$ = $1; }
    | polish_continue value
      {
          static_cast<POLISHCommand*>($1)->time = ovk::parserTruncate($2);
          $$ = $1;
      }
    | POLISH_OFF ID EQ INTEGER
      {
          POLISHCommand* c = newPolish(Command::CMD_POLISH_OFF);
          c->polishID = $4;
          $$ = c;
      }
    ;

polish_continue
    : POLISH_CONTINUE ID EQ INTEGER TIMES EQ INTEGER ANGLE EQ INTEGER
      {
          POLISHCommand* c = newPolish(Command::CMD_POLISH_CONTINUE);
          c->polishID = $4;
          c->times = $7;
          c->angle = $10;
          $$ = c;
      }
    ;

screw_instruction
    : SCREW id_phrase TIGHT VAR         { $$ = newScrew($2, 0, $4, 0.0); }
    | SCREW id_phrase UNSCREW VAR       { $$ = newScrew($2, 1, $4, 0.0); }
    | SCREW id_phrase FREE VAR value    { $$ = newScrew($2, 2, $4, $5); }
    ;

/* ==== punch press ======================================================== */

punch_move_keyword
    : PUNCH_MOVE            { $$ = Command::CMD_PUNCH_MOVE; }
    | PUNCH_PICKPOS         { $$ = Command::CMD_PUNCH_PICKPOS; }
    | PUNCH_LAYPOS          { $$ = Command::CMD_PUNCH_LAYPOS; }
    ;
punch_step_keyword
    : PUNCH_PICKSAFEPOS     { $$ = Command::CMD_PUNCH_PICKSAFEPOS; }
    | PUNCH_PICKUPPERPOS    { $$ = Command::CMD_PUNCH_PICKUPPERPOS; }
    | PUNCH_LAYSAFEPOS      { $$ = Command::CMD_PUNCH_LAYSAFEPOS; }
    | PUNCH_LAYUPPERPOS     { $$ = Command::CMD_PUNCH_LAYUPPERPOS; }
    ;

punch_instruction
    : PUNCH INTEGER
      {
          PUNCHCommand* c = new PUNCHCommand(Command::CMD_PUNCH);
          c->unDelete = $2;
          $$ = c;
      }
    | PUNCH_PICK INTEGER INTEGER
      {
          PUNCHCommand* c = new PUNCHCommand(Command::CMD_PUNCH_PICK);
          c->time = $2;
          c->unDelete = $3;
          $$ = c;
      }
    | PUNCH_LAY INTEGER INTEGER
      {
          PUNCHCommand* c = new PUNCHCommand(Command::CMD_PUNCH_LAY);
          c->time = $2;
          c->unDelete = $3;
          $$ = c;
      }
    | punch_move_keyword MOVETYPE POSNAME value INTEGER
      { $$ = punchMove($1, $2, $3, $4, $5); }
    | punch_step_keyword MOVETYPE POSNAME value INTEGER INTEGER
      {
          PUNCHCommand* c = punchMove($1, $2, $3, $4, $5);
          c->step = $6;
          $$ = c;
      }
    ;

/* ==== punch-press tending ================================================ */

ph_plain_keyword
    : PH_TOPREVSAFEPOS      { $$ = Command::CMD_PH_TOPREVSAFEPOS; }
    | PH_REPREVSAFEPOS      { $$ = Command::CMD_PH_REPREVSAFEPOS; }
    | PH_TOLOCALSAFEPOS     { $$ = Command::CMD_PH_TOLOCALSAFEPOS; }
    | PH_RELOCALSAFEPOS     { $$ = Command::CMD_PH_RELOCALSAFEPOS; }
    | PH_TOPREVUPPOS        { $$ = Command::CMD_PH_TOPREVUPPOS; }
    | PH_REPREVUPPOS        { $$ = Command::CMD_PH_REPREVUPPOS; }
    | PH_TOLOCALUPPOS       { $$ = Command::CMD_PH_TOLOCALUPPOS; }
    | PH_RELOCALUPPOS       { $$ = Command::CMD_PH_RELOCALUPPOS; }
    | PH_REACHPICKPOS       { $$ = Command::CMD_PH_REACHPICKPOS; }
    | PH_REACHDROPPOS       { $$ = Command::CMD_PH_REACHDROPPOS; }
    ;

workstation
    : LOCAL         { $$ = 0; }
    | PREV          { $$ = 1; }
    ;
notice_code
    : NOTICE        { $$ = 0; }
    | UNNOTICE      { $$ = 1; }
    ;
wait_input
    : PREVTOPPOS        { $$ = 0; }
    | LOCALTOPPOS       { $$ = 1; }
    | wait_input_other  { $$ = $1; }
    ;
wait_input_other
    : FIXTURE1CHECK     { $$ = 2; }
    | FIXTURE2CHECK     { $$ = 3; }
    | PREVALLOWPICK     { $$ = 4; }
    | LOCALALLOWDROP    { $$ = 5; }
    | SPAREDIN1         { $$ = 6; }
    | SPAREDIN2         { $$ = 7; }
    | SPAREDIN3         { $$ = 8; }
    | SPAREDIN4         { $$ = 9; }
    ;
output_code
    : FIXTURE1PICK      { $$ = 0; }
    | FIXTURE2PICK      { $$ = 1; }
    | PICKCOMPLETE      { $$ = 2; }
    | LAYCOMPLETE       { $$ = 3; }
    | SPAREDOUT1        { $$ = 4; }
    | SPAREDOUT2        { $$ = 5; }
    | SPAREDOUT3        { $$ = 6; }
    | SPAREDOUT4        { $$ = 7; }
    ;

new_punch_instruction
    : ph_plain_keyword          { $$ = new NEWPUNCHCommand(static_cast<Command::Type>($1)); }
    | PH_DEALBEFOREPICK workstation     { $$ = newPress(Command::CMD_PH_DEALBEFOREPICK, $2, 0); }
    | PH_DEALBEFOREDROP workstation     { $$ = newPress(Command::CMD_PH_DEALBEFOREDROP, $2, 0); }
    | PH_DEALAFTERPICK workstation notice_code  { $$ = newPress(Command::CMD_PH_DEALAFTERPICK, $2, $3); }
    | PH_DEALAFTERDROP workstation notice_code  { $$ = newPress(Command::CMD_PH_DEALAFTERDROP, $2, $3); }
    | PH_FIXTUREOPEN FIXTURE_ID EQ value value
      {
          NEWPUNCHCommand* c = new NEWPUNCHCommand(Command::CMD_PH_FIXTUREOPEN);
          c->fixture = ovk::parserTruncate($4);
          c->time = ovk::parserTruncate($5);
          $$ = c;
      }
    | PH_FIXTURECLOSE FIXTURE_ID EQ value value
      {
          NEWPUNCHCommand* c = new NEWPUNCHCommand(Command::CMD_PH_FIXTURECLOSE);
          c->fixture = ovk::parserTruncate($4);
          c->time = ovk::parserTruncate($5);
          $$ = c;
      }
    | PH_STARTPUNCH workstation         { $$ = newPress(Command::CMD_PH_STARTPUNCH, $2, 0); }
    | PH_WAITPUNCHDONE workstation      { $$ = newPress(Command::CMD_PH_WAITPUNCHDONE, $2, 0); }
    | PH_WAITDIN wait_input value
      {
          NEWPUNCHCommand* c = new NEWPUNCHCommand(Command::CMD_PH_WAITDIN);
          c->waitInValue = $2;
          c->waitInState = ovk::parserTruncate($3);
          $$ = c;
      }
    | PH_WAITDIN PREVTOPPOS id_phrase value     { $$ = waitDinWithId(0, $3, $4); }
    | PH_WAITDIN LOCALTOPPOS id_phrase value    { $$ = waitDinWithId(1, $3, $4); }
    | PH_DOUT output_code value
      {
          NEWPUNCHCommand* c = new NEWPUNCHCommand(Command::CMD_PH_DOUT);
          c->outValue = $2;
          c->outState = ovk::parserTruncate($3);
          $$ = c;
      }
    | PH_MULTIPLEPUNON id_phrase workstation
      {
          NEWPUNCHCommand* c = newPress(Command::CMD_PH_MULTIPLEPUNON, $3, 0);
          c->ID = ovk::parserTruncate($2);
          $$ = c;
      }
    | PH_MULTIPLEPUNOFF id_phrase workstation
      {
          NEWPUNCHCommand* c = newPress(Command::CMD_PH_MULTIPLEPUNOFF, $3, 0);
          c->ID = ovk::parserTruncate($2);
          $$ = c;
      }
    /* Items: the target (its key stored as written), an ID, a sync group. */
    | new_punch_instruction POSNAME MOVETYPE velocity_phrase SPEEDUNIT pl_phrase
      {
          NEWPUNCHCommand* c = static_cast<NEWPUNCHCommand*>($1);
          c->positionId = $2;
          c->robotPos = whole_pos ? whole_pos->getPosition($2) : nullptr;
          c->ownsRobotPos = false;
          std::free($2);
          c->moveType = $3;
          std::free($3);
          c->V = $4;
          c->vUnit = $5;
          c->pl = ovk::parserTruncate($6);
          c->palletOn = 0;
          $$ = $1;
      }
    | new_punch_instruction id_phrase
      {
          NEWPUNCHCommand* c = static_cast<NEWPUNCHCommand*>($1);
          c->palletOn = 1;
          c->ID = ovk::parserTruncate($2);
          $$ = $1;
      }
    | new_punch_instruction SYNC EQ value
      {
          static_cast<NEWPUNCHCommand*>($1)->sync = ovk::parserTruncate($4);
          $$ = $1;
      }
    ;

/* ==== conveyor tracking ================================================== */

conveyor_instruction
    : CONVEYOR_ON POSNAME id_phrase speed_param acc_param
      {
          CONYTRACKCommand* c = newConveyor(Command::CMD_CONVEYOR_ON, $3);
          c->robotPos = whole_pos ? whole_pos->getPosition($2) : nullptr;
          c->ownsRobotPos = false;
          c->m_positionId = takeKey($2);
          c->posidtype = 0;
          c->m_postype = 0;
          c->ParaV = $4;
          c->ParaACC = $5;
          $$ = c;
      }
    | CONVEYOR_ON POSVARREF id_phrase speed_param acc_param
      {
          CONYTRACKCommand* c = newConveyor(Command::CMD_CONVEYOR_ON, $3);
          c->posidname = takeKey($2);
          c->posidtype = 1;
          c->m_postype = 0;
          c->ParaV = $4;
          c->ParaACC = $5;
          $$ = c;
      }
    | CONVEYOR_ON OUTP id_phrase speed_param acc_param
      {
          CONYTRACKCommand* c = newConveyor(Command::CMD_CONVEYOR_ON, $3);
          c->m_postype = 1;
          c->ParaV = $4;
          c->ParaACC = $5;
          $$ = c;
      }
    | CONVEYOR_OFF id_phrase        { $$ = newConveyor(Command::CMD_CONVEYOR_OFF, $2); }
    | CONVEYOR_CHECKPOS id_phrase   { $$ = newConveyor(Command::CMD_CONVEYOR_CHECKPOS, $2); }
    | CONVEYOR_CHECKEND id_phrase   { $$ = newConveyor(Command::CMD_CONVEYOR_CHECKEND, $2); }
    | CONVEYOR_POS id_phrase POSNAME
      {
          CONYTRACKCommand* c = newConveyor(Command::CMD_CONVEYOR_POS, $2);
          c->m_positionId = $3;
          c->robotPos = whole_pos ? whole_pos->getPosition($3) : nullptr;
          c->ownsRobotPos = false;
          std::free($3);
          $$ = c;
      }
    | CONVEYOR_REMOVE id_phrase INTEGER
      {
          CONYTRACKCommand* c = newConveyor(Command::CMD_CONVEYOR_REMOVE, $2);
          c->removeType = $3;
          $$ = c;
      }
    ;

/* ==== motion parameter phrases =========================================== */

/* A number carries its unit. A variable carries none in the line, so the
   keyword keeps it: VJ is a joint speed in per cent, V a linear speed in
   mm/s, and the line is written back with the keyword it was read with. */
speed_param
    : VJ EQ value SPEEDUNIT     { $$ = new ParaVCommand(); $$->data = $3; $$->m_vUnit = $4; }
    | V EQ value SPEEDUNIT      { $$ = new ParaVCommand(); $$->data = $3; $$->m_vUnit = $4; }
    | VJ EQ VAR
      {
          $$ = new ParaVCommand();
          $$->setParaNameAndValue($3);
          $$->m_vUnit = 2;
          std::free($3);
      }
    | V EQ VAR
      {
          $$ = new ParaVCommand();
          $$->setParaNameAndValue($3);
          $$->m_vUnit = 1;
          std::free($3);
      }
    ;

acc_param
    : ACC EQ value              { $$ = new ParaAccCommand(); $$->data = $3; }
    | ACC EQ VAR                { $$ = new ParaAccCommand(); $$->setParaNameAndValue($3); std::free($3); }
    ;

pl_param
    : PL EQ value               { $$ = new ParaPlCommand(); $$->data = ovk::parserTruncate($3); }
    | PL EQ VAR                 { $$ = new ParaPlCommand(); $$->setParaNameAndValue($3); std::free($3); }
    ;

dec_param
    : DEC EQ value              { $$ = new ParaDecCommand(); $$->data = $3; }
    | DEC EQ VAR                { $$ = new ParaDecCommand(); $$->setParaNameAndValue($3); std::free($3); }
    ;

spin_param
    : SPIN EQ value             { $$ = new ParaSpinCommand(); $$->data = $3; }
    | SPIN EQ VAR               { $$ = new ParaSpinCommand(); $$->setParaNameAndValue($3); std::free($3); }
    ;

sync_param
    : SYNC EQ value             { $$ = new ParaSyncCommand(); $$->data = ovk::parserTruncate($3); }
    | SYNC EQ VAR               { $$ = new ParaSyncCommand(); $$->setParaNameAndValue($3); std::free($3); }
    ;

value_or_var
    : value                     { $$ = new ParaTimeCommand(); $$->data = $1; }
    | VAR                       { $$ = new ParaTimeCommand(); $$->setParaNameAndValue($1); std::free($1); }
    ;

operand
    : value                     { $$ = new ParaVarCommand(); $$->data = $1; }
    | VAR                       { $$ = new ParaVarCommand(); $$->setParaNameAndValue($1); std::free($1); }
    ;

/* ==== note block ========================================================= */

note_instruction
    : NOTEBLOCK
      {
          $$ = ovk::parserMakeNote($1);
          std::free($1);
      }
    ;

/* ==== shared phrases ===================================================== */

/* Phrases of the same form ("ID" "=" value, "T" "=" value) are kept apart by
   family: each family names the one it uses, and no state expects two of
   them, so they never meet in a reduce/reduce conflict. */

value
    : NUMBER    { $$ = $1; }
    | INTEGER   { $$ = $1; }
    ;

id_phrase         : ID EQ value        { $$ = $3; } ;
times_phrase      : TIMES EQ value     { $$ = $3; }
                  | T EQ value         { $$ = $3; } ;
angle_phrase      : ANGLE EQ value     { $$ = $3; } ;
type_phrase       : TYPE EQ value      { $$ = $3; } ;
sum_phrase        : SUM EQ value       { $$ = $3; } ;
rate_phrase       : RATE EQ value      { $$ = $3; } ;
device_id_phrase  : ID EQ value        { $$ = $3; } ;
arc_t_phrase      : T EQ value         { $$ = $3; } ;
tig_t_phrase      : T EQ value         { $$ = $3; } ;
l1_phrase         : L1 EQ value        { $$ = $3; } ;
l2_phrase         : L2 EQ value        { $$ = $3; } ;
track_id_phrase   : ID EQ value        { $$ = $3; } ;
radius_phrase     : R EQ value         { $$ = $3; } ;
length_phrase     : LENGTH EQ value    { $$ = $3; } ;
width_phrase      : WIDTH EQ value     { $$ = $3; } ;
side_phrase       : SIDE EQ value      { $$ = $3; } ;
m_phrase          : M EQ value         { $$ = $3; } ;
acc_phrase        : ACC EQ value       { $$ = $3; } ;
dec_phrase        : DEC EQ value       { $$ = $3; } ;
velocity_phrase   : VJ EQ value        { $$ = $3; }
                  | V EQ value         { $$ = $3; } ;

num_phrase        : NUM EQ value       { $$ = $3; } ;
pl_phrase         : PL EQ value        { $$ = $3; } ;
grippers_phrase   : GRIPPERS EQ value  { $$ = $3; } ;
example_id_phrase : ID EQ id_value     { $$ = $3; } ;

id_value
    : NUMBER    { $$ = ovk::parserTruncate($1); }
    | INTEGER   { $$ = $1; }
    ;

%%

void yyerror(const char* message)
{
    // Taken before the buffer is emptied: yytext points into it.
    const std::string text = yytext ? std::string(yytext) : std::string();
    ovk::parserNoteError(yylineno);
    if (!ovk::parserErrorsQuiet()) {
        std::fprintf(stderr, "[VELTA]Parse error:%s at line no: %d\n", message ? message : "", yylineno);
        std::fflush(stderr);
        std::fprintf(stderr, "text : %s\n", text.c_str());
        std::fflush(stderr);
    }
    clearcurBuff();
}

// The state of one parse that the scanner and this file share, one set per
// copy of the reader (jobreader.h).
namespace ovk {
namespace {
bool g_scannerFailed = false;
int g_errorLine = -1;
bool g_errorsQuiet = false;
} // namespace

void parserNoteError(int line)
{
    g_errorLine = line;
}

int parserLastErrorLine()
{
    return g_errorLine;
}

void parserSetErrorsQuiet(bool quiet)
{
    g_errorsQuiet = quiet;
}

bool parserErrorsQuiet()
{
    return g_errorsQuiet;
}

void parserNoteScannerFailure()
{
    g_scannerFailed = true;
}

bool parserTakeScannerFailure()
{
    const bool failed = g_scannerFailed;
    g_scannerFailed = false;
    return failed;
}
} // namespace ovk

#undef yyparse
#ifdef OVK_JOBREADER_INTERNAL
// The library's own copy hands its job over in a slot of its own.
ProgramJOB* whole_program = nullptr;
#define yyparse ovk_jobreader_parse
#endif
int yyparse(void)
{
    // Nothing of a parse survives it but whole_program: the segments of a
    // failed parse were released with the stacks, so the two section
    // pointers must not outlive the parse either.
    ovk::parserTakeScannerFailure();
    // Counts the errors of this parse only (the generated function leaves
    // the global as the last parse left it).
    yynerrs = 0;
    ovk::parserNoteError(-1);
    int result = ovk_parse_job_tokens();
    if (ovk::parserTakeScannerFailure())
        result = 2;
    whole_pos = nullptr;
    whole_var = nullptr;
    return result;
}
