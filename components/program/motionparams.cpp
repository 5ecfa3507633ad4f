/*
 * Defines the shared body of the motion bindings and the seven concrete bindings.
 * MotionBinding<Data> converts the kind, number and name to and from JSON and builds a line piece
 * through piece(). Each concrete class's static text() is that piece with fixed parts, and
 * toString() calls it with the object's own members, so a move without a binding can write the
 * same text from its flat numbers.
 */
#include "motionparams.h"

#include "command.h"
#include "jsonaccess.h"
#include "linetext.h"

#include <iostream>
#include <type_traits>
#include <utility>

namespace ovk {

template <class Data>
void MotionBinding<Data>::setParaNameAndValue(std::string name)
{
    // The name is stored before its first letters are examined, so an unrecognised name such as
    // "X7" still replaces varname while value keeps its previous kind.
    varname = std::move(name);
    if (varname.empty())
        return;
    switch (varname[0]) {
    case 'I': value = 1; break;
    case 'D': value = 2; break;
    case 'B': value = 3; break;
    case 'G':
        // A bare "G" stops here; a name such as "GX" reaches the inner switch and also keeps the
        // kind.
        if (varname.size() < 2)
            break;
        switch (varname[1]) {
        case 'I': value = 4; break;
        case 'D': value = 5; break;
        case 'B': value = 6; break;
        default: break;
        }
        break;
    default: break;
    }
}

template <class Data>
Json::Value MotionBinding<Data>::toJson() const
{
    Json::Value json(Json::objectValue);
    json["value"] = value;
    json["data"] = data;
    json["varname"] = varname;
    return json;
}

template <class Data>
void MotionBinding<Data>::paraFormJson(const Json::Value& obj)
{
    value = readInt(obj, "value");
    // PL and SYNC bindings (Data is int) use the integer reader; the other five keep the real
    // number as read.
    if constexpr (std::is_same<Data, int>::value)
        data = readIntFromReal(obj, "data");
    else
        data = readReal(obj, "data");
    varname = readText(obj, "varname");
}

template <class Data>
std::string MotionBinding<Data>::piece(const char* prefix, int value, Data data, const std::string& varname)
{
    LineBuilder line;
    line << prefix;
    // Any nonzero kind, including one outside 1..6 read from JSON, writes the name instead of the
    // number; with kind 0 a name that is set is ignored.
    if (value != 0)
        line << varname;
    else
        line << data;
    return line.str();
}

// These explicit instantiations match the extern declarations in the header, so the template's
// members are compiled only in this file.
template class MotionBinding<double>;
template class MotionBinding<int>;

} // namespace ovk

// ---- speed ----

const std::string (&ParaVCommand::s_unitString)[3] = Command::s_unitString;

ParaVCommand::~ParaVCommand()
{
    // Prints a fixed message on every destruction; the six classes built by the macro below do the
    // same.
    std::cout << "析构 速度绑定变量" << "\n";
}

std::string ParaVCommand::text(int value, double data, const std::string& varname, int unit)
{
    // Units come from JSON unchecked: the unit text is looked up
    // bounds-checked ("" outside 0..2).
    const std::string& unitText = Command::unitString(unit);
    // With kind 0, unit 2 gives the prefix " VJ = ", the number and then " %"; unit 0 or 1 gives "
    // V = ", the number and then " cm/s" or " mm/s".
    const char* prefix = unit == 2 ? " VJ = " : " V = ";
    // A bound speed returns before the unit is appended, so a speed taken from a variable carries
    // no unit text, whatever m_vUnit holds.
    if (value != 0)
        return piece(prefix, value, data, varname);
    return piece(prefix, value, data, varname) + unitText;
}

std::string ParaVCommand::toString() const
{
    return text(value, data, varname, m_vUnit);
}

Json::Value ParaVCommand::toJson() const
{
    Json::Value json = MotionBinding<double>::toJson();
    json["m_vUnit"] = m_vUnit;
    return json;
}

void ParaVCommand::paraFormJson(const Json::Value& obj)
{
    m_vUnit = ovk::readInt(obj, "m_vUnit");
    MotionBinding<double>::paraFormJson(obj);
}

// ---- the other six ----

#define OVK_MOTION_BINDING(Class, DataT, prefix, message)                              \
    Class::~Class() { std::cout << message << "\n"; }                             \
    std::string Class::text(int value, DataT data, const std::string& varname)         \
    {                                                                                  \
        return piece(prefix, value, data, varname);                                    \
    }                                                                                  \
    std::string Class::toString() const { return text(value, data, varname); }

// Each use defines the destructor, the static text and toString of one class. ParaTimeCommand's
// prefix is a lone blank, so its piece is the bare number or name.
OVK_MOTION_BINDING(ParaAccCommand, double, " ACC = ", "析构 Acc加速度绑定变量")
OVK_MOTION_BINDING(ParaDecCommand, double, " DEC = ", "析构 Dec减速度绑定变量")
OVK_MOTION_BINDING(ParaPlCommand, int, " PL = ", "析构 PL平滑绑定变量")
OVK_MOTION_BINDING(ParaTimeCommand, double, " ", "析构 Time时间绑定变量")
OVK_MOTION_BINDING(ParaSpinCommand, double, " SPIN = ", "析构 Spin末梢旋转绑定变量")
OVK_MOTION_BINDING(ParaSyncCommand, int, " SYNC = ", "析构 Sync同步绑定变量")

#undef OVK_MOTION_BINDING
