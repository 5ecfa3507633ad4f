/*
 * Gives the welding instructions their program line, their JSON form and their reading from JSON.
 * Each class has one static field table, built on first use, that lists its JSON keys. toJson
 * writes the base Command's JSON and then the table; paraFormJson reads the base first and then
 * the table. ARCCommand carries the fields of all eight arc kinds in one table, and its toString
 * picks which of them to print by type. The CommandKinds objects at the end of the namespace pair
 * each listed type code with a function that allocates the matching class.
 */
#include "weldcommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"
#include "robotpos.h"

namespace {

const ovk::FieldTable<ARCCommand>& arcFields()
{
    using A = ARCCommand;
    // One table serves every arc kind, so the JSON of any arc kind carries all of these keys.
    // arcsetRamp and the two quenching flags use intFromReal, unlike the other int members.
    static const auto table = ovk::FieldTable<A>()
        .real("voltage", &A::voltage)
        .real("current", &A::current)
        // Written as integers, read as reals truncated toward zero.
        .intFromReal("arcsetRamp", &A::arcsetRamp)
        .real("arcsetTime_ms", &A::arcsetTime_ms)
        .real("arcsetDistance", &A::arcsetDistance)
        .integer("arcParameterId", &A::arcParameterId)
        .real("feedtime", &A::feedtime)
        .text("positionId", &A::positionId)
        .integer("refpPointNum", &A::refpPointNum)
        .integer("autoCorrection", &A::autoCorrection)
        .real("correctionSpeed", &A::correctionSpeed)
        // Written for every kind when set; read back only for REFP.
        .position(&A::robotPos, &A::ownsRobotPos, [](const A& a) { return a.type == Command::CMD_REFP; })
        .real("generatingOfArcCurrent", &A::generatingOfArcCurrent)
        .real("generatingOfArcVoltage", &A::generatingOfArcVoltage)
        .real("generatingOfArcTime", &A::generatingOfArcTime)
        .real("weldCurrent", &A::weldCurrent)
        .real("weldVoltage", &A::weldVoltage)
        .integer("anamorphismFlag", &A::anamorphismFlag)
        .integer("startUpAgainFlag", &A::startUpAgainFlag)
        .integer("generatingOfArcAgainFlag", &A::generatingOfArcAgainFlag)
        .real("quenchingOfArcCurrent", &A::quenchingOfArcCurrent)
        .real("quenchingOfArcVoltage", &A::quenchingOfArcVoltage)
        .real("quenchingOfArcTime", &A::quenchingOfArcTime)
        .intFromReal("quenchingAnamorphismFlag", &A::quenchingAnamorphismFlag)
        .intFromReal("preventStickingWireFlag", &A::preventStickingWireFlag)
        .integer("useTemp", &A::useTemp);
    return table;
}

const ovk::FieldTable<TIGWeldCommand>& tigFields()
{
    using T = TIGWeldCommand;
    // The form decides which of time and L1 travel; "typeOFTIG" itself only
    // travels with a form that carries one of them.
    static const auto table = ovk::FieldTable<T>()
        .custom(
            [](const T& c, Json::Value& j) {
                // typeOFTIG picks which optional value is written, and typeOFTIG itself is written
                // only alongside it. Type 1 writes timeOFTIG and type 2 writes l1; any other value
                // leaves both keys and typeOFTIG out. l2 is written in every case.
                if (c.typeOFTIG == 1) {
                    j["timeOFTIG"] = c.timeOFTIG;
                    j["typeOFTIG"] = 1;
                } else if (c.typeOFTIG == 2) {
                    j["l1"] = c.l1;
                    j["typeOFTIG"] = 2;
                }
                j["l2"] = c.l2;
            },
            [](T& c, const Json::Value& j, ProgramJOB*) {
                // typeOFTIG is read first because it decides whether timeOFTIG or l1 is read. The
                // value not chosen keeps whatever it held before.
                c.typeOFTIG = ovk::readInt(j, "typeOFTIG");
                if (c.typeOFTIG == 1)
                    c.timeOFTIG = ovk::readReal(j, "timeOFTIG");
                else if (c.typeOFTIG == 2)
                    c.l1 = ovk::readReal(j, "l1");
                c.l2 = ovk::readReal(j, "l2");
            });
    return table;
}

const ovk::FieldTable<ARCTRACKCommand>& arcTrackFields()
{
    static const auto table = ovk::FieldTable<ARCTRACKCommand>()
        .integer("ID", &ARCTRACKCommand::ID)
        .boolean("isArcTracking", &ARCTRACKCommand::isArcTracking);
    return table;
}

const ovk::FieldTable<ARCBUILTINCommand>& arcBuiltinFields()
{
    static const auto table = ovk::FieldTable<ARCBUILTINCommand>()
        .integer("ID", &ARCBUILTINCommand::ID)
        .realList("Value", &ARCBUILTINCommand::Value, ovk::ListRead::Replace);
    return table;
}

const ovk::FieldTable<CRAFTLINECommand>& craftLineFields()
{
    static const auto table = ovk::FieldTable<CRAFTLINECommand>().integer("line", &CRAFTLINECommand::line);
    return table;
}

const ovk::FieldTable<PathCommand>& pathFields()
{
    using P = PathCommand;
    // The offsets and paths of WELDPATHOFFSET and the varName and usePath of WELDPATHCOUNT share
    // one table, so every path kind writes all of them.
    static const auto table = ovk::FieldTable<P>()
        .integer("initialPath", &P::initialPath)
        .real("xOffset", &P::xOffset)
        .real("yOffset", &P::yOffset)
        .real("zOffset", &P::zOffset)
        .real("aOffset", &P::aOffset)
        .real("bOffset", &P::bOffset)
        .real("cOffset", &P::cOffset)
        .integer("targetPath", &P::targetPath)
        .text("varName", &P::varName)
        .integer("usePath", &P::usePath);
    return table;
}

// Eight arc codes share ARCCommand. Across both files' lists no code appears twice, so each code
// allocates exactly one class.
const ovk::CommandKinds s_arcKinds({23, 24, 25, 26, 27, 70, 176, 177},
                                   [](Command::Type t) -> Command* { return new ARCCommand(t); });
const ovk::CommandKinds s_tigKinds({67, 68}, [](Command::Type t) -> Command* { return new TIGWeldCommand(t); });
const ovk::CommandKinds s_arcTrackKinds({158, 159}, [](Command::Type t) -> Command* { return new ARCTRACKCommand(t); });
const ovk::CommandKinds s_arcBuiltinKinds({170}, [](Command::Type t) -> Command* { return new ARCBUILTINCommand(t); });
const ovk::CommandKinds s_craftLineKinds({89}, [](Command::Type t) -> Command* { return new CRAFTLINECommand(t); });
const ovk::CommandKinds s_pathKinds({178, 179, 180, 181, 182},
                                    [](Command::Type t) -> Command* { return new PathCommand(t); });

} // namespace

// ---- ARCCommand -----------------------------------------------------------

ARCCommand::~ARCCommand()
{
    // Frees only a position built for this instruction alone; a position of
    // the job's store stays with the job.
    ovk::releasePosition(robotPos, ownsRobotPos);
}

std::string ARCCommand::toString() const
{
    ovk::LineBuilder line;
    // ARCON and ARCOFF share arcParameterId and useTemp but print different value groups in
    // parentheses. ARCON prints the arc-start current, voltage and time, the weld current and
    // voltage, and three flags. ARCOFF prints the quenching current, voltage and time and two
    // flags. Both end with ") ".
    switch (type) {
    case CMD_ARCON:
        line << "ARCON ID=" << arcParameterId << " TEMP=" << useTemp << '(' << generatingOfArcCurrent << ','
             << generatingOfArcVoltage << ',' << generatingOfArcTime << ',' << weldCurrent << ',' << weldVoltage
             << ',' << anamorphismFlag << ',' << startUpAgainFlag << ',' << generatingOfArcAgainFlag << ") ";
        break;
    case CMD_ARCOFF:
        line << "ARCOFF ID=" << arcParameterId << " TEMP=" << useTemp << '(' << quenchingOfArcCurrent << ','
             << quenchingOfArcVoltage << ',' << quenchingOfArcTime << ',' << quenchingAnamorphismFlag << ','
             << preventStickingWireFlag << ") ";
        break;
    case CMD_ARCSET:
        // The ramp time is appended only when arcsetRamp is exactly 1, giving ARCSET V= <voltage>
        // A= <current> T = <arcsetTime_ms>. arcsetDistance never appears in the line.
        line << "ARCSET V= " << voltage << " A= " << current;
        if (arcsetRamp == 1)
            line << " T = " << arcsetTime_ms;
        break;
    case CMD_WVON: line << "WVON #" << arcParameterId; break;
    case CMD_WVOFF: line << "WVOFF "; break;
    case CMD_FEEDWIRE: line << "FEEDWIRE T = " << feedtime; break;
    case CMD_REFP:
        // REFP prints its point number, the position key, the correction flag and the correction
        // speed, separated by single spaces. The embedded position goes only to JSON.
        line << "REFP " << refpPointNum << ' ' << positionId << ' ' << autoCorrection << ' ' << correctionSpeed;
        break;
    case CMD_SPOTWELD: line << "SPOTWELD ID = " << arcParameterId << " T = " << feedtime; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value ARCCommand::toJson() const
{
    return arcFields().write(*this, Command::toJson());
}

void ARCCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    arcFields().read(*this, json, job);
}

// Stays nullptr unless set. paraFormJson fills it only for REFP, and the destructor frees it only
// when ownsRobotPos is set.
RobotPos* ARCCommand::getRobotPos() const
{
    return robotPos;
}

// ---- TIGWeldCommand -------------------------------------------------------

std::string TIGWeldCommand::toString() const
{
    ovk::LineBuilder line;
    // TIGWELDON follows the same typeOFTIG rule as the JSON writer. Type 1 gives TIGWELDON T = t
    // L2 = l2 and type 2 gives TIGWELDON L1 = l1 L2 = l2. Any other value prints only the L2 part
    // after the keyword. Types other than the two TIG codes give an empty line.
    if (type == CMD_TIGWELDON) {
        line << "TIGWELDON ";
        if (typeOFTIG == 1)
            line << "T = " << timeOFTIG;
        else if (typeOFTIG == 2)
            line << "L1 = " << l1;
        line << " L2 = " << l2;
    } else if (type == CMD_TIGWELDOFF) {
        line << "TIGWELDOFF";
    }
    return line.finish(*this);
}

Json::Value TIGWeldCommand::toJson() const
{
    return tigFields().write(*this, Command::toJson());
}

void TIGWeldCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    tigFields().read(*this, json, job);
}

// ---- ARCTRACKCommand ------------------------------------------------------

std::string ARCTRACKCommand::toString() const
{
    ovk::LineBuilder line;
    // isArcTracking picks the keyword for code 158, and any type other than the two tracking codes
    // returns an empty line at once. With ID 3, true gives ARCTRACKON ID = 3, while false gives
    // ARCVTRACKON ID = 3 followed by the flag. ARCTRACKOFF also gets the flag when isArcTracking
    // is false.
    if (type == CMD_ARCTRACKON)
        line << (isArcTracking ? "ARCTRACKON ID = " : "ARCVTRACKON ID = ") << ID;
    else if (type == CMD_ARCTRACKOFF)
        line << "ARCTRACKOFF ID = " << ID;
    else
        return line.finish(*this);
    // The voltage-tracking form carries its flag (always 0) after the number.
    if (!isArcTracking)
        line << ' ' << isArcTracking;
    return line.finish(*this);
}

Json::Value ARCTRACKCommand::toJson() const
{
    return arcTrackFields().write(*this, Command::toJson());
}

void ARCTRACKCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    arcTrackFields().read(*this, json, job);
}

// ---- ARCBUILTINCommand ----------------------------------------------------

std::string ARCBUILTINCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_ARCBUILTIN) {
        line << "ARCBUILTIN " << "ID = " << ID;
        // Each argument follows the ID after one space, in stored order. An empty Value prints
        // just ARCBUILTIN ID = n.
        for (double v : Value)
            line << ' ' << v;
    }
    return line.finish(*this);
}

Json::Value ARCBUILTINCommand::toJson() const
{
    return arcBuiltinFields().write(*this, Command::toJson());
}

void ARCBUILTINCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    arcBuiltinFields().read(*this, json, job);
}

// ---- CRAFTLINECommand -----------------------------------------------------

std::string CRAFTLINECommand::toString() const
{
    // Named out because a local called line would shadow the member line, the process-line number
    // printed here.
    ovk::LineBuilder out;
    if (type == CMD_CRAFTLINE)
        out << "CRAFTLINE " << line;
    return out.finish(*this);
}

Json::Value CRAFTLINECommand::toJson() const
{
    return craftLineFields().write(*this, Command::toJson());
}

void CRAFTLINECommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    craftLineFields().read(*this, json, job);
}

// ---- PathCommand ----------------------------------------------------------

std::string PathCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_WELDPATHSTART: line << "WELDPATHSTART"; break;
    case CMD_WELDPATHSTOP: line << "WELDPATHSTOP"; break;
    case CMD_WELDPATHOFFSET:
        // The six offsets print between the two path numbers, and each number is prefixed by
        // WELDPATH. initialPath 1 and targetPath 2 give WELDPATHOFFSET WELDPATH1 x y z a b c
        // WELDPATH2.
        line << "WELDPATHOFFSET WELDPATH" << initialPath << ' ' << xOffset << ' ' << yOffset << ' ' << zOffset << ' '
             << aOffset << ' ' << bOffset << ' ' << cOffset << " WELDPATH" << targetPath;
        break;
    // WELDPATHCOUNT prints varName as stored and then usePath; the offset fields play no part.
    case CMD_WELDPATHCOUNT: line << "WELDPATHCOUNT " << varName << ' ' << usePath; break;
    case CMD_STARTOFFSETWELD: line << "STARTOFFSETWELD"; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value PathCommand::toJson() const
{
    return pathFields().write(*this, Command::toJson());
}

void PathCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    pathFields().read(*this, json, job);
}
