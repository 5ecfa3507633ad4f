/*
 * Writes seam-finding and touch-search instructions as job-file lines and moves them to and from
 * JSON. Each class's JSON members live in a field table built once on first use; toJson writes the
 * base Command members and then the table, and paraFormJson reads the base members and then the
 * table. Two kind lists tie the type numbers 134 to 139 and 151 to 157 to constructors of the two
 * classes. For SEARCH_CALC the line's item list follows the keys actually held, so the line reads
 * back to the same keys.
 */
#include "seamcommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"
#include "motionparams.h"
#include "robotpos.h"

namespace {

const ovk::FieldTable<SeamFindCommand>& seamFields()
{
    using S = SeamFindCommand;
    // A function-local static, built on the first call and shared by every instruction of these
    // kinds; all ten members are plain integers.
    static const auto table = ovk::FieldTable<S>()
        .integer("m_searchNetID", &S::m_searchNetID)
        .integer("m_searchProID", &S::m_searchProID)
        .integer("m_searchCorrect", &S::m_searchCorrect)
        .integer("m_searchFeaturePA", &S::m_searchFeaturePA)
        .integer("m_searchFeaturePB", &S::m_searchFeaturePB)
        .integer("m_searchFeaturePC", &S::m_searchFeaturePC)
        .integer("m_searchWorkPieNum", &S::m_searchWorkPieNum)
        .integer("m_searchtaskNum", &S::m_searchtaskNum)
        .integer("m_searchUserCoord", &S::m_searchUserCoord)
        .integer("m_searchToolCoord", &S::m_searchToolCoord);
    return table;
}

const ovk::FieldTable<SEARCHCommand>& searchFields()
{
    using S = SEARCHCommand;
    // Besides plain members the table holds three motion bindings and the embedded position, so a
    // read replaces pointers that this instruction later frees in its destructor.
    static const auto table = ovk::FieldTable<S>()
        .text("position1Id", &S::position1Id)
        .text("position2Id", &S::position2Id)
        .text("position3Id", &S::position3Id)
        .text("position4Id", &S::position4Id)
        .text("position5Id", &S::position5Id)
        .text("position6Id", &S::position6Id)
        .text("positionOutId", &S::positionOutId)
        .real("length", &S::length)
        .integer("ID", &S::ID)
        .integer("tableID", &S::tableID)
        .integer("senseType", &S::senseType)
        .integer("pointEffet", &S::pointEffet)
        .integer("artifactType", &S::artifactType)
        .integer("calculType", &S::calculType)
        .integer("coordNum", &S::coordNum)
        .integer("searchParacoordinate", &S::searchParacoordinate)
        .real("velocity", &S::velocity)
        .integer("pl", &S::pl)
        .real("acc", &S::acc)
        .real("delay", &S::delay)
        .integer("posidtype", &S::posidtype)
        .text("posidname", &S::posidname)
        // Made anew on every read; without its object a binding becomes a
        // literal of the plain member of the same parameter.
        .owned<ParaAccCommand>("ParaACC", &S::ParaACC,
                               [](ParaAccCommand& p, const Json::Value& j) { p.data = ovk::readReal(j, "acc"); })
        .owned<ParaVCommand>("ParaV", &S::ParaV,
                             [](ParaVCommand& p, const Json::Value& j) { p.data = ovk::readReal(j, "velocity"); })
        .owned<ParaPlCommand>("ParaPL", &S::ParaPL,
                              [](ParaPlCommand& p, const Json::Value& j) { p.data = ovk::readInt(j, "pl"); })
        // Written whenever set; read back only for the dynamic search.
        .position(&S::robotPos, &S::ownsRobotPos, [](const S& s) { return s.type == Command::CMD_SEARCH_DYNAMIC; });
    return table;
}

// Each number in the list is built by the lambda, which passes that number on to the constructor.
const ovk::CommandKinds s_seamKinds({134, 135, 136, 137, 138, 139},
                                    [](Command::Type t) -> Command* { return new SeamFindCommand(t); });
const ovk::CommandKinds s_searchKinds({151, 152, 153, 154, 155, 156, 157},
                                      [](Command::Type t) -> Command* { return new SEARCHCommand(t); });

} // namespace

// ---- SeamFindCommand ------------------------------------------------------

std::string SeamFindCommand::toString() const
{
    ovk::LineBuilder line;
    // Each kind writes only the members its line uses, so SEARCH_OFF writes just the ID; any other
    // type adds no text before finish.
    switch (type) {
    case CMD_SEARCH_INITIALIZE:
        line << "SEARCH_INITIALIZE ID = " << m_searchNetID << " PRO = " << m_searchProID << " CORR = "
             << m_searchCorrect;
        break;
    case CMD_SEARCH_MEASURE:
        line << "SEARCH_MEASURE ID = " << m_searchNetID << " POINT = " << m_searchFeaturePA << " PART = "
             << m_searchWorkPieNum << " TASK = " << m_searchtaskNum;
        break;
    case CMD_SEARCH_CORR:
        line << "SEARCH_CORR ID = " << m_searchNetID << " POINTA = " << m_searchFeaturePA << " POINTB = "
             << m_searchFeaturePB << " POINTC = " << m_searchFeaturePC;
        break;
    case CMD_SEARCH_CANCELCORR:
        line << "SEARCH_CANCELCORR ID = " << m_searchNetID << " USER = " << m_searchUserCoord;
        break;
    case CMD_SEARCH_CALBR:
        line << "SEARCH_CALBR ID = " << m_searchNetID << " USER = " << m_searchUserCoord << " PART = "
             << m_searchWorkPieNum << " TASK = " << m_searchtaskNum << " TOOL = " << m_searchToolCoord;
        break;
    case CMD_SEARCH_OFF: line << "SEARCH_OFF ID = " << m_searchNetID; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value SeamFindCommand::toJson() const
{
    // The base Command JSON is built first and the table adds its members to that same object.
    return seamFields().write(*this, Command::toJson());
}

void SeamFindCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    seamFields().read(*this, json, job);
}

// ---- SEARCHCommand --------------------------------------------------------

SEARCHCommand::~SEARCHCommand()
{
    // Deleting a null pointer does nothing, so an instruction built by the constructor, which
    // never got its bindings, is destroyed the same way.
    delete ParaV;
    delete ParaACC;
    delete ParaPL;
    // A position of the job's store stays with the job.
    ovk::releasePosition(robotPos, ownsRobotPos);
}

namespace {

// The position list of SEARCH_CALC after "TYPE = n"; every item preceded by
// one blank.
void writeCalcItems(ovk::LineBuilder& line, const SEARCHCommand& s)
{
    // Pointers to the six key members let the lists below be written by count, always starting at
    // position1Id.
    const std::string* const p[6] = {&s.position1Id, &s.position2Id, &s.position3Id,
                                     &s.position4Id, &s.position5Id, &s.position6Id};
    auto keys = [&](int count) {
        for (int i = 0; i < count; ++i)
            line << ' ' << *p[i];
    };
    // The reader takes the list by its shape, whatever the type says: when
    // the keys held are not the ones the type's own list writes (a hand-made
    // line, or one whose type was changed), the list is written in the shape
    // that reads back to these keys, so no key is lost and no slot is left
    // empty.
    int held = 0;
    // held counts keys from position1Id up to the first empty one; gap notes a non-empty key after
    // it, so keys 1, 2 and 4 give held 2 and gap true.
    while (held < 6 && !p[held]->empty())
        ++held;
    bool gap = false;
    for (int i = held; i < 6; ++i)
        gap = gap || !p[i]->empty();
    const bool out = !s.positionOutId.empty();
    // ownKeys and ownOut describe the list the type itself writes; ownKeys stays -1 for a PART
    // other than 0 or 1 or an unknown TYPE, which never equals held.
    int ownKeys = -1;
    bool ownOut = false;
    if (s.artifactType == 1) {
        ownKeys = 3;
        ownOut = true;
    } else if (s.artifactType == 0) {
        switch (s.calculType) {
        case 0: ownKeys = 1; ownOut = true; break;
        case 1: case 7: case 9: ownKeys = 2; ownOut = true; break;
        case 2: case 5: ownKeys = 3; break;
        case 3: ownKeys = 3; ownOut = true; break;
        case 4: ownKeys = 4; ownOut = true; break;
        case 6: case 10: case 11: ownKeys = 4; break;
        case 8: ownKeys = 6; break;
        default: break;
        }
    }
    // With no gap and a shape unlike the type's own, the held keys are written as they are. PART 0
    // TYPE 5 (three keys, no result) holding four keys and no result writes the four keys,
    // searchParacoordinate when it is not 1, then coordNum.
    if (!gap && !(held == ownKeys && out == ownOut)) {
        // One to four keys with a result: length goes between the keys and the result only when
        // there are exactly two keys and it is non-zero.
        if (out && held >= 1 && held <= 4) {
            keys(held);
            if (held == 2 && s.length != 0.0)
                line << ' ' << s.length;
            line << ' ' << s.positionOutId;
            return;
        }
        // Without a result only three, four or six keys form a list; other counts fall through to
        // the type's own list.
        if (!out && (held == 3 || held == 4 || held == 6)) {
            keys(held);
            if (held == 4 && s.searchParacoordinate != 1)
                line << ' ' << s.searchParacoordinate;
            line << ' ' << s.coordNum;
            return;
        }
    }
    // A gap, a matching shape or a shape with no list of its own ends here, where the type's own
    // list is written even if some of its keys are empty.
    if (s.artifactType == 1) {
        keys(3);
        line << ' ' << s.positionOutId;
        return;
    }
    // A PART other than 0 or 1 adds no items.
    if (s.artifactType != 0)
        return;
    switch (s.calculType) {
    case 0: keys(1); line << ' ' << s.positionOutId; break;
    case 1:
    case 7: keys(2); line << ' ' << s.positionOutId; break;
    case 2:
    case 5: keys(3); line << ' ' << s.coordNum; break;
    case 3: keys(3); line << ' ' << s.positionOutId; break;
    case 4: keys(4); line << ' ' << s.positionOutId; break;
    case 6: keys(4); line << ' ' << s.coordNum; break;
    case 8: keys(6); line << ' ' << s.coordNum; break;
    // When this case is reached, length is written even when it is zero.
    case 9: keys(2); line << ' ' << s.length << ' ' << s.positionOutId; break;
    case 10: keys(4); line << ' ' << s.searchParacoordinate << ' ' << s.coordNum; break;
    // TYPE 11 differs from TYPE 10 only in the two blanks before searchParacoordinate.
    case 11: keys(4); line << "  " << s.searchParacoordinate << ' ' << s.coordNum; break;
    default: break;
    }
}

} // namespace

std::string SEARCHCommand::toString() const
{
    ovk::LineBuilder line;
    switch (type) {
    case CMD_SEARCH_START: line << "SEARCH_START ID = " << ID << " TYPE = " << senseType; break;
    case CMD_SEARCH_STATIC:
        line << "SEARCH_STATIC ID = " << ID << ' ' << tableID << ' ' << positionOutId << ' ' << delay;
        break;
    case CMD_SEARCH_DYNAMIC: {
        // A posidtype other than 0 or 1 adds no text for this kind before finish.
        if (posidtype != 0 && posidtype != 1)
            break;
        // posidtype 0 writes the key in position1Id, 1 the name in posidname.
        const std::string& name = posidtype == 0 ? position1Id : posidname;
        // The reader takes the mode from TYPE and the form from its items:
        // the table form needs its result position; any other mode is
        // written in the speed form with its own TYPE, as it reads back.
        if (pointEffet == 1 && !positionOutId.empty()) {
            line << "SEARCH_DYNAMIC " << name << " ID = " << ID << ' ' << tableID << " TYPE = " << 1 << ' '
                 << positionOutId << ' ' << delay;
        } else {
            line << "SEARCH_DYNAMIC " << name << " ID = " << ID << " TYPE = " << pointEffet;
            // A search without its bindings (built by the constructor) writes
            // the literals a JSON read would make of its plain members.
            line << (ParaV ? ParaV->toString() : ParaVCommand::text(0, velocity, std::string(), 1));
            line << (ParaPL ? ParaPL->toString() : ParaPlCommand::text(0, pl, std::string()));
            line << (ParaACC ? ParaACC->toString() : ParaAccCommand::text(0, acc, std::string()));
        }
        break;
    }
    case CMD_SEARCH_CALC:
        line << "SEARCH_CALC PART = " << artifactType << " TYPE = " << calculType;
        writeCalcItems(line, *this);
        break;
    case CMD_SEARCH_END: line << "SEARCH_END ID = " << ID; break;
    case CMD_SEARCH_OFFSET: line << "SEARCH_OFFSET " << position1Id; break;
    case CMD_SEARCH_OFFSETEND: line << "SEARCH_OFFSETEND"; break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value SEARCHCommand::toJson() const
{
    return searchFields().write(*this, Command::toJson());
}

void SEARCHCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    // The base part is read before the table, so the table's position test sees type as it stands
    // after the base read.
    Command::paraFormJson(json, job);
    searchFields().read(*this, json, job);
}

RobotPos* SEARCHCommand::getRobotPos() const
{
    // The pointer may be a position of the job's store; ownsRobotPos, not the caller, decides
    // whether it is freed.
    return robotPos;
}
