// Instruction lines of the I/O, variable, position, communication, search
// and the remaining motion families: what each line builds, the lines the
// grammar must refuse, and that every line the model writes reads back as
// the same instruction.
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "grammartestutil.h"
#include "conveyorcommands.h"
#include "iocommands.h"
#include "presscommands.h"
#include "punchcommands.h"
#include "weldcommands.h"
#include "movecommand.h"
#include "program.h"
#include "seamcommands.h"
#include "visioncommands.h"

namespace {

const char kPositions[] = "P0001 = 1.0\nP0002 = 2.0\nP005 = 3.0\n";

struct FamilyCase {
    const char* name;
    const char* line;
    int type;
    const char* json;      // members the instruction's JSON form must hold
    bool roundTrip;        // the written line reads back as the same instruction
                           // (false where the writer gives another form on
                           // purpose: "%g" text, the last assignment only,
                           // items it does not write)
};

class FamilyTable : public testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyTable, BuildsTheInstructionAndReadsItsOwnLineBack)
{
    const FamilyCase& c = GetParam();
    LineOutcome o = parseLine(c.line, kPositions);
    ASSERT_EQ(o.parse.result, 0) << c.line << "\n" << o.parse.err;
    ASSERT_NE(o.command, nullptr) << c.line;
    EXPECT_EQ(static_cast<int>(o.command->type), c.type) << c.line;
    expectJsonSubset(c.json, o.command->toJson(), c.line);
    if (!c.roundTrip)
        return;
    const std::string written = o.command->toString();
    LineOutcome again = parseLine(written, kPositions);
    ASSERT_EQ(again.parse.result, 0) << written << "\n" << again.parse.err;
    ASSERT_NE(again.command, nullptr) << written;
    EXPECT_EQ(jsonText(again.command->toJson()), jsonText(o.command->toJson())) << c.line << " -> " << written;
    EXPECT_EQ(again.command->toString(), written);
}

// ---- combined move, speed, frames, tool offset, external axes ----
INSTANTIATE_TEST_SUITE_P(Motion, FamilyTable, testing::Values(
    FamilyCase{"movcomm last time wins", "MOVCOMM MovL V = 50 mm/s PL = 1 ACC = 10 DEC = 10 2 3", 101,
               R"({"moveType":"MovL","ParaV":{"data":50,"m_vUnit":1},"ParaPL":{"data":1},"ParaACC":{"data":10},
                   "ParaDEC":{"data":10},"ParaTIME":{"data":3}})", true},
    FamilyCase{"movcomm variable time", "MOVCOMM MovJ VJ = 5 % PL = 0 ACC = 1 DEC = 2 D003", 101,
               R"({"ParaTIME":{"value":2,"varname":"D003"}})", true},
    FamilyCase{"speed number", "SPEED = 40 %", 30, R"({"speedType":0,"D_speed":40,"sUnit":2})", true},
    FamilyCase{"speed variable", "SPEED = GI002", 30, R"({"speedType":1,"S_speed":"GI002","sUnit":2})", true},
    FamilyCase{"user frame number", "USERFRAME_SET ID = 2.7 UX 1.5", 97,
               R"({"ID":2,"coord":"UX","m_newValue":"1.500000","varType":0})", true},
    FamilyCase{"user frame variable", "USERFRAME_SET ID = 2 UX GD002", 97,
               R"({"m_varName":"GD002","varType":4,"m_newValue":""})", true},
    FamilyCase{"tool frame integer", "TOOLFRAME_SET ID = 1 TZ -3", 98, R"({"coord":"TZ","m_newValue":"-3"})", true},
    FamilyCase{"switch tool number", "SWITCHTOOL(3)", 49, R"({"coordNum":3,"coordType":0,"varType":0})", true},
    FamilyCase{"switch tool variable of no kind", "SWITCHTOOL(D001)", 49,
               R"({"varType":0,"valueName":"D001","coordNum":0})", false},
    FamilyCase{"switch user variable", "SWITCHUSER(GI001)", 50, R"({"coordType":1,"varType":2,"valueName":"GI001"})", true},
    FamilyCase{"user frame transfer", "USERCOORD_TRANS(1)(2)(3)", 117, R"({"CoordA":1,"CoordB":2,"CoordC":3})", true},
    FamilyCase{"sync group", "SWITCHSYNC 2", 51, R"({"syncgroup":2})", true},
    FamilyCase{"tool offset", "TOFFSETON UF 1 2.5 I001", 141,
               R"({"coord":"UF","calData":["1","2.500000","I001","0","0","0","0"],"datatype":[0,0,1,0,0,0,0]})", true},
    FamilyCase{"tool offset keeps seven values", "TOFFSETOFF 1 2 3 4 5 6 7 8 9", 142,
               R"({"calData":["1","2","3","4","5","6","7"]})", false},
    FamilyCase{"external axis const variable", "EXTMOV 2 FOLLOW 1.5 CONST GD001", 144,
               R"({"extaxle":2,"movtype":1,"speedtype":1,"varname":"GD001","speedproportionfactor":1.5})", false},
    FamilyCase{"external axis follow", "EXTMOV 1 FOLLOW 0.5", 144, R"({"movtype":0,"speedproportionfactor":0.5})", true},
    FamilyCase{"end external axis", "ENDEXTMOV", 145, R"({"extaxle":1})", true},
    FamilyCase{"read linear", "READLINEAR GD003", 146, R"({"varname":"GD003","vartype":1})", true},
    FamilyCase{"gear in", "GEARIN 1 2 0.5", 148, R"({"mainAxle":1,"followAxle":2,"proportionfactor":0.5})", true},
    FamilyCase{"end gear in", "ENDGEARIN", 150, R"({})", true},
    FamilyCase{"external axis reset", "MRESET 3", 149, R"({"exterAxis":3})", true},
    FamilyCase{"drag trajectory keeps the delimiters", "DRAG_TRAJECTORY ##track1$$ 20", 172,
               R"({"trackName":"##track1$$","trackSpeed":20})", true},
    FamilyCase{"payload variable", "SWITCHPAYLOAD I002", 216, R"({"stringVar":"I002","posIDType":1})", true},
    FamilyCase{"payload number", "SWITCHPAYLOAD 4", 216, R"({"intVar":4,"posIDType":0})", true},
    FamilyCase{"reachable", "POS_REACHABLE MOVL P001 GB001", 133,
               R"({"moveType":1,"positionId":"P0001","m_varname":"GB001","m_varType":1})", true}), RowName());

// ---- variables, arithmetic, logic, I/O, vision and positions ----
INSTANTIATE_TEST_SUITE_P(IoVariablePosition, FamilyTable, testing::Values(
    FamilyCase{"forceset global real", "FORCESET GD005", 43, R"({"gVarName":"GD005","gVarType":3})", true},
    FamilyCase{"forceset local keeps kind", "FORCESET I001", 43, R"({"gVarName":"I001","gVarType":2})", true},
    FamilyCase{"int alone", "INT", 35, R"({"key":"I000","strValue":"0","varType":0})", true},
    FamilyCase{"setint from global", "SETINT I001 = GI002", 40, R"({"key":"I001","strValue":"GI002","varType":5})", true},
    FamilyCase{"setint from no kind", "SETINT I001 = [-]", 40, R"({"strValue":"[-]","varType":0})", true},
    FamilyCase{"boolean 2", "BOOLEAN B001 = 2", 39, R"({"intValue":2,"boolValue":false,"strValue":"2"})", true},
    FamilyCase{"boolean on", "BOOLEAN B001 = ON", 39, R"({"intValue":1,"boolValue":true,"strValue":"1"})", true},
    FamilyCase{"double six digits", "DOUBLE D001 = 3.14159265", 37,
               R"({"doubleValue":3.14159265,"strValue":"3.14159"})", false},
    FamilyCase{"float is double", "FLOAT D001 = 5.0", 37, R"({"doubleValue":5,"strValue":"5"})", false},
    FamilyCase{"double of an integer", "DOUBLE D001 = 5", 37, R"({"intValue":5,"doubleValue":0})", true},
    FamilyCase{"assignments in turn", "INT I001 = 5 I002 = I003", 35,
               R"({"key":"I002","strValue":"I003","varType":2,"intValue":5})", false},
    FamilyCase{"add alone", "ADD", 44, R"({"key":"I000","desType":2})", false},
    FamilyCase{"add last pair wins", "ADD I001 1 I002 2", 44,
               R"({"paraSourceGroup":{"value":1,"varname":"I002"},"paraValueGroup":{"value":0,"data":2}})", true},
    FamilyCase{"atan", "ATAN D001 GD002", 104, R"({"paraValueGroup":{"value":5,"varname":"GD002"}})", true},
    FamilyCase{"logical din and number", "LOGICAL_OP B001 = DIN 3 AND 1.5", 121,
               R"({"answerName":"B001","answerType":3,"firstName":"DIN3","firstType":7,"secondName":"1.500000",
                   "secondType":0,"logicalType":0})", true},
    FamilyCase{"logical number text is kept whole", "LOGICAL_OP B001 = I001 OR -123456789.5", 121,
               R"({"secondName":"-123456789.500000","secondType":0})", true},
    FamilyCase{"logical not", "LOGICAL_OP B001 = NOT GB002", 121,
               R"({"firstType":6,"firstName":"GB002","secondName":"","secondType":0,"logicalType":2})", true},
    FamilyCase{"logical or of variables", "LOGICAL_OP GB001 = I001 OR D002", 121,
               R"({"answerType":6,"firstType":1,"secondType":2,"logicalType":1})", true},
    FamilyCase{"aito on", "AITOON AIN 2 AOUT 3 1.5 2 -1", 18,
               R"({"ain":2,"aout":3,"para1":1.5,"para2":2,"para3":-1})", true},
    FamilyCase{"aito off", "AITOOFF", 19, R"({"ain":1,"aout":1,"para1":0})", true},
    FamilyCase{"dout number", "DOUT OT#(3) ON", 16,
               R"({"groupType":"OT#","portValue":1,"valueIsVariant":false,"ParaGroup":{"value":0,"data":3}})", true},
    FamilyCase{"dout variable, time and error handling", "DOUT OT#(I001) B001 T = 0.5 2", 16,
               R"({"valueIsVariant":true,"varName":"B001","varType":3,"time":0.5,"errorHanding":2,"portValue":-1,
                   "ParaGroup":{"value":1,"varname":"I001"}})", true},
    FamilyCase{"dout error handling without time", "DOUT OG#(2) 0 1", 16, R"({"portValue":0,"errorHanding":1})", true},
    FamilyCase{"din of no accepted kind", "DIN D001 IN#(1)", 17, R"({"varName":"D001","varType":0,"valueIsVariant":true})", true},
    FamilyCase{"din global bool", "DIN GB001 IG#(GI002)", 17, R"({"varType":6,"groupType":"IG#"})", true},
    FamilyCase{"aout variable of no accepted kind", "AOUT AOUT 1 I001", 20, R"({"portId":1,"varType":0,"varName":"I001"})", true},
    FamilyCase{"aout number", "AOUT AOUT 2 5.5", 20, R"({"portId":2,"portValue":5.5,"valueIsVariant":false})", true},
    FamilyCase{"ain", "AIN GD002 AIN 2", 21, R"({"varType":5,"portId":2,"varName":"GD002"})", true},
    FamilyCase{"pulse truncates", "PULSEOUT RATE = 2.9 SUM = -1.5", 22, R"({"rate":2,"sum":-1})", true},
    FamilyCase{"read dout", "READ_DOUT GD001 OT#(4)", 99, R"({"varType":5,"valueIsVariant":false})", true},
    FamilyCase{"vision id truncates", "VISION_RUN ID = 3.7", 79, R"({"ID":3})", true},
    FamilyCase{"vision posnum", "VISION_POSNUM ID = 1 I004", 81, R"({"M_STRPOSNUM":"I004"})", true},
    FamilyCase{"vision end", "VISION_END ID = 2", 84, R"({"ID":2})", true},
    FamilyCase{"readpos current", "READPOS D001 CURPOS RF 3", 92,
               R"({"positionId":"","posidtype":0,"coord":"RF","axis":3,"varname":"D001"})", true},
    FamilyCase{"readpos by variable", "READPOS GD001 G$I001 UF 2", 92,
               R"({"posidname":"GP$I001","posidtype":1,"positionId":""})", true},
    FamilyCase{"copypos reference to legacy key", "COPYPOS G$I001 TO P001", 118,
               R"({"cpposname":"GP$I001","cppostype":1,"cpdposId":"P0001","cpdpostype":0,"cpaxletype":0})", true},
    FamilyCase{"copypos axes", "COPYPOS CURPOS TO P0001 1 3 5", 118,
               R"({"cpposId":"","cpaxles":[1,3,5],"cpaxletype":1})", true},
    FamilyCase{"posadd", "POSADD P0001 UF 2 10", 93,
               R"({"caltype":0,"positionId":"P0001","coord":"UF","axis":2,"desData":"10","datatype":0})", true},
    FamilyCase{"posset variable, last wins", "POSSET P$I001 RF 1 2.5 TF 4 GD001", 93,
               R"({"caltype":2,"posidname":"P$I001","posidtype":1,"coord":"TF","axis":4,"desData":"GD001","datatype":1})", true},
    FamilyCase{"possetall", "POSSETALL P0001 RF 1 2.5 I001 [-]", 140,
               R"({"caltype":2,"calData":["1","2.500000","I001","[-]","0"],"datatype":[0,0,1,2,0]})", true},
    FamilyCase{"posaddall keeps fourteen", "POSADDALL 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 P0002 BF", 140,
               R"({"calData":["1","2","3","4","5","6","7","8","9","10","11","12","13","14"],"positionId":"P0002","coord":"BF"})", true}),
    RowName());

// ---- messages, window, position messages and Modbus ----
INSTANTIATE_TEST_SUITE_P(Communication, FamilyTable, testing::Values(
    FamilyCase{"sendmsg", "SENDMSG ID = 2 #hello world#", 94, R"({"ID":2,"sendChar":"hello world"})", true},
    FamilyCase{"sendmsg id truncates", "SENDMSG ID = 2.9 #x#", 94, R"({"ID":2})", true},
    FamilyCase{"printmsg", "PRINTMSG #abc#", 120, R"({"printType":0,"printChar":"abc"})", true},
    FamilyCase{"printmsg type", "PRINTMSG 2 #abc#", 120, R"({"printType":2})", true},
    FamilyCase{"parsemsg global real", "PARSEMSG ID = 1 GD001", 96, R"({"expvarType":1,"explainValue":"GD001"})", true},
    FamilyCase{"parsemsg local", "PARSEMSG ID = 1 D001 CLEARCACHE = 1", 96, R"({"expvarType":0,"clearCache":1})", true},
    FamilyCase{"msg conn st", "MSG_CONN_ST 3 GB001", 95, R"({"ID":3,"m_valueName":"GB001","m_varType":1})", true},
    FamilyCase{"msg conn st local", "MSG_CONN_ST 3 B001", 95, R"({"m_varType":0})", true},
    FamilyCase{"readcomm modbus", "READCOMM ID = 1 MODBUS TO P001 I001", 110,
               R"({"commType":1,"positionId":"P0001","m_varname":"I001"})", true},
    FamilyCase{"readcomm ethernet", "READCOMM ID = 2 EHTERNET TO P0001 GI001", 110, R"({"commType":0,"ID":2})", true},
    FamilyCase{"openmsg", "OPENMSG ID = 4", 115, R"({"ID":4})", true},
    FamilyCase{"closemsg", "CLOSEMSG ID = 4", 116, R"({"ID":4})", true},
    FamilyCase{"window two options", "WINDOW [$Choose$] I001 2 [$A$] 1 [$B$] 2", 208,
               R"({"text1":"Choose","variable":"I001","count":2,"text2":"A","value1":1,"text3":"B","value2":2,"text4":""})", true},
    FamilyCase{"window three options", "WINDOW [$C$] I001 3 [$A$] 1 [$B$] 2 [$D$] 3", 208,
               R"({"text4":"D","value3":3})", true},
    FamilyCase{"readposmsg", "READPOSMSG P001 ANGLEUNIT GI002", 173,
               R"({"positionId":"P0001","message":3,"varType":1,"varName":"GI002"})", true},
    FamilyCase{"setposmsg", "SETPOSMSG P0001 1 2.5 D001 [-]", 207,
               R"({"posData":["1","2.500000","D001","[-]","0"],"posDataType":[0,0,1,2,0],"positionId":"P0001"})", true},
    FamilyCase{"setposmsg keeps five", "SETPOSMSG 1 2 3 4 5 6 7 P$I001", 207,
               R"({"posData":["1","2","3","4","5"],"posidtype":1,"posidname":"P$I001"})", true},
    FamilyCase{"modbus read", "MODBUS_READ ID = 1 4x 100 2 GI001", 213,
               R"({"ID":1,"m_addressType":"4x","m_firstAddress":"100","m_addressNum":"2","m_variableValue":"GI001","desType":1})", true},
    FamilyCase{"modbus write bit", "MODBUS_WRITE 4x-bit GB002 ID = 2", 214, R"({"m_addressType":"4x-bit","desType":5})", true},
    FamilyCase{"modbus open", "MODBUS_OPEN ID = 3", 210, R"({"ID":3,"m_variableValue":"B001","desType":0})", true}),
    RowName());

// ---- seam finding, search and stretch ----
INSTANTIATE_TEST_SUITE_P(Search, FamilyTable, testing::Values(
    FamilyCase{"initialize", "SEARCH_INITIALIZE ID = 2.9 PRO = 3 CORR = 1", 134,
               R"({"m_searchNetID":2,"m_searchProID":3,"m_searchCorrect":1})", true},
    FamilyCase{"measure", "SEARCH_MEASURE ID = 1 POINT = 2 PART = 3 TASK = 4", 135,
               R"({"m_searchFeaturePA":2,"m_searchWorkPieNum":3,"m_searchtaskNum":4})", true},
    FamilyCase{"corr", "SEARCH_CORR ID = 1 POINTA = 1 POINTB = 2 POINTC = 3", 136,
               R"({"m_searchFeaturePA":1,"m_searchFeaturePB":2,"m_searchFeaturePC":3})", true},
    FamilyCase{"cancel corr", "SEARCH_CANCELCORR ID = 1 USER = 5", 137, R"({"m_searchUserCoord":5})", true},
    FamilyCase{"calibrate", "SEARCH_CALBR ID = 1 USER = 2 PART = 3 TASK = 4 TOOL = 5", 138,
               R"({"m_searchUserCoord":2,"m_searchWorkPieNum":3,"m_searchtaskNum":4,"m_searchToolCoord":5})", true},
    FamilyCase{"off", "SEARCH_OFF ID = 7", 139, R"({"m_searchNetID":7})", true},
    FamilyCase{"start", "SEARCH_START ID = 2 TYPE = 3", 151,
               R"({"ID":2,"senseType":3,"tableID":1,"coordNum":1,"searchParacoordinate":1})", true},
    FamilyCase{"static", "SEARCH_STATIC ID = 1 2 P001", 152, R"({"tableID":2,"positionOutId":"P0001","delay":0})", true},
    FamilyCase{"static by reference", "SEARCH_STATIC ID = 1 2 P$I001 0.5", 152,
               R"({"positionOutId":"P$I001","posidtype":1,"delay":0.5})", true},
    FamilyCase{"dynamic variables", "SEARCH_DYNAMIC P0001 ID = 1 TYPE = 0 V = I001 PL = I002 ACC = GD001", 153,
               R"({"position1Id":"P0001","posidtype":0,"pointEffet":0,"ParaV":{"varname":"I001","value":1},
                   "ParaPL":{"varname":"I002"},"ParaACC":{"varname":"GD001","value":5}})", true},
    FamilyCase{"dynamic by reference", "SEARCH_DYNAMIC P$I001 ID = 1 TYPE = 0 V = 5 mm/s PL = 1 ACC = 2", 153,
               R"({"position1Id":"","posidname":"P$I001","posidtype":1})", true},
    FamilyCase{"dynamic to table", "SEARCH_DYNAMIC P0001 ID = 1 3 TYPE = 1 P002 1.5", 153,
               R"({"position1Id":"P0001","tableID":3,"pointEffet":1,"positionOutId":"P0002","delay":1.5})", true},
    FamilyCase{"calc three keys", "SEARCH_CALC PART = 0 TYPE = 1.5 P0001 P0002 P003", 154,
               R"({"artifactType":0,"calculType":1,"position1Id":"P0001","position2Id":"P0002","positionOutId":"P0003"})", true},
    FamilyCase{"calc three keys and integer", "SEARCH_CALC PART = 0 TYPE = 2 P0001 P0002 P0003 4", 154,
               R"({"position3Id":"P0003","positionOutId":"","coordNum":4})", true},
    FamilyCase{"calc length", "SEARCH_CALC PART = 0 TYPE = 9 P0001 P0002 7 P0003", 154,
               R"({"length":7,"position2Id":"P0002","positionOutId":"P0003"})", true},
    FamilyCase{"calc four keys two integers", "SEARCH_CALC PART = 0 TYPE = 10 P0001 P0002 P0003 P0004 2 3", 154,
               R"({"position4Id":"P0004","searchParacoordinate":2,"coordNum":3,"positionOutId":""})", true},
    FamilyCase{"calc six keys", "SEARCH_CALC PART = 0 TYPE = 8 P0001 P0002 P0003 P0004 P0005 P0006 3", 154,
               R"({"position6Id":"P0006","coordNum":3})", true},
    FamilyCase{"calc five keys", "SEARCH_CALC PART = 0 TYPE = 4 P0001 P0002 P0003 P0004 P0005", 154,
               R"({"position4Id":"P0004","positionOutId":"P0005"})", true},
    FamilyCase{"calc part one", "SEARCH_CALC PART = 1 TYPE = 3 P0001 P0002 P0003 P0004", 154,
               R"({"position3Id":"P0003","positionOutId":"P0004"})", true},
    FamilyCase{"end", "SEARCH_END ID = 3", 155, R"({"ID":3})", true},
    FamilyCase{"offset", "SEARCH_OFFSET P001", 156, R"({"position1Id":"P0001"})", true},
    FamilyCase{"offset end", "SEARCH_OFFSETEND", 157, R"({})", true},
    FamilyCase{"stretch line", "POS_STRETCH LINE P001 P0002 1.5 2 P0003 P0004", 175,
               R"({"stretchType":0,"position1Id":"P0001","position2Id":"","position3Id":"P0002","stretchL1":1.5,
                   "stretchL2":2,"position1OutId":"P0003","position2OutId":"P0004"})", true},
    FamilyCase{"stretch arc", "POS_STRETCH ARC P0001 P0002 P0003 1 2 P0004 P0005", 175,
               R"({"stretchType":1,"position2Id":"P0002"})", true}),
    RowName());

// ---- welding, tracking and laser ----
INSTANTIATE_TEST_SUITE_P(WeldLaser, FamilyTable, testing::Values(
    FamilyCase{"arcon by number", "ARCON #3", 23, R"({"arcParameterId":3,"useTemp":0})", true},
    FamilyCase{"arcon generating and weld", "ARCON ID = 2 G=(100,20.5,0.3) W=(150,22) 1 0 1", 23,
               R"({"arcParameterId":2,"generatingOfArcCurrent":100,"generatingOfArcVoltage":20.5,"generatingOfArcTime":0.3,
                   "weldCurrent":150,"weldVoltage":22,"anamorphismFlag":1,"startUpAgainFlag":0,"generatingOfArcAgainFlag":1,
                   "useTemp":0,"quenchingOfArcCurrent":99999})", true},
    FamilyCase{"arcon template", "ARCON ID = 1 TEMP = 2 (1,2,3,4,5,1,0,1)", 23,
               R"({"useTemp":2,"generatingOfArcCurrent":1,"weldVoltage":5,"anamorphismFlag":1,"generatingOfArcAgainFlag":1})", true},
    FamilyCase{"arcoff alone", "ARCOFF", 24,
               R"({"quenchingOfArcCurrent":99999,"arcsetTime_ms":-99999,"arcsetDistance":-99999,"arcParameterId":0})", true},
    FamilyCase{"arcoff quenching", "ARCOFF ID = 1 Q=(50,18,0.2) 1 1", 24,
               R"({"quenchingOfArcCurrent":50,"quenchingOfArcVoltage":18,"quenchingOfArcTime":0.2,
                   "quenchingAnamorphismFlag":1,"preventStickingWireFlag":1})", true},
    FamilyCase{"arcoff template", "ARCOFF ID = 1 TEMP = 1 (50,18,0.2,0,1)", 24,
               R"({"useTemp":1,"quenchingOfArcTime":0.2,"preventStickingWireFlag":1})", true},
    FamilyCase{"arcset", "ARCSET V= 20.5 A= 150", 25, R"({"voltage":20.5,"current":150,"arcsetRamp":0})", true},
    FamilyCase{"arcset ramp time", "ARCSET V= 20 A= 150 T = 300", 25, R"({"arcsetRamp":1,"arcsetTime_ms":300})", true},
    FamilyCase{"arcset three values", "ARCSET V= 20 A= 150 2.9 300 5", 25,
               R"({"arcsetRamp":2,"arcsetTime_ms":300,"arcsetDistance":5})", false},
    FamilyCase{"wvon", "WVON #4", 26, R"({"arcParameterId":4})", true},
    FamilyCase{"wvoff", "WVOFF", 27, R"({})", true},
    FamilyCase{"feedwire", "FEEDWIRE T = 1.5", 70, R"({"feedtime":1.5})", true},
    FamilyCase{"refp legacy key", "REFP 2 P001", 176, R"({"refpPointNum":2,"positionId":"P0001"})", true},
    FamilyCase{"refp correction", "REFP 2 P0001 1 3.5", 176, R"({"autoCorrection":1,"correctionSpeed":3.5})", true},
    FamilyCase{"spotweld", "SPOTWELD ID = 3.7 T = 2", 177, R"({"arcParameterId":3,"feedtime":2})", true},
    FamilyCase{"arc builtin keeps five", "ARCBUILTIN ID = 2 1 2 3 4 5 6 7", 170, R"({"ID":2,"Value":[1,2,3,4,5]})", true},
    FamilyCase{"tig by time", "TIGWELDON T = 2 L2 = 3", 67, R"({"typeOFTIG":1,"timeOFTIG":2,"l2":3})", true},
    FamilyCase{"tig by length", "TIGWELDON L1 = 1.5 L2 = 3", 67, R"({"typeOFTIG":2,"l1":1.5,"l2":3})", true},
    FamilyCase{"tig off", "TIGWELDOFF", 68, R"({"l2":0})", true},
    FamilyCase{"laser track on", "LASERTRACK_ON ID = 2 3.9 0.5", 85, R"({"ID":2,"segmentParam":3,"delay":0.5})", true},
    FamilyCase{"laser track off", "LASERTRACK_OFF ID = 2", 86, R"({"segmentParam":1,"delay":0})", true},
    FamilyCase{"weld path offset", "WELDPATHOFFSET WELDPATH 1 1 2 3 4 5 6 WELDPATH 2", 180,
               R"({"initialPath":1,"xOffset":1,"cOffset":6,"targetPath":2})", true},
    FamilyCase{"weld path numbers joined", "WELDPATHOFFSET WELDPATH3 1 2 3 4 5 6 WELDPATH4", 180,
               R"({"initialPath":3,"targetPath":4})", true},
    FamilyCase{"weld path count", "WELDPATHCOUNT I003 2", 181, R"({"varName":"I003","usePath":2})", true},
    FamilyCase{"weld path start", "WELDPATHSTART", 178, R"({})", true},
    FamilyCase{"craft line", "CRAFTLINE 4", 89, R"({"line":4})", true},
    FamilyCase{"arc v tracking on", "ARCVTRACKON ID = 2", 158, R"({"ID":2,"isArcTracking":true})", true},
    FamilyCase{"arc tracking off by integer", "ARCVTRACKON ID = 2 0", 158, R"({"isArcTracking":false})", true},
    FamilyCase{"arc tracking last integer wins", "ARCTRACKON ID = 1 0 1", 158, R"({"isArcTracking":true})", true},
    FamilyCase{"arc v tracking off", "ARCVTRACKOFF ID = -3.7", 159, R"({"ID":-3})", true},
    FamilyCase{"laser on", "LASER_ON ID = 3.7", 61, R"({"ID":3})", true},
    FamilyCase{"laser off", "LASER_OFF", 62, R"({"ID":1})", true},
    FamilyCase{"laser circle", "LASER_CIRCLE P0001 R = 5 V = 10 mm/s ACC = 1 DEC = GD001 M = 2 3", 63,
               R"({"positionId":"P0001","radius":5,"margin":2,"ParaV":{"data":10},"ParaDEC":{"varname":"GD001"},
                   "ParaTIME":{"data":3}})", true},
    FamilyCase{"laser circle by reference", "LASER_CIRCLE P$I001 R = 5 V = 10 mm/s ACC = 1 DEC = 1 M = 2 I002", 63,
               R"({"posidtype":1,"posidname":"P$I001","positionId":""})", true},
    FamilyCase{"laser rectangle", "LASER_RECTANGLE P0009 LENGTH = 4 WIDTH = 3 V = 10 mm/s ACC = 1 DEC = 2", 64,
               R"({"positionId":"P0009","length":4,"width":3,"velocity":10,"vUnit":1,"acc":1,"dec":2})", true},
    FamilyCase{"laser middle hole", "LASER_MIDDLEHOLE P0001 LENGTH = 4 WIDTH = 3 VJ = 10 % ACC = 1 DEC = 2", 65,
               R"({"vUnit":2})", true},
    FamilyCase{"laser hex", "LASER_HEX P0002 SIDE = 2.5 V = 1 cm/s ACC = 1 DEC = 2", 66, R"({"side":2.5,"vUnit":0})", true}),
    RowName());

// ---- palletising, spraying, polishing, screwing, punching, conveyors ----
INSTANTIATE_TEST_SUITE_P(PalletProcess, FamilyTable, testing::Values(
    FamilyCase{"pallet items", "PALLET ID = 1 TYPE = 2 NUM = 3 P0001 5 I001", 73,
               R"({"ID":1,"STACKTYPE":2,"NUM":3,"pointVariableName":["P0001"],"m_pointVariableType":[0],
                   "variableData":["5","I001"],"m_numVariableType":[0,1]})", false},
    FamilyCase{"pallet values keep three", "PALLET ID = 1 TYPE = 2 NUM = 3 1 2 3 4 I005", 73,
               R"({"variableData":["1","2","3"]})", false},
    FamilyCase{"pallet pos", "PALLET_POS ID = 4 P$I002", 218,
               R"({"variableData":["4"],"pointVariableName":["P$I002"],"m_pointVariableType":[1]})", true},
    FamilyCase{"palon", "PALON ID = 1 TYPE = 0 I001 I002 I003 MULTI = 2.5", 71,
               R"({"PalVar":"I001","PalLevel":"I002","PalNumber":"I003","MULTIPAL":2})", true},
    FamilyCase{"ph palon", "PH_PALON ID = 1 TYPE = 0 I001 I002 I003 MULTI = 1", 203, R"({"MULTIPAL":1})", true},
    FamilyCase{"palgripper", "PALGRIPPER ID = 2 GRIPPERS = 3", 72, R"({"ID":2,"tool":3})", true},
    FamilyCase{"palenter two options", "PALENTER ID = 1 MovL V = 10 mm/s PL = 1 ACC = 10 DEC = 10 0 1 2", 74,
               R"({"moveType":"MovL","xyOpt":0,"zOpt":1,"Posture":0,"ParaTIME":{"data":2},"ParaV":{"data":10}})", true},
    FamilyCase{"palenter posture", "PALENTER ID = 1 MovL V = 10 mm/s PL = 1 ACC = 10 DEC = 10 0 1 2 3", 74,
               R"({"Posture":2,"ParaTIME":{"data":3}})", true},
    FamilyCase{"palshift", "PALSHIFT ID = 2 MovJ VJ = 5 % PL = 0 ACC = 1 DEC = 1 D001", 75,
               R"({"moveType":"MovJ","ParaTIME":{"varname":"D001"}})", true},
    FamilyCase{"palreal", "PALREAL ID = 2 MovC V = 5 mm/s PL = 0 ACC = 1 DEC = 1 0", 76, R"({"ID":2})", true},
    FamilyCase{"palclear", "PALCLEAR ID = 3", 77, R"({"ID":3})", true},
    FamilyCase{"paloff", "PALOFF ID = 3 I009", 78, R"({"VARNAME":"I009"})", true},
    FamilyCase{"ph paloff", "PH_PALOFF ID = 3 I009", 204, R"({"VARNAME":"I009"})", true},
    FamilyCase{"example", "PAL_SET_EXAMPLE ID = 2 P0001 P0002 I005 7", 219,
               R"({"ID":0,"VARNAME":"2","pointVariableName":["","P0001","P0002","I005"],"m_pointVariableType":[0,0,0,2],
                   "variableData":["7"],"m_numVariableType":[0]})", true},
    FamilyCase{"example seventh variable is a value", "PAL_SET_EXAMPLE ID = I001 P0001 P0002 P0003 P0004 P0005 P0006 I007", 219,
               R"({"ID":1,"VARNAME":"I001","variableData":["I007"],"m_numVariableType":[1]})", true},
    FamilyCase{"spray on", "SPRAY_ON G = 1 T = 2 AO = 0 1.5 2 3", 122,
               R"({"gunID":1,"seqID":2,"anaID":0,"flow":1.5,"sector":2,"atom":3})", true},
    FamilyCase{"spray off", "SPRAY_OFF G = 2", 123, R"({"gunID":2})", true},
    FamilyCase{"spray change", "SPRAY_CHANGE G = 1 T = 2 COLOR = 3", 124, R"({"colorID":3})", true},
    FamilyCase{"spray move", "SPRAY_MOVE ID = 2 V = 50 mm/s PL = 1 ACC = 10 DEC = 10 1", 125,
               R"({"traID":2,"ParaPL":{"data":1},"ParaTIME":{"data":1}})", true},
    FamilyCase{"spray pose", "SPRAY_POSE ID = 3 V = 50 % ACC = 10 DEC = 10", 126, R"({"traID":3,"point":1})", false},
    FamilyCase{"spray startpos", "SPRAY_STARTPOS ID = 3 POINT = 4 V = 50 % ACC = 10 DEC = 10 2", 126,
               R"({"point":4,"ParaTIME":{"data":2}})", true},
    FamilyCase{"polish", "POLISH_CONTINUE ID = 1 TIMES = 2 ANGLE = 30 4.7", 131,
               R"({"polishID":1,"times":2,"angle":30,"time":4})", true},
    FamilyCase{"polish off", "POLISH_OFF ID = 2", 132, R"({"polishID":2})", true},
    FamilyCase{"screw free", "SCREW ID = 1 FREE GB003 2.5", 143, R"({"screwType":2,"varType":5,"maxSpinTime":2.5})", true},
    FamilyCase{"screw no kind", "SCREW ID = 1 TIGHT [-]", 143, R"({"screwType":0,"varType":3,"varName":"[-]"})", true},
    FamilyCase{"screw unscrew", "SCREW ID = 2.5 UNSCREW I001", 143, R"({"screwID":2,"screwType":1,"varType":0})", true},
    FamilyCase{"punch", "PUNCH 0", 160, R"({"unDelete":0})", true},
    FamilyCase{"punch pick", "PUNCH_PICK 3 1", 162, R"({"time":3,"unDelete":1})", true},
    FamilyCase{"punch move", "PUNCH_MOVE MovL P001 20 1", 161,
               R"({"moveType":"MovL","positionId":"P0001","V":20,"markPoint":1})", false},
    FamilyCase{"punch safe", "PUNCH_LAYSAFEPOS MovJ P0001 20 1 3", 167, R"({"step":3})", true},
    FamilyCase{"press plain", "PH_TOPREVSAFEPOS P001 MovJ V = 20 mm/s PL = 1.9", 183,
               R"({"positionId":"P001","V":20,"vUnit":1,"pl":1,"palletOn":0})", true},
    FamilyCase{"press deal after", "PH_DEALAFTERDROP PREV UNNOTICE", 196, R"({"workstation":1,"notice":1})", true},
    FamilyCase{"press fixture", "PH_FIXTUREOPEN FIXTURE_ID = 2 3.5", 197, R"({"fixture":2,"time":3})", true},
    FamilyCase{"press wait id first", "PH_WAITDIN PREVTOPPOS ID = 2 1", 201,
               R"({"ID":2,"palletOn":0,"waitInValue":0,"waitInState":1})", true},
    FamilyCase{"press wait id item", "PH_WAITDIN PREVTOPPOS 1 ID = 2", 201, R"({"ID":2,"palletOn":1})", false},
    FamilyCase{"press wait spare", "PH_WAITDIN SPAREDIN4 1", 201, R"({"waitInValue":9})", true},
    FamilyCase{"press dout", "PH_DOUT SPAREDOUT2 1", 202, R"({"outValue":5,"outState":1})", true},
    FamilyCase{"press multiple", "PH_MULTIPLEPUNON ID = 3 PREV SYNC = 2.5", 205, R"({"ID":3,"workstation":1,"sync":2})", false},
    FamilyCase{"conveyor on outp", "CONVEYOR_ON OUTP ID = 1 V = 100 mm/s ACC = 50", 105,
               R"({"m_postype":1,"ParaV":{"data":100},"ParaACC":{"data":50}})", true},
    FamilyCase{"conveyor on key", "CONVEYOR_ON P0002 ID = 1 V = 100 mm/s ACC = 50", 105,
               R"({"m_positionId":"P0002","posidtype":0,"m_postype":0})", true},
    FamilyCase{"conveyor on reference", "CONVEYOR_ON P$I001 ID = 1 V = 100 mm/s ACC = 50", 105,
               R"({"posidname":"P$I001","posidtype":1})", true},
    FamilyCase{"conveyor pos as written", "CONVEYOR_POS ID = 2 P001", 174, R"({"m_positionId":"P001"})", true},
    FamilyCase{"conveyor remove", "CONVEYOR_REMOVE ID = 1 2", 217, R"({"removeType":2})", true},
    FamilyCase{"conveyor checkend", "CONVEYOR_CHECKEND ID = 4.2", 108, R"({"ID":4})", true}),
    RowName());

TEST(FamiliesGrammar, RefusedLines)
{
    for (const char* text : {
             // motion
             "MOVCOMM MovL V = 50 mm/s PL = 1 ACC = 10 DEC = 10",
             "SPEED = 50",
             "SWITCHTOOL(1.5)",
             "POS_REACHABLE MOVC P0001 I001",
             // variables, I/O and positions
             "ADD I001 1 I002",
             "LOGICAL_OP B001 = 1.5 AND I001",
             "LOGICAL_OP B001 = NOT 1",
             "DOUT OT#(3 ON",
             "DOUT OT#(3) T = 1 ON",
             "COPYPOS P0001 TO CURPOS",
             "VISION_POS ID = 1 P$I001",
             "POSADD RF 1",
             // communication
             "MODBUS_READ ID = 1 100",
             "WINDOW [$C$] I001 0",
             "WINDOW [$C$] I001 4 [$A$] 1 [$B$] 2 [$D$] 3 [$E$] 4",
             "READCOMM ID = 1 ETHERNET TO P0001 I001",
             // search
             "SEARCH_CALC PART = 1.5 TYPE = 2 P0001 P0002",
             "SEARCH_CALC PART = 1 TYPE = 2 P0001",
             "SEARCH_CALC PART = 1 TYPE = 2 P0001 P0002 P0003 P0004 P0005 1",
             "SEARCH_CALC PART = 1 TYPE = 2 P0001 P0002 P0003 P0004 P0005 P0006",
             "SEARCH_OFFSET P$I001",
             "SEARCH_INITIALIZE ID = 1 PRO = 1.5 CORR = 1",
             "SEARCH_STATIC ID = 1 2 P$I001",
             "POS_STRETCH LINE P0001 P0002 P0003 1 2 P0004 P0005",
             // welding and laser
             "ARCSET V= 20 A= 150 1",
             "ARCSET V= 20 A= 150 1 2",
             "ARCSET V = 20 A= 150",
             "LASER_CIRCLE P0001 R = 5 V = 10 mm/s ACC = 1 DEC = 1 M = 2",
             "TIGWELDON L2 = 3",
             // palletising and process families
             "PALENTER ID = 1 MovL V = 10 mm/s PL = 1 ACC = 10 DEC = 10 0 1",
             "PALSHIFT ID = 1 MovL V = 10 mm/s PL = 1 ACC = 10 DEC = 10",
             "SPRAY_MOVE ID = 1 V = 10 mm/s PL = 1 ACC = 10 DEC = 10",
             "SPRAY_ON G=1 T = 1 AO = 1",
             "POLISH_CONTINUE ID = 1 TIMES = 2 ANGLE = 30.5",
             "SCREW ID = 1 FREE GB003",
             "PH_DEALAFTERPICK LOCAL",
             "CONVEYOR_POS ID = 1 P$I001",
         }) {
        LineOutcome o = parseLine(text, kPositions);
        EXPECT_EQ(o.parse.result, 1) << text;
        EXPECT_EQ(o.parse.job, nullptr) << text;
    }
}

// The forms that link a job position find it under the key as written and
// share it with the job (the same object, never a copy).
TEST(FamiliesGrammar, LinkedPositionsAreTheJobsOwn)
{
    struct {
        const char* line;
        const char* key;    // the job's key the instruction shares; "" none
    } cases[] = {
        {"VISION_POS ID = 1 P0001", "P0001"},
        {"VISION_POS ID = 1 P005", ""},      // filed upgraded: the legacy key finds nothing
        {"VISION_POS ID = 1 P0009", ""},
        {"SEARCH_DYNAMIC P0002 ID = 1 TYPE = 0 V = 5 mm/s PL = 1 ACC = 2", "P0002"},
        {"SEARCH_DYNAMIC P005 ID = 1 2 TYPE = 1 P0001 1", ""},
        {"LASER_CIRCLE P0001 R = 5 V = 10 mm/s ACC = 1 DEC = 1 M = 2 3", "P0001"},
        {"LASER_HEX P0002 SIDE = 2.5 V = 1 cm/s ACC = 1 DEC = 2", "P0002"},
        {"LASER_RECTANGLE P005 LENGTH = 4 WIDTH = 3 V = 10 mm/s ACC = 1 DEC = 2", ""},
        {"PUNCH_PICKPOS MovJ P0002 20 1", "P0002"},
        {"PH_REACHPICKPOS P0001 MovJ V = 20 mm/s PL = 1", "P0001"},
        {"PH_REACHPICKPOS P005 MovJ V = 20 mm/s PL = 1", ""},
        {"CONVEYOR_ON P0001 ID = 1 V = 100 mm/s ACC = 50", "P0001"},
        {"CONVEYOR_POS ID = 1 P0002", "P0002"},
        {"REFP 1 P0001", ""},                 // stores the key alone
    };
    for (const auto& c : cases) {
        LineOutcome o = parseLine(c.line, kPositions);
        ASSERT_NE(o.command, nullptr) << c.line << o.parse.err;
        RobotPos* pos = o.command->getRobotPos();
        if (*c.key) {
            EXPECT_NE(pos, nullptr) << c.line;
            EXPECT_EQ(pos, o.parse.job->getPosition(c.key)) << c.line;
        } else {
            EXPECT_EQ(pos, nullptr) << c.line;
        }
    }
}

// A whole job of these forms, DISABLE included, with line numbers.
TEST(FamiliesGrammar, LinesOfSeveralFamiliesInOneJob)
{
    ParseOutcome p = parseJobText("NOP\nDOUT OT#(1) ON DISABLE\nWAIT (I001 == DIN 3)\nDIN B001 IN#(2)\n"
                                  "SETPOSMSG P0001 1\nSEARCH_OFFSETEND DISABLE\nEND\n");
    ASSERT_EQ(p.result, 0) << p.err;
    std::vector<Command*> list = commandsOf(*p.job);
    ASSERT_EQ(list.size(), 7u);
    EXPECT_TRUE(list[1]->logout);
    EXPECT_EQ(list[3]->type, Command::CMD_DIN);
    EXPECT_EQ(list[3]->lineNo, 4);
    EXPECT_TRUE(list[5]->logout);
}

} // namespace
