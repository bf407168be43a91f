/*
 * Sends texts to the translate service and turns its JSON answers into typed results.
 * TranslationManager posts one request per target language, and the request callbacks share a
 * PendingTranslation that collects the items until the last answer calls the client. SDKTranslate
 * stacks three Translate overloads: the routine calls the typed one, which calls the raw one and
 * hands a successful body to ReadAnswer. Both classes reach the list of translations through the
 * same throwing helper, and the exceptions become failed items or error messages before the
 * client's callback runs.
 */
#include "sdk/chat/TranslationManager.hpp"

#include <nlohmann/json.hpp>

#include "engine/Log.hpp"
#include "engine/Text/JsonFields.hpp"
#include "sdk/chat/ChatJson.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Chat {
namespace {

using Json = ChatJson::Json;
constexpr const char* kPath = "/translate";

void Log(const std::string& message) {
    // I() may give no log, in which case the message is dropped.
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}

const char* BoolText(bool v) { return v ? "True" : "False"; }

// An answer goes into the log and the error report cut to this many bytes.
constexpr size_t kLoggedAnswerBytes = 1024;
std::string Cut(const std::string& text) {
    // A text of exactly 1024 bytes stays whole. One of 3000 bytes becomes its first 1024 followed
    // by "...(3000 bytes)", so the log still shows the full size.
    if (text.size() <= kLoggedAnswerBytes) return text;
    return text.substr(0, kLoggedAnswerBytes) + "...(" + std::to_string(text.size()) + " bytes)";
}

// The array under "data" / "translations" of an answer; throws when the path is not there.
const Json& Translations(const Json& body) {
    // The result is a reference into body, so the caller must keep the parsed document alive while
    // it uses the list. The array may be empty; callers check for that themselves.
    if (!body.is_object()) throw std::runtime_error("the answer is not a JSON object");
    auto data = body.find("data");
    if (data == body.end() || !data->is_object())
        throw std::runtime_error("the answer has no \"data\" object");
    auto list = data->find("translations");
    if (list == data->end() || !list->is_array())
        throw std::runtime_error("the answer has no \"translations\" array");
    return *list;
}

std::optional<std::string> TextMember(const Json& entry, const char* key) {
    return Engine::JsonFields::String(entry, key);
}

// A missing or null value reads as ""; any other value as its text form.
std::string TextForm(const Json& entry, const char* key) { return Engine::JsonFields::TextForm(entry, key); }

void ReportTranslationError(const std::string& text) {
    Zel::UploadLogUtil::Instance().UploadTranslationError("-1", text);
}

// What one TranslationManager request gathers until every target has answered.
struct PendingTranslation {
    std::vector<TranslationResponseItem> items;
    // Counts failed answers as well as good ones, otherwise a single failure would keep the
    // response from ever being called.
    size_t answers = 0;
    size_t expected = 0;
    TranslationResponse response;
};

}  // namespace

TranslationManager& TranslationManager::Instance() {
    // Created on first use and never deleted, so callbacks that run late during shutdown still
    // find a live object.
    static TranslationManager* instance = new TranslationManager();
    return *instance;
}

void TranslationManager::Request(const std::optional<TranslationRequest>& request,
                                 TranslationResponse response) {
    if (!response) {
        Engine::Log::Error("translation: response delegate is null");
        return;
    }
    if (!V3SDKManager::Instance().ServiceStatus()->TranslateServiceOpened) {
        Engine::Log::Warning("sdk translate service isn't opened");
        // The client gets one default item here: suceeded is false and errorMessage is unset,
        // unlike the refusals below, which carry a text.
        response(false, {TranslationResponseItem{}});
        return;
    }
    const char* refusal = nullptr;
    // The order matters: a missing request is caught in this first test, so the later branches may
    // dereference it.
    if (!request || !request->destinationLanguages || request->destinationLanguages->empty()) {
        refusal = "translation: not specify destination languages";
    } else if (!request->sourceText || request->sourceText->empty()) {
        refusal = "translation: not specify source text";
    } else if (Zel::Utils::GlobalUtil::sCharacterJwtToken.Get().empty()) {
        refusal = "translation: Character Jwt Token is empty";
    }
    if (refusal) {
        TranslationResponseItem item;
        item.errorMessage = refusal;
        response(false, {item});
        return;
    }

    // Each request callback holds a share of this object, which keeps it alive after Request has
    // returned and frees it with the last callback.
    auto pending = std::make_shared<PendingTranslation>();
    // Set to the full number of targets before the first request goes out, so an early answer
    // can't be mistaken for the last one.
    pending->expected = request->destinationLanguages->size();
    pending->response = std::move(response);
    // A missing source language and an empty one are treated alike: the "source" field is left
    // out.
    const std::string source = request->sourceLanguages.value_or("");
    for (const std::string& language : *request->destinationLanguages) {
        // Filled before sending and copied into the callback, since the answers may arrive in a
        // different order and the item must still name its own target language.
        TranslationResponseItem item;
        item.soureceText = request->sourceText;
        item.destinationLanguage = language;
        ObjectMap fields;
        fields.InsertOrAssign("q", *request->sourceText);
        fields.InsertOrAssign("target", language);
        if (!source.empty()) fields.InsertOrAssign("source", source);
        SDKCore::ZELCharacterRequest(
            ServerName::Translate, kPath, SDKCore::Method::Post, std::move(fields),
            [pending, item](bool success, const std::string& message, const std::string& data) mutable {
                ++pending->answers;
                item.suceeded = false;
                // A failed request and an unreadable answer end the same way: logged, reported,
                // and the item's text set to TranslationFailed. Neither stops the other languages.
                if (success) {
                    try {
                        ReadFirstTranslation(data, item);
                    } catch (const std::exception& e) {
                        Log(std::string("Translation error.success = ") + BoolText(success) +
                            " message = " + message + " data = " + Cut(data) + " e = " + e.what() + " ");
                        ReportTranslationError("message = " + message + ",data = " + Cut(data) +
                                               " e = " + e.what());
                        item.destinationText = TranslationFailed;
                    }
                } else {
                    Log(std::string("Translation error.success is ") + BoolText(success) +
                        " message=" + message + " data=" + Cut(data));
                    ReportTranslationError("message = " + message + ",data = " + Cut(data));
                    item.destinationText = TranslationFailed;
                }
                pending->items.push_back(item);
                // With targets "en", "de" and "fr" the counter goes 1, 2, 3 and only the third
                // answer calls the response. The flag is true even if all three failed, so clients
                // must look at suceeded in each item.
                if (pending->answers == pending->expected) pending->response(true, pending->items);
            });
    }
}

void TranslationManager::ReadFirstTranslation(const std::string& body, TranslationResponseItem& item) {
    // Held in a local because list points into it; parsing inside the call to Translations would
    // leave a dangling reference.
    const Json answer = ChatJson::Parse(body);
    const Json& list = Translations(answer);
    if (list.empty()) throw std::runtime_error("the \"translations\" array is empty");
    item.destinationText = TextMember(list[0], "translatedText");
    item.sourceLanguage = TextMember(list[0], "detectedSourceLanguage");
    // Set last, so an exception on the way leaves the item marked as failed.
    item.suceeded = true;
}

void SDKTranslate::ReadAnswer(const std::string& body, Response& response) {
    try {
        const Json answer = ChatJson::Parse(body);
        const Json& list = Translations(answer);
        // Leaves success at false and returns without throwing, so this message has no "translate
        // json error -> " prefix.
        if (list.empty()) {
            response.errorMessage = "translate json list error";
            return;
        }
        for (const Json& entry : list) {
            if (!entry.is_object()) throw std::runtime_error("a translation is not an object");
            TranslationResponseItem item;
            item.translatedText = TextForm(entry, "translatedText");
            item.sourceLanguage = TextForm(entry, "detectedSourceLanguage");
            item.translateChannel = TextForm(entry, "translator");
            item.destinationLanguage = TextForm(entry, "language");
            // emplace doesn't overwrite, so a second entry for the same language fails the whole
            // answer. A missing "language" reads as "", which means two entries without one
            // collide as well.
            if (!response.result.emplace(item.destinationLanguage, item).second)
                throw std::runtime_error("two translations for the language \"" + item.destinationLanguage +
                                         "\"");
        }
        // Reached only after the last entry was read. Entries stored before an exception stay in
        // result, so result counts only when success is true.
        response.success = true;
    } catch (const std::exception& e) {
        response.errorMessage = std::string("translate json error -> ") + e.what();
    }
}

void SDKTranslate::Translate(const std::string& sourceText, const std::string& destinationLanguage,
                             TranslateCallback callback, const std::string& sourceLanguage,
                             const std::string& format) {
    ObjectMap fields;
    fields.InsertOrAssign("q", sourceText);
    fields.InsertOrAssign("target", destinationLanguage);
    // Empty optional values are left out of the request instead of being sent as empty strings.
    if (!sourceLanguage.empty()) fields.InsertOrAssign("source", sourceLanguage);
    if (!format.empty()) fields.InsertOrAssign("format", format);
    SDKCore::ZELCharacterRequest(
        ServerName::Translate, kPath, SDKCore::Method::Post, std::move(fields),
        [callback = std::move(callback)](bool success, const std::string& message, const std::string& data) {
            if (callback) callback(success, message, data);
        });
}

void SDKTranslate::Translate(const std::shared_ptr<Request>& request, TranslateResponse callback) {
    // Made before the checks, so a refused request also gets a response object with its reason in
    // errorMessage.
    auto response = std::make_shared<Response>();
    const char* refusal = nullptr;
    if (!request) {
        refusal = "request is empty";
    } else if (request->sourceText.empty()) {
        refusal = "request sourceText is empty";
    } else if (request->destinationLanguage.empty()) {
        refusal = "request destinationLanguage is empty";
    }
    if (refusal) {
        response->errorMessage = refusal;
        if (callback) callback(response);
        return;
    }
    response->soureceText = request->sourceText;
    // This is the language the caller asked for; the one the service detected stands in each entry
    // of result.
    response->sourceLanguage = request->sourceLanguage;
    Translate(
        request->sourceText, request->destinationLanguage,
        [response, callback = std::move(callback)](bool success, const std::string& message,
                                                   const std::string& data) {
            if (!success) {
                response->errorMessage = message;
            } else {
                ReadAnswer(data, *response);
            }
            if (callback) callback(response);
        },
        request->sourceLanguage, request->format);
}

Engine::Routine SDKTranslate::Translate(std::shared_ptr<Request> request) {
    // Clears the answer of an earlier use; with a reused request the wait below would otherwise
    // end on the old response.
    if (request) request->response = nullptr;
    // Shared with the callback, which may outlive an abandoned routine.
    auto done = std::make_shared<bool>(false);
    // The callback holds its own share of the request, so writing the response stays valid
    // whatever the caller does with its pointer. A null request is refused at once, and then only
    // done records it.
    Translate(request, [request, done](const std::shared_ptr<Response>& response) {
        if (request) request->response = response;
        *done = true;
    });
    // Yields once unconditionally, so even a request refused on the spot takes one step.
    co_yield Engine::Yield();
    // Without a request object nothing can carry the response: its answer ends the wait.
    while (request ? !request->response : !*done) co_yield Engine::Yield();
}

}  // namespace Zel::Chat
