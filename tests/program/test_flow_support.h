#pragma once
// Small helpers shared by the flow, timing and call instruction tests.
#include "commandfactory.h"
#include "condition.h"
#include "jsonwriter.h"

#include <json/reader.h>

#include <memory>
#include <string>

namespace flowtest {

inline Json::Value parse(const std::string& text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// {(key == value)}, or {(I001 == 1) AND (D002 > 0.5)} with `two`.
inline CommandConditionFINAL* condition(bool two = false)
{
    auto* f = new CommandConditionFINAL;
    auto* g = new CommandConditionMid;
    auto* c = new CommandCondition;
    c->desValue = "1";
    g->conditions.push_back(c);
    if (two) {
        g->logics.push_back(new LogicSymbolClass(0));
        auto* d = new CommandCondition;
        d->key = "D002";
        d->logicType = 3;
        d->desValue = "0.5";
        g->conditions.push_back(d);
    }
    f->groups.push_back(g);
    return f;
}

inline Json::Value conditionJson(bool two = false)
{
    std::unique_ptr<CommandConditionFINAL> c(condition(two));
    return c->toJson();
}

inline std::unique_ptr<Command> create(const Json::Value& json)
{
    return std::unique_ptr<Command>(CommandFactory().createCommand(json, nullptr));
}

inline std::string compact(const Json::Value& json)
{
    return ovk::compactJson(json, false);
}

// A JSON read of what `c` writes, by the factory.
template <class C>
std::unique_ptr<C> roundTrip(const Command& c)
{
    std::unique_ptr<Command> back = create(c.toJson());
    C* typed = dynamic_cast<C*>(back.get());
    if (typed)
        back.release();
    return std::unique_ptr<C>(typed);
}

} // namespace flowtest
