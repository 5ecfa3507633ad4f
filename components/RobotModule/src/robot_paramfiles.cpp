// The controller's parameter files (controller.json, Robot_A.json, ...) with
// their display titles, one table for controllers that drive several robots
// and one for single-robot controllers; the parameter-file list request; and
// the style sheets and paths of the host's menu-button pictures, which prefer
// a picture the user placed under change/img next to the application.
#include "robot.h"

#include "jsonwriter.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <json/value.h>

namespace {

// Prefix of the built-in menu pictures in the Qt resource system. It ends with a slash, so a file
// name is appended directly. Both picture getters fall back to it when no user picture exists.
const char kResourcePictures[] = ":/MenuBarImages/Resources/btnMenu/";

// Builds the path of a user picture from the application's directory, for example "run.png" gives
// "<application dir>/change/img/run.png". It does not check that the file exists; each caller does
// that with QFileInfo::exists.
QString replacementPicturePath(const QString& fileName)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/change/img/") + fileName;
}

} // namespace

// Fills both title tables, keyed by exact, case-sensitive file names. A lookup must spell the name
// the same way. QMap::insert replaces the value of an existing key, so calling this again leaves
// the same contents.
void Robot::initConfigFileNameMap()
{
    // Several robots: every per-robot file of robots 1 to 4.
    QMap<QString, QString>& multi = configFileNamesMulti;
    multi.insert(QStringLiteral("controller.json"), tr("控制器参数配置"));
    multi.insert(QStringLiteral("global.json"), tr("全局参数配置"));
    multi.insert(QStringLiteral("arctrack.json"), tr("电弧跟踪参数配置"));
    multi.insert(QStringLiteral("conveytrack.json"), tr("传送带跟踪参数配置"));
    multi.insert(QStringLiteral("externProgram.json"), tr("外部程序配置"));
    multi.insert(QStringLiteral("lasercut.json"), tr("激光切割参数配置"));
    multi.insert(QStringLiteral("lasertrack.json"), tr("激光跟踪参数配置"));
    multi.insert(QStringLiteral("polish.json"), tr("打磨参数配置"));
    multi.insert(QStringLiteral("positionExt_R1.json"), tr("机器人1全局外部轴点位参数配置"));
    multi.insert(QStringLiteral("positionExt_R2.json"), tr("机器人2全局外部轴点位参数配置"));
    multi.insert(QStringLiteral("positionExt_R3.json"), tr("机器人3全局外部轴点位参数配置"));
    multi.insert(QStringLiteral("positionExt_R4.json"), tr("机器人4全局外部轴点位参数配置"));
    multi.insert(QStringLiteral("position_R1.json"), tr("机器人1全局点位参数配置"));
    multi.insert(QStringLiteral("position_R2.json"), tr("机器人2全局点位参数配置"));
    multi.insert(QStringLiteral("position_R3.json"), tr("机器人3全局点位参数配置"));
    multi.insert(QStringLiteral("position_R4.json"), tr("机器人4全局点位参数配置"));
    multi.insert(QStringLiteral("R1palletparameter.json"), tr("机器人1码垛参数配置"));
    multi.insert(QStringLiteral("R2palletparameter.json"), tr("机器人2码垛参数配置"));
    multi.insert(QStringLiteral("R3palletparameter.json"), tr("机器人3码垛参数配置"));
    multi.insert(QStringLiteral("R4palletparameter.json"), tr("机器人4码垛参数配置"));
    multi.insert(QStringLiteral("R1spray.json"), tr("机器人1喷涂参数配置"));
    multi.insert(QStringLiteral("R2spray.json"), tr("机器人2喷涂参数配置"));
    multi.insert(QStringLiteral("R3spray.json"), tr("机器人3喷涂参数配置"));
    multi.insert(QStringLiteral("R4spray.json"), tr("机器人4喷涂参数配置"));
    multi.insert(QStringLiteral("remoteDataUpload.json"), tr("数据上传参数配置"));
    multi.insert(QStringLiteral("Robot_A.json"), tr("机器人1参数配置"));
    multi.insert(QStringLiteral("Robot_B.json"), tr("机器人2参数配置"));
    multi.insert(QStringLiteral("Robot_C.json"), tr("机器人3参数配置"));
    multi.insert(QStringLiteral("Robot_D.json"), tr("机器人4参数配置"));
    multi.insert(QStringLiteral("toolFrame_A.json"), tr("机器人1工具手参数配置"));
    multi.insert(QStringLiteral("toolFrame_B.json"), tr("机器人2工具手参数配置"));
    multi.insert(QStringLiteral("toolFrame_C.json"), tr("机器人3工具手参数配置"));
    multi.insert(QStringLiteral("toolFrame_D.json"), tr("机器人4工具手参数配置"));
    multi.insert(QStringLiteral("touchsearch.json"), tr("触碰寻位参数配置"));
    multi.insert(QStringLiteral("userFrame_A.json"), tr("机器人1用户坐标参数配置"));
    multi.insert(QStringLiteral("userFrame_B.json"), tr("机器人2用户坐标参数配置"));
    multi.insert(QStringLiteral("userFrame_C.json"), tr("机器人3用户坐标参数配置"));
    multi.insert(QStringLiteral("userFrame_D.json"), tr("机器人4用户坐标参数配置"));
    multi.insert(QStringLiteral("variant.json"), tr("全局数值变量配置"));
    multi.insert(QStringLiteral("vision.json"), tr("视觉参数配置"));
    multi.insert(QStringLiteral("weavparameter.json"), tr("摆焊参数配置"));
    multi.insert(QStringLiteral("weldcraft.json"), tr("焊接工艺参数配置"));
    multi.insert(QStringLiteral("modbusAddr.json"), tr("MODBUS参数配置"));
    multi.insert(QStringLiteral("userDefinedProfile.json"), tr("用户自定义配置"));
    multi.insert(QStringLiteral("punch.json"), tr("冲压工艺配置"));
    multi.insert(QStringLiteral("msg_comm.json"), tr("TCP通讯配置"));
    multi.insert(QStringLiteral("slaveTypeLib.json"), tr("伺服自定义添加配置"));

    // One robot: robot 1's file of each per-robot family, titled without the
    // robot's number.
    QMap<QString, QString>& single = configFileNamesSingle;
    // The single table lists only robot 1's files. With one robot, names such as "Robot_B.json" or
    // "position_R2.json" are therefore not recognised.
    single.insert(QStringLiteral("controller.json"), tr("控制器参数配置"));
    single.insert(QStringLiteral("global.json"), tr("全局参数配置"));
    single.insert(QStringLiteral("arctrack.json"), tr("电弧跟踪参数配置"));
    single.insert(QStringLiteral("conveytrack.json"), tr("传送带跟踪参数配置"));
    single.insert(QStringLiteral("externProgram.json"), tr("外部程序配置"));
    single.insert(QStringLiteral("lasercut.json"), tr("激光切割参数配置"));
    single.insert(QStringLiteral("lasertrack.json"), tr("激光跟踪参数配置"));
    single.insert(QStringLiteral("polish.json"), tr("打磨参数配置"));
    single.insert(QStringLiteral("positionExt_R1.json"), tr("全局外部轴点位参数配置"));
    single.insert(QStringLiteral("position_R1.json"), tr("全局点位参数配置"));
    single.insert(QStringLiteral("R1palletparameter.json"), tr("码垛参数配置"));
    single.insert(QStringLiteral("R1spray.json"), tr("喷涂参数配置"));
    single.insert(QStringLiteral("remoteDataUpload.json"), tr("数据上传参数配置"));
    single.insert(QStringLiteral("Robot_A.json"), tr("参数配置"));
    single.insert(QStringLiteral("toolFrame_A.json"), tr("工具手参数配置"));
    single.insert(QStringLiteral("touchsearch.json"), tr("触碰寻位参数配置"));
    single.insert(QStringLiteral("userFrame_A.json"), tr("用户坐标参数配置"));
    single.insert(QStringLiteral("variant.json"), tr("全局数值变量配置"));
    single.insert(QStringLiteral("vision.json"), tr("视觉参数配置"));
    single.insert(QStringLiteral("weavparameter.json"), tr("摆焊参数配置"));
    single.insert(QStringLiteral("weldcraft.json"), tr("焊接工艺参数配置"));
    single.insert(QStringLiteral("modbusAddr.json"), tr("MODBUS参数配置"));
    single.insert(QStringLiteral("userDefinedProfile.json"), tr("用户自定义配置"));
    single.insert(QStringLiteral("punch.json"), tr("冲压工艺配置"));
    single.insert(QStringLiteral("msg_comm.json"), tr("TCP通讯配置"));
    single.insert(QStringLiteral("slaveTypeLib.json"), tr("伺服自定义添加配置"));
}

// Sends the request and returns at once, without waiting for any reply. The list it asks for is
// not handled in this method.
void Robot::getConFigFileNameList(bool isExport)
{
    // The request belongs to the controller of the current facade, whichever
    // object it is called on; without one there is no controller to ask.
    Robot* target = currentInstance();
    if (!target)
        return;
    // The request carries one boolean member, "isExport", passed through from the caller
    // unchanged.
    Json::Value request(Json::objectValue);
    request["isExport"] = isExport;
    target->sendCommandData(0x5507, ovk::compactPayload(request));
}

bool Robot::checkConFigFileName(QString name) const
{
    // The table depends on robotSum. A value of 0 or 1 selects the single-robot table, and 2 or
    // more selects the multi-robot table. Example: "Robot_B.json" gives true with robotSum 2 and
    // false with robotSum 1.
    const QMap<QString, QString>& table = robotSum.load() <= 1 ? configFileNamesSingle : configFileNamesMulti;
    return table.contains(name);
}

QString Robot::getChineseConFigFileName(QString name) const
{
    // Looked up without inserting: asking for an unknown name leaves the
    // table as it was.
    const QMap<QString, QString>& table = robotSum.load() <= 1 ? configFileNamesSingle : configFileNamesMulti;
    // For a name missing from the chosen table, QMap::value returns an empty QString. Every listed
    // title is non-empty, so an empty result means the name is not known.
    return table.value(name);
}

QString Robot::getPagePicture(QString name) const
{
    // The name comes without an extension, and ".png" is appended. The check runs on every call,
    // so a picture placed under change/img while the program runs is used the next time this is
    // called.
    const QString path = replacementPicturePath(name + QStringLiteral(".png"));
    if (QFileInfo::exists(path))
        return QStringLiteral("border-image: url(") + path + QStringLiteral(");color:rgb(255,255,255);");
    // Fallback example: name "run" gives "border-image:
    // url(:/MenuBarImages/Resources/btnMenu/run.png);color:rgb(255,255,255);".
    return QStringLiteral("border-image: url(") + QLatin1String(kResourcePictures) + name
        + QStringLiteral(".png);color:rgb(255,255,255);");
}

// Unlike getPagePicture, the name must already include its extension. The result is a bare path,
// not a style sheet.
QString Robot::getPagePictureIcon(QString name) const
{
    const QString path = replacementPicturePath(name);
    // The user's picture takes precedence over the built-in resource of the same name.
    if (QFileInfo::exists(path))
        return path;
    // If the name is not present in the resources, the returned path still points there; nothing
    // checks it.
    return QLatin1String(kResourcePictures) + name;
}
