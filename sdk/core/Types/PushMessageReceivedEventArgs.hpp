#pragma once
// What the push channels hand the push facade for a received message; in sdk/core because
// the Java-bridge object of the Firebase channel (sdk/core/Native) reads it too.

#include <string>
#include <variant>

#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

// A pushed message: a string-keyed dictionary (Firebase, none when the text is not a JSON
// object), the message text (Huawei), or none.
struct PushMessageReceivedEventArgs {
    std::variant<std::monostate, std::string, ObjectMap> Message;
};

}  // namespace Zel
