#pragma once
// A small game-like module registered with the reflection layer, for the evaluator tests:
// a class hierarchy with private, protected and static members, overloads, defaults, out
// parameters, generic methods, an indexer, an array and a unary operator.

#include <memory>
#include <string>

#include "devtools/Noxum/Reflection/Binding.hpp"

namespace DemoTypes {

struct Entity {
    virtual ~Entity() = default;
    int32_t m_baseSecret = 7;  // private
    std::string Tag = "entity";
    static int32_t s_baseProtected;
    static int32_t s_basePrivate;
    static int32_t s_basePublic;
};

struct Player : Entity {
    Player() = default;
    Player(int32_t hp, std::string name) : m_hp(hp), m_name(std::move(name)) {}
    int32_t m_hp = 100;
    std::string m_name = "hero";
    int32_t m_level = 1;
    std::shared_ptr<Player> m_friend;
    static int32_t s_count;
};

struct Vec {
    int32_t x = 0, y = 0;
};

// Two indexers, as the late binder chooses between them.
struct Shelf {};

struct Bag {
    std::string Get(const std::string& key) const { return "item:" + key; }
};

// The module "Demo.Game" (namespaces Demo.Game, Demo.Math); registered once.
const Noxum::Reflection::Module& Module();

}  // namespace DemoTypes
