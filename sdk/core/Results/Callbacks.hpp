#pragma once
// The SDK's callback types. Each may be empty; callers test before invoking.

#include <functional>
#include <string>

namespace Zel {

template <class T>
using OnZelFinish =
    std::function<void(bool requestSucceed, int errorCode, const std::string& errMsg, T data)>;
template <class T>
using OnZelSDKFinish = std::function<void(bool success, int errorCode, const std::string& errMsg, T data)>;
template <class TData, class T>
using OnParse = std::function<T(TData data)>;
template <class F, class T>
using OnConvert = std::function<T(F from)>;
template <class T>
using OnChange = std::function<void(T obj)>;
template <class T>
using OnUpdate = std::function<bool(T obj)>;

}  // namespace Zel
