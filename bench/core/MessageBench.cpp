// Received game-server messages dispatched on the main thread (receive queue, pump,
// decode by id, handler) for 100-byte bodies, against protobuf parsing of the same
// bodies, the id read and a std::function handler called: the floor any dispatch must pay.
// The message is a protoc-generated class registered as the client registers its own. The
// dispatch runs the floor after each of its pumps (the same batch, interleaved) and reports
// its ratio to it, the handled counts of both compared, and the allocations per message
// after warm-up; ParseOnly times the floor alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "BenchMessages.pb.h"
#include "bench/support/CountingAllocator.hpp"
#include "core/Runtime/Net/MessageMgr.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"
#include "core/Runtime/Net/PType.hpp"
#include "engine/Log.hpp"

using QvnBench::g_allocations;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = Qvn::NetMsgMgr::MAX_INVOKE_COUNT;  // one pump run
constexpr size_t kBodySize = 100;

struct Messages {
    std::vector<std::vector<uint8_t>> bodies;

    Messages() {
        // Registered as the client registers its generated messages.
        ProtoBuf::PType::RegisterType<qvnbench::BenchMsg>();

        // id (4) + seq (2) + blob tag and length (2) + 92 blob bytes = 100.
        const uint32_t id = ProtoBuf::PType::MsgName2ID("BenchMsg");
        for (int i = 0; i < kBatch; ++i) {
            std::vector<uint8_t> b = {static_cast<uint8_t>(id),
                                      static_cast<uint8_t>(id >> 8),
                                      static_cast<uint8_t>(id >> 16),
                                      static_cast<uint8_t>(id >> 24),
                                      0x08,
                                      static_cast<uint8_t>(i + 1),
                                      0x12,
                                      92};
            for (int k = 0; k < 92; ++k) b.push_back(static_cast<uint8_t>(k * 7 + i));
            bodies.push_back(std::move(b));
        }
    }
};

Messages& M() {
    static Messages m;
    return m;
}

std::int64_t g_handled = 0;
int g_listener = 0;

void BM_ParseFloor(benchmark::State& state) {
    auto& m = M();
    double ns = 0;
    std::int64_t allocs = 0, msgs = 0;
    for (auto _ : state) {
        const std::int64_t a0 = g_allocations.load();
        const auto t0 = Clock::now();
        for (const auto& body : m.bodies) {
            auto msg = std::make_unique<qvnbench::BenchMsg>();
            msg->ParseFromArray(body.data() + 4, static_cast<int>(body.size() - 4));
            benchmark::DoNotOptimize(msg.get());
        }
        const double dt = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        allocs += g_allocations.load() - a0;
        ns += dt;
        msgs += kBatch;
        state.SetIterationTime(dt * 1e-9);
    }
    state.SetItemsProcessed(msgs);
    state.counters["ns_per_msg"] = ns / static_cast<double>(msgs);
    state.counters["allocs_per_msg"] = static_cast<double>(allocs) / static_cast<double>(msgs);
}

void BM_Dispatch(benchmark::State& state) {
    auto& m = M();
    Qvn::MessageMgr::RegisterMsg("qvnbench.BenchMsg", &g_listener,
                                 [](const ProtoBuf::MessagePtr&) { ++g_handled; });
    auto fill = [&] {
        for (const auto& body : m.bodies) {
            auto ms = Net::Common::MemoryStreamPool::Get();
            ms->Write(body.data(), body.size());
            Qvn::NetMsgMgr::AddMsg(std::move(ms));
        }
    };
    // Warm-up: the stream pool, the queue and the handler lists reach their sizes.
    for (int i = 0; i < 20; ++i) {
        fill();
        Qvn::NetMsgMgr::FixedUpdate();
    }
    std::int64_t floorHandled = 0;
    const std::function<void(const qvnbench::BenchMsg&)> floorHandler = [&](const qvnbench::BenchMsg&) {
        ++floorHandled;
    };
    const uint32_t id = ProtoBuf::PType::MsgName2ID("BenchMsg");
    double ns = 0, floorNs = 0;
    std::int64_t allocs = 0, msgs = 0;
    const std::int64_t handledBefore = g_handled;
    for (auto _ : state) {
        fill();  // the receive thread's part, not timed
        const std::int64_t a0 = g_allocations.load();
        const auto t0 = Clock::now();
        Qvn::NetMsgMgr::FixedUpdate();
        const double dt = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        allocs += g_allocations.load() - a0;
        const auto f0 = Clock::now();
        for (const auto& body : m.bodies) {
            uint32_t bodyId = 0;
            std::memcpy(&bodyId, body.data(), 4);
            if (bodyId != id) continue;
            auto msg = std::make_unique<qvnbench::BenchMsg>();
            if (msg->ParseFromArray(body.data() + 4, static_cast<int>(body.size() - 4))) floorHandler(*msg);
        }
        floorNs += std::chrono::duration<double, std::nano>(Clock::now() - f0).count();
        ns += dt;
        msgs += kBatch;
        state.SetIterationTime(dt * 1e-9);
    }
    if (g_handled - handledBefore != msgs || floorHandled != msgs)
        state.SkipWithError("not every message reached its handler");
    Qvn::MessageMgr::UnregisterMsg(&g_listener);
    const double perMsg = ns / static_cast<double>(msgs);
    state.SetItemsProcessed(msgs);
    state.counters["ns_per_msg"] = perMsg;
    state.counters["msgs_per_s"] = perMsg > 0 ? 1e9 / perMsg : 0;
    state.counters["floor_ns_per_msg"] = floorNs / static_cast<double>(msgs);
    state.counters["ratio_vs_parse"] = floorNs > 0 ? ns / floorNs : 0;
    state.counters["allocs_per_msg"] = static_cast<double>(allocs) / static_cast<double>(msgs);
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* floor = benchmark::RegisterBenchmark("Receive100B/ParseOnly", BM_ParseFloor)->UseManualTime();
    auto* dispatch = benchmark::RegisterBenchmark("Receive100B/Dispatch", BM_Dispatch)->UseManualTime();
    if (smoke) {
        floor->Iterations(200);
        dispatch->Iterations(200);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
