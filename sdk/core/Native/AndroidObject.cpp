#include "sdk/core/Native/AndroidObject.hpp"

namespace sdkzel::Runtime::Native::AndroidObjectDetail {

void LogFailure(std::string_view format, const std::exception& e, std::string_view method) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(Engine::Format(format, e.what(), method), "");
}

void LogFailureWithDef(std::string_view format, const std::exception& e, std::string_view method,
                       const std::string& def) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(Engine::Format(format, e.what(), method, def), "");
}

}  // namespace sdkzel::Runtime::Native::AndroidObjectDetail
