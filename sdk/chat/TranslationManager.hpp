#pragma once
// Translation of texts through the SDK's translate service (POST "/translate" with the
// character token). TranslationManager sends one request per target language and answers
// once, when every target has answered; SDKTranslate translates into one language with a
// raw callback, a typed response, or as a routine the gameplay can wait on. Main thread:
// the request layer delivers every answer there, so no state here is locked.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Routine.hpp"

namespace Zel::Chat {

class TranslationRequest {
public:
    TranslationRequest() = default;
    TranslationRequest(std::string pSourceText, std::vector<std::string> pDestinationLanguage)
        : sourceText(std::move(pSourceText)), destinationLanguages(std::move(pDestinationLanguage)) {}
    TranslationRequest(std::string pSourceText, std::vector<std::string> pDestinationLanguage,
                       std::string pSourceLanguages)
        : sourceText(std::move(pSourceText)),
          destinationLanguages(std::move(pDestinationLanguage)),
          sourceLanguages(std::move(pSourceLanguages)) {}

    std::optional<std::string> sourceText;
    std::optional<std::vector<std::string>> destinationLanguages;
    // One language code, despite the name; empty lets the service detect it.
    std::optional<std::string> sourceLanguages;
};

class TranslationResponseItem {
public:
    bool suceeded = false;
    std::optional<std::string> sourceLanguage;
    std::optional<std::string> soureceText;
    std::optional<std::string> destinationLanguage;
    std::optional<std::string> destinationText;
    std::optional<std::string> errorMessage;
};

using TranslationResponse = std::function<void(bool requested, const std::vector<TranslationResponseItem>&)>;

class TranslationManager {
public:
    static constexpr const char* TranslationFailed = "translation error!";
    static TranslationManager& Instance();
    static TranslationManager& sharedManager() { return Instance(); }

    // The items reach `response` in the order the answers arrived.
    void Request(const std::optional<TranslationRequest>& request, TranslationResponse response);
    // The first entry of an answer body into the item; throws when the body has none.
    static void ReadFirstTranslation(const std::string& body, TranslationResponseItem& item);

private:
    TranslationManager() = default;
};

class SDKTranslate {
public:
    class TranslationResponseItem {
    public:
        std::string translatedText;       // "translatedText"
        std::string sourceLanguage;       // "detectedSourceLanguage"
        std::string translateChannel;     // "translator"
        std::string destinationLanguage;  // "language"
    };
    class Response {
    public:
        bool success = false;
        std::string errorMessage;
        std::string sourceLanguage;
        std::string soureceText;
        std::map<std::string, TranslationResponseItem> result;
    };
    class Request {
    public:
        std::string sourceText;
        std::string destinationLanguage;
        std::string sourceLanguage;
        std::string format;  // passed to the service as it is
        std::shared_ptr<Response> response;
    };

    using TranslateCallback =
        std::function<void(bool success, const std::string& message, const std::string& data)>;
    using TranslateResponse = std::function<void(const std::shared_ptr<Response>& response)>;

    // The raw answer; no service check, no validation.
    static void Translate(const std::string& sourceText, const std::string& destinationLanguage,
                          TranslateCallback callback, const std::string& sourceLanguage = {},
                          const std::string& format = {});
    // Validated and parsed; the callback runs once (at once for a refused request).
    static void Translate(const std::shared_ptr<Request>& request, TranslateResponse callback);
    // An answer body into the response: every entry by language, or the error message.
    static void ReadAnswer(const std::string& body, Response& response);
    // Ends, one frame step at the earliest, once request->response is set.
    static Engine::Routine Translate(std::shared_ptr<Request> request);
};

}  // namespace Zel::Chat
