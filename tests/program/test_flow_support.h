#pragma once
// Small helpers shared by the instruction tests.
#include "commandfactory.h"
#include "condition.h"
#include "jsonwriter.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <typeinfo>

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

inline std::unique_ptr<Command> create(const Json::Value& json, ProgramJOB* job = nullptr)
{
    return std::unique_ptr<Command>(CommandFactory().createCommand(json, job));
}

// What the factory makes of `json`, when it is a `C`.
// The kind's class reading `json` itself, without the factory's checks (which
// refuse members of the wrong JSON type): what an instruction makes of any
// JSON it is given.
inline std::unique_ptr<Command> readDirect(const Json::Value& json)
{
    const ovk::CommandMaker make = ovk::findCommandMaker(json["type"].asInt());
    if (!make)
        return nullptr;
    std::unique_ptr<Command> c(make(static_cast<Command::Type>(json["type"].asInt())));
    c->paraFormJson(json, nullptr);
    return c;
}

template <class C>
std::unique_ptr<C> createAs(const Json::Value& json, ProgramJOB* job = nullptr)
{
    std::unique_ptr<Command> c = create(json, job);
    C* typed = dynamic_cast<C*>(c.get());
    if (typed)
        c.release();
    return std::unique_ptr<C>(typed);
}

inline std::string compact(const Json::Value& json)
{
    return ovk::compactJson(json, false);
}

// A JSON read of what `c` writes, by the factory.
template <class C>
std::unique_ptr<C> roundTrip(const Command& c)
{
    return createAs<C>(c.toJson());
}

// Each instruction read back by the factory from its JSON form: the same
// class, kind, JSON and line.
template <std::size_t N>
void expectFactoryKeepsEach(const Command* const (&all)[N])
{
    for (const Command* c : all) {
        auto back = create(c->toJson());
        ASSERT_TRUE(back) << c->type;
        const Command& built = *back;   // typeid of a plain reference: no call inside it
        EXPECT_EQ(typeid(built), typeid(*c));
        EXPECT_EQ(back->type, c->type);
        EXPECT_EQ(compact(back->toJson()), compact(c->toJson()));
        EXPECT_EQ(back->toString(), c->toString());
    }
}

// Every kind in `types`, made from its bare JSON form, written and read back
// by the factory: the same kind, JSON and line.
inline void expectFactoryRoundTripOfKinds(std::initializer_list<int> types)
{
    for (int type : types) {
        Json::Value in(Json::objectValue);
        in["type"] = type;
        auto first = create(in);
        ASSERT_TRUE(first) << type;
        EXPECT_EQ(first->type, type);
        EXPECT_FALSE(first->toString().empty()) << type;
        auto second = create(first->toJson());
        ASSERT_TRUE(second) << type;
        EXPECT_EQ(second->toJson(), first->toJson()) << type;
        EXPECT_EQ(second->toString(), first->toString()) << type;
    }
}

} // namespace flowtest
