#pragma once
// Field tables: one table per instruction class lists the class's own JSON
// members (member name = field name) and drives both directions:
//
//   // aitocommand.cpp
//   static const ovk::FieldTable<AITOCommand>& aitoFields()
//   {
//       static const auto table = ovk::FieldTable<AITOCommand>()
//           .integer("ain", &AITOCommand::ain)
//           .integer("aout", &AITOCommand::aout)
//           .real("para1", &AITOCommand::para1);
//       return table;
//   }
//   Json::Value AITOCommand::toJson() const
//   {
//       return aitoFields().write(*this, Command::toJson());
//   }
//   void AITOCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
//   {
//       Command::paraFormJson(json, job);
//       aitoFields().read(*this, json, job);
//   }
//
// Reading never throws and never changes the caller's JSON: a missing or
// wrongly typed member reads as 0, 0.0, false or "" (see jsonaccess.h), which
// replaces the constructor's default, as the JSON form prescribes.
// Written JSON is an object, so members come out in byte order of their
// names whatever order the table lists them in; the table order is the
// reading order.
#include "jsonaccess.h"
#include "robotpos.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ovk {

// How a list member is read back.
enum class ListRead {
    Append,   // elements are appended to what the list holds; a missing
              // member leaves the list as it was
    Replace,  // the list is emptied first (also when the member is missing)
};

template <class T>
struct NoDeduce {
    using type = T;
};

template <class C>
class FieldTable {
public:
    using Writer = std::function<void(const C&, Json::Value&)>;
    using Reader = std::function<void(C&, const Json::Value&, ProgramJOB*)>;

    // int <-> JSON integer
    FieldTable& integer(const char* name, int C::*field)
    {
        return add([=](const C& c, Json::Value& j) { j[name] = c.*field; },
                   [=](C& c, const Json::Value& j, ProgramJOB*) { c.*field = readInt(j, name); });
    }
    // double <-> JSON real (written by the number-to-text rule)
    FieldTable& real(const char* name, double C::*field)
    {
        return add([=](const C& c, Json::Value& j) { j[name] = c.*field; },
                   [=](C& c, const Json::Value& j, ProgramJOB*) { c.*field = readReal(j, name); });
    }
    // std::string <-> JSON text
    FieldTable& text(const char* name, std::string C::*field)
    {
        return add([=](const C& c, Json::Value& j) { j[name] = c.*field; },
                   [=](C& c, const Json::Value& j, ProgramJOB*) { c.*field = readText(j, name); });
    }
    // bool <-> JSON boolean
    FieldTable& boolean(const char* name, bool C::*field)
    {
        return add([=](const C& c, Json::Value& j) { j[name] = c.*field; },
                   [=](C& c, const Json::Value& j, ProgramJOB*) { c.*field = readBool(j, name); });
    }
    // int written as an integer, read as a real truncated toward zero
    FieldTable& intFromReal(const char* name, int C::*field)
    {
        return add([=](const C& c, Json::Value& j) { j[name] = c.*field; },
                   [=](C& c, const Json::Value& j, ProgramJOB*) { c.*field = readIntFromReal(j, name); });
    }
    // double written as a real, read as an integer (a real is truncated)
    FieldTable& realFromInt(const char* name, double C::*field)
    {
        return add([=](const C& c, Json::Value& j) { j[name] = c.*field; },
                   [=](C& c, const Json::Value& j, ProgramJOB*) { c.*field = readInt(j, name); });
    }

    // Fixed arrays: always written with all N elements; element i read from
    // index i (missing elements read as 0 / 0.0 / "").
    template <std::size_t N>
    FieldTable& integers(const char* name, int (C::*field)[N])
    {
        return add([=](const C& c, Json::Value& j) { j[name] = arrayOf(c.*field, N); },
                   [=](C& c, const Json::Value& j, ProgramJOB*) {
                       const Json::Value& a = memberOrNull(j, name);
                       for (std::size_t i = 0; i < N; ++i)
                           (c.*field)[i] = toInt(elementOrNull(a, Json::ArrayIndex(i)));
                   });
    }
    template <std::size_t N>
    FieldTable& reals(const char* name, double (C::*field)[N])
    {
        return add([=](const C& c, Json::Value& j) { j[name] = arrayOf(c.*field, N); },
                   [=](C& c, const Json::Value& j, ProgramJOB*) {
                       const Json::Value& a = memberOrNull(j, name);
                       for (std::size_t i = 0; i < N; ++i)
                           (c.*field)[i] = toReal(elementOrNull(a, Json::ArrayIndex(i)));
                   });
    }
    template <std::size_t N>
    FieldTable& texts(const char* name, std::string (C::*field)[N])
    {
        return add([=](const C& c, Json::Value& j) { j[name] = arrayOf(c.*field, N); },
                   [=](C& c, const Json::Value& j, ProgramJOB*) {
                       const Json::Value& a = memberOrNull(j, name);
                       for (std::size_t i = 0; i < N; ++i)
                           (c.*field)[i] = toText(elementOrNull(a, Json::ArrayIndex(i)));
                   });
    }

    // Variable-length lists: written only when not empty.
    FieldTable& intList(const char* name, std::vector<int> C::*field, ListRead mode)
    {
        return list<int>(name, field, mode, [](const Json::Value& v) { return toInt(v); });
    }
    FieldTable& realList(const char* name, std::vector<double> C::*field, ListRead mode)
    {
        return list<double>(name, field, mode, [](const Json::Value& v) { return toReal(v); });
    }

    // An owned object (a value binding such as ParaVarCommand, or any class
    // with `Json::Value toJson() const` and `void paraFormJson(const
    // Json::Value&)`). Written only when present. Reading always makes a new
    // object with T's defaults that replaces (and frees) the old one: it reads
    // the member when present, otherwise `fallback` fills it (for example a
    // literal taken from a plain member of the same parameter); without a
    // fallback it keeps T's defaults.
    template <class T>
    FieldTable& owned(const char* name, T* C::*field,
                      std::function<void(typename NoDeduce<T>::type&, const Json::Value&)> fallback = nullptr)
    {
        return add([=](const C& c, Json::Value& j) {
                       if (c.*field)
                           j[name] = (c.*field)->toJson();
                   },
                   [=](C& c, const Json::Value& j, ProgramJOB*) {
                       T* fresh = new T;
                       if (const Json::Value* m = findMember(j, name))
                           fresh->paraFormJson(*m);
                       else if (fallback)
                           fallback(*fresh, j);
                       delete (c.*field);
                       c.*field = fresh;
                   });
    }

    // The embedded position ("RobotPos", "noFile"; see robotpos.h).
    // `readsPosition`, when given, decides per object whether reading takes
    // the position at all (some kinds of a class carry none).
    FieldTable& position(RobotPos* C::*pos, bool C::*owned,
                         std::function<bool(const C&)> readsPosition = nullptr)
    {
        return add([=](const C& c, Json::Value& j) { writeEmbeddedPosition(j, c.*pos); },
                   [=](C& c, const Json::Value& j, ProgramJOB* job) {
                       if (!readsPosition || readsPosition(c))
                           readEmbeddedPosition(j, job, c.*pos, c.*owned);
                   });
    }

    // Anything else: a pair of functions (either may be null).
    FieldTable& custom(Writer write, Reader read)
    {
        return add(std::move(write), std::move(read));
    }

    // Adds the table's members to `json` (normally Command::toJson()).
    Json::Value write(const C& object, Json::Value json) const
    {
        if (!json.isObject())
            json = Json::Value(Json::objectValue);
        for (const Entry& e : m_entries) {
            if (e.write)
                e.write(object, json);
        }
        return json;
    }
    // Reads the table's members in table order.
    void read(C& object, const Json::Value& json, ProgramJOB* job = nullptr) const
    {
        for (const Entry& e : m_entries) {
            if (e.read)
                e.read(object, json, job);
        }
    }

private:
    struct Entry {
        Writer write;
        Reader read;
    };

    FieldTable& add(Writer w, Reader r)
    {
        m_entries.push_back(Entry{std::move(w), std::move(r)});
        return *this;
    }

    template <class T>
    static Json::Value arrayOf(const T* values, std::size_t n)
    {
        Json::Value a(Json::arrayValue);
        for (std::size_t i = 0; i < n; ++i)
            a.append(values[i]);
        return a;
    }

    template <class T, class Conv>
    FieldTable& list(const char* name, std::vector<T> C::*field, ListRead mode, Conv conv)
    {
        return add([=](const C& c, Json::Value& j) {
                       const std::vector<T>& v = c.*field;
                       if (v.empty())
                           return;
                       Json::Value a(Json::arrayValue);
                       for (const T& x : v)
                           a.append(x);
                       j[name] = a;
                   },
                   [=](C& c, const Json::Value& j, ProgramJOB*) {
                       std::vector<T>& v = c.*field;
                       if (mode == ListRead::Replace)
                           v.clear();
                       const Json::Value& a = memberOrNull(j, name);
                       if (!a.isArray())
                           return;
                       for (Json::ArrayIndex i = 0; i < a.size(); ++i)
                           v.push_back(conv(a[i]));
                   });
    }

    std::vector<Entry> m_entries;
};

} // namespace ovk
