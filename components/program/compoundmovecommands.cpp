/*
 * Converts six compound-motion instruction families between JSON, program text and teach-box text:
 * MOVCOMM, EXTMOV/ENDEXTMOV, READLINEAR/ENDREADLINEAR, GEARIN/ENDGEARIN, MRESET and
 * DRAG_TRAJECTORY. Each family has a field table that maps JSON keys to members. toJson lets the
 * base Command write its part and then adds the table's keys, and paraFormJson reads in the same
 * order. At load time each family registers a maker for its kind numbers. The factory then
 * constructs an object with its defaults and fills it through paraFormJson. Each toString pushes
 * words into a LineBuilder and ends with finish, even when it has pushed nothing.
 */
#include "compoundmovecommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "jsonaccess.h"
#include "linetext.h"
#include "motionparams.h"

namespace {

const ovk::FieldTable<MOVCOMMCommand>& movcommFields()
{
    using M = MOVCOMMCommand;
    // A function-local static, so the table is built once on first use and shared by every MOVCOMM
    // read and write. The owned entries hand the binding objects to the instruction, whose
    // destructor frees them.
    static const auto table =
        ovk::FieldTable<M>()
            .text("moveType", &M::moveType)
            .real("V", &M::V)
            .integer("PL", &M::PL)
            .real("ACC", &M::ACC)
            .real("DEC", &M::DEC)
            .integer("vUnit", &M::vUnit)
            .integer("time", &M::time)
            // A binding object that is absent becomes a literal of the flat
            // member. The speed stays in mm/s: "vUnit" is not consulted.
            .owned<ParaAccCommand>("ParaACC", &M::ParaACC,
                                   [](ParaAccCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "ACC"); })
            .owned<ParaVCommand>("ParaV", &M::ParaV,
                                 [](ParaVCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "V"); })
            .owned<ParaDecCommand>("ParaDEC", &M::ParaDEC,
                                   [](ParaDecCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "DEC"); })
            // "time" is an integer in the flat field but a real in the binding.
            .owned<ParaTimeCommand>("ParaTIME", &M::ParaTIME,
                                    [](ParaTimeCommand& b, const Json::Value& j) { b.data = ovk::readReal(j, "time"); })
            .owned<ParaPlCommand>("ParaPL", &M::ParaPL,
                                  [](ParaPlCommand& b, const Json::Value& j) { b.data = ovk::readInt(j, "PL"); });
    return table;
}

const ovk::FieldTable<EXTMOVCommand>& extmovFields()
{
    using E = EXTMOVCommand;
    static const auto table = ovk::FieldTable<E>()
        .integer("extaxle", &E::extaxle)
        .integer("movtype", &E::movtype)
        .integer("speedtype", &E::speedtype)
        .text("varname", &E::varname)
        .real("handvalue", &E::handvalue)
        .real("speedproportionfactor", &E::speedproportionfactor);
    return table;
}

const ovk::FieldTable<READLINEARCommand>& readLinearFields()
{
    using R = READLINEARCommand;
    static const auto table = ovk::FieldTable<R>().integer("vartype", &R::vartype).text("varname", &R::varname);
    return table;
}

const ovk::FieldTable<GEARINCommand>& gearinFields()
{
    using G = GEARINCommand;
    static const auto table = ovk::FieldTable<G>()
        .integer("mainAxle", &G::mainAxle)
        .integer("followAxle", &G::followAxle)
        .real("proportionfactor", &G::proportionfactor);
    return table;
}

const ovk::FieldTable<MRESETCommand>& mresetFields()
{
    static const auto table = ovk::FieldTable<MRESETCommand>().integer("exterAxis", &MRESETCommand::exterAxis);
    return table;
}

const ovk::FieldTable<DragCommand>& dragFields()
{
    using D = DragCommand;
    static const auto table =
        ovk::FieldTable<D>().text("trackName", &D::trackName).integer("trackSpeed", &D::trackSpeed);
    return table;
}

// Runs during static initialisation, before any lookup can happen. The maker stores the kind it is
// given in the new object, and the printing methods branch on that kind.
const ovk::CommandKinds s_movcommKinds({101}, [](Command::Type t) -> Command* { return new MOVCOMMCommand(t); });
// One class serves both kinds of each pair. The opening and closing forms differ only by the
// stored type, so a single field table reads and writes both.
const ovk::CommandKinds s_extmovKinds({144, 145}, [](Command::Type t) -> Command* { return new EXTMOVCommand(t); });
const ovk::CommandKinds s_readLinearKinds({146, 147},
                                          [](Command::Type t) -> Command* { return new READLINEARCommand(t); });
const ovk::CommandKinds s_gearinKinds({148, 150}, [](Command::Type t) -> Command* { return new GEARINCommand(t); });
const ovk::CommandKinds s_mresetKinds({149}, [](Command::Type t) -> Command* { return new MRESETCommand(t); });
const ovk::CommandKinds s_dragKinds({172}, [](Command::Type t) -> Command* { return new DragCommand(t); });

} // namespace

// ---- MOVCOMM --------------------------------------------------------------

MOVCOMMCommand::~MOVCOMMCommand()
{
    // Each binding is owned by this instruction. Deleting a null pointer does nothing, so an
    // instruction built without bindings is destroyed without trouble.
    delete ParaV;
    delete ParaACC;
    delete ParaDEC;
    delete ParaTIME;
    delete ParaPL;
}

std::string MOVCOMMCommand::toString() const
{
    ovk::LineBuilder line;
    // Any kind other than CMD_MOVCOMM gets no words, only what finish adds.
    if (type != CMD_MOVCOMM)
        return line.finish(*this);
    line << "MOVCOMM ";
    // A missing binding (an instruction built without them) writes the
    // literal that reading its JSON would make of the flat member.
    // Any move word the reader takes (Mov and a capital letter) is written
    // back with its speed.
    if (ovk::isMoveWord(moveType))
        line << ' ' << moveType << ' '
             << (ParaV ? ParaV->toString() : ParaVCommand::text(0, V, std::string(), 1));
    // The four trailing bindings are always written, taken from the object when present and
    // otherwise from the flat member. The speed is written only after a recognised move word.
    line << (ParaPL ? ParaPL->toString() : ParaPlCommand::text(0, PL, std::string()))
         << (ParaACC ? ParaACC->toString() : ParaAccCommand::text(0, ACC, std::string()))
         << (ParaDEC ? ParaDEC->toString() : ParaDecCommand::text(0, DEC, std::string()))
         << (ParaTIME ? ParaTIME->toString() : ParaTimeCommand::text(0, time, std::string()));
    return line.finish(*this);
}

Json::Value MOVCOMMCommand::toJson() const
{
    // The base JSON comes first, and the table writes its keys into that object, so both sets of
    // keys end up side by side.
    return movcommFields().write(*this, Command::toJson());
}

void MOVCOMMCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    // Reading follows the order toJson writes in: base fields first, then this family's keys and
    // bindings.
    Command::paraFormJson(json, job);
    movcommFields().read(*this, json, job);
}

// ---- EXTMOV / ENDEXTMOV ---------------------------------------------------

std::string EXTMOVCommand::lineWithAxis(const std::string& axis) const
{
    ovk::LineBuilder line;
    if (type == CMD_EXTMOV) {
        // movtype 0 follows at a speed factor. movtype 1 runs at a constant speed, given as a
        // number when speedtype is 0 or as a variable name when it is 1. Any other pair, such as
        // movtype 1 with speedtype 2, appends nothing.
        if (movtype == 0)
            line << "EXTMOV " << axis << " FOLLOW " << speedproportionfactor;
        else if (movtype == 1 && speedtype == 0)
            line << "EXTMOV " << axis << " CONST " << handvalue;
        else if (movtype == 1 && speedtype == 1)
            line << "EXTMOV " << axis << " CONST " << varname;
    } else if (type == CMD_ENDEXTMOV) {
        line << "ENDEXTMOV";
    }
    return line.finish(*this);
}

std::string EXTMOVCommand::toString() const
{
    // Program text shows the axis as its bare number, for example extaxle 2 gives "EXTMOV 2
    // FOLLOW" followed by the factor.
    return lineWithAxis(std::to_string(extaxle));
}

std::string EXTMOVCommand::toTeachBoxString() const
{
    // The teach box names only axes 1 to 3, each with an O prefix, so axis 2 appears as "O2". An
    // EXTMOV on any other axis shows an empty body. ENDEXTMOV passes this check for any axis,
    // because it ignores the axis.
    if (type == CMD_EXTMOV && (extaxle < 1 || extaxle > 3))
        return ovk::LineBuilder().finish(*this);
    return lineWithAxis("O" + std::to_string(extaxle));
}

Json::Value EXTMOVCommand::toJson() const
{
    return extmovFields().write(*this, Command::toJson());
}

void EXTMOVCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    extmovFields().read(*this, json, job);
}

// ---- READLINEAR / ENDREADLINEAR -------------------------------------------

std::string READLINEARCommand::toString() const
{
    ovk::LineBuilder line;
    // vartype is read from and written to JSON but never printed.
    if (type == CMD_READLINEAR)
        line << "READLINEAR " << varname;
    else if (type == CMD_ENDREADLINEAR)
        line << "ENDREADLINEAR";
    return line.finish(*this);
}

Json::Value READLINEARCommand::toJson() const
{
    return readLinearFields().write(*this, Command::toJson());
}

void READLINEARCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    readLinearFields().read(*this, json, job);
}

// ---- GEARIN / ENDGEARIN ---------------------------------------------------

std::string GEARINCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_GEARIN)
        line << "GEARIN " << mainAxle << ' ' << followAxle << ' ' << proportionfactor;
    else if (type == CMD_ENDGEARIN)
        line << "ENDGEARIN";
    return line.finish(*this);
}

Json::Value GEARINCommand::toJson() const
{
    return gearinFields().write(*this, Command::toJson());
}

void GEARINCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    gearinFields().read(*this, json, job);
}

// ---- MRESET ---------------------------------------------------------------

std::string MRESETCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_MRESET)
        line << "MRESET " << exterAxis;
    return line.finish(*this);
}

Json::Value MRESETCommand::toJson() const
{
    return mresetFields().write(*this, Command::toJson());
}

void MRESETCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    mresetFields().read(*this, json, job);
}

// ---- DRAG_TRAJECTORY ------------------------------------------------------

std::string DragCommand::toString() const
{
    ovk::LineBuilder line;
    if (type == CMD_DRAG_TRAJECTORY)
        line << "DRAG_TRAJECTORY " << ovk::lineText(ovk::noteBlock(trackName)) << ' ' << trackSpeed;
    return line.finish(*this);
}

Json::Value DragCommand::toJson() const
{
    return dragFields().write(*this, Command::toJson());
}

void DragCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    dragFields().read(*this, json, job);
}
