// DH parameter reports: the kinematic (Denavit-Hartenberg) parameters, the
// coupling coefficients and the joint parameters that the controller reports
// for its current robot. Nothing is stored: each report becomes display
// texts, laid out by the robot kind the facade last learnt, and Qt signals.
// Both slots run queued on the host thread, in the order the reports came.
#include "robot.h"

#include "jsonread.h"
#include "numbertext.h"
#include "tcpconnectmodule.h"

#include <json/value.h>

using namespace ovk::jsonread;

namespace {

constexpr quint16 kDhResultQuery = 0x7205;

// Which of the two reports a DH list is built for (a few kinds differ).
enum class DhReport { Parameters, State };

// The four text forms of the display.
QString shortForm(double v) { return QString::number(v, 'g', 6); }
QString fixedForm(double v) { return QString::number(v, 'f', 2); }
QString ruleForm(double v) { return QString::fromUtf8(ovk::valueToString(v).c_str()); }

// Link i (1-based) of the "Link" array; a null value past its end or when
// "Link" is not an array.
const Json::Value& link(const Json::Value& root, int i)
{
    return element(member(root, "Link"), i - 1);
}

QString linkValue(const Json::Value& root, int i, const char* key)
{
    return shortForm(readDouble(link(root, i), key));
}

// A member of the "Link" object in short form (0 when "Link" is no object).
QString linkObject(const Json::Value& root, const char* key)
{
    return shortForm(readDouble(member(root, "Link"), key));
}

const char* const kCouplings[] = {"Couple_Coe_1_2", "Couple_Coe_2_3", "Couple_Coe_3_2", "Couple_Coe_3_4",
                                  "Couple_Coe_4_5", "Couple_Coe_4_6", "Couple_Coe_5_6"};

QString coupling(const Json::Value& root, const char* key)
{
    return ruleForm(readDouble(member(root, "CoupleCoe"), key));
}

void appendCouplings(QStringList& list, const Json::Value& root)
{
    for (const char* key : kCouplings)
        list << coupling(root, key);
}

void appendLinkObjects(QStringList& list, const Json::Value& root, int first, int last)
{
    for (int i = first; i <= last; ++i) {
        const QByteArray key = "L" + QByteArray::number(i);
        list << linkObject(root, key.constData());
    }
}

// The DH list of `type`; false when the kind has none.
bool buildDhList(RobotType type, DhReport report, const Json::Value& root, QStringList& list)
{
    // d1, a2, a3, d4, d6, a1: the head shared by the serial arms.
    const auto serialHead = [&] {
        list << linkValue(root, 1, "d") << linkValue(root, 2, "a") << linkValue(root, 3, "a")
             << linkValue(root, 4, "d") << linkValue(root, 6, "d") << linkValue(root, 1, "a");
    };
    // d1, d2, d3, a2, a3, empty.
    const auto cartesian1 = [&] {
        list << linkValue(root, 1, "d") << linkValue(root, 2, "d") << linkValue(root, 3, "d")
             << linkValue(root, 2, "a") << linkValue(root, 3, "a") << QString();
    };
    // d1, a2, a3, d4, d6, a1, couplings, theta5.
    const auto scara = [&] {
        serialHead();
        appendCouplings(list, root);
        list << linkValue(root, 5, "theta");
    };

    switch (type) {
    case R_GENERAL_6S:
        serialHead();
        list << linkValue(root, 5, "d");
        appendCouplings(list, root);
        list << linkValue(root, 5, "theta") << linkValue(root, 2, "d");
        return true;
    case R_GENERAL_6S_1:
        list << linkValue(root, 1, "d") << linkValue(root, 2, "a") << linkValue(root, 3, "a")
             << linkValue(root, 5, "d") << linkValue(root, 6, "d") << linkValue(root, 1, "a")
             << linkValue(root, 2, "d");
        appendCouplings(list, root);
        list << linkValue(root, 3, "theta") << linkValue(root, 5, "theta") << QString();
        return true;
    case R_SIXAXIS_SPRAY_BBR:
        appendLinkObjects(list, root, 1, 8);
        appendCouplings(list, root);
        list << QString();
        return true;
    case R_GENERAL_6S_2:
        appendLinkObjects(list, root, 1, 6);
        appendCouplings(list, root);
        list << QString();
        return true;
    case R_GENERAL_5S:
        serialHead();
        appendCouplings(list, root);
        list << linkValue(root, 5, "theta") << linkValue(root, 2, "d");
        return true;
    case R_SCARA:
    case R_SCARA_1:
    case R_SCARA_THREEAXIS:
    case R_SCARA_TWOAXIS:
        scara();
        return true;
    case R_FOUR_POLAR_COORDINATE_1:
        if (report == DhReport::Parameters)
            scara();
        else
            cartesian1();
        return true;
    case R_FOURAXIS_PALLET:
    case R_FOURAXIS:
    case R_FOUR_CARTESIAN_COORDINATE: {
        const Json::Value& limit = member(root, "dynamicLimit");
        list << linkValue(root, 1, "a") << linkValue(root, 2, "a") << linkValue(root, 3, "a")
             << linkValue(root, 4, "a") << linkValue(root, 4, "d") << coupling(root, "Couple_Coe_2_3")
             << coupling(root, "Couple_Coe_3_4") << shortForm(readDouble(limit, "max"))
             << shortForm(readDouble(limit, "min")) << linkValue(root, 3, "d");
        return true;
    }
    case R_FOURAXIS_PALLET_1: {
        appendLinkObjects(list, root, 1, 3);
        const Json::Value& ratio = member(member(root, "Link"), "conversionRatio");
        for (int i = 0; i < 3; ++i)
            list << shortForm(readDoubleAt(ratio, i));
        return true;
    }
    case R_THREE_CARTESIAN_COORDINATE:
        list << linkValue(root, 1, "a") << linkValue(root, 2, "a") << linkValue(root, 3, "a") << QString();
        return true;
    case R_THREE_CARTESIAN_COORDINATE_1:
        cartesian1();
        return true;
    case R_GENERAL_7S:
        appendLinkObjects(list, root, 1, 4);
        return true;
    case R_GANTRY_WELD:
        list << linkObject(root, "x_ratio") << linkObject(root, "y_ratio") << linkObject(root, "z_ratio")
             << linkObject(root, "L4") << linkObject(root, "L5");
        return true;
    case R_DELTA:
        appendLinkObjects(list, root, 1, report == DhReport::Parameters ? 4 : 5);
        return true;
    default:
        return false;
    }
}

// Number of joint records of a DH parameter report.
int jointCount(int type)
{
    switch (type) {
    case R_NULL:
        return 0;
    case R_GENERAL_7S:
        return 7;
    case R_GENERAL_6S:
    case R_GENERAL_6S_1:
    case R_SIXAXIS_SPRAY_BBR:
    case R_GENERAL_6S_2:
        return 6;
    case R_GENERAL_5S:
    case R_GANTRY_WELD:
        return 5;
    case R_SCARA_THREEAXIS:
    case R_THREE_CARTESIAN_COORDINATE:
    case R_THREE_CARTESIAN_COORDINATE_1:
        return 3;
    case R_SCARA_TWOAXIS:
        return 2;
    case R_GENERAL_1S:
        return 1;
    default:
        if ((type >= R_SCARA && type <= R_FOUR_POLAR_COORDINATE_1) || type == R_DELTA)
            return 4;
        return 1; // a value outside the enumeration
    }
}

bool isSixAxis(int type)
{
    return type >= R_GENERAL_6S && type <= R_GENERAL_6S_2;
}

// The record text of joint `index` (0-based): fifteen values, blank-joined.
QByteArray jointRecord(const Json::Value& joint, int index, int type)
{
    struct Field {
        const char* key;
        bool fixed;
    };
    static const Field fields[] = {
        {"PosSWLimit", false},  {"NegSWLimit", false},        {"RatedVel", true},
        {"DeRatedVel", true},   {"MaxRotSpeed", false},       {"MaxDeRotSpeed", false},
        {"MaxAcc", true},       {"MaxDecel", true},           {"ReducRatio", false},
        {"EncoderResolution", false}, {"RatedRotSpeed", false}, {"RatedDeRotSpeed", false},
        {"BackLash", false},    {"Direction", false},         {"AxisDirection", false},
    };
    QStringList parts;
    for (const Field& f : fields) {
        const double v = readDouble(joint, f.key);
        parts << (f.fixed ? fixedForm(v) : shortForm(v));
    }
    QString text = parts.join(QLatin1Char(' '));
    // Records 2 to 6 of the six-axis arms carry the reduction-ratio switch.
    if (isSixAxis(type) && index >= 1 && index <= 5) {
        text += QLatin1Char(' ');
        if (has(joint, "reduce_ratio_enable"))
            text += shortForm(static_cast<double>(readInt(joint, "reduce_ratio_enable")));
    }
    return text.toLatin1();
}

} // namespace

void Robot::wireDh()
{
    connectLink(SIGNAL(receivedDHParaValueRobot(QByteArray)), SLOT(robot_net_slot_DHParaValue(QByteArray)));
    connectLink(SIGNAL(recvDHparaState(QByteArray)), SLOT(robot_net_slot_dhParaState(QByteArray)));
}

void Robot::resultsInDHPara()
{
    sendCommandData(kDhResultQuery, QByteArray());
}

void Robot::robot_net_slot_DHParaValue(QByteArray data)
{
    const RobotType type = robotType;
    if (type == R_GENERAL_1S)
        return;
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "Joint"))
        return;

    QStringList list;
    if (buildDhList(type, DhReport::Parameters, root, list))
        emit robot_user_dhParaState(list);
    emit robot_user_dhcoord(QString::number(readInt(root, "upsideDown")));
    emit signal_robotUserDhpitch(readDouble(root, "pitch"));

    const Json::Value& joints = member(root, "Joint");
    const int n = jointCount(static_cast<int>(type));
    for (int i = 0; i < n; ++i) {
        const Json::Value& joint = element(joints, i);
        emit robot_joint_para(readInt(joint, "AxisNum"), jointRecord(joint, i, static_cast<int>(type)));
    }
    emit signal_DHreviewFinish();
}

void Robot::robot_net_slot_dhParaState(QByteArray data)
{
    const RobotType type = robotType;
    if (type == R_GENERAL_1S)
        return;
    Json::Value root;
    if (!parsePayload(data, root))
        return;

    QStringList list;
    if (buildDhList(type, DhReport::State, root, list))
        emit robot_user_dhParaState(list);
    emit robot_user_dhcoord(QString::number(readInt(root, "upsideDown")));
    emit signal_robotUserDhpitch(readDouble(root, "pitch"));
}
