/*
 * Serializes the press-tending instructions, which all share one class, to job-file lines and to
 * and from JSON, and pairs that class with each of its kinds. A single field table covers every
 * kind; its position entry applies only where isMovementType holds, and it ties robotPos and
 * ownsRobotPos together. toString splits on the same test: movement kinds write a target followed
 * by move items, and the other kinds pick a format through a switch over the type. The destructor
 * releases robotPos according to ownsRobotPos, so the two fields must be kept consistent whenever
 * either one is changed.
 */
#include "presscommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"
#include "robotpos.h"

namespace {

// Written by toString for a registered kind that the switch does not handle.
const char kUnknown[] = "#UNKNOWN COMMAND!!";

const ovk::FieldTable<NEWPUNCHCommand>& fields()
{
    using N = NEWPUNCHCommand;
    // One table serves every kind: apart from the position entry, the set of fields does not
    // depend on the type.
    static const auto table =
        ovk::FieldTable<N>()
            .text("positionId", &N::positionId)
            .position(&N::robotPos, &N::ownsRobotPos,
                      [](const N& n) { return NEWPUNCHCommand::isMovementType(n.type); })
            .real("V", &N::V)
            .integer("vUnit", &N::vUnit)
            .integer("pl", &N::pl)
            .integer("workstation", &N::workstation)
            .integer("fixture", &N::fixture)
            .text("moveType", &N::moveType)
            .integer("notice", &N::notice)
            .integer("time", &N::time)
            .integer("palletOn", &N::palletOn)
            .integer("ID", &N::ID)
            .integer("waitInValue", &N::waitInValue)
            .integer("waitInState", &N::waitInState)
            .integer("outValue", &N::outValue)
            .integer("outState", &N::outState)
            .integer("sync", &N::sync);
    return table;
}

// Every listed number builds a NEWPUNCHCommand. The type passed in becomes the instance's type,
// and every method branches on it.
const ovk::CommandKinds s_pressKinds({183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
                                      198, 199, 200, 201, 202, 205, 206},
                                     [](Command::Type t) -> Command* { return new NEWPUNCHCommand(t); });

const char* stationText(int workstation)
{
    // A workstation other than 0 or 1 writes no station word.
    switch (workstation) {
    case 0: return " LOCAL";
    case 1: return " PREV";
    default: return "";
    }
}

} // namespace

NEWPUNCHCommand::~NEWPUNCHCommand()
{
    // Only a position built for this instruction alone is freed; the job's
    // positions belong to the job.
    ovk::releasePosition(robotPos, ownsRobotPos);
}

bool NEWPUNCHCommand::isMovementType(int type)
{
    // Relies on the kinds from PH_TOPREVSAFEPOS to PH_REACHDROPPOS being consecutive in
    // Command::Type.
    return type >= CMD_PH_TOPREVSAFEPOS && type <= CMD_PH_REACHDROPPOS;
}

Json::Value NEWPUNCHCommand::toJson() const
{
    return fields().write(*this, Command::toJson());
}

void NEWPUNCHCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    fields().read(*this, json, job);
}

RobotPos* NEWPUNCHCommand::getRobotPos() const
{
    return robotPos;
}

std::string NEWPUNCHCommand::getRobotPosId() const
{
    return positionId;
}

std::string NEWPUNCHCommand::toString() const
{
    ovk::LineBuilder line;
    if (isMovementType(type)) {
        line << keyword(type);
        // Without a target (the keyword alone, as the reader takes it) the
        // move items cannot be written: the reader's move item starts with
        // a position key.
        if (positionId.empty()) {
            // The ID item is written only for the kinds from PH_TOPREVUPPOS onward, and only when
            // palletOn is 1.
            if (type >= CMD_PH_TOPREVUPPOS && palletOn == 1)
                line << " ID = " << ID;
            return line.finish(*this);
        }
        line << " " << positionId;
        // Another move type writes no move keyword: the speed then follows
        // the key directly.
        if (moveType == "MovJ")
            line << " MovJ VJ = ";
        else if (moveType == "MovL")
            line << " MovL V = ";
        else if (ovk::isMoveWord(moveType))
            // Another move word the reader took: written back with it.
            line << ' ' << moveType << " V = ";
        // Example: target P0005, moveType MovL and pl 2 give the keyword, then " P0005 MovL V = ",
        // then V, the unit text for vUnit, and " PL = 2".
        line << V << unitString(vUnit) << " PL = " << pl;
        if (type >= CMD_PH_TOPREVUPPOS && palletOn == 1)
            line << " ID = " << ID;
        const RobotPos::POSTYPE keyType = RobotPos::getPosKeyType(positionId);
        // SYNC is added only when the key's type is E or GE and the move is MovL. MovJ, or any
        // other move word, never writes it.
        if ((keyType == RobotPos::POS_E || keyType == RobotPos::POS_GE) && moveType == "MovL")
            line << " SYNC = " << sync;
        return line.finish(*this);
    }
    switch (type) {
    case CMD_PH_DEALBEFOREPICK:
    case CMD_PH_DEALBEFOREDROP:
    case CMD_PH_STARTPUNCH:
    case CMD_PH_WAITPUNCHDONE:
        line << keyword(type) << stationText(workstation);
        break;
    case CMD_PH_DEALAFTERPICK:
    case CMD_PH_DEALAFTERDROP:
        line << keyword(type) << stationText(workstation);
        // A notice other than 0 or 1 writes neither word.
        if (notice == 0)
            line << " NOTICE";
        else if (notice == 1)
            line << " UNNOTICE";
        break;
    case CMD_PH_FIXTUREOPEN:
    case CMD_PH_FIXTURECLOSE:
        line << keyword(type) << " FIXTURE_ID = " << fixture << " " << time;
        break;
    case CMD_PH_WAITDIN: {
        static const char* const kInputs[] = {nullptr,           nullptr,      " FIXTURE1CHECK ", " FIXTURE2CHECK ",
                                              " PREVALLOWPICK ", " LOCALALLOWDROP ", " SPAREDIN1 ", " SPAREDIN2 ",
                                              " SPAREDIN3 ",     " SPAREDIN4 "};
        line << "PH_WAITDIN";
        // Values 0 and 1 name a top position together with an ID. Values 2 to 9 index kInputs, so
        // its first two slots are never read. Any other value writes the state right after the
        // keyword.
        if (waitInValue == 0)
            line << " PREVTOPPOS ID = " << ID << " ";
        else if (waitInValue == 1)
            line << " LOCALTOPPOS ID = " << ID << " ";
        else if (waitInValue >= 2 && waitInValue <= 9)
            line << kInputs[waitInValue];
        line << waitInState;
        break;
    }
    case CMD_PH_DOUT: {
        static const char* const kOutputs[] = {" FIXTURE1PICK ", " FIXTURE2PICK ", " PICKCOMPLETE ", " LAYCOMPLETE ",
                                               " SPAREDOUT1 ",   " SPAREDOUT2 ",   " SPAREDOUT3 ",   " SPAREDOUT4 "};
        line << "PH_DOUT";
        // An outValue outside 0..7 writes only the state after the keyword.
        if (outValue >= 0 && outValue <= 7)
            line << kOutputs[outValue];
        line << outState;
        break;
    }
    case CMD_PH_MULTIPLEPUNON:
    case CMD_PH_MULTIPLEPUNOFF:
        line << keyword(type) << " ID = " << ID << " " << stationText(workstation);
        break;
    default:
        line << kUnknown;
        break;
    }
    return line.finish(*this);
}
