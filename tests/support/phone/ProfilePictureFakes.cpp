#include "support/phone/ProfilePictureFakes.hpp"

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "support/phone/FakeListeners.hpp"

using namespace Engine;

namespace TestPhone::ProfilePictureFakes {
namespace {

using Args = std::vector<JavaValue>;

struct State {
    std::mutex mutex;
    Script script;
    std::vector<std::shared_ptr<JavaProxy>> listeners;
    std::vector<std::string> settings;
};

State& Fakes() {
    static State* state = new State();
    return *state;
}

[[noreturn]] void Throw(const char* javaClass, const std::string& message) {
    throw JavaException(javaClass, message);
}

// What the library's settings parser insists on.
void CheckSettings(const JavaValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) Throw("java.lang.IllegalArgumentException", "settings must be a String");
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) Throw("java.lang.IllegalArgumentException", "settings are not a JSON object");
    for (const char* name : {"compressType", "uploadType"})
        if (!json.contains(name) || !json[name].is_number_integer())
            Throw("java.lang.IllegalArgumentException", std::string(name) + " must be an integer");
    if (!json.contains("mime") || !(json["mime"].is_string() || json["mime"].is_null()))
        Throw("java.lang.IllegalArgumentException", "mime must be a String or null");
}

void Deliver(std::shared_ptr<JavaProxy> listener, const PickAnswer& answer) {
    FakeListeners::Post(std::move(listener), "LocalImageCallBack",
                        {answer.code, answer.message, PictureObject(answer.picture)});
}

}  // namespace

JavaValue PictureObject(const std::optional<std::vector<uint8_t>>& picture) {
    if (!picture) return std::monostate{};
    const JavaRef ref = JavaBridge::NewRef(ProfileBytesClass);
    JavaValue buffer = std::monostate{};
    if (!picture->empty()) {
        std::vector<int32_t> values;
        values.reserve(picture->size());
        for (uint8_t b : *picture) values.push_back(static_cast<int8_t>(b));
        buffer = std::move(values);
    }
    if (auto cls = JavaBridge::Find(ProfileBytesClass)) cls->SetField(ref, "Buffer", std::move(buffer));
    return ref;
}

void Install(const Script& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().script = script;
        Fakes().listeners.clear();
        Fakes().settings.clear();
    }
    JavaBridge::Register(ProfileBytesClass);

    auto profile = JavaBridge::Register(ProfileActivityClass);
    profile->SetMethod("setProfileInterface", [](const Args& args) -> JavaValue {
        auto listener = FakeListeners::ListenerArg(args);
        if (listener->Interface() != ProfileInterface)
            Throw("java.lang.ClassCastException", listener->Interface() + " is not " + ProfileInterface);
        std::lock_guard lock(Fakes().mutex);
        Fakes().listeners.push_back(std::move(listener));
        return std::monostate{};
    });
    profile->SetMethod("FetchProfile", [](const Args& args) -> JavaValue {
        if (args.size() != 2) Throw("java.lang.NoSuchMethodError", "FetchProfile(Activity, String)");
        if (!std::holds_alternative<JavaRef>(args[0]))
            Throw("java.lang.NullPointerException", "the activity is null");
        CheckSettings(args[1]);
        std::shared_ptr<JavaProxy> listener;
        PickAnswer answer;
        {
            std::lock_guard lock(Fakes().mutex);
            if (Fakes().script.fetchFailure)
                Throw("java.lang.RuntimeException", *Fakes().script.fetchFailure);
            if (Fakes().listeners.empty())
                Throw("java.lang.IllegalStateException", "no profile interface set");
            Fakes().settings.push_back(std::get<std::string>(args[1]));
            listener = Fakes().listeners.back();
            answer = Fakes().script.pick;
        }
        if (!answer.never) Deliver(std::move(listener), answer);
        return std::monostate{};
    });

    auto album = JavaBridge::Register(AlbumClass);
    for (const char* method : {"OpenAlbum", "OpenAlbumWithoutCompress"})
        album->SetMethod(method, [](const Args& args) -> JavaValue {
            if (args.size() != 2 || !std::holds_alternative<std::string>(args[0]) ||
                !std::holds_alternative<std::string>(args[1]))
                Throw("java.lang.IllegalArgumentException", "objectName and methodName must be Strings");
            std::lock_guard lock(Fakes().mutex);
            if (Fakes().script.albumFailure)
                Throw("java.lang.RuntimeException", *Fakes().script.albumFailure);
            return std::monostate{};
        });
}

std::vector<std::string> FetchedSettings() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().settings;
}

size_t Listeners() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().listeners.size();
}

bool Answer(size_t request, const PickAnswer& answer) {
    std::shared_ptr<JavaProxy> listener;
    {
        std::lock_guard lock(Fakes().mutex);
        if (request >= Fakes().listeners.size()) return false;
        listener = Fakes().listeners[request];
    }
    Deliver(std::move(listener), answer);
    return true;
}

}  // namespace TestPhone::ProfilePictureFakes
