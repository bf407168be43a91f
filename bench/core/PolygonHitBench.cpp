// Hit queries over 1,000 polygon areas on the ground (the registry: circle test, then the
// division-free crossing test) against Boost.Geometry's within over the same polygons in
// registration order, first match wins in both.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/Runtime/UI/Component/PolygonResponse/PolygonResponseCollider.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;
using Qvn::UI::PolygonResponseCollider;
using Qvn::UI::PolygonResponseMgr;

// Each area ends up in two forms: a collider behind the registry and a Boost polygon copied from
// GetPolygon. The same queries then go through both, and the answers are compared as indices into
// areas. polygons must keep the order of areas, or equal hits would count as disagreement.
void BM_HitQueries(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    Engine::Loop loop;
    auto cam = Engine::SceneObject::Create("Main");
    cam->SetTag("MainCamera");
    cam->SetPosition({0, 200, 0});
    cam->SetLocalEulerAngles({90, 0, 0});
    cam->AddComponent<Engine::Camera>();
    // The seed is fixed, so runs with the same standard library draw the same scene and queries.
    // Adding or moving a draw changes everything drawn after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-40, 40), radius(0.5f, 1.5f);
    std::vector<PolygonResponseCollider*> areas;
    std::vector<std::shared_ptr<Engine::SceneObject>> objects;
    for (int i = 0; i < 1000; ++i) {
        auto o = Engine::SceneObject::Create("area");
        o->SetPosition({pos(rng), 0, pos(rng)});
        o->SetLocalEulerAngles({90, 0, 0});
        auto* c = o->AddComponent<PolygonResponseCollider>();
        for (int k = 0; k < 8; ++k) {
            // The angle grows in steps of an eighth of a turn: k = 2 gives 1.570796, a corner near
            // (0, r). Each corner has its own radius, so outlines may be concave but never cross
            // themselves.
            const float a = static_cast<float>(k) * 0.785398f, r = radius(rng);
            c->UVPoints.push_back({r * std::cos(a), r * std::sin(a)});
        }
        areas.push_back(c);
        // areas holds raw pointers, so the shared pointers are kept here until the benchmark
        // returns.
        objects.push_back(o);
    }
    loop.Step(1.0 / 60);
    std::vector<BPolygon> polygons;
    for (auto* c : areas) {
        BPolygon p;
        for (const auto& v : c->GetPolygon()) bg::append(p.outer(), BPoint(v.x, v.y));
        // Closes the ring and gives it the winding this polygon type expects, which within relies
        // on.
        bg::correct(p);
        polygons.push_back(std::move(p));
    }
    std::vector<Engine::Vector2> queries;
    for (int i = 0; i < 1000; ++i) queries.push_back({pos(rng), pos(rng)});
    auto& mgr = PolygonResponseMgr::GetInstance();
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0, agree = 0;
    for (auto _ : state) {
        // -1 stands for no hit on both sides, so a query that both miss counts as agreement.
        std::vector<int> ours(queries.size(), -1), ref(queries.size(), -1);
        auto t0 = Clock::now();
        for (std::size_t q = 0; q < queries.size(); ++q)
            if (auto* hit = mgr.GetResponseCollider(queries[q]))
                ours[q] = static_cast<int>(std::find(areas.begin(), areas.end(), hit) - areas.begin());
        auto t1 = Clock::now();
        for (std::size_t q = 0; q < queries.size(); ++q) {
            const BPoint p(queries[q].x, queries[q].y);
            // Scanning upwards and stopping at the first match gives the lowest index, as in
            // registration order.
            for (std::size_t i = 0; i < polygons.size(); ++i)
                if (bg::within(p, polygons[i])) {
                    ref[q] = static_cast<int>(i);
                    break;
                }
        }
        auto t2 = Clock::now();
        // Compared after t2, so the check is in neither timing.
        for (std::size_t q = 0; q < queries.size(); ++q) agree += ours[q] == ref[q];
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ops += static_cast<std::int64_t>(queries.size());
    }
    // A share, not a pass mark: 998 equal answers out of 1,000 give 0.998 and the run still
    // succeeds.
    state.counters["agreeing"] = static_cast<double>(agree) / static_cast<double>(ops);
    state.counters["ns_per_query"] = oursNs / static_cast<double>(ops);
    state.counters["ref_ns_per_query"] = refNs / static_cast<double>(ops);
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Only the variable's presence counts, so a value of 0 also selects the short run.
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* b = benchmark::RegisterBenchmark("PolygonHit/1000Areas", BM_HitQueries);
    if (smoke) b->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
