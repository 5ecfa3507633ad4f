/*
 * Serializes the position calculation instructions to job-file lines and to and from JSON, and
 * pairs each instruction kind with a factory. Each class's toJson starts from the base Command
 * JSON and lets a per-class field table add its members. paraFormJson reads the base fields first
 * and then the same table, so the JSON names for writing and for reading come from one place. The
 * tables are function-local statics, built on first use and shared by every instance. toString
 * builds the body with a LineBuilder and passes it to finish; a type, caltype or selector the code
 * does not recognize leaves the body empty.
 */
#include "poscalcommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"

namespace {

// JSON names for READPOS. The same table drives both toJson and paraFormJson, so renaming a key
// here changes both directions at once.
const ovk::FieldTable<READPOSCommand>& readposFields()
{
    static const auto table = ovk::FieldTable<READPOSCommand>()
        .text("varname", &READPOSCommand::varname)
        .text("positionId", &READPOSCommand::positionId)
        .text("coord", &READPOSCommand::coord)
        .integer("axis", &READPOSCommand::axis)
        .integer("posidtype", &READPOSCommand::posidtype)
        .text("posidname", &READPOSCommand::posidname);
    return table;
}

const ovk::FieldTable<POSCALCommand>& poscalFields()
{
    // caltype and datatype are stored as plain integers here. calKeyword decides only at write
    // time which caltype values produce a line.
    static const auto table = ovk::FieldTable<POSCALCommand>()
        .integer("caltype", &POSCALCommand::caltype)
        .text("positionId", &POSCALCommand::positionId)
        .text("coord", &POSCALCommand::coord)
        .integer("axis", &POSCALCommand::axis)
        .integer("datatype", &POSCALCommand::datatype)
        .text("desData", &POSCALCommand::desData)
        .integer("posidtype", &POSCALCommand::posidtype)
        .text("posidname", &POSCALCommand::posidname);
    return table;
}

const ovk::FieldTable<POSCALALLCommand>& poscalallFields()
{
    // The two arrays of kOperandCount entries go through the texts and integers entries rather
    // than one scalar field per operand.
    static const auto table = ovk::FieldTable<POSCALALLCommand>()
        .integer("caltype", &POSCALALLCommand::caltype)
        .text("positionId", &POSCALALLCommand::positionId)
        .text("coord", &POSCALALLCommand::coord)
        .texts("calData", &POSCALALLCommand::calData)
        .integers("datatype", &POSCALALLCommand::datatype)
        .integer("posidtype", &POSCALALLCommand::posidtype)
        .text("posidname", &POSCALALLCommand::posidname);
    return table;
}

const ovk::FieldTable<COPYPOSCommand>& copyposFields()
{
    // Because of ListRead::Append, calling paraFormJson again on a reused instance leaves the
    // earlier axes in front of the new ones, and toString then writes all of them.
    static const auto table = ovk::FieldTable<COPYPOSCommand>()
        .text("cpposId", &COPYPOSCommand::cpposId)
        .integer("cppostype", &COPYPOSCommand::cppostype)
        .text("cpposname", &COPYPOSCommand::cpposname)
        .text("cpdposId", &COPYPOSCommand::cpdposId)
        .integer("cpdpostype", &COPYPOSCommand::cpdpostype)
        .text("cpdposname", &COPYPOSCommand::cpdposname)
        .integer("cpaxletype", &COPYPOSCommand::cpaxletype)
        .intList("cpaxles", &COPYPOSCommand::cpaxles, ovk::ListRead::Append);
    return table;
}

const ovk::FieldTable<STRETCHCommand>& stretchFields()
{
    // stretchL1 and stretchL2 are the only real-valued fields among these instructions.
    static const auto table = ovk::FieldTable<STRETCHCommand>()
        .text("position1Id", &STRETCHCommand::position1Id)
        .text("position2Id", &STRETCHCommand::position2Id)
        .text("position3Id", &STRETCHCommand::position3Id)
        .text("position1OutId", &STRETCHCommand::position1OutId)
        .text("position2OutId", &STRETCHCommand::position2OutId)
        .real("stretchL1", &STRETCHCommand::stretchL1)
        .real("stretchL2", &STRETCHCommand::stretchL2)
        .integer("stretchType", &STRETCHCommand::stretchType);
    return table;
}

const ovk::FieldTable<POS_REACHABLECommand>& reachableFields()
{
    // The JSON keys keep the member names exactly, including the m_ prefix.
    static const auto table = ovk::FieldTable<POS_REACHABLECommand>()
        .integer("moveType", &POS_REACHABLECommand::moveType)
        .text("positionId", &POS_REACHABLECommand::positionId)
        .text("m_varname", &POS_REACHABLECommand::m_varname)
        .integer("m_varType", &POS_REACHABLECommand::m_varType);
    return table;
}

// Each object pairs a kind number with a lambda that builds the matching class with new. The
// lambda returns a raw pointer, so its caller owns the new instruction.
const ovk::CommandKinds s_readposKinds({92}, [](Command::Type t) -> Command* { return new READPOSCommand(t); });
const ovk::CommandKinds s_poscalKinds({93}, [](Command::Type t) -> Command* { return new POSCALCommand(t); });
const ovk::CommandKinds s_copyposKinds({118}, [](Command::Type t) -> Command* { return new COPYPOSCommand(t); });
const ovk::CommandKinds s_reachableKinds({133},
                                         [](Command::Type t) -> Command* { return new POS_REACHABLECommand(t); });
const ovk::CommandKinds s_poscalallKinds({140}, [](Command::Type t) -> Command* { return new POSCALALLCommand(t); });
const ovk::CommandKinds s_stretchKinds({175}, [](Command::Type t) -> Command* { return new STRETCHCommand(t); });

// The keyword of a POSCAL (`all` false) or POSCALALL line, with its blank;
// null for a `caltype` that names none.
const char* calKeyword(int caltype, bool all)
{
    // Example: caltype 1 with all true yields "POSSUBALL ". Caltype 3 yields null, and both
    // toString methods then write no body.
    switch (caltype) {
    case 0: return all ? "POSADDALL " : "POSADD ";
    case 1: return all ? "POSSUBALL " : "POSSUB ";
    case 2: return all ? "POSSETALL " : "POSSET ";
    default: return nullptr;
    }
}

// The position a POSCAL or POSCALALL line names: by name or by key; null
// when it names neither.
const std::string* namedPosition(int posidtype, const std::string& posidname, const std::string& positionId)
{
    // A nonzero posidtype returns posidname even when it is empty; only with posidtype 0 does an
    // empty positionId mean no position. The returned pointer refers to the caller's strings and
    // is valid only as long as they are.
    if (posidtype != 0)
        return &posidname;
    return positionId.empty() ? nullptr : &positionId;
}

} // namespace

// ---- READPOS -----------------------------------------------------------------

std::string READPOSCommand::toString() const
{
    ovk::LineBuilder line;
    // Any other type leaves the body empty before finish.
    if (type == CMD_READPOS) {
        // Example: varname D001, posidtype 0, empty positionId, coord RF and axis 1 give "READPOS
        // D001 CURPOS RF 1".
        line << "READPOS " << varname << ' ';
        if (posidtype != 0)
            line << posidname;
        else if (positionId.empty())
            line << "CURPOS";
        else
            line << positionId;
        line << ' ' << coord << ' ' << axis;
    }
    return line.finish(*this);
}

Json::Value READPOSCommand::toJson() const
{
    return readposFields().write(*this, Command::toJson());
}

void READPOSCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    // Base fields are read before the instruction's own ones, in the same order as toJson writes
    // them.
    Command::paraFormJson(json, job);
    readposFields().read(*this, json, job);
}

// ---- POSADD / POSSUB / POSSET ----------------------------------------------

std::string POSCALCommand::toString() const
{
    ovk::LineBuilder line;
    // Computed before the type check; a null word from an unknown caltype skips the whole body.
    const char* word = calKeyword(caltype, false);
    // The reader takes the keyword with or without a position: without one
    // the line carries the frame, axis and operand alone.
    const std::string* position = namedPosition(posidtype, posidname, positionId);
    if (type == CMD_POSCAL && word) {
        line << word;
        if (position)
            line << *position << ' ';
        // Example: caltype 2, positionId P0003, coord RF, axis 1 and desData 0 give "POSSET P0003
        // RF 1 0". Without a position the same values give "POSSET RF 1 0".
        line << coord << ' ' << axis << ' ' << desData;
    }
    return line.finish(*this);
}

Json::Value POSCALCommand::toJson() const
{
    return poscalFields().write(*this, Command::toJson());
}

void POSCALCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    poscalFields().read(*this, json, job);
}

// ---- POSADDALL / POSSUBALL / POSSETALL -------------------------------------

POSCALALLCommand::POSCALALLCommand(Type t) : Command(t)
{
    // calData has no in-class initializer, so the constructor sets each of the kOperandCount
    // operands to "0". A line written before any read therefore still has every operand.
    for (std::string& d : calData)
        d = "0";
}

std::string POSCALALLCommand::toString() const
{
    ovk::LineBuilder line;
    const char* word = calKeyword(caltype, true);
    const std::string* position = namedPosition(posidtype, posidname, positionId);
    if (type == CMD_POSCALALL && word) {
        line << word;
        // The reader takes the keyword and operands without a position too;
        // the frame is written only with a position.
        if (position) {
            line << *position << ' ' << coord;
            // POSADDALL by key runs the frame and the first operand together
            // (RF0 ...); the reader splits them again at the frame name.
            if (!(caltype == 0 && posidtype == 0))
                line << ' ';
        }
        // Operands are separated by single blanks, with none after the last. Without a position,
        // the keyword's own trailing blank separates it from the first operand: "POSSETALL 0 0 ...
        // 0", with fourteen values.
        for (int i = 0; i < kOperandCount; ++i) {
            if (i > 0)
                line << ' ';
            line << calData[i];
        }
    }
    return line.finish(*this);
}

Json::Value POSCALALLCommand::toJson() const
{
    return poscalallFields().write(*this, Command::toJson());
}

void POSCALALLCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    poscalallFields().read(*this, json, job);
}

// ---- COPYPOS ----------------------------------------------------------------

std::string COPYPOSCommand::toString() const
{
    ovk::LineBuilder line;
    // Only the values 0 and 1 have a meaning for each end. Any other value at either end skips the
    // keyword and both positions.
    const bool selectorsKnown = (cppostype == 0 || cppostype == 1) && (cpdpostype == 0 || cpdpostype == 1);
    if (type == CMD_COPYPOS && selectorsKnown) {
        line << "COPYPOS ";
        // The source falls back to CURPOS when it is addressed by key and the key is empty. The
        // destination has no such fallback and writes its key even when it is empty.
        if (cppostype == 1)
            line << cpposname;
        else if (cpposId.empty())
            line << "CURPOS";
        else
            line << cpposId;
        line << " TO " << (cpdpostype == 1 ? cpdposname : cpdposId);
    }
    // This check sits outside the type and selector test, so with cpaxletype 1 the axes are
    // appended even to an otherwise empty body. Example: an empty source key, destination P0002
    // and axes {1, 3} give "COPYPOS CURPOS TO P0002 1 3".
    if (cpaxletype == 1) {
        for (int axle : cpaxles)
            line << ' ' << axle;
    }
    return line.finish(*this);
}

Json::Value COPYPOSCommand::toJson() const
{
    return copyposFields().write(*this, Command::toJson());
}

void COPYPOSCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    copyposFields().read(*this, json, job);
}

// ---- POS_STRETCH ------------------------------------------------------------

std::string STRETCHCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_POS_STRETCH) {
        line << "POS_STRETCH ";
        // LINE writes positions 1 and 3, and ARC writes all three. Any other stretchType writes
        // neither form, and the lengths and output keys then follow the keyword directly.
        if (stretchType == 0)
            line << "LINE " << position1Id << ' ' << position3Id;
        else if (stretchType == 1)
            line << "ARC " << position1Id << ' ' << position2Id << ' ' << position3Id;
        line << ' ' << stretchL1 << ' ' << stretchL2 << ' ' << position1OutId << ' ' << position2OutId;
    }
    return line.finish(*this);
}

Json::Value STRETCHCommand::toJson() const
{
    return stretchFields().write(*this, Command::toJson());
}

void STRETCHCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    stretchFields().read(*this, json, job);
}

// ---- POS_REACHABLE ----------------------------------------------------------

std::string POS_REACHABLECommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_POS_REACHABLE) {
        line << "POS_REACHABLE ";
        // moveType 0 and 1 add the move word with blanks on both sides. Any other value writes no
        // move word, and the key follows the keyword.
        if (moveType == 0)
            line << " MOVJ ";
        else if (moveType == 1)
            line << " MOVL ";
        line << positionId << ' ' << m_varname;
    }
    return line.finish(*this);
}

Json::Value POS_REACHABLECommand::toJson() const
{
    return reachableFields().write(*this, Command::toJson());
}

void POS_REACHABLECommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    reachableFields().read(*this, json, job);
}
