// The game frame on the table the game really builds: coins thrown level after
// level heaped behind and under the pusher. BM_GameFrameHeap/N restores the
// N-coin heap from its stored "DozerData" text (tests/fixtures/tables), lets
// the pusher move it for a while, then drops a bonus volley of 20 coins onto
// it and times every frame of the landing: the whole game frame, median and
// worst. The same state (every body as it stands at the drop, the pusher
// following the same path) is copied into a stock Bullet world, the
// reference, and stepped through the same frames; `ratio_to_reference` is the
// game frame's total over the landing against the stock world's physics step
// alone. Each landing is played on the game first and then on the stock
// world, so each has the cache to itself.
//
// The 700-coin heap is the table 144 levels in a row left. The 1500-coin heap
// is grown from it the way play grows it: volleys of 20 coins dropped onto
// the heap with the pusher moving, until 1500 lie on the table; it is built
// once and stored beside the other (tests/fixtures/tables/table-heap-1500.json;
// without that file the run grows it again, and DR_HEAP_WRITE=FILE keeps the
// text it grew).
#include "TempDir.h"
#include "coinmachine/CoinDozerP.h"
#include "coinmachine/CoinTableFormat.h"
#include "coinmachine/ScoreManager.h"
#include "launcher/HammerController.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/bullet/ShapeCache.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "platform/store/Prefs.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dr;
using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kVolley = 20;
constexpr int kLandingFrames = 150; // 2.5 s: the volley lands and the heap takes it
constexpr int kSettleFrames = 120;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

/// The game scene with the machine's table restored from `table`.
struct HeapGame {
    Scene scene;
    bool ok = false;

    explicit HeapGame(const std::string& table) {
        Log::SetConsole(false);
        Time::Reset();
        Prefs::Reset();
        PhysicsSystem::Get().ResetWorld();
        TweenManager::Get().Clear();
        Assets::SetRoot(DR_TEST_ASSETS);
        PhysicsSystem::Get().InstallInto(scene);
        TweenManager::InstallInto(scene);
        CoinDozerP::SetDozerData(table);
        auto sceneTemplate = Assets::LoadScene("Scenes/Game");
        ok = sceneTemplate && sceneTemplate->InstantiateScene(scene);
        ok = ok && CoinDozerP::Instance && CoinDozerP::Instance->coinParent && HammerController::Instance;
    }
    ~HeapGame() {
        scene.Clear();
        SequenceScheduler::Get().Clear();
        TweenManager::Get().Clear();
        PhysicsSystem::Get().ResetWorld();
        Prefs::Reset();
    }
    HeapGame(const HeapGame&) = delete;
    HeapGame& operator=(const HeapGame&) = delete;

    Transform* Table() const { return CoinDozerP::Instance->coinParent.Get(); }
    size_t Coins() const { return Table()->ChildCount(); }

    /// A bonus volley: coins of all kinds dropped from above onto the heap, a
    /// little apart, falling and drifting forward as thrown coins do.
    /// `fall` is their speed downwards, `mass` (when not 0) theirs instead of
    /// the templates'.
    void DropVolley(int count, float fall = 3.0f, float mass = 0) {
        HammerController* launcher = HammerController::Instance.Get();
        const std::shared_ptr<const Template> kinds[3] = {
            launcher->FireCoinPrefab.Get(), launcher->FireCoinMediumPrefab.Get(), launcher->FireCoinLargePrefab.Get()};
        Transform* table = Table();
        for (int i = 0; i < count; ++i) {
            const Template* prefab = kinds[i % 5 == 4 ? 2 : i % 7 == 6 ? 1 : 0].get();
            if (!prefab) continue;
            const Vec3 local{Random::Range(-8.0f, 8.0f), 4.0f + 0.3f * static_cast<float>(i % 4),
                             Random::Range(-6.0f, 6.0f)};
            const Vec3 velocity{Random::Range(-0.5f, 0.5f), -fall, Random::Range(0.5f, 2.0f)};
            GameObject* coin = prefab->Instantiate(scene, table, [&](GameObject& c) {
                c.GetTransform()->SetLocalPosition(local);
                c.GetTransform()->SetRotation(
                    math::Euler(Vec3{Random::Range(0.0f, 30.0f), Random::Range(0.0f, 359.0f), 0.0f}));
                if (Rigidbody* rb = c.GetComponent<Rigidbody>()) {
                    rb->isKinematic = false;
                    if (mass > 0) rb->mass = mass;
                }
            });
            if (Rigidbody* rb = coin ? coin->GetComponent<Rigidbody>() : nullptr) rb->SetVelocity(velocity);
        }
    }
};

/// A stock Bullet world holding a copy of every body of the game's world, the
/// engine's defaults throughout (10 iterations, islands that sleep as a whole).
struct StockWorld {
    btDefaultCollisionConfiguration configuration{[] {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 32768; // as ours; the default pool overflows to the heap
        return info;
    }()};
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    physics::ShapeCache shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    struct Follower {
        BodyId id;
        btRigidBody* body;
        btVector3 offset;
    };
    std::vector<Follower> kinematic;

    static btVector3 Bt(const Vec3& v) { return {v.x, v.y, v.z}; }
    static btQuaternion Bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }

    explicit StockWorld(const PhysicsWorld& from) {
        const Vec3 g = from.GetGravity();
        world.setGravity(Bt(g));
        from.ForEachBody([&](BodyId id, const BodyDesc& d, const Vec3& velocity, bool sleeping) {
            if (!d.enabled) return;
            btCollisionShape* shape = shapes.Acquire(d.shape, d.scale);
            const bool dynamic = d.hasRigidbody && !d.isKinematic;
            btVector3 inertia(0, 0, 0);
            if (dynamic) shape->calculateLocalInertia(d.mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(dynamic ? d.mass : 0, nullptr, shape, inertia);
            const btVector3 offset = Bt(d.shape.center * d.scale);
            info.m_startWorldTransform =
                btTransform(Bt(d.rotation), Bt(d.position) + quatRotate(Bt(d.rotation), offset));
            info.m_friction = d.friction;
            info.m_restitution = d.bounciness;
            info.m_linearDamping = d.linearDamping;
            info.m_angularDamping = d.angularDamping;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody* b = bodies.back().get();
            int flags = b->getCollisionFlags();
            if (d.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            if (d.hasRigidbody && d.isKinematic) {
                flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
                kinematic.push_back({id, b, offset});
            }
            b->setCollisionFlags(flags);
            if (d.hasRigidbody && d.isKinematic) b->setActivationState(DISABLE_DEACTIVATION);
            int mask = 0;
            for (int layer = 0; layer < 32; ++layer)
                if (!from.IsLayerCollisionIgnored(d.layer, layer)) mask |= 1 << layer;
            world.addRigidBody(b, 1 << d.layer, mask);
            if (dynamic) {
                if (!d.useGravity) b->setGravity(btVector3(0, 0, 0));
                b->setLinearVelocity(Bt(velocity));
                if (sleeping) b->setActivationState(ISLAND_SLEEPING);
            }
        });
    }
    ~StockWorld() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        for (auto& b : bodies) shapes.Release(b->getCollisionShape());
    }
    StockWorld(const StockWorld&) = delete;
    StockWorld& operator=(const StockWorld&) = delete;

    /// The kinematic bodies' poses of one frame, read from the game's world.
    std::vector<btTransform> KinematicPoses(const PhysicsWorld& from) const {
        std::vector<btTransform> poses;
        for (const Follower& k : kinematic) {
            Vec3 p;
            Quat q;
            if (!from.GetPose(k.id, p, q)) {
                poses.push_back(k.body->getWorldTransform());
                continue;
            }
            poses.emplace_back(Bt(q), Bt(p) + quatRotate(Bt(q), k.offset));
        }
        return poses;
    }
    double Frame(const std::vector<btTransform>& poses) {
        for (size_t i = 0; i < kinematic.size() && i < poses.size(); ++i)
            kinematic[i].body->setWorldTransform(poses[i]);
        const auto start = Clock::now();
        world.stepSimulation(kFrame, 4, PhysicsWorld::kFixedStep);
        return Ms(Clock::now() - start);
    }
    size_t Awake() const {
        size_t n = 0;
        for (const auto& b : bodies) n += (b->getInvMass() > 0 && b->isActive()) ? 1 : 0;
        return n;
    }
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

/// Grows the stored 700-coin heap to `coins` by volleys dropped with the
/// pusher moving, as levels played in a row do; the stored text of the result.
std::string GrowHeap(const std::string& table, size_t coins) {
    HeapGame game(table);
    if (!game.ok) return {};
    Random::Seed(5);
    for (int i = 0; i < kSettleFrames; ++i) game.scene.RunFrame(kFrame);
    for (int volley = 0; volley < 200 && game.Coins() < coins; ++volley) {
        game.DropVolley(static_cast<int>(std::min<size_t>(kVolley, coins - game.Coins())));
        for (int i = 0; i < kLandingFrames; ++i) game.scene.RunFrame(kFrame);
    }
    for (int i = 0; i < kSettleFrames; ++i) game.scene.RunFrame(kFrame);
    CoinDozerP::Instance->SaveData();
    return CoinDozerP::DozerData();
}

/// A heap grown on the machine as it is now, from the scene's own starting
/// coins: a bonus volley of 20 every half second with the pusher moving (far
/// faster than play, which settles near 40-70 coins), until `coins` lie on
/// the table; the stored text at that moment, as a restart would save it.
/// The machine pays coins out over its front edge, so the table holds at most
/// about 900 coins however fast they come.
std::string GrowOnCurrentMachine(size_t coins) {
    HeapGame game("");
    if (!game.ok) return {};
    Random::Seed(7);
    for (int volley = 0; volley < 400 && game.Coins() < coins; ++volley) {
        game.DropVolley(kVolley);
        for (int i = 0; i < 30; ++i) game.scene.RunFrame(kFrame);
    }
    if (game.Coins() < coins) return {};
    CoinDozerP::Instance->SaveData();
    return CoinDozerP::DozerData();
}

/// The grown heap of `coins`, read from tests/fixtures/tables/table-grown-N.json,
/// or grown again when the file is missing (DR_HEAP_WRITE=FILE keeps it).
const std::string& GrownTable(int coins) {
    static std::map<int, std::string> tables;
    std::string& text = tables[coins];
    if (text.empty())
        text = ReadFile(std::string(DR_TEST_FIXTURES) + "/tables/table-grown-" + std::to_string(coins) + ".json");
    if (text.empty()) {
        text = GrowOnCurrentMachine(static_cast<size_t>(coins));
        if (const char* out = std::getenv("DR_HEAP_WRITE")) std::ofstream(out, std::ios::binary) << text;
    }
    return text;
}

const std::string& HeapTable(int coins) {
    static std::string heap700 = ReadFile(std::string(DR_TEST_FIXTURES) + "/tables/table-heap-700.json");
    static std::string heap1500;
    if (coins <= 700) return heap700;
    if (heap1500.empty()) heap1500 = ReadFile(std::string(DR_TEST_FIXTURES) + "/tables/table-heap-1500.json");
    if (heap1500.empty()) {
        heap1500 = GrowHeap(heap700, 1500);
        if (const char* out = std::getenv("DR_HEAP_WRITE")) std::ofstream(out, std::ios::binary) << heap1500;
    }
    return heap1500;
}

/// The landing of a bonus volley on the table `table` of `coins` coins;
/// `ms700` holds the 700-coin figure of the same family for `ratio_to_700`.
/// An empty `table` (with `sceneCoins`) is the scene's own starting coins, the
/// table of a fresh install.
void LandOnHeap(benchmark::State& state, int coins, const std::string& table, double& ms700,
                bool sceneCoins = false, float fall = 3.0f, float mass = 0) {
    if (table.empty() && !sceneCoins) {
        state.SkipWithError("the heap table could not be read or built");
        return;
    }
    std::vector<double> ours, reference;
    double ourTotal = 0, refTotal = 0, physicsTotal = 0;
    size_t tableCoins = 0, awake = 0, refAwake = 0, awakeSteps = 0;
    int round = 0;
    for (auto _ : state) {
        HeapGame game(table);
        if (!game.ok) {
            state.SkipWithError("the game scene or its machine could not be loaded");
            return;
        }
        Random::Seed(static_cast<uint64_t>(100 + round++));
        for (int i = 0; i < kSettleFrames; ++i) game.scene.RunFrame(kFrame);
        game.DropVolley(kVolley, fall, mass);
        PhysicsWorld& world = PhysicsSystem::Get().World();
        world.FlushPending();
        StockWorld stock(world);
        std::vector<std::vector<btTransform>> path;
        double total = 0;
        PhysicsSystem::Get().TakeStepMilliseconds();
        for (int i = 0; i < kLandingFrames; ++i) {
            const double before = Time::fixedTime;
            const auto start = Clock::now();
            game.scene.RunFrame(kFrame);
            const double ms = Ms(Clock::now() - start);
            ours.push_back(ms);
            total += ms;
            physicsTotal += PhysicsSystem::Get().TakeStepMilliseconds();
            path.push_back(stock.KinematicPoses(world));
            awake = std::max(awake, world.AwakeBodyCount());
            // The bodies each of the frame's steps ended with awake (a frame
            // takes no step or one).
            if (Time::fixedTime != before) awakeSteps += world.AwakeBodyCount();
        }
        state.SetIterationTime(total / 1000.0);
        ourTotal += total;
        tableCoins = game.Coins();
        for (const auto& poses : path) {
            const double ms = stock.Frame(poses);
            reference.push_back(ms);
            refTotal += ms;
            refAwake = std::max(refAwake, stock.Awake());
        }
    }
    state.counters["ms_median"] = Median(ours);
    state.counters["ms_worst"] = Worst(ours);
    state.counters["ref_ms_median"] = Median(reference);
    state.counters["ref_ms_worst"] = Worst(reference);
    state.counters["ratio_to_reference"] = refTotal > 0 ? ourTotal / refTotal : 0;
    if (coins == 700) ms700 = ourTotal / static_cast<double>(std::max<size_t>(1, ours.size()));
    if (coins != 700 && ms700 > 0)
        state.counters["ratio_to_700"] = ourTotal / static_cast<double>(std::max<size_t>(1, ours.size())) / ms700;
    // The physics step's wall time per coin awake after it: what each coin
    // the landing wakes costs.
    state.counters["physics_us_per_awake_coin"] =
        awakeSteps > 0 ? 1000.0 * physicsTotal / static_cast<double>(awakeSteps) : 0;
    state.counters["table_coins"] = static_cast<double>(tableCoins);
    state.counters["awake_max"] = static_cast<double>(awake);
    state.counters["ref_awake_max"] = static_cast<double>(refAwake);
}
void BM_GameFrameHeap(benchmark::State& state) {
    static double ms700 = 0;
    const int coins = static_cast<int>(state.range(0));
    LandOnHeap(state, coins, HeapTable(coins), ms700);
}
BENCHMARK(BM_GameFrameHeap)->Arg(700)->Arg(1500)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The same landing on heaps grown on the machine as it is now (the stored
/// heaps above were left by an earlier, wider machine with a shallower
/// pusher; restored on this one, a third of their coins lie inside the pusher
/// or beyond the side walls). 900 is about the most this table holds.
void BM_GameFrameGrownHeap(benchmark::State& state) {
    static double ms700 = 0;
    const int coins = static_cast<int>(state.range(0));
    LandOnHeap(state, coins, GrownTable(coins), ms700);
}
BENCHMARK(BM_GameFrameGrownHeap)->Arg(700)->Arg(900)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The same landing on the table a fresh install starts with (the scene's own
/// coins, a little over 200), the table ordinary play keeps: in play the bonus
/// shot's coins wake up to most of it, and those frames are the slowest of
/// ordinary play. `physics_us_per_awake_coin` is the physics steps' wall time
/// over the coins awake after each step.
void BM_GameFrameBonus(benchmark::State& state) {
    double unused = 0;
    // Thrown hard and heavy, as the launcher's bonus coins are (mass 2).
    LandOnHeap(state, 0, std::string(), unused, true, 15.0f, 2.0f);
}
BENCHMARK(BM_GameFrameBonus)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The table's restore at level start and its save at restart, for the
/// stored heap of N coins, in the game's own store (the SQLite file in a
/// fresh data folder), each frame's share timed on its own.
///
/// Restore: a level start. The scene is built with no stored table, so its
/// first frame leaves the scene's own coins on the table; then the heap is
/// stored and Setup runs as the level loader calls it (the text read from the
/// store and parsed, the scene's coins removed, the first coins placed),
/// followed by the machine's frames until the last coin is placed.
/// `restore_first_frame_ms` is Setup, `restore_frame_ms_worst` the worst
/// frame of the restore, Setup included, and of the storing of a refund of
/// the coins this machine cannot hold (a heap stored by the wider machine).
///
/// Save: the restart payout on the settled table, from the call
/// (`save_first_frame_ms`) through the machine's frames until the store
/// commits; `save_frame_ms_worst` is the worst of them. Then the parts, each
/// on its own on the same table and store: `read_ms` (the stored text read
/// back), `parse_ms` (the text parsed), `collect_ms` (the coins' poses
/// gathered into records), `write_ms` (the text formatted) and `commit_ms`
/// (the text and the wallet written in one store transaction).
/// The figure per iteration is its worst restore frame plus its worst save frame.
void RestoreAndSave(benchmark::State& state, const std::string& table) {
    if (table.empty()) {
        state.SkipWithError("the heap table could not be read or built");
        return;
    }
    std::vector<double> setup, restoreWorst, saveFirst, saveWorst, readText, parse, collect, write, commit;
    size_t restoreFrames = 0, saveFrames = 0, tableCoins = 0;
    for (auto _ : state) {
        const test::TempDir folder("dr-heap-store"); // the game's store, in a folder of its own
        HeapGame game("");
        if (!game.ok) {
            state.SkipWithError("the game scene could not be loaded");
            return;
        }
        game.scene.RunFrame(kFrame); // the level start with nothing stored: the scene's own coins stay
        if (!Prefs::Store().Open(folder.path)) {
            state.SkipWithError("the store could not be opened");
            return;
        }
        CoinDozerP::SetDozerData(table);
        CoinDozerP* machine = CoinDozerP::Instance.Get();

        // The call's frame, then the machine's frames while `going`: the
        // worst of them, and how many there were.
        const auto worstFrame = [&](const std::function<void()>& call, const std::function<bool()>& going,
                                    std::vector<double>& first, size_t& frames) {
            auto start = Clock::now();
            call();
            first.push_back(Ms(Clock::now() - start));
            double worst = first.back();
            for (frames = 1; going(); ++frames) {
                start = Clock::now();
                machine->Update();
                worst = std::max(worst, Ms(Clock::now() - start));
            }
            return worst;
        };
        // A refund of coins the restore could not place is stored after it.
        restoreWorst.push_back(worstFrame([&] { machine->Setup(); },
                                          [&] { return machine->Restoring() || machine->Saving(); }, setup,
                                          restoreFrames));
        for (int i = 0; i < 30; ++i) game.scene.RunFrame(kFrame);
        saveWorst.push_back(
            worstFrame([&] { machine->SaveTableAndPay(); }, [&] { return machine->Saving(); }, saveFirst, saveFrames));
        // The parts, each on its own, on the store as the save left it and
        // the table moved on (so the text written differs from the stored one).
        for (int i = 0; i < 10; ++i) game.scene.RunFrame(kFrame);
        auto start = Clock::now();
        const std::string stored = CoinDozerP::DozerData();
        readText.push_back(Ms(Clock::now() - start));
        std::string error;
        start = Clock::now();
        benchmark::DoNotOptimize(CoinTableFormat::Read(stored, error));
        parse.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        const std::vector<Gtransform> records = machine->CollectTable();
        collect.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        const std::string text = CoinTableFormat::Write(records);
        write.push_back(Ms(Clock::now() - start));
        std::string moved = text;
        start = Clock::now();
        Prefs::Transaction([&] {
            Prefs::Store().SetString("DozerData", std::move(moved));
            ScoreManager::SetTotalCoins(ScoreManager::TotalCoins());
        });
        commit.push_back(Ms(Clock::now() - start));

        tableCoins = game.Coins();
        state.SetIterationTime((restoreWorst.back() + saveWorst.back()) / 1000.0);
    }
    state.counters["restore_first_frame_ms"] = Median(setup);
    state.counters["restore_frame_ms_worst"] = Worst(restoreWorst);
    state.counters["restore_frames"] = static_cast<double>(restoreFrames);
    state.counters["save_first_frame_ms"] = Median(saveFirst);
    state.counters["save_frame_ms_worst"] = Worst(saveWorst);
    state.counters["save_frames"] = static_cast<double>(saveFrames);
    state.counters["read_ms"] = Median(readText);
    state.counters["parse_ms"] = Median(parse);
    state.counters["collect_ms"] = Median(collect);
    state.counters["write_ms"] = Median(write);
    state.counters["commit_ms"] = Median(commit);
    state.counters["table_coins"] = static_cast<double>(tableCoins);
}

void BM_HeapTableRestoreSave(benchmark::State& state) {
    RestoreAndSave(state, HeapTable(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_HeapTableRestoreSave)->Arg(700)->Arg(1500)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

/// `n` small coins lying flat in layers on the table as it is now, in rows
/// between the side walls from the front edge to the pusher's front face:
/// a table whose every coin this machine holds (the stored heaps are partly
/// refunded at the restore, see above).
std::string LayeredTable(int n) {
    constexpr float kPitch = 1.05f, kHalfWidth = 8.4f, kFront = -11.4f, kBack = 1.4f;
    std::vector<Gtransform> records;
    for (int layer = 0; static_cast<int>(records.size()) < n; ++layer)
        for (float z = kFront; z <= kBack && static_cast<int>(records.size()) < n; z += kPitch)
            for (float x = -kHalfWidth; x <= kHalfWidth + 1e-3f && static_cast<int>(records.size()) < n; x += kPitch) {
                Gtransform r;
                r.position = Vec3{x, 0.1f + 0.201f * static_cast<float>(layer), z};
                records.push_back(r);
            }
    return CoinTableFormat::Write(records);
}

/// The same restore and save on a table of N coins that all fit.
void BM_LayeredTableRestoreSave(benchmark::State& state) {
    RestoreAndSave(state, LayeredTable(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LayeredTableRestoreSave)->Arg(1500)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

/// Saves in a row on one store, as a long session makes them: the restart
/// payout of the layered N-coin table, 40 times, with a second of play
/// between. Each save adds some 60 pages to the store's journal, so a copy of
/// the journal back into the file falls due every sixteen saves or so.
/// `save_frame_ms_worst` is the worst frame of all the saves, from each call
/// to its commit; `frames_over_1ms` counts the save frames over 1 ms.
void BM_TableSavesInARow(benchmark::State& state) {
    constexpr int kSaves = 40;
    const std::string table = LayeredTable(static_cast<int>(state.range(0)));
    std::vector<double> worst;
    double over = 0;
    for (auto _ : state) {
        const test::TempDir folder("dr-heap-saves");
        HeapGame game("");
        if (!game.ok || !Prefs::Store().Open(folder.path)) {
            state.SkipWithError("the game scene or the store could not be set up");
            return;
        }
        game.scene.RunFrame(kFrame);
        CoinDozerP::SetDozerData(table);
        CoinDozerP* machine = CoinDozerP::Instance.Get();
        machine->Setup();
        while (machine->Restoring() || machine->Saving()) machine->Update();
        for (int i = 0; i < 30; ++i) game.scene.RunFrame(kFrame);

        double slowest = 0;
        const auto timed = [&](const std::function<void()>& frame) {
            const auto start = Clock::now();
            frame();
            const double ms = Ms(Clock::now() - start);
            slowest = std::max(slowest, ms);
            if (ms > 1.0) ++over;
        };
        for (int save = 0; save < kSaves; ++save) {
            timed([&] { machine->SaveTableAndPay(); });
            while (machine->Saving()) timed([&] { machine->Update(); });
            // A second of play: saves come a level apart in the game, and a
            // journal copy (some 5 ms, behind the game) ends well within it.
            for (int i = 0; i < 60; ++i) game.scene.RunFrame(kFrame);
        }
        worst.push_back(slowest);
        state.SetIterationTime(slowest / 1000.0);
    }
    state.counters["save_frame_ms_worst"] = Worst(worst);
    state.counters["save_frame_ms_median_of_worst"] = Median(worst);
    state.counters["frames_over_1ms"] = over / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TableSavesInARow)->Arg(1500)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
