#pragma once
// A fake of the maker's WeChat mobile-web checkout library for the Java-bridge stand-in:
// "com.kvo.sdkpay.wechat.h5.WechatSDKH5" with <init>, init(extension, listener) and
// buy(activity, orderJson, listener), each answering onSdkFinish once on the Java thread.

#include <cstdint>
#include <string>
#include <vector>

namespace TestPhone::WechatPayFakes {

struct Script {
    int32_t initCode = 2000;
    int32_t buyCode = 2000;
    std::string buyMessage = "paid";
};
void Install(const Script& script = {});
// The order texts handed to buy, in order.
std::vector<std::string> BuyOrders();

}  // namespace TestPhone::WechatPayFakes
