#pragma once
// Diagnostic aids: Dumper turns an object graph into one line for logs; P marks sections
// at no cost. Main thread.
//
// A dump, by the kind of value:
//   null                 "null,"
//   list                 "[" + the dump of each element + "]"
//   number, bool, enum   its text + ", "
//   text                 "\"" + text + "\", "
//   map                  "{" + "[" + key + ":" + value + "]" per entry + "}"
//   object               "<" + short type name + ">{" + "name:" + value per public property
//                        (Engine::TypeProperties, own then bases, in the order added) + "}"
// So [1, 2] dumps as "[1, 2, ]" and a Point with X = 1 and Y = 2 as "<Point>{X:1, Y:2, }".
// A getter that throws costs its value only ("找不到值(属性),"). An object met again on its
// own path prints "<cycle>, " and one nested past 32 objects "<...>, ", so a graph with a
// cycle ends. An object of a type the registry does not know is logged as unsupported.

#include <string>
#include <string_view>

#include "engine/TypeProperties.hpp"

class Dumper {
public:
    static constexpr int MaxDepth = 32;

    // `hint` unchanged, then the dump; a failure appends "Dump Failed: " + its message to what
    // was written and never leaves the call.
    static std::string DumpAsString(const Engine::Reflected& obj, const std::string& hint = "");
    template <class T>
    static std::string DumpAsString(const T& obj, const std::string& hint = "") {
        if constexpr (std::is_same_v<T, Engine::Reflected>)
            return DumpAsString(static_cast<const Engine::Reflected&>(obj), hint);
        else
            return DumpAsString(Engine::Reflected::Of(obj), hint);
    }
};

// Section markers; they do nothing.
class P {
public:
    static void B(std::string_view) {}
    static void _B(std::string_view) {}
    static void E() {}
    static void _E() {}
};
