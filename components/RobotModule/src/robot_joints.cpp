// Joint parameters: the controller's report of one joint (0x3B03) turned into
// the joint parameter text for host programs. Nothing is stored.
#include "robot.h"

#include "jsonread.h"
#include "numbertext.h"

#include <json/value.h>

using namespace ovk::jsonread;

namespace {

enum class JointFormat { General6, Fixed2, NumberRule };

struct JointField {
    const char* member;
    JointFormat format;
};

// The fifteen values of the text, in order, with their display forms.
const JointField kJointFields[] = {
    {"PosSWLimit", JointFormat::General6},
    {"NegSWLimit", JointFormat::General6},
    {"RatedVel", JointFormat::Fixed2},
    {"DeRatedVel", JointFormat::Fixed2},
    {"MaxRotSpeed", JointFormat::General6},
    {"MaxDeRotSpeed", JointFormat::General6},
    {"MaxAcc", JointFormat::Fixed2},
    {"MaxDecel", JointFormat::Fixed2},
    {"ReducRatio", JointFormat::General6},
    {"EncoderResolution", JointFormat::General6},
    {"RatedRotSpeed", JointFormat::General6},
    {"RatedDeRotSpeed", JointFormat::General6},
    {"BackLash", JointFormat::NumberRule},
    {"Direction", JointFormat::General6},
    {"AxisDirection", JointFormat::General6},
};

QByteArray formatValue(double value, JointFormat format)
{
    switch (format) {
    case JointFormat::Fixed2:
        return QString::number(value, 'f', 2).toUtf8();
    case JointFormat::NumberRule:
        return QByteArray::fromStdString(ovk::valueToString(value));
    case JointFormat::General6:
        break;
    }
    return QString::number(value, 'g', 6).toUtf8();
}

} // namespace

void Robot::wireJointParameters()
{
    connectLink(SIGNAL(receivedJointPara(QByteArray)), SLOT(robot_net_slot_jointPara(QByteArray)));
}

void Robot::robot_net_slot_jointPara(QByteArray data)
{
    Json::Value root;
    if (!parsePayload(data, root) || !has(root, "Joint"))
        return;
    const Json::Value& joint = member(root, "Joint");
    // A "Joint" that is no object carries no joint: dropped.
    if (!joint.isObject())
        return;

    const int axis = readInt(joint, "AxisNum");
    QByteArray text;
    for (const JointField& field : kJointFields)
        text.append(formatValue(readDouble(joint, field.member), field.format)).append(' ');
    if (has(joint, "reduce_ratio_enable"))
        text.append(readBool(joint, "reduce_ratio_enable") ? '1' : '0');
    emit robot_joint_para(axis, text);
}
