#include "engine/Object.hpp"

#include <atomic>

namespace Engine {
namespace {
std::atomic<std::int64_t> g_nextInstanceId{1};
}

Object::Object() : m_instanceId(g_nextInstanceId.fetch_add(1)) {}
Object::~Object() = default;

}  // namespace Engine
