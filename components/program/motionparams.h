#pragma once
// Motion parameter bindings: speed, acceleration, deceleration, smoothing
// (PL), time, spin and synchronisation of a motion instruction.
//
// A binding holds either a literal number (value 0, the number in data) or
// the name of a job or global variable that supplies the number at run
// time (value 1..6: I, D, B, GI, GD, GB). Each produces its piece of the
// instruction's line, beginning with its own blank, and converts to and
// from the small JSON object the instruction embeds ("ParaV", "ParaACC",
// ...). The instruction that holds a binding owns it and deletes it.
//
// The seven classes behave alike except for their prefix, the type of their
// number and the speed's unit, so they share ovk::MotionBinding; code that
// uses them names the concrete classes only.
#include <json/value.h>
#include <string>

namespace ovk {

template <class Data>
class MotionBinding {
public:
    virtual ~MotionBinding() = default;

    // The binding's piece of the instruction line.
    virtual std::string toString() const = 0;

    // Binds to the variable `name`: kind 1/2/3 for a name beginning with
    // I/D/B, 4/5/6 for GI/GD/GB; any other name (also an empty one or a bare
    // "G") keeps the kind. The number is left as it is.
    void setParaNameAndValue(std::string name);

    // {"value", "data", "varname"}, every member always written.
    Json::Value toJson() const;
    // Reads the same members; a missing or wrongly typed member reads as 0,
    // 0.0 or "". Never throws. An integer number is read as a real and
    // truncated toward zero.
    void paraFormJson(const Json::Value& obj);

    int value = 0;        // 0 literal; 1 I, 2 D, 3 B, 4 GI, 5 GD, 6 GB variable
    Data data = Data();   // the literal
    std::string varname;  // the variable when value != 0

protected:
    MotionBinding() = default;
    MotionBinding(const MotionBinding&) = default;
    MotionBinding& operator=(const MotionBinding&) = default;

    // `prefix` followed by the variable's name (value != 0) or the number.
    static std::string piece(const char* prefix, int value, Data data, const std::string& varname);
};

extern template class MotionBinding<double>;
extern template class MotionBinding<int>;

} // namespace ovk

// Speed. The unit is an index into the unit texts: 0 " cm/s", 1 " mm/s",
// 2 " %"; a speed in per cent is written with the keyword VJ, every other
// one with V. A speed bound to a variable carries no unit in the line.
class ParaVCommand : public ovk::MotionBinding<double> {
public:
    ParaVCommand() = default;
    ~ParaVCommand() override;
    std::string toString() const override;
    // The line piece of a speed with these parts (also for a move that has
    // no speed binding but a flat speed). A unit outside 0..2 writes no
    // unit text.
    static std::string text(int value, double data, const std::string& varname, int unit);

    // {"m_vUnit", "value", "data", "varname"}
    Json::Value toJson() const;
    // As the base, plus "m_vUnit" (a missing member reads as 0, cm/s).
    void paraFormJson(const Json::Value& obj);

    // The unit texts (the same table as Command::s_unitString).
    static const std::string (&s_unitString)[3];

    int m_vUnit = 1;
};

// " ACC = " and the number or name.
class ParaAccCommand : public ovk::MotionBinding<double> {
public:
    ParaAccCommand() = default;
    ~ParaAccCommand() override;
    std::string toString() const override;
    static std::string text(int value, double data, const std::string& varname);
};

// " DEC = " and the number or name.
class ParaDecCommand : public ovk::MotionBinding<double> {
public:
    ParaDecCommand() = default;
    ~ParaDecCommand() override;
    std::string toString() const override;
    static std::string text(int value, double data, const std::string& varname);
};

// " PL = " and the smoothing level (an integer) or name.
class ParaPlCommand : public ovk::MotionBinding<int> {
public:
    ParaPlCommand() = default;
    ~ParaPlCommand() override;
    std::string toString() const override;
    static std::string text(int value, int data, const std::string& varname);
};

// A blank and the time or name (no keyword).
class ParaTimeCommand : public ovk::MotionBinding<double> {
public:
    ParaTimeCommand() = default;
    ~ParaTimeCommand() override;
    std::string toString() const override;
    static std::string text(int value, double data, const std::string& varname);
};

// " SPIN = " and the number or name.
class ParaSpinCommand : public ovk::MotionBinding<double> {
public:
    ParaSpinCommand() = default;
    ~ParaSpinCommand() override;
    std::string toString() const override;
    static std::string text(int value, double data, const std::string& varname);
};

// " SYNC = " and the number (an integer) or name.
class ParaSyncCommand : public ovk::MotionBinding<int> {
public:
    ParaSyncCommand() = default;
    ~ParaSyncCommand() override;
    std::string toString() const override;
    static std::string text(int value, int data, const std::string& varname);
};
