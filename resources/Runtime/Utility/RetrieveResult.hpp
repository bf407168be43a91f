#pragma once
// The outcome of every retrieval (download, post-processing step, group download) and the
// mapping from a failure's system code to its error code.

#include <cstdint>
#include <optional>
#include <string>

namespace Qvn::ResourceManagement {

enum class ErrorCode : int32_t {
    Unknown = 0,
    Success = 1,
    DiskFull = 2,
    IOException = 3,
    UserCancel = 4,
    DataProcessFailed = 5,
};

struct RetrieveResult {
    std::optional<std::string> Target;  // the URL or name the result is about
    std::string Error;
    ErrorCode Code = ErrorCode::Unknown;

    static const RetrieveResult clear;
    static const RetrieveResult success;
};

inline const RetrieveResult RetrieveResult::clear{std::nullopt, "", ErrorCode::Unknown};
inline const RetrieveResult RetrieveResult::success{std::nullopt, "", ErrorCode::Success};

class HResult {
public:
    static constexpr int32_t ERROR_HANDLE_DISK_FULL = static_cast<int32_t>(0x80070027u);
    static constexpr int32_t ERROR_DISK_FULL = static_cast<int32_t>(0x80070070u);
    static constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);

    static ErrorCode ToErrorCode(int32_t errorCode) {
        if (errorCode == 0) return ErrorCode::Success;
        if (errorCode == ERROR_HANDLE_DISK_FULL || errorCode == ERROR_DISK_FULL) return ErrorCode::DiskFull;
        return ErrorCode::Unknown;
    }
    // The result code a failed file operation carries: a full device (ENOSPC, EDQUOT)
    // gives ERROR_DISK_FULL, success 0, anything else E_FAIL.
    static int32_t FromErrno(int err);
};

}  // namespace Qvn::ResourceManagement
