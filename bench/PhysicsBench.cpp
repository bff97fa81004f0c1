// Physics benchmarks: the coin table (ours against a plain, untuned world of
// the same bodies), a volley of kinematic trigger discs through gates, and
// bodies created and destroyed in one frame.
//
// Every figure is per fixed step of 0.02 s and includes the engine work around
// the step: pushing the kinematic pose, walking the trigger entries (the
// collector recycles fallen coins) and reading back the pose of every coin.
#include "platform/Log.h"
#include "platform/PhysicsWorld.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace dr;

namespace {

constexpr float kDt = PhysicsWorld::kFixedStep;
constexpr float kPi = 3.14159265f;
constexpr int kWarmupSteps = 100;
constexpr int kMeasuredSteps = 250;

// The table: x in [-10, 10], z in [-15, 15], top at y = 0, open at the front
// (z = 15); side and back walls 2 units thick reach from below the top to
// y = 3. The pusher slides along z at the back.
constexpr float kHalfWidth = 10;
constexpr float kHalfDepth = 15;
constexpr float kCoinRadius = 0.5f;
constexpr float kCoinHeight = 0.16f;

float PusherZ(int step) {
    const float t = static_cast<float>(step) * kDt;
    return -12.0f + 1.5f * std::sin(2 * kPi * t / 3.0f);
}

/// Coin centers in hex rows, layer on layer, in front of the pusher.
std::vector<Vec3> CoinPositions(int count) {
    std::vector<Vec3> out;
    const float pitch = 2 * kCoinRadius + 0.02f;
    const float rowStep = pitch * 0.8660254f;
    for (int layer = 0; static_cast<int>(out.size()) < count; ++layer) {
        const float y = kCoinHeight * 0.5f + static_cast<float>(layer) * (kCoinHeight + 0.005f);
        const float shiftX = (layer % 2) * pitch * 0.5f;
        const float shiftZ = (layer % 2) * rowStep / 3.0f;
        for (int row = 0; static_cast<int>(out.size()) < count; ++row) {
            const float z = -8.4f + shiftZ + static_cast<float>(row) * rowStep;
            if (z > kHalfDepth - 0.6f)
                break;
            const float x0 = -kHalfWidth + 0.55f + ((row % 2) ? pitch * 0.5f : 0.0f) + shiftX;
            for (float x = x0; x < kHalfWidth - 0.55f && static_cast<int>(out.size()) < count; x += pitch)
                out.push_back({x, y, z});
        }
    }
    return out;
}

/// A coin is lost if it left the table anywhere but over the front edge.
bool LeftOverSideOrBack(const Vec3& p) {
    if (std::abs(p.x) > kHalfWidth + 0.3f || p.z < -kHalfDepth - 0.3f)
        return true;
    return p.y < -0.3f && p.z < kHalfDepth - 0.05f; // fell through the table
}

struct Drop {
    std::mt19937 rng{7};
    Vec3 Next() {
        std::uniform_real_distribution<float> x(-8, 8), z(-4, 6);
        return {x(rng), 2.5f, z(rng)};
    }
};

// --- ours ----------------------------------------------------------------------

struct OurTable {
    PhysicsWorld world;
    BodyId pusher, collector;
    std::vector<BodyId> coins;
    std::vector<Vec3> poses;
    Drop drop;
    int step = 0;
    long fellFront = 0, lost = 0;

    explicit OurTable(int count) {
        auto box = [&](Vec3 center, Vec3 size) {
            BodyDesc d;
            d.shape.size = size;
            d.position = center;
            return world.CreateBody(d);
        };
        box({0, -0.5f, 0}, {2 * kHalfWidth, 1, 2 * kHalfDepth});
        box({-kHalfWidth - 1, 1, 0}, {2, 4, 2 * kHalfDepth});
        box({kHalfWidth + 1, 1, 0}, {2, 4, 2 * kHalfDepth});
        box({0, 1, -kHalfDepth - 1}, {2 * kHalfWidth + 4, 4, 2});
        BodyDesc p;
        p.shape.size = {2 * kHalfWidth - 0.1f, 1, 6};
        p.position = {0, 0.51f, PusherZ(0)};
        p.hasRigidbody = true;
        p.isKinematic = true;
        pusher = world.CreateBody(p);
        BodyDesc c;
        c.shape.size = {2 * kHalfWidth + 8, 2, 8};
        c.position = {0, -4, kHalfDepth + 4};
        c.isTrigger = true;
        collector = world.CreateBody(c);
        for (const Vec3& at : CoinPositions(count)) {
            BodyDesc coin;
            coin.shape.type = ShapeType::Cylinder;
            coin.shape.radius = kCoinRadius;
            coin.shape.height = kCoinHeight;
            coin.position = at;
            coin.hasRigidbody = true;
            coin.userData = coins.size() + 1;
            coins.push_back(world.CreateBody(coin));
        }
        poses.resize(coins.size());
    }

    void Frame() {
        ++step;
        world.SetPose(pusher, {0, 0.51f, PusherZ(step)}, Quat{1, 0, 0, 0});
        world.Step(kDt);
        for (const TriggerEnter& e : world.TriggerEnters()) {
            if (e.triggerBody != collector || e.otherUser == 0)
                continue;
            ++fellFront;
            const BodyId coin = coins[e.otherUser - 1];
            world.SetPose(coin, drop.Next(), Quat{1, 0, 0, 0});
            world.SetVelocity(coin, {0, 0, 0});
            world.SetAngularVelocity(coin, {0, 0, 0});
        }
        Quat q;
        for (size_t i = 0; i < coins.size(); ++i) {
            world.GetPose(coins[i], poses[i], q);
            if (LeftOverSideOrBack(poses[i])) {
                ++lost;
                if (std::getenv("DR_BENCH_DEBUG"))
                    std::fprintf(stderr, "lost coin %zu at step %d: (%.2f, %.2f, %.2f)\n", i, step, poses[i].x, poses[i].y, poses[i].z);
                world.SetPose(coins[i], drop.Next(), Quat{1, 0, 0, 0});
                world.SetVelocity(coins[i], {0, 0, 0});
            }
        }
    }
};

// --- the plain reference ----------------------------------------------------------

struct ReferenceTable {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape tableShape{btVector3(kHalfWidth, 0.5f, kHalfDepth)};
    btBoxShape sideShape{btVector3(1, 2, kHalfDepth)};
    btBoxShape backShape{btVector3(kHalfWidth + 2, 2, 1)};
    btBoxShape pusherShape{btVector3(kHalfWidth - 0.05f, 0.5f, 3)};
    btCylinderShape coinShape{btVector3(kCoinRadius, kCoinHeight * 0.5f, kCoinRadius)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btRigidBody* pusher = nullptr;
    std::vector<btRigidBody*> coins;
    Drop drop;
    int step = 0;
    long fellFront = 0, lost = 0;

    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        info.m_friction = 0.6f;
        info.m_angularDamping = 0.05f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    explicit ReferenceTable(int count) {
        world.setGravity(btVector3(0, -9.81f, 0));
        Add(&tableShape, 0, {0, -0.5f, 0});
        Add(&sideShape, 0, {-kHalfWidth - 1, 1, 0});
        Add(&sideShape, 0, {kHalfWidth + 1, 1, 0});
        Add(&backShape, 0, {0, 1, -kHalfDepth - 1});
        pusher = Add(&pusherShape, 0, {0, 0.51f, PusherZ(0)});
        pusher->setCollisionFlags(pusher->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        pusher->setActivationState(DISABLE_DEACTIVATION);
        for (const Vec3& at : CoinPositions(count))
            coins.push_back(Add(&coinShape, 1, {at.x, at.y, at.z}));
    }

    void Frame() {
        ++step;
        btTransform t = pusher->getWorldTransform();
        t.setOrigin({0, 0.51f, PusherZ(step)});
        pusher->setWorldTransform(t);
        world.stepSimulation(kDt, 1, kDt);
        for (btRigidBody* coin : coins) {
            const btVector3& o = coin->getWorldTransform().getOrigin();
            const Vec3 p{o.x(), o.y(), o.z()};
            const bool fell = p.y < -2 && p.z > kHalfDepth;
            const bool leftBadly = !fell && LeftOverSideOrBack(p);
            if (!fell && !leftBadly)
                continue;
            (fell ? fellFront : lost) += 1;
            const Vec3 to = drop.Next();
            coin->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(to.x, to.y, to.z)));
            coin->setLinearVelocity(btVector3(0, 0, 0));
            coin->setAngularVelocity(btVector3(0, 0, 0));
            coin->activate(true);
        }
    }
};

std::map<int, double>& ReferenceMs() {
    static std::map<int, double> ms;
    return ms;
}

template <class Table>
double RunTable(benchmark::State& state, Table& table) {
    for (int i = 0; i < kWarmupSteps; ++i)
        table.Frame();
    double seconds = 0;
    int steps = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        table.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++steps;
    }
    const double ms = steps ? 1000.0 * seconds / steps : 0;
    state.counters["ms_per_step"] = ms;
    state.counters["us_per_coin"] = 1000.0 * ms / static_cast<double>(state.range(0));
    state.counters["fell_front"] = static_cast<double>(table.fellFront);
    state.counters["lost_side_back"] = static_cast<double>(table.lost);
    return ms;
}

void BM_CoinTableReference(benchmark::State& state) {
    auto table = std::make_unique<ReferenceTable>(static_cast<int>(state.range(0)));
    ReferenceMs()[static_cast<int>(state.range(0))] = RunTable(state, *table);
}
BENCHMARK(BM_CoinTableReference)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Iterations(kMeasuredSteps)
    ->Unit(benchmark::kMillisecond);

void BM_CoinTable(benchmark::State& state) {
    Log::SetConsole(false);
    auto table = std::make_unique<OurTable>(static_cast<int>(state.range(0)));
    const double ms = RunTable(state, *table);
    state.counters["awake"] = static_cast<double>(table->world.AwakeBodyCount());
    const auto ref = ReferenceMs().find(static_cast<int>(state.range(0)));
    if (ref != ReferenceMs().end() && ref->second > 0)
        state.counters["ratio_to_reference"] = ms / ref->second;
    Log::SetConsole(true);
}
BENCHMARK(BM_CoinTable)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Iterations(kMeasuredSteps)
    ->Unit(benchmark::kMillisecond);

// --- disc volley ---------------------------------------------------------------------

BodyDesc DiscAt(const Vec3& position) {
    BodyDesc d;
    d.shape.type = ShapeType::Cylinder;
    d.shape.radius = 0.3f;
    d.shape.height = 0.1f;
    d.position = position;
    d.layer = 2;
    d.hasRigidbody = true;
    d.isKinematic = true;
    d.isTrigger = true;
    return d;
}

/// 2,000 kinematic trigger discs in 20 lanes fly 0.5 units a step through 20
/// thin gates; discs ignore each other (their layer pair is off).
void BM_DiscVolley(benchmark::State& state) {
    constexpr int kLanes = 20, kPerLane = 100, kGates = 20;
    constexpr float kLoop = 105;
    PhysicsWorld world;
    world.SetLayerCollisionIgnored(2, 2, true);
    for (int g = 0; g < kGates; ++g) {
        BodyDesc gate;
        gate.shape.size = {32, 4, 0.1f};
        gate.position = {0, 0, 5.0f * static_cast<float>(g)};
        gate.isTrigger = true;
        world.CreateBody(gate);
    }
    std::vector<BodyId> discs;
    std::vector<Vec3> at;
    for (int lane = 0; lane < kLanes; ++lane) {
        for (int i = 0; i < kPerLane; ++i) {
            at.push_back({-14.25f + 1.5f * static_cast<float>(lane), 0, -5.0f + 1.0f * static_cast<float>(i) + 0.37f});
            discs.push_back(world.CreateBody(DiscAt(at.back())));
        }
    }
    auto frame = [&] {
        for (size_t i = 0; i < discs.size(); ++i) {
            at[i].z += 0.5f;
            if (at[i].z > kLoop - 5) {
                // Past the last gate: the disc is spent and a new one starts
                // the lane again.
                at[i].z -= kLoop;
                world.Destroy(discs[i]);
                discs[i] = world.CreateBody(DiscAt(at[i]));
                continue;
            }
            world.SetPose(discs[i], at[i], Quat{1, 0, 0, 0});
        }
        world.Step(kDt);
        size_t n = 0;
        for (const TriggerEnter& e : world.TriggerEnters())
            n += world.IsValid(e.otherBody) ? 1 : 0;
        return n;
    };
    for (int i = 0; i < 20; ++i)
        frame();
    double seconds = 0;
    size_t entries = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        entries += frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    state.counters["ms_per_frame"] = 1000.0 * seconds / frames;
    state.counters["entries_per_frame"] = static_cast<double>(entries) / frames;
}
BENCHMARK(BM_DiscVolley)->Iterations(300)->Unit(benchmark::kMillisecond);

// --- churn -----------------------------------------------------------------------------

/// 1,000 bodies created and destroyed in one frame in a world of 2,000.
void BM_BodyChurn(benchmark::State& state) {
    PhysicsWorld world;
    BodyDesc ground;
    ground.shape.size = {200, 1, 200};
    ground.position = {0, -0.5f, 0};
    world.CreateBody(ground);
    for (int i = 0; i < 2000; ++i) {
        BodyDesc d;
        d.shape.type = ShapeType::Sphere;
        d.shape.radius = 0.4f;
        d.position = {-45.0f + static_cast<float>(i % 50) * 1.0f, 0.4f, -45.0f + static_cast<float>(i / 50) * 1.0f};
        d.hasRigidbody = true;
        world.CreateBody(d);
    }
    for (int i = 0; i < 50; ++i)
        world.Step(kDt);
    std::vector<BodyId> made(1000);
    double seconds = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i) {
            BodyDesc d;
            d.shape.type = (i % 2) ? ShapeType::Sphere : ShapeType::Box;
            d.shape.radius = 0.3f;
            d.shape.size = {0.5f, 0.5f, 0.5f};
            d.position = {-45.0f + static_cast<float>(i % 50) * 1.0f, 1.5f, -45.0f + static_cast<float>(i / 50) * 2.0f};
            d.hasRigidbody = (i % 4) != 0;
            made[static_cast<size_t>(i)] = world.CreateBody(d);
        }
        for (BodyId id : made)
            world.Destroy(id);
        world.FlushPending();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        world.Step(kDt);
    }
    state.counters["ms_per_frame"] = 1000.0 * seconds / frames;
    state.counters["bodies"] = static_cast<double>(world.BodyCount());
}
BENCHMARK(BM_BodyChurn)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
