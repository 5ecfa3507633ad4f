// The job file of every kind the factory builds, with its numbers at the
// edges of what a host can send: written by the model, it always opens, and
// writing the opened job again gives the same text.
#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <iostream>
#include <memory>
#include <typeinfo>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <json/reader.h>

#include <gtest/gtest.h>

#include "callcommands.h"
#include "compoundmovecommands.h"
#include "messagingcommands.h"
#include "flowcommands.h"
#include "commandfactory.h"
#include "grammartestutil.h"
#include "jobfile.h"
#include "jobparser.h"
#include "program.h"

namespace {

const char kRobot[] = "R_GENERAL_6S";

// A member's path with its array indices left out ("a[3].b" as "a[].b").
std::string withoutIndices(const std::string& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        out += path[i];
        if (path[i] != '[')
            continue;
        std::size_t end = i + 1;
        while (end < path.size() && path[end] >= '0' && path[end] <= '9')
            ++end;
        if (end > i + 1 && end < path.size() && path[end] == ']')
            i = end - 1;
    }
    return out;
}

// Sets every member of `json` (nested objects and arrays included) that
// `pick` accepts to `value`; "type" and "logout" stay.
void setMembers(Json::Value& json, const std::function<bool(const Json::Value&)>& pick, const Json::Value& value)
{
    if (json.isObject()) {
        for (const std::string& name : json.getMemberNames()) {
            if (name == "type" || name == "logout")
                continue;
            Json::Value& member = json[name];
            if (member.isObject() || member.isArray())
                setMembers(member, pick, value);
            else if (pick(member))
                member = value;
        }
    } else if (json.isArray()) {
        for (Json::ArrayIndex i = 0; i < json.size(); ++i) {
            if (json[i].isObject() || json[i].isArray())
                setMembers(json[i], pick, value);
            else if (pick(json[i]))
                json[i] = value;
        }
    }
}

bool isReal(const Json::Value& v)
{
    return v.type() == Json::realValue;
}

struct Extreme {
    const char* name;
    bool (*pick)(const Json::Value&);
    Json::Value value;
};

class RoundTrip : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Stores a job holding `command` (taken over), opens it, stores the
    // opened job again; empty on success, else what went wrong.
    std::string roundTrip(Command* command, const std::string& context)
    {
        const std::string first = dir.filePath("FIRST.JBR").toStdString();
        const std::string second = dir.filePath("SECOND.JBR").toStdString();
        std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen(first.c_str(), kRobot, "NoCooperative"));
        whole_program = nullptr;
        job->insertCommand(1, command);
        testing::internal::CaptureStdout();
        const bool stored = job->storeFile(first.c_str(), "D");
        testing::internal::GetCapturedStdout();
        if (!stored)
            return context + ": not stored";
        const std::string text = readFile(first);

        int err = -100;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::unique_ptr<ProgramJOB> opened(ProgramJOB::open(first.c_str(), kRobot, err, "NoCooperative"));
        const std::string errText = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        whole_program = nullptr;
        if (!opened)
            return context + ": does not open (code " + std::to_string(err) + ") " + errText + "\n" + text;
        testing::internal::CaptureStdout();
        opened->storeFile(second.c_str(), "D");
        testing::internal::GetCapturedStdout();
        const std::string again = readFile(second);
        // The name line names the file; everything else must match.
        const std::string a = blankAfter(withoutDate(text), "//NAME ");
        const std::string b = blankAfter(withoutDate(again), "//NAME ");
        if (a != b)
            return context + ": written differently\n--- first\n" + a + "--- second\n" + b;
        return std::string();
    }

    // The job file the last roundTrip wrote first, opened again.
    std::unique_ptr<ProgramJOB> openFirst() { return openAt(dir.filePath("FIRST.JBR").toStdString()); }
    static std::unique_ptr<ProgramJOB> openAt(const std::string& file)
    {
        int err = -100;
        testing::internal::CaptureStdout();
        std::unique_ptr<ProgramJOB> opened(ProgramJOB::open(file.c_str(), kRobot, err, "NoCooperative"));
        testing::internal::GetCapturedStdout();
        whole_program = nullptr;
        return opened;
    }

    // Thousands of saves, each synced to disk before it is renamed: on a
    // memory file system, where there is one, a sync costs nothing and the
    // test measures the code, not the disk.
    static QString scratchTemplate()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
        return base + QStringLiteral("/ovk_roundtrip-XXXXXX");
    }

    QTemporaryDir dir{scratchTemplate()};
};

// One job-file line per kind as the reader takes it (the grammar tests'
// forms), the source of each kind's instruction with realistic texts and
// positions. A kind without a line of its own is made from a sibling of the
// same class (its JSON form with the kind changed).
struct SampleLine {
    int type;
    const char* line;
};
const SampleLine kSamples[] = {
    {1, "MOVJ P0001 VJ = 50 % PL = 0 ACC = 20 DEC = 20"},
    {1, "MOVJ P0001 VJ = 7 mm/s"},
    {2, "MOVL P0002 V = 12.5 cm/s"},
    {2, "MOVL P$I001 V = 100 mm/s"},
    {3, "MOVC P0002 V = 100 mm/s"},
    {4, "MOVCA P0001 V = 5 mm/s SPIN = GD002"},
    {5, "IMOV P0001 V = 5 mm/s TF"},
    {6, "MOVS"},
    {7, "TIMER T = 2.5"},
    {7, "TIMER T = GD001"},
    {8, "WAIT {(DIN1 == 1)}"},
    {8, "WAIT (DIN1 == 1) T = 2.5"},
    {9, "IF {(I001 == 1) AND (I002 < 2) OR (I003 > 3) NOT (I004 <= 4) AND (I005 >= 5)} OR {(D001 != 6)}"},
    {9, "IF (D001 >= 1.50)"},
    {10, "ELSE"},
    {11, "ELSEIF {(I001 == 1)} AND {(I002 == 1)} OR {(I003 == 1)} NOT {(I004 == 1)} AND {(I005 == 5)}"},
    {12, "ENDIF"},
    {13, "WHILE (I001"},
    {14, "ENDWHILE"},
    {15, "CALL [$a b$]"},
    {15, "CALL [abc]"},
    {16, "DOUT OT#(3) ON"},
    {16, "DOUT OT#(I001) B001 T = 0.5 2"},
    {17, "DIN D001 IN#(1)"},
    {17, "DIN GB001 IG#(GI002)"},
    {18, "AITOON AIN 2 AOUT 3 1.5 2 -1"},
    {19, "AITOOFF"},
    {20, "AOUT AOUT 1 I001"},
    {20, "AOUT AOUT 2 5.5"},
    {21, "AIN GD002 AIN 2"},
    {22, "PULSEOUT RATE = 2.9 SUM = -1.5"},
    {23, "ARCON #3"},
    {23, "ARCON ID = 2 G=(100,20.5,0.3) W=(150,22) 1 0 1"},
    {24, "ARCOFF"},
    {24, "ARCOFF ID = 1 Q=(50,18,0.2) 1 1"},
    {25, "ARCSET V= 20.5 A= 150"},
    {25, "ARCSET V= 20 A= 150 T = 300"},
    {26, "WVON #4"},
    {27, "WVOFF"},
    {28, "CIL P0001 V = 5 mm/s ID = 1.9"},
    {30, "SPEED = 40 %"},
    {30, "SPEED = GI002"},
    {31, "NOP LOCAL I001"},
    {33, "MOVLEXT P0001 V = 5 mm/s PL = 1.9 ACC = 1 DEC = 2 SYNC = -2.7"},
    {35, "INT"},
    {35, "INT I001 = 5 I002 = I003"},
    {37, "DOUBLE D001 = 3.14159265"},
    {37, "FLOAT D001 = 5.0"},
    {39, "BOOLEAN B001 = 2"},
    {39, "BOOLEAN B001 = ON"},
    {40, "SETINT I001 = GI002"},
    {40, "SETINT I001 = [-]"},
    {43, "FORCESET GD005"},
    {43, "FORCESET I001"},
    {44, "ADD"},
    {44, "ADD I001 1 I002 2"},
    {49, "SWITCHTOOL(3)"},
    {49, "SWITCHTOOL(D001)"},
    {50, "SWITCHUSER(GI001)"},
    {51, "SWITCHSYNC 2"},
    {52, "LABEL *L1"},
    {52, "LABEL [$L1$]"},
    {53, "JUMP *L_2"},
    {53, "JUMP *L1 WHEN (I001 == 1) WHEN {(I002 == 2)}"},
    {54, "CILEXT_BEGIN V = 5 mm/s ACC = 1 DEC = 1 ID = -1.5"},
    {59, "MOVCADOUBLE P0001 V = 5 mm/s SPIN = 2.5"},
    {60, "SAMOV P0001 V = 5 mm/sUF#"},
    {61, "LASER_ON ID = 3.7"},
    {62, "LASER_OFF"},
    {63, "LASER_CIRCLE P0001 R = 5 V = 10 mm/s ACC = 1 DEC = GD001 M = 2 3"},
    {63, "LASER_CIRCLE P$I001 R = 5 V = 10 mm/s ACC = 1 DEC = 1 M = 2 I002"},
    {64, "LASER_RECTANGLE P0009 LENGTH = 4 WIDTH = 3 V = 10 mm/s ACC = 1 DEC = 2"},
    {64, "LASER_RECTANGLE P0009 LENGTH = 4 WIDTH = 3 V = 7 cm/s ACC = 1 DEC = 2"},
    {65, "LASER_MIDDLEHOLE P0001 LENGTH = 4 WIDTH = 3 V = 10 mm/s ACC = 1 DEC = 2"},
    {65, "LASER_MIDDLEHOLE P0001 LENGTH = 4 WIDTH = 3 VJ = 10 % ACC = 1 DEC = 2"},
    {66, "LASER_HEX P0002 SIDE = 2.5 V = 1 cm/s ACC = 1 DEC = 2"},
    {67, "TIGWELDON T = 2 L2 = 3"},
    {67, "TIGWELDON L1 = 1.5 L2 = 3"},
    {68, "TIGWELDOFF"},
    {70, "FEEDWIRE T = 1.5"},
    {71, "PALON ID = 1 TYPE = 0 I001 I002 I003 MULTI = 2.5"},
    {72, "PALGRIPPER ID = 2 GRIPPERS = 3"},
    {73, "PALLET ID = 1 TYPE = 2 NUM = 3 P0001 5 I001"},
    {73, "PALLET ID = 1 TYPE = 2 NUM = 3 1 2 3 4 I005"},
    {74, "PALENTER ID = 1 MovL V = 10 mm/s PL = 1 ACC = 10 DEC = 10 0 1 2"},
    {74, "PALENTER ID = 1 MovL V = 10 mm/s PL = 1 ACC = 10 DEC = 10 0 1 2 3"},
    {75, "PALSHIFT ID = 2 MovJ VJ = 5 % PL = 0 ACC = 1 DEC = 1 D001"},
    {76, "PALREAL ID = 2 MovC V = 5 mm/s PL = 0 ACC = 1 DEC = 1 0"},
    {77, "PALCLEAR ID = 3"},
    {78, "PALOFF ID = 3 I009"},
    {79, "VISION_RUN ID = 3.7"},
    {81, "VISION_POSNUM ID = 1 I004"},
    {84, "VISION_END ID = 2"},
    {85, "LASERTRACK_ON ID = 2 3.9 0.5"},
    {86, "LASERTRACK_OFF ID = 2"},
    {87, "UNTIL (I001 > < 5)"},
    {87, "UNTIL (I001 <> 5)"},
    {88, "ENDUNTIL"},
    {89, "CRAFTLINE 4"},
    {90, "PTHREAD_START [$t$] LOCAL"},
    {91, "PTHREAD_END [t] GLOBAL"},
    {92, "READPOS D001 CURPOS RF 3"},
    {92, "READPOS GD001 G$I001 UF 2"},
    {93, "POSADD P0001 UF 2 10"},
    {93, "POSSET P$I001 RF 1 2.5 TF 4 GD001"},
    {94, "SENDMSG ID = 2 #hello world#"},
    {94, "SENDMSG ID = 2.9 #x#"},
    {95, "MSG_CONN_ST 3 GB001"},
    {95, "MSG_CONN_ST 3 B001"},
    {96, "PARSEMSG ID = 1 GD001"},
    {96, "PARSEMSG ID = 1 D001 CLEARCACHE = 1"},
    {97, "USERFRAME_SET ID = 2.7 UX 1.5"},
    {97, "USERFRAME_SET ID = 2 UX GD002"},
    {97, "USERFRAME_SET ID = 2 UX D002"},
    {97, "USERFRAME_SET ID = 2 UX GI003"},
    {97, "USERFRAME_SET ID = 2 UX I003"},
    {97, "USERFRAME_SET ID = 2 UX B003"},
    {98, "TOOLFRAME_SET ID = 1 TZ -3"},
    {98, "TOOLFRAME_SET ID = 1 TZ GI003"},
    {98, "TOOLFRAME_SET ID = 1 TZ D004"},
    {99, "READ_DOUT GD001 OT#(4)"},
    {101, "MOVCOMM MovL V = 50 mm/s PL = 1 ACC = 10 DEC = 10 2 3"},
    {101, "MOVCOMM MovJ VJ = 5 % PL = 0 ACC = 1 DEC = 2 D003"},
    {104, "ATAN D001 GD002"},
    {105, "CONVEYOR_ON OUTP ID = 1 V = 100 mm/s ACC = 50"},
    {105, "CONVEYOR_ON P0002 ID = 1 V = 100 mm/s ACC = 50"},
    {108, "CONVEYOR_CHECKEND ID = 4.2"},
    {109, "POLISH_EDGE P0001 V = 5 mm/s TIMES = 2 ID = 3.9 ANGLE = 45.5"},
    {110, "READCOMM ID = 1 MODBUS TO P001 I001"},
    {110, "READCOMM ID = 2 EHTERNET TO P0001 GI001"},
    {111, "PAUSERUN ALL"},
    {111, "PAUSERUN MAIN"},
    {112, "CONTINUERUN MAIN"},
    {112, "CONTINUERUN [j]"},
    {113, "STOPRUN"},
    {115, "OPENMSG ID = 4"},
    {116, "CLOSEMSG ID = 4"},
    {117, "USERCOORD_TRANS(1)(2)(3)"},
    {118, "COPYPOS G$I001 TO P001"},
    {118, "COPYPOS CURPOS TO P0001 1 3 5"},
    {119, "RESTARTRUN"},
    {120, "PRINTMSG #abc#"},
    {120, "PRINTMSG 2 #abc#"},
    {121, "LOGICAL_OP B001 = DIN 3 AND 1.5"},
    {121, "LOGICAL_OP B001 = I001 OR -123456789.5"},
    {122, "SPRAY_ON G = 1 T = 2 AO = 0 1.5 2 3"},
    {123, "SPRAY_OFF G = 2"},
    {124, "SPRAY_CHANGE G = 1 T = 2 COLOR = 3"},
    {125, "SPRAY_MOVE ID = 2 V = 50 mm/s PL = 1 ACC = 10 DEC = 10 1"},
    {126, "SPRAY_POSE ID = 3 V = 50 % ACC = 10 DEC = 10"},
    {126, "SPRAY_STARTPOS ID = 3 POINT = 4 V = 50 % ACC = 10 DEC = 10 2"},
    {128, "CLKSTART ID = 2.9 GD001"},
    {128, "CLKSTART ID = 1 D001"},
    {129, "CLKSTOP ID = -1.5"},
    {130, "CLKRESET ID = 3"},
    {131, "POLISH_CONTINUE ID = 1 TIMES = 2 ANGLE = 30 4.7"},
    {132, "POLISH_OFF ID = 2"},
    {133, "POS_REACHABLE MOVL P001 GB001"},
    {134, "SEARCH_INITIALIZE ID = 2.9 PRO = 3 CORR = 1"},
    {135, "SEARCH_MEASURE ID = 1 POINT = 2 PART = 3 TASK = 4"},
    {136, "SEARCH_CORR ID = 1 POINTA = 1 POINTB = 2 POINTC = 3"},
    {137, "SEARCH_CANCELCORR ID = 1 USER = 5"},
    {138, "SEARCH_CALBR ID = 1 USER = 2 PART = 3 TASK = 4 TOOL = 5"},
    {139, "SEARCH_OFF ID = 7"},
    {140, "POSSETALL P0001 RF 1 2.5 I001 [-]"},
    {140, "POSADDALL 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 P0002 BF"},
    {141, "TOFFSETON UF 1 2.5 I001"},
    {142, "TOFFSETOFF 1 2 3 4 5 6 7 8 9"},
    {143, "SCREW ID = 1 FREE GB003 2.5"},
    {143, "SCREW ID = 1 TIGHT [-]"},
    {144, "EXTMOV 2 FOLLOW 1.5 CONST GD001"},
    {144, "EXTMOV 1 FOLLOW 0.5"},
    {145, "ENDEXTMOV"},
    {146, "READLINEAR GD003"},
    {148, "GEARIN 1 2 0.5"},
    {149, "MRESET 3"},
    {150, "ENDGEARIN"},
    {151, "SEARCH_START ID = 2 TYPE = 3"},
    {152, "SEARCH_STATIC ID = 1 2 P001"},
    {152, "SEARCH_STATIC ID = 1 2 P$I001 0.5"},
    {153, "SEARCH_DYNAMIC P0001 ID = 1 TYPE = 0 V = I001 PL = I002 ACC = GD001"},
    {153, "SEARCH_DYNAMIC P$I001 ID = 1 TYPE = 0 V = 5 mm/s PL = 1 ACC = 2"},
    {154, "SEARCH_CALC PART = 0 TYPE = 1.5 P0001 P0002 P003"},
    {154, "SEARCH_CALC PART = 0 TYPE = 2 P0001 P0002 P0003 4"},
    {155, "SEARCH_END ID = 3"},
    {156, "SEARCH_OFFSET P001"},
    {157, "SEARCH_OFFSETEND"},
    {158, "ARCVTRACKON ID = 2"},
    {158, "ARCVTRACKON ID = 2 0"},
    {159, "ARCVTRACKOFF ID = -3.7"},
    {160, "PUNCH 0"},
    {161, "PUNCH_MOVE MovL P001 20 1"},
    {162, "PUNCH_PICK 3 1"},
    {167, "PUNCH_LAYSAFEPOS MovJ P0001 20 1 3"},
    {170, "ARCBUILTIN ID = 2 1 2 3 4 5 6 7"},
    {171, "USERDEFINE ID = 2.9"},
    {172, "DRAG_TRAJECTORY ##track1$$ 20"},
    {173, "READPOSMSG P001 ANGLEUNIT GI002"},
    {174, "CONVEYOR_POS ID = 2 P001"},
    {175, "POS_STRETCH LINE P001 P0002 1.5 2 P0003 P0004"},
    {175, "POS_STRETCH ARC P0001 P0002 P0003 1 2 P0004 P0005"},
    {176, "REFP 2 P001"},
    {176, "REFP 2 P0001 1 3.5"},
    {177, "SPOTWELD ID = 3.7 T = 2"},
    {178, "WELDPATHSTART"},
    {180, "WELDPATHOFFSET WELDPATH 1 1 2 3 4 5 6 WELDPATH 2"},
    {180, "WELDPATHOFFSET WELDPATH3 1 2 3 4 5 6 WELDPATH4"},
    {181, "WELDPATHCOUNT I003 2"},
    {183, "PH_TOPREVSAFEPOS P001 MovJ V = 20 mm/s PL = 1.9"},
    {196, "PH_DEALAFTERDROP PREV UNNOTICE"},
    {197, "PH_FIXTUREOPEN FIXTURE_ID = 2 3.5"},
    {201, "PH_WAITDIN PREVTOPPOS ID = 2 1"},
    {201, "PH_WAITDIN PREVTOPPOS 1 ID = 2"},
    {202, "PH_DOUT SPAREDOUT2 1"},
    {203, "PH_PALON ID = 1 TYPE = 0 I001 I002 I003 MULTI = 1"},
    {204, "PH_PALOFF ID = 3 I009"},
    {205, "PH_MULTIPLEPUNON ID = 3 PREV SYNC = 2.5"},
    {207, "SETPOSMSG P0001 1 2.5 D001 [-]"},
    {207, "SETPOSMSG 1 2 3 4 5 6 7 P$I001"},
    {208, "WINDOW [$Choose$] I001 2 [$A$] 1 [$B$] 2"},
    {208, "WINDOW [$C$] I001 3 [$A$] 1 [$B$] 2 [$D$] 3"},
    {209, "PTHREAD_STATE [abc]"},
    {209, "PTHREAD_STATE [$t$] GLOBAL I001 LOCAL GI002"},
    {210, "MODBUS_OPEN ID = 3"},
    {213, "MODBUS_READ ID = 1 4x 100 2 GI001"},
    {214, "MODBUS_WRITE 4x-bit GB002 ID = 2"},
    {215, "CALL_LUAFILE [$x.lua$]"},
    {216, "SWITCHPAYLOAD I002"},
    {216, "SWITCHPAYLOAD 4"},
    {217, "CONVEYOR_REMOVE ID = 1 2"},
    {218, "PALLET_POS ID = 4 P$I002"},
    {219, "PAL_SET_EXAMPLE ID = 2 P0001 P0002 I005 7"},
    {219, "PAL_SET_EXAMPLE ID = I001 P0001 P0002 P0003 P0004 P0005 P0006 I007"},
    {82, "VISION_POS ID = 3 P0002"},
    {163, "PUNCH_PICKSAFEPOS MovJ P0001 50 1 2"},
    {164, "PUNCH_PICKUPPERPOS MovL P0002 50.5 1 2"},
    {165, "PUNCH_PICKPOS MovJ P0001 50 1"},
    {166, "PUNCH_LAY 2 1"},
    {167, "PUNCH_LAYSAFEPOS MovJ P0001 50 1 2"},
    {168, "PUNCH_LAYUPPERPOS MovJ P0003 20 0 3"},
    {169, "PUNCH_LAYPOS MovL P0001 50 1"},
    {127, "##a note$$"},
};

const char kPositions[] = "P0001 = 1.0\nP0002 = 2.0\nP0003 = 3.0\nP0004 = 4.0\nP0005 = 5.0\nP0006 = 6.0\n"
                          "RP0001 = 4.0\nAP0001 = 1.0\nE0001 = 1.0\n";

// The JSON form of a parsed instruction of every kind the samples give.
std::map<int, Json::Value> sampleForms()
{
    std::map<int, Json::Value> forms;
    for (const SampleLine& s : kSamples) {
        if (forms.count(s.type))
            continue;
        LineOutcome o = parseLine(s.line, kPositions);
        if (o.command && int(o.command->type) == s.type)
            forms[s.type] = o.command->toJson();
    }
    return forms;
}

// What the reader makes of every sample line, passed through the host's
// JSON (toJson, then the factory), is written as the same line: a host
// that reads a job and sends it back changes nothing (a laser shape's speed
// unit used to become mm/s, a frame set's D, GI or GD variable was refused).
TEST(ReaderJson, EverySampleLineSurvivesTheHostsJson)
{
    CommandFactory factory;
    std::map<int, int> kinds;
    for (const SampleLine& s : kSamples) {
        // Kinds the factory builds nothing of (NOP and END belong to the
        // job) have no JSON round trip.
        Json::Value typeOnly(Json::objectValue);
        typeOnly["type"] = s.type;
        if (!std::unique_ptr<Command>(factory.createCommand(typeOnly, nullptr)))
            continue;
        LineOutcome o = parseLine(s.line, kPositions);
        ASSERT_NE(o.command, nullptr) << s.line;
        ASSERT_EQ(int(o.command->type), s.type) << s.line;
        const std::string line = o.command->toString();
        testing::internal::CaptureStdout();
        std::unique_ptr<Command> rebuilt(factory.createCommand(o.command->toJson(), nullptr));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(rebuilt, nullptr) << s.line << "\n" << out;
        if (rebuilt) {
            EXPECT_EQ(rebuilt->toString(), line) << s.line;
        }
        ++kinds[s.type];
    }
    EXPECT_GT(kinds.size(), 150u);
}

TEST_F(RoundTrip, EveryKindWithExtremeNumbersOpensAndWritesTheSameText)
{
    const Extreme extremes[] = {
        {"none", [](const Json::Value&) { return false; }, Json::Value()},
        {"1234567.0", isReal, Json::Value(1234567.0)},
        {"0.00001", isReal, Json::Value(0.00001)},
        {"1e12", isReal, Json::Value(1e12)},
        {"-1e12", isReal, Json::Value(-1e12)},
        {"-0.0", isReal, Json::Value(-0.0)},
        {"INT_MAX as real", isReal, Json::Value(double(INT_MAX))},
        {"INT_MIN as real", isReal, Json::Value(double(INT_MIN))},
    };
    const std::map<int, Json::Value> forms = sampleForms();
    CommandFactory factory;
    int checked = 0;
    for (int type = 1; type <= 219; ++type) {
        Json::Value typeOnly(Json::objectValue);
        typeOnly["type"] = type;
        std::unique_ptr<Command> fresh(factory.createCommand(typeOnly, nullptr));
        if (!fresh)
            continue;
        Json::Value json;
        auto own = forms.find(type);
        if (own != forms.end()) {
            json = own->second;
        } else {
            for (const auto& form : forms) {
                Json::Value candidate = form.second;
                std::unique_ptr<Command> sibling(factory.createCommand(candidate, nullptr));
                // typeid of plain references: no call inside it.
                const Command* siblingPtr = sibling.get();
                const Command& freshRef = *fresh;
                if (siblingPtr && typeid(*siblingPtr) == typeid(freshRef)) {
                    json = candidate;
                    json["type"] = type;
                    break;
                }
            }
        }
        ASSERT_FALSE(json.isNull()) << "no sample for kind " << type;
        for (const Extreme& e : extremes) {
            Json::Value changed = json;
            setMembers(changed, e.pick, e.value);
            Command* command = factory.createCommand(changed, nullptr);
            ASSERT_NE(command, nullptr) << type;
            EXPECT_EQ(roundTrip(command, "type " + std::to_string(type) + ", " + e.name), "");
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
}

} // namespace

namespace {

// A note text from a host holding the note terminator is written as one
// note block, its terminators made blanks: the line smuggles no
// instruction into the job, and such a job is not saved (its note would
// read back changed). A note without markers gets them in its line, and is
// not saved either: it would reopen with them.
TEST_F(RoundTrip, NoteTextsReadBackAsOneNote)
{
    const struct {
        const char* note;
        const char* written;
        bool saved;
    } cases[] = {
        {"##a$$\nCALL [$EVIL$]", "##a  \nCALL [ EVIL ]$$", false},
        {"##a$$\nCALL [$EVIL$]\n##b$$", "##a  \nCALL [ EVIL ]\n  b$$", false},
        {"CALL [$EVIL$]", "##CALL [ EVIL ]$$", false},
        {"##$$", "## $$", false},
        {"#", "## $$", false},
        {"##first line\nsecond line$$", "##first line\nsecond line$$", true},
        // It would reopen as "##plain text$$", not as the note it was.
        {"plain text", "##plain text$$", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto* note = new CMDNOTECommand(Command::CMD_NOTE);
        note->note = c.note;
        EXPECT_EQ(note->toString(), c.written);
        EXPECT_EQ(std::count(c.written, c.written + std::strlen(c.written), '$'), 2);
        Command* command = note;
        if (!c.saved) {
            EXPECT_EQ(roundTrip(command, c.note), std::string(c.note) + ": not stored");
            continue;
        }
        EXPECT_EQ(roundTrip(command, c.note), "");

        const std::unique_ptr<ProgramJOB> opened = openFirst();
        ASSERT_NE(opened, nullptr);
        const std::vector<Command*> commands = commandsOf(*opened);
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(int(commands[1]->type), int(Command::CMD_NOTE));
        EXPECT_EQ(dynamic_cast<CMDNOTECommand&>(*commands[1]).note, c.written);
    }
}

// A bracketed name from a host that holds the bracket's terminator cannot
// close it early: the line holds one instruction with one name, and such
// a job is not saved (the name would read back changed).
TEST_F(RoundTrip, BracketedNamesCannotEndTheirBracket)
{
    const std::string evil = "A$] CALL [$EVIL";
    auto* call = new CallCommand(Command::CMD_CALL);
    call->jobName = evil;
    auto* thread = new PTHREADCommand(Command::CMD_PTHREAD_START);
    thread->jobName = evil;
    auto* pause = new PROGRAMRUNCommand(Command::CMD_PAUSERUN);
    pause->programtype = 2;
    pause->jobname = "B#$]";
    auto* label = new JUMPCommand(Command::CMD_LABEL);
    label->label = "[$L$] CALL [$EVIL$]";
    auto* jump = new JUMPCommand(Command::CMD_JUMP);
    jump->label = "*L CALL [$EVIL$]";
    for (Command* command : {static_cast<Command*>(call), static_cast<Command*>(thread),
                             static_cast<Command*>(pause), static_cast<Command*>(label)}) {
        const std::string line = command->toString();
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("[$EVIL"), std::string::npos);
        const std::unique_ptr<ProgramJOB> alone = parseJobText("NOP\n" + line + "\nEND\n").job;
        ASSERT_NE(alone, nullptr);
        EXPECT_EQ(commandsOf(*alone).size(), 3u) << "NOP, the instruction, END";
        EXPECT_EQ(roundTrip(command, line), line + ": not stored");
    }
    // A label that is neither form cannot be read back, but it smuggles no
    // instruction in either.
    EXPECT_EQ(jump->toString(), "JUMP *L CALL [ EVIL ]");
    delete jump;
}

} // namespace

namespace {

// Values that the reader keeps as printf's %g text (1234567.0 as
// 1.23457e+06, 0.00001 as 1e-05) are written back in plain decimals.
TEST_F(RoundTrip, ValueTextsOfTheReaderAreWrittenWithoutExponent)
{
    const std::string file = dir.filePath("MAIN.JBR").toStdString();
    {
        std::ofstream out(file, std::ios::binary);
        out << "ROBOTTYPE = [R_GENERAL_6S]\nDOUBLEROBOT = [NoCooperative]\nPROVERSION = [1.0.5]\nNOP\n"
               "DOUBLE D001 = 1234567.0\nSETDOUBLE D002 = 0.00001\nDOUBLE D003 = 1000000000000.0\n"
               "IF {(D001 >= 1234567.0)} OR {(D002 >= 0.00001)}\nENDIF\n"
               "WHILE {(D001 < -25000000.0)}\nENDWHILE\nEND\n";
    }
    int err = -100;
    testing::internal::CaptureStdout();
    std::unique_ptr<ProgramJOB> first(ProgramJOB::open(file.c_str(), kRobot, err, "NoCooperative"));
    testing::internal::GetCapturedStdout();
    whole_program = nullptr;
    ASSERT_NE(first, nullptr);
    const std::vector<Command*> commands = commandsOf(*first);
    ASSERT_EQ(commands.size(), 9u);
    EXPECT_EQ(commands[1]->toString(), "DOUBLE D001 = 1234570");
    EXPECT_EQ(commands[2]->toString(), "SETDOUBLE D002 = 0.00001");
    EXPECT_EQ(commands[3]->toString(), "DOUBLE D003 = 1000000000000.0");
    EXPECT_EQ(commands[4]->toString(), "IF {(D001 >= 1234570)} OR {(D002 >= 0.00001)}");
    EXPECT_EQ(commands[6]->toString(), "WHILE {(D001 < -25000000)}");
    for (Command* c : commands)
        EXPECT_EQ(c->toString().find('e'), std::string::npos) << c->toString();

    // Stored and opened again: it opens, and is written the same.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(first->storeFile(file.c_str(), "D"));
    testing::internal::GetCapturedStdout();
    const std::string text = readFile(file);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::unique_ptr<ProgramJOB> second(ProgramJOB::open(file.c_str(), kRobot, err, "NoCooperative"));
    const std::string errText = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    whole_program = nullptr;
    ASSERT_NE(second, nullptr) << errText << text;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(second->storeFile(file.c_str(), "D"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(file), text);
}

} // namespace

namespace {

// std::cout (where the model and the factory report) swallowed for a scope:
// cheaper than capturing standard output once per case.
class QuietCout {
public:
    QuietCout() : m_old(std::cout.rdbuf(&m_sink)) {}
    ~QuietCout() { std::cout.rdbuf(m_old); }

private:
    struct Sink : std::streambuf {
        int overflow(int c) override { return c; }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    Sink m_sink;
    std::streambuf* m_old;
};

// The job `probe` read back through the store guard, as storeFile would
// save it: null with `fault` set when storeFile refuses it.
std::unique_ptr<ProgramJOB> guardedReadBack(const ProgramJOB& probe, std::string& fault)
{
    std::vector<int> lines;
    std::string text;
    std::unique_ptr<ProgramJOB> back;
    fault = ovk::jobFileText(probe, "D", text, lines);
    if (fault.empty()) {
        std::lock_guard<std::mutex> lock(ProgramJOB::mutex_open_jobfile);
        fault = ovk::jobTextFault(probe, text, "D", lines, &back);
    }
    return fault.empty() ? std::move(back) : nullptr;
}

// Every text member of every kind given a text its line cannot hold as it
// stands (a "#" or "$" that would end a bracketed name or a note, a line
// break): the factory refuses it, or storeFile does, or the job reads back
// with that very text, never with another (CALL "a$b" used to be saved as
// a call of job "a b"). The same texts set in the members directly (past
// the factory's check) are refused by storeFile or saved unchanged.
TEST(TextsTheLineCannotHold, AreRefusedOrSavedUnchanged)
{
    const char* const hostile[] = {"a$b", "x$]y", "t$1", "f#.lua", "##a#b$$", "plain # text", "[$L#1$]", "a\nb", "a\rb"};
    // A member that a line carries changes the line with its text.
    const char* const controls[][2] = {{"abc", "abd"}, {"##abc$$", "##abd$$"}, {"[$abc$]", "[$abd$]"}, {"I001", "I002"}};
    CommandFactory factory;
    std::unique_ptr<ProgramJOB> probe(ProgramJOB::createAndOpen("T", kRobot, "NoCooperative"));
    whole_program = nullptr;
    const QuietCout quiet;
    // Stores `command` alone; the text its member `name` reads back as, or
    // null when storeFile refuses it.
    const auto readBack = [&](Command* command, const std::string& name) -> std::unique_ptr<std::string> {
        probe->insertCommand(1, command);
        std::string fault;
        const std::unique_ptr<ProgramJOB> back = guardedReadBack(*probe, fault);
        probe->eraseCommand(1);
        if (!back)
            return nullptr;
        const std::vector<Command*> read = commandsOf(*back);
        EXPECT_EQ(read.size(), 3u);
        if (read.size() != 3)
            return nullptr;
        return std::unique_ptr<std::string>(new std::string(read[1]->toJson()[name].asString()));
    };
    // A text read back as given; a note gets the markers it lacks.
    const auto keeps = [](const std::string& back, const std::string& given) {
        return back == given || back == "##" + given + "$$";
    };
    int carried = 0;
    int refusedByFactory = 0;
    for (const auto& form : sampleForms()) {
        for (const std::string& name : form.second.getMemberNames()) {
            if (!form.second[name].isString())
                continue;
            bool lineCarries = false;
            for (const auto& pair : controls) {
                Json::Value a = form.second;
                Json::Value b = form.second;
                a[name] = pair[0];
                b[name] = pair[1];
                std::unique_ptr<Command> ca(factory.createCommand(a, nullptr));
                std::unique_ptr<Command> cb(factory.createCommand(b, nullptr));
                lineCarries = lineCarries || (ca && cb && ca->toString() != cb->toString());
            }
            if (!lineCarries)
                continue;
            ++carried;
            for (const char* text : hostile) {
                const std::string context = "kind " + std::to_string(form.first) + " " + name + " = " + text;
                Json::Value json = form.second;
                json[name] = text;
                Command* made = factory.createCommand(json, nullptr);
                if (made) {
                    const std::unique_ptr<std::string> back = readBack(made, name);
                    if (back)
                        EXPECT_TRUE(keeps(*back, text)) << context << ": " << *back;
                    else
                        ADD_FAILURE() << context << ": the factory takes what storeFile refuses";
                } else {
                    ++refusedByFactory;
                }
                // Past the factory: the members set as they stand.
                Command* direct = factory.createCommand(form.second, nullptr);
                ASSERT_NE(direct, nullptr) << context;
                direct->paraFormJson(json, nullptr);
                const std::unique_ptr<std::string> back = readBack(direct, name);
                if (back) {
                    EXPECT_TRUE(keeps(*back, text)) << context << " (set directly): " << *back;
                }
            }
        }
    }
    EXPECT_GT(carried, 50);
    EXPECT_GT(refusedByFactory, 400);
}

// Lines whose JSON forms carry the nested texts: bindings of every motion
// parameter, operand bindings, a guarded jump's and a wait's condition.
const char* const kNestedSamples[] = {
    "MOVJ P0001 V = I001 PL = I002 ACC = D001 DEC = D002",
    "MOVLEXT P0001 V = 5 mm/s PL = I001 ACC = 1 DEC = 2 SYNC = D003",
    "MOVCA P0001 V = 5 mm/s SPIN = GD002",
    "JUMP *L1 WHEN {(I001 == D002)}",
    "WAIT {(I001 == 1)} T = 5",
    "TIMER T = GD001",
    "SUB I001 D002",
    "DOUT OT#(I001) B001 T = 0.5 2",
};

// Every copy of `base` with one leaf (at any depth) replaced by a hostile
// value: texts that end or change a line, numbers, bools and integers at
// the edges of the int range where texts stand, and the reverse.
// A nested leaf (a binding's name, a position's key, a condition's
// operand) has the same rule in every kind that carries it: it is varied
// in the first few kinds only, counted in `nestedSeen`.
void hostileVariants(const Json::Value& base, std::map<std::string, int>& nestedSeen,
                     const std::function<void(const Json::Value&, const std::string&, const Json::Value&)>& visit)
{
    static const Json::Value texts[] = {
        "1 CALL [$EVIL$]", "", "1e5", "1e400", "abc", "P0001\nEND", "I001 // x", "D001 DISABLE", "*ABCDEFGHxyz",
        std::string("I001\0x", 6), "2147483648", "1 // == 1)}  T = 5 DISABLE", true, 7, 1234567.891};
    static const Json::Value numbers[] = {-1, 99, INT_MIN, Json::Int64(2147483648LL), true, "3"};
    std::function<void(Json::Value&, const std::string&)> walk;
    Json::Value copy = base;
    walk = [&](Json::Value& node, const std::string& path) {
        const auto leaf = [&](Json::Value& value, const std::string& where) {
            if (value.isObject() || value.isArray()) {
                walk(value, where);
                return;
            }
            const Json::Value kept = value;
            if (where.find('.', 1) != std::string::npos) {
                if (++nestedSeen[withoutIndices(where)] > 4)
                    return;
            }
            if (kept.isString()) {
                for (const Json::Value& t : texts) {
                    value = t;
                    visit(copy, where, t);
                }
            } else if (kept.isIntegral() && !kept.isBool()) {
                for (const Json::Value& n : numbers) {
                    value = n;
                    visit(copy, where, n);
                }
            }
            value = kept;
        };
        if (node.isObject()) {
            for (const std::string& name : node.getMemberNames()) {
                if (path.empty() && (name == "type" || name == "logout"))
                    continue;
                leaf(node[name], path + "." + name);
            }
        } else if (node.isArray()) {
            // The first two elements and the last: the elements of one
            // array share their rule (a position's 21 bindings, a
            // pallet's point names).
            for (Json::ArrayIndex i = 0; i < node.size(); ++i) {
                if (i < 2 || i + 1 == node.size())
                    leaf(node[i], path + "[" + std::to_string(i) + "]");
            }
        }
    };
    walk(copy, std::string());
}

// Host JSON with hostile values in every text and number, at the top and
// nested (conditions, bindings, embedded positions), of every kind: what
// the factory builds is either refused on save, with the old file kept,
// or stored as a file that reads back as the very same instructions (kind,
// disabled flag and line of each). Most cases are checked through the
// guard's own write -> read -> write in memory; the stored ones are then
// saved to disk in a few grouped jobs, opened and compared again.
TEST_F(RoundTrip, HostileJsonNeverMakesAnUnreadableFileOrMoreInstructions)
{
    std::vector<Json::Value> bases;
    for (const auto& form : sampleForms())
        bases.push_back(form.second);
    for (const char* line : kNestedSamples) {
        LineOutcome o = parseLine(line, kPositions);
        ASSERT_NE(o.command, nullptr) << line;
        bases.push_back(o.command->toJson());
    }
    CommandFactory factory;
    std::vector<Json::Value> stored;
    std::vector<Json::Value> refusedOnSave;
    int cases = 0;
    int storedCount = 0;
    int refusedAtFactory = 0;
    std::map<std::string, int> nestedSeen;
    std::unique_ptr<ProgramJOB> probe(ProgramJOB::createAndOpen("H", kRobot, "NoCooperative"));
    whole_program = nullptr;
    {
        const QuietCout quiet;
        for (const Json::Value& base : bases) {
            hostileVariants(base, nestedSeen, [&](const Json::Value& json, const std::string& where,
                                                  const Json::Value& hostile) {
                ++cases;
                std::unique_ptr<Command> command(factory.createCommand(json, nullptr));
                if (!command) {
                    ++refusedAtFactory;
                    return;
                }
                const std::string line = command->toString();
                const bool disabled = command->logout;
                // One job for every case: NOP, the case's instruction, END.
                struct Taken {
                    ProgramJOB& job;
                    ~Taken() { job.eraseCommand(1); }
                } taken{*probe};
                Command* c = command.release();
                probe->insertCommand(1, c);
                std::vector<int> lines;
                std::string text;
                std::unique_ptr<ProgramJOB> back;
                std::string fault = ovk::jobFileText(*probe, "D", text, lines);
                if (fault.empty()) {
                    // The reader keeps its state in globals: one read at a time.
                    std::lock_guard<std::mutex> lock(ProgramJOB::mutex_open_jobfile);
                    fault = ovk::jobTextFault(*probe, text, "D", lines, &back);
                }
                if (!fault.empty()) {
                    refusedOnSave.push_back(json);
                    return;
                }
                const auto context = [&] { return "type " + json["type"].asString() + where + " = " + jsonText(hostile); };
                ASSERT_NE(back, nullptr) << context();
                const std::vector<Command*> read = commandsOf(*back);
                ASSERT_EQ(read.size(), 3u) << context() << "\n" << text;
                EXPECT_EQ(int(read[1]->type), json["type"].asInt()) << context();
                EXPECT_EQ(read[1]->logout, disabled) << context() << "\n" << line;
                EXPECT_EQ(read[1]->toString(), line) << context();
                // Every fourth stored case goes to disk below (each one
                // already went through the same guard here).
                if (storedCount++ % 4 == 0)
                    stored.push_back(json);
            });
        }
    }
    EXPECT_GT(cases, 10000);
    EXPECT_GT(refusedAtFactory, 1000);
    EXPECT_GT(refusedOnSave.size(), 10u);
    EXPECT_GT(storedCount, 4000);

    // The stored cases on disk, a few hundred instructions per job: each
    // job is stored, opens, and holds the same instructions.
    const std::string path = dir.filePath("HOSTILE.JBR").toStdString();
    const std::vector<Json::Value>& sample = stored;
    const std::size_t perJob = 2000;
    for (std::size_t first = 0; first < sample.size(); first += perJob) {
        std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("HOSTILE", kRobot, "NoCooperative"));
        whole_program = nullptr;
        std::vector<std::string> lines;
        {
            const QuietCout quiet;
            for (std::size_t i = first; i < sample.size() && i < first + perJob; ++i) {
                Command* c = factory.createCommand(sample[i], nullptr);
                ASSERT_NE(c, nullptr);
                lines.push_back(c->toString() + (c->logout ? "|disabled" : ""));
                job->insertCommand(job->getCommandCount() - 1, c);
            }
        }
        testing::internal::CaptureStdout();
        const bool ok = job->storeFile(path.c_str(), "D");
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << out;
        int err = -100;
        testing::internal::CaptureStdout();
        std::unique_ptr<ProgramJOB> opened(ProgramJOB::open(path.c_str(), kRobot, err, "NoCooperative"));
        testing::internal::GetCapturedStdout();
        whole_program = nullptr;
        ASSERT_NE(opened, nullptr) << err;
        const std::vector<Command*> read = commandsOf(*opened);
        ASSERT_EQ(read.size(), lines.size() + 2);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(read[i + 1]->toString() + (read[i + 1]->logout ? "|disabled" : ""), lines[i]);
    }

    // A job holding one of the refused cases among good ones is not
    // stored, and the old file stays.
    const std::string old = "not a job, kept\n";
    for (std::size_t k = 0; k < refusedOnSave.size(); k += refusedOnSave.size() / 3 + 1) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << old;
        }
        std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen("HOSTILE", kRobot, "NoCooperative"));
        whole_program = nullptr;
        {
            const QuietCout quiet;
            for (const Json::Value* json : {&stored.front(), &refusedOnSave[k], &stored.back()}) {
                Command* c = factory.createCommand(*json, nullptr);
                ASSERT_NE(c, nullptr);
                job->insertCommand(job->getCommandCount() - 1, c);
            }
        }
        testing::internal::CaptureStdout();
        EXPECT_FALSE(job->storeFile(path.c_str(), "D")) << jsonText(refusedOnSave[k]);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Job file not written: " + path + ": "), std::string::npos) << out;
        EXPECT_EQ(readFile(path), old);
    }
}

Json::Value jsonOf(const char* text)
{
    Json::Value json;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text, text + std::strlen(text), &json, &errors)) << text;
    return json;
}

// The JSON boundary itself: a text member that is not a number or a
// variable name of the kind its place takes, a position that is no key, a
// number beyond the double range, an empty bracketed name and a form code
// outside its table are refused (the instruction is not built); a number
// in a form the reader does not read is rewritten by the number rule.
TEST_F(RoundTrip, HostJsonIsCheckedWhereItIsCopied)
{
    CommandFactory factory;
    const char* const refused[] = {
        R"({"type":37,"key":"D001","strValue":"1 CALL [$EVIL$]"})",
        R"({"type":37,"key":"D001 CALL [$EVIL$]","strValue":"1"})",
        R"({"type":37,"key":"D001","strValue":"1e400"})",
        R"({"type":37,"key":"D001","strValue":"abc"})",
        R"({"type":1,"positionId":"4"})",
        R"({"type":1,"positionId":"P0001 CALL [$EVIL$]"})",
        R"({"type":93,"positionId":"P0001","coord":"RF","desData":"1 2"})",
        R"({"type":140,"positionId":"P0001","coord":"RF","calData":["1","1e5 2"]})",
        R"({"type":213,"m_addressType":"4x","m_firstAddress":"1.5","m_addressNum":"2","m_variableValue":"I001"})",
        R"({"type":121,"answerName":"B001","secondName":"1 CALL [$EVIL$]"})",
        R"({"type":121,"answerName":"B001","firstName":"abc"})",
        R"({"type":209,"jobName":"t","m_VariableValue":"1e5"})",
        R"({"type":111,"programtype":-1})",
        R"({"type":111,"programtype":2,"jobname":""})",
        R"({"type":90,"jobName":"$$"})",
        R"({"type":208,"count":4})",
        // Values that are no JSON texts where a name or key stands.
        R"({"type":1,"positionId":12})",
        R"({"type":1,"positionId":true})",
        R"({"type":1,"positionId":1234567.891})",
        R"({"type":213,"m_addressType":3,"m_firstAddress":"1","m_addressNum":"2","m_variableValue":"I001"})",
        R"({"type":43,"gVarName":7})",
        R"({"type":15,"jobName":["A"]})",
        R"({"type":61,"ID":"3"})",
        // Integers beyond the int range.
        R"({"type":35,"key":"I001","strValue":"2147483648"})",
        R"({"type":41,"key":"D001","strValue":"-2147483649"})",
        R"({"type":35,"key":"I001","strValue":2147483648})",
        R"({"type":61,"ID":2147483648})",
        R"({"type":61,"ID":-2147483649.0})",
        R"({"type":93,"positionId":"P0001","coord":"RF","desData":"2147483648"})",
        // Labels: never cut, never neither form.
        R"({"type":52,"label":"*ABCDEFGHxyz"})",
        R"({"type":53,"label":"*L1 //  WHEN {(I001 == 1)}"})",
        R"({"type":53,"label":"L1"})",
        R"({"type":52,"label":"[$A#B$]"})",
        // NUL in a text.
        "{\"type\":15,\"jobName\":\"A\\u0000B\"}",
        // Nested texts: a condition's sides, a binding's name, an embedded
        // position's key and bindings.
        R"({"type":53,"label":"*L1","jumpConditionFlag":true,"jumpCondition":{"conditionGroup":[[)"
        R"({"keyType":1,"key":"I001 // x","logicType":1,"desValue":"1","paramType":0,"soueceType":0}]]}})",
        R"({"type":8,"waitConditionFinal":{"conditionGroup":[[)"
        R"({"keyType":1,"key":"I001","logicType":1,"desValue":"1 // == 1)}  T = 5 DISABLE","paramType":0}]]}})",
        R"({"type":8,"waitConditionFinal":{"conditionGroup":[[)"
        R"({"key":"I001","logicType":1,"paramType":1,"paramName":"DIN$I001 DISABLE"}]]}})",
        R"({"type":45,"paraValueGroup":{"value":1,"varname":"5DISABLE"}})",
        R"({"type":7,"paraTime":{"value":1,"varname":"D001 DISABLE"}})",
        R"({"type":1,"positionId":"P0001","ParaV":{"value":1,"varname":"I001 //"}})",
        R"({"type":1,"positionId":"P0001","RobotPos":{"key":"P0001 = 9 //","ctype":1}})",
        R"({"type":1,"positionId":"P0001","RobotPos":{"key":"P0001","ctype":1,)"
        R"("paraVarData":[{"value":1,"varname":"I001 DISABLE"}]}})",
        // Top-level texts that were not checked.
        R"({"type":30,"speedType":1,"S_speed":"I001 // x"})",
        R"({"type":32,"positionId":"P0001 //"})",
        R"({"type":34,"positionId":"P0001 DISABLE"})",
    };
    for (const char* text : refused) {
        testing::internal::CaptureStdout();
        std::unique_ptr<Command> command(factory.createCommand(jsonOf(text), nullptr));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(command, nullptr) << text << " built: " << (command ? command->toString() : "");
        EXPECT_NE(out.find("Instruction not built: "), std::string::npos) << text;
    }
    const struct {
        const char* json;
        const char* line;
    } rewritten[] = {
        {R"({"type":37,"key":"D001","strValue":"-.5"})", "DOUBLE D001 = -0.5"},
        {R"({"type":37,"key":"D001","strValue":"1e5"})", "DOUBLE D001 = 100000"},
        {R"({"type":37,"key":"D001","strValue":"3.14159"})", "DOUBLE D001 = 3.14159"},
        {R"({"type":37,"key":"D001","strValue":"GD002"})", "DOUBLE D001 = GD002"},
        {R"({"type":93,"caltype":2,"positionId":"P0001","coord":"RF","axis":1,"desData":"2.5e-3"})",
         "POSSET P0001 RF 1 0.002500"},
        {R"({"type":121,"answerName":"B001","firstName":"DIN3","secondName":"1e1"})", "LOGICAL_OP B001 = DIN3 AND 10.000000"},
        {R"({"type":213,"ID":1,"m_addressType":"4x","m_firstAddress":"1e2","m_addressNum":"2","m_variableValue":"I001"})",
         "MODBUS_READ ID = 1 4x 100 2 I001"},
        // In the form the reader keeps: the label bracketed, the integer in
        // its digits, the decimal with six significant digits or six
        // decimals as the place has it.
        {R"({"type":53,"label":"*L1"})", "JUMP [$L1$]"},
        {R"({"type":52,"label":"*ABCDEFGH"})", "LABEL [$ABCDEFGH$]"},
        {R"({"type":35,"key":"I001","strValue":"007"})", "INT I001 = 7"},
        {R"({"type":37,"key":"D001","strValue":"3.141592"})", "DOUBLE D001 = 3.14159"},
        {R"({"type":37,"key":"D001","strValue":1234567.891})", "DOUBLE D001 = 1234570"},
        {R"({"type":141,"coord":"RF","calData":["2.5","1","D001","-0.5","0","0","0"]})",
         "TOFFSETON RF 2.500000 1 D001 -0.500000 0 0 0"},
        {R"({"type":37,"key":"D001","strValue":"2147483648.0"})", "DOUBLE D001 = 2147480000"},
    };
    for (const auto& r : rewritten) {
        std::unique_ptr<Command> command(factory.createCommand(jsonOf(r.json), nullptr));
        ASSERT_NE(command, nullptr) << r.json;
        EXPECT_EQ(command->toString(), r.line) << r.json;
    }
}

// Stores a job of `commands` (taken over) at `path`; the store's result,
// with what it wrote to standard output in `out`.
bool storeJob(const std::string& path, std::vector<Command*> commands, std::string& out)
{
    std::unique_ptr<ProgramJOB> job(ProgramJOB::createAndOpen(path.c_str(), kRobot, "NoCooperative"));
    whole_program = nullptr;
    for (std::size_t i = 0; i < commands.size(); ++i)
        job->insertCommand(static_cast<int>(i) + 1, commands[i]);
    testing::internal::CaptureStdout();
    const bool stored = job->storeFile(path.c_str(), "D");
    out = testing::internal::GetCapturedStdout();
    return stored;
}

// A note (127) or a track name (172) made of a text without its own "##"
// and "$$": the factory keeps it in the form the file holds, so the stored
// job reopens with the value the model held; set directly on the model,
// where nothing can rewrite it, the store refuses it and names its line
// (before: both were stored, true, and reopened as "##a$$").
TEST_F(RoundTrip, NotesAndTrackNamesReopenAsTheModelHeldThem)
{
    CommandFactory factory;
    const struct {
        const char* text;
        const char* held;   // as the factory keeps it
    } cases[] = {
        {"a", "##a$$"}, {"x y", "##x y$$"}, {"T1", "##T1$$"}, {"##a", "##a$$"}, {"a$$", "##a$$"},
        {" ", "## $$"}, {"##a$$", "##a$$"},
    };
    const std::string path = dir.filePath("NOTE.JBR").toStdString();
    for (const bool track : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(track ? "track name " : "note ") + "\"" + c.text + "\"");
            Json::Value json;
            json["type"] = track ? 172 : 127;
            json[track ? "trackName" : "note"] = c.text;
            Command* built = factory.createCommand(json, nullptr);
            ASSERT_NE(built, nullptr);
            const std::string held =
                track ? dynamic_cast<DragCommand&>(*built).trackName : dynamic_cast<CMDNOTECommand&>(*built).note;
            EXPECT_EQ(held, c.held);
            const Json::Value model = built->toJson();
            std::string out;
            ASSERT_TRUE(storeJob(path, {built}, out)) << out;
            const std::unique_ptr<ProgramJOB> opened = openAt(path);
            ASSERT_NE(opened, nullptr);
            ASSERT_EQ(opened->getCommandCount(), 3);
            EXPECT_EQ(opened->getCommandByPos(1)->toJson(), model);

            // The same text set directly: not stored, the line named.
            Command* direct = nullptr;
            if (track) {
                auto* d = new DragCommand(Command::CMD_DRAG_TRAJECTORY);
                d->trackName = c.text;
                direct = d;
            } else {
                auto* n = new CMDNOTECommand(Command::CMD_NOTE);
                n->note = c.text;
                direct = n;
            }
            const bool stored = storeJob(path, {direct}, out);
            if (std::string(c.text) == c.held) {
                EXPECT_TRUE(stored) << out;
                continue;
            }
            EXPECT_FALSE(stored);
            EXPECT_NE(out.find("line 14 holds a text that its line cannot hold as given (\"" + std::string(c.text)),
                      std::string::npos)
                << out;
        }
    }
}

// An empty SENDMSG or PRINTMSG text is written "##", which the scanner
// joins with the "$$" of a later line into one note block. Such a job is
// not stored, and the refusal names the message's line, not the later one
// where the text goes wrong (before: "the reader refuses line 6"); with no
// "$$" after it, the empty message stores and reopens as it was.
TEST_F(RoundTrip, AnEmptyMessageIsRefusedAtItsOwnLine)
{
    CommandFactory factory;
    const std::string path = dir.filePath("MSG.JBR").toStdString();
    const char* const messages[] = {R"({"type":94,"ID":1,"sendChar":""})", R"({"type":120,"printType":0,"printChar":""})",
                                    R"({"type":94,"ID":1,"sendChar":"","logout":true})"};
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        for (const bool fromFactory : {true, false}) {
            SCOPED_TRACE(fromFactory ? "factory" : "direct");
            const Json::Value json = jsonOf(message);
            auto make = [&]() -> Command* {
                if (fromFactory)
                    return factory.createCommand(json, nullptr);
                Command* c = json["type"].asInt() == 94 ? static_cast<Command*>(new SENDMSGCommand(Command::CMD_SENDMSG))
                                                        : new PRINTMSGCommand(Command::CMD_PRINTMSG);
                c->logout = json["logout"].asBool();
                return c;
            };
            Command* first = make();
            ASSERT_NE(first, nullptr);
            const std::string line = first->toString();
            Command* thread = factory.createCommand(jsonOf(R"({"type":209,"localOrGlobal":0,"m_VariableValue":"I001"})"),
                                                    nullptr);
            ASSERT_NE(thread, nullptr);
            ASSERT_NE(thread->toString().find("[$$]"), std::string::npos) << thread->toString();
            Command* wait = factory.createCommand(jsonOf(R"({"type":7,"time":1})"), nullptr);
            ASSERT_NE(wait, nullptr);
            std::string out;
            EXPECT_FALSE(storeJob(path, {first, wait, thread}, out));
            EXPECT_NE(out.find("line 14 \"" + line + "\" leaves a note block open"), std::string::npos) << out;

            Command* alone = make();
            const Json::Value model = alone->toJson();
            ASSERT_TRUE(storeJob(path, {alone, factory.createCommand(jsonOf(R"({"type":7,"time":1})"), nullptr)}, out))
                << out;
            const std::unique_ptr<ProgramJOB> opened = openAt(path);
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(opened->getCommandByPos(1)->toJson(), model);
        }
    }
}

} // namespace
