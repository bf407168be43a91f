/*
 * Turns a sample's time and allocated bytes into short texts; a size takes the largest 1024-based
 * unit it strictly exceeds, so 1536 bytes give 1.50KB while exactly 1024 stay in B.
 */
#include "core/Runtime/Debug/QvnProfiler.hpp"

#include "engine/Text/Format.hpp"

namespace Qvn {

std::string QvnProfiler::ProfileSample::GetFormatedTimes() const {
    return Engine::Format("{0:f2}ms", m_pTimes);
}

std::string QvnProfiler::ProfileSample::GetFormatedGcSize() const {
    constexpr double kGB = 1073741824.0, kMB = 1048576.0, kKB = 1024.0;
    const double g = m_pGcAlloc;
    if (g > kGB) return Engine::Format("{0:f2}GB", g / kGB);
    if (g > kMB) return Engine::Format("{0:f2}MB", g / kMB);
    if (g > kKB) return Engine::Format("{0:f2}KB", g / kKB);
    return Engine::Format("{0:f2}B", g);
}

}  // namespace Qvn
