#include "sdk/core/Channel/ZelSdk.hpp"

#include <atomic>

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {
std::atomic<int> g_inits{0};
}

void ZelSdk::Init() {
    ++g_inits;
    if (auto* log = Utils::LogUtil::I()) log->Log("ZelSdk Init: no channel SDK in this build yet");
}

int ZelSdk::InitCount() { return g_inits.load(); }

}  // namespace Zel
