/* Parser of the job-file text.
 *
 * Builds one ProgramJOB from the token stream of informtoken.l and leaves it
 * in whole_program. Non-reentrant (the state is process-wide; callers
 * serialise parses with ProgramJOB::mutex_open_jobfile), no error recovery:
 * the first syntax error ends the parse.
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

PositionSegment* whole_pos = nullptr;
VariantSegment* whole_var = nullptr;

// A syntax error found by an action (the tables accepted the tokens, the
// values did not fit): reported like one the tables find, and the parse ends
// with 1. The action frees the values of its own rule first.
#define OVK_SYNTAX_ERROR() do { ++yynerrs; yyerror("syntax error"); YYABORT; } while (0)

// Stacks: 200 entries in the parser's frame, at most 10000 on the heap.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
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

   The one shift/reduce conflict, resolved by shifting on purpose:
   - a move's times phrase (T = n / TIMES = n) followed by "ID": the ID is
     read as the polishing ID of that times phrase, not as a separate ID
     item ("para"), so MOVJ T = 3 ID = 2 sets polish 3 and polishID 2. */
%expect 1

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

/* Whatever a failed parse leaves on the stacks is released here. A family
   that starts using another value type (<para>, <cond>, <condmid>,
   <condfinal>, <logic>) adds it to the second list: bison refuses a type
   that no symbol carries, so the list names only the types in use. */
%destructor { std::free($$); } <sval>
%destructor { delete $$; } <cmdseg> <posseg> <varseg> <noteseg> <typeseg> <pos> <cmd>
%destructor { delete $$; } <para> <vpara> <accpara> <decpara> <plpara> <timepara> <spinpara> <syncpara> <move>
%destructor { delete $$; } <cond> <condmid> <condfinal> <logic>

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

%start program

%%

/* ==== layout ============================================================= */

program
    : position_section variable_section robot_type_section version_section instruction_list
      {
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

value
    : NUMBER    { $$ = $1; }
    | INTEGER   { $$ = $1; }
    ;

id_phrase         : ID EQ value        { $$ = $3; } ;
times_phrase      : TIMES EQ value     { $$ = $3; }
                  | T EQ value         { $$ = $3; } ;
angle_phrase      : ANGLE EQ value     { $$ = $3; } ;

/* The phrases below are shared by the instruction families. Bison reports a
   phrase that no form uses yet, so each stays in this comment until the
   first form that needs it: move it (with its %type line) into the grammar
   then. Phrases of the same form ("ID" "=" value four times, "T" "=" value
   three times) are separate phrases; the family says which one it uses.

%type <ival> id_value example_id_phrase
%type <dval> type_phrase num_phrase velocity_phrase pl_phrase acc_phrase dec_phrase
%type <dval> sum_phrase rate_phrase radius_phrase side_phrase
%type <dval> length_phrase width_phrase m_phrase tig_t_phrase arc_t_phrase l1_phrase l2_phrase
%type <dval> device_id_phrase grippers_phrase track_id_phrase

id_value
    : NUMBER    { $$ = ovk::parserTruncate($1); }
    | INTEGER   { $$ = $1; }
    ;

type_phrase       : TYPE EQ value      { $$ = $3; } ;
num_phrase        : NUM EQ value       { $$ = $3; } ;
velocity_phrase   : VJ EQ value        { $$ = $3; }
                  | V EQ value         { $$ = $3; } ;
pl_phrase         : PL EQ value        { $$ = $3; } ;
acc_phrase        : ACC EQ value       { $$ = $3; } ;
dec_phrase        : DEC EQ value       { $$ = $3; } ;
sum_phrase        : SUM EQ value       { $$ = $3; } ;
rate_phrase       : RATE EQ value      { $$ = $3; } ;
radius_phrase     : R EQ value         { $$ = $3; } ;
side_phrase       : SIDE EQ value      { $$ = $3; } ;
length_phrase     : LENGTH EQ value    { $$ = $3; } ;
width_phrase      : WIDTH EQ value     { $$ = $3; } ;
m_phrase          : M EQ value         { $$ = $3; } ;
tig_t_phrase      : T EQ value         { $$ = $3; } ;
arc_t_phrase      : T EQ value         { $$ = $3; } ;
l1_phrase         : L1 EQ value        { $$ = $3; } ;
l2_phrase         : L2 EQ value        { $$ = $3; } ;
device_id_phrase  : ID EQ value        { $$ = $3; } ;
grippers_phrase   : GRIPPERS EQ value  { $$ = $3; } ;
track_id_phrase   : ID EQ value        { $$ = $3; } ;
example_id_phrase : ID EQ id_value     { $$ = $3; } ;
*/

%%

void yyerror(const char* message)
{
    // Taken before the buffer is emptied: yytext points into it.
    const std::string text = yytext ? std::string(yytext) : std::string();
    std::fprintf(stderr, "[VELTA]Parse error:%s at line no: %d\n", message ? message : "", yylineno);
    std::fflush(stderr);
    std::fprintf(stderr, "text : %s\n", text.c_str());
    std::fflush(stderr);
    clearcurBuff();
}

#undef yyparse
int yyparse(void)
{
    // Nothing of a parse survives it but whole_program: the segments of a
    // failed parse were released with the stacks, so the two section
    // pointers must not outlive the parse either.
    ovk::parserTakeScannerFailure();
    // Counts the errors of this parse only (the generated function leaves
    // the global as the last parse left it).
    yynerrs = 0;
    int result = ovk_parse_job_tokens();
    if (ovk::parserTakeScannerFailure())
        result = 2;
    whole_pos = nullptr;
    whole_var = nullptr;
    return result;
}
