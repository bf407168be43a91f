#pragma once
// The generic service reply and the typed outcome records.

#include <optional>
#include <string>
#include <utility>

#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

namespace ReplyDetail {
// The server's error text of an answer ("err", else "error_msg", else "").
std::string ServerError(const ObjectMap& data);
// Whether the answer carries a non-blank "error_code".
bool HasErrorCode(const ObjectMap& data);
}  // namespace ReplyDetail

template <class T>
class Reply {
public:
    bool Replied = false;
    std::optional<std::string> ErrorMsg;
    int ErrorCode = Codes::CODE_FAIL;
    T Data{};

    Reply() = default;
    Reply(bool replied, int errorCode, std::optional<std::string> errorMsg)
        : Replied(replied), ErrorMsg(std::move(errorMsg)), ErrorCode(errorCode) {}

    Reply& SetData(T data) {
        Data = std::move(data);
        return *this;
    }

    // success and message of the transport; data the answer's JSON object (may be null).
    // An answer with a non-blank "error_code" is a failure (2001) whatever the number.
    static Reply Parse(bool success, const std::string& message, const ObjectMap* data,
                       const OnParse<const ObjectMap*, T>& parser) {
        Reply reply(success, Codes::CODE_FAIL, message);
        if (!data || data->empty()) return reply;
        reply.ErrorMsg = message + " serverError=" + ReplyDetail::ServerError(*data);
        reply.ErrorCode = Codes::CODE_SUCCEED;
        if (ReplyDetail::HasErrorCode(*data)) {
            reply.ErrorCode = Codes::CODE_FAIL;
            return reply;
        }
        if (parser) reply.Data = parser(data);
        return reply;
    }
};

template <class TC, class T>
class Result {
public:
    TC Code{};
    std::string Message;

    Result(TC code, std::string message, T data)
        : Code(code), Message(std::move(message)), m_data(std::move(data)) {}
    Result(TC code, T data) : Code(code), m_data(std::move(data)) {}

    void SetData(T data) { m_data = std::move(data); }
    const T& GetData() const { return m_data; }

private:
    T m_data{};
};

}  // namespace Zel
