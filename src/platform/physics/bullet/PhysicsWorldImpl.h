#pragma once
// The inside of a PhysicsWorld: the body records, the engine objects and the
// rules the world adds to the engine. Its work is split by topic:
// PhysicsWorldImpl.cpp (set-up, removal), PhysicsWorldSleep.cpp (the sleep
// rule and what wakes a body), PhysicsWorldSweeps.cpp (trigger sweeps of
// fast bodies), PhysicsWorldChecks.cpp (the invariants); the public calls
// are in platform/physics/PhysicsWorld.cpp. Only those files include this
// header. The step in execution order is mapped in docs/architecture.md.
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/bullet/BatchPairCache.h"
#include "platform/physics/bullet/BodyFlags.h"
#include "platform/physics/bullet/CoinContactAlgorithm.h"
#include "platform/physics/bullet/FilteringDispatcher.h"
#include "platform/physics/bullet/PredictingBroadphase.h"
#include "platform/physics/bullet/InlineRowSolver.h"
#include "platform/physics/bullet/ShapeCache.h"
#include "platform/physics/bullet/TriggerTracker.h"
#include "platform/physics/bullet/TunedDynamicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

namespace dr {

namespace physics {

inline btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// Sleeping thresholds of kinematic bodies: still ones stop being tested.
inline constexpr float kKinematicSleepSpeed = 1e-4f;

} // namespace physics

struct PhysicsWorld::Impl final : physics::SleepRule {
    struct Slot {
        uint32_t generation = 1;
        bool alive = false;
        btRigidBody* body = nullptr;
        BodyDesc desc;
        btVector3 centerOffset{0, 0, 0}; // shape center in body space, scaled
        float minHalfExtent = 0.5f;
        bool inWorld = false;
        bool listed = false;     // in the world's moving-body list
        bool pendingOut = false; // queued for removal by SetEnabled(false)
        bool moved = false;      // has an entry in `moved` this step
        // Sleep watch: the pose where the body's current still spell began
        // (stillTime < 0: none yet).
        float stillTime = -1;
        btTransform stillFrom;
        // The shape's width along the last swept direction (body space), so a
        // body moving straight on measures it once.
        btVector3 widthDir{0, 0, 0};
        float width = 0;
    };
    static constexpr uint32_t kNoSlot = 0xffffffffu;
    struct Sweep {
        uint32_t slot;
        btTransform from;
    };
    PhysicsSettings settings;
    Vec3 gravity{0, -9.81f, 0};
    uint32_t layerRows[32];
    physics::TriggerTracker tracker;
    physics::ShapeCache shapes;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<physics::CoinContactAlgorithm::CreateFunc> coinContacts;
    std::unique_ptr<physics::BatchPairCache> pairCache;
    std::unique_ptr<physics::PredictingBroadphase> broadphase;
    std::unique_ptr<physics::FilteringDispatcher> dispatcher;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<physics::TunedDynamicsWorld> world;
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
    size_t liveCount = 0;
    int serial = 0;
    int triggersInWorld = 0;
    std::vector<btRigidBody*> doomed;     // destroyed, still in the world
    std::vector<uint32_t> pendingDisable; // slots disabled, still in the world
    std::vector<Sweep> sweeps;            // bodies moved since the last step
    struct Disturbance {
        uint32_t slot;
        btVector3 aabbMin, aabbMax; // the body's bounds before the change
    };
    std::vector<Disturbance> disturbed; // bodies flagged physics::kFlagDisturbed
    std::vector<btCollisionObject*> triggerBodies;
    std::vector<btRigidBody*> wokenInStep; // unfrozen after this step's collision detection
    bool collectWoken = false;
    bool triggerListDirty = false;
    bool locked = false; // inside Step: no re-entry, no new body
    std::vector<TriggerEnter> entries;
    std::vector<BodyPose> movedPoses;
    explicit Impl(const PhysicsSettings& s);
    ~Impl();

    // --- slots ------------------------------------------------------------
    Slot* Find(BodyId id);
    const Slot* Find(BodyId id) const { return const_cast<Impl*>(this)->Find(id); }
    Slot& SlotOf(const btCollisionObject* obj) { return slots[static_cast<size_t>(obj->getUserIndex())]; }
    BodyId IdOf(const btCollisionObject* obj) const;
    static bool IsDynamic(const BodyDesc& d) { return d.hasRigidbody && !d.isKinematic; }

    // --- body set-up --------------------------------------------------------
    btTransform BodyTransform(const Slot& s, const Vec3& position, const Quat& rotation) const;
    void ReadPose(const Slot& s, Vec3& position, Quat& rotation) const;
    void AssignShape(Slot& s);
    int Flags(const Slot& s) const;
    btVector3 BodyGravity(const Slot& s) const;

    /// Applies the body's kind (static, kinematic, dynamic), trigger flag,
    /// mass and gravity to the engine body. Leaves a frozen body awake.
    void ApplyKind(Slot& s);
    void AddToWorld(Slot& s);

    /// Call before the change: the bounds the body has now tell which
    /// bodies it touched.
    void MarkDisturbed(Slot& s);
    void RefreshTriggerList();

    // --- sleeping -------------------------------------------------------------
    void Freeze(Slot& s);
    void Unfreeze(Slot& s);
    bool Moving(const btRigidBody* b) const;

    /// Runs after collision detection, before islands: wakes frozen bodies
    /// touched by a moving body and marks bodies touching a moving kinematic.
    void WakeTouched() override;
    void WakeTouched(btPersistentManifold* m);
    void Touch(btCollisionObject* actor, int fa, btCollisionObject* target, int ft);

    /// Wakes the frozen bodies in contact with `body`, looking for them
    /// within the given bounds.
    void WakeFrozenPartners(btCollisionObject* body, const btVector3& aabbMin, const btVector3& aabbMax);

    /// Bodies teleported or changed since the last step wake the frozen
    /// bodies they touched (whose support may be gone).
    void WakeAroundDisturbed();

    /// Whether a body went from pose `from` to `to` no farther and turned no
    /// more than the sleep speeds allow over the sleep time. Judging the
    /// motion over that span, not the speed of the moment, lets a coin that
    /// only jitters where it lies (a tilted coin leaning on others) fall
    /// asleep, and keeps one at the top of a bounce awake.
    bool StaysNear(const btTransform& from, const btTransform& to) const;

    /// Puts still bodies to sleep and writes the moved poses. A frozen body
    /// leaves the moving-body list (Unfreeze puts it back), so every per-step
    /// pass over that list, ours and the engine's, costs the awake bodies only
    /// and not the whole sleeping pile.
    void SleepPass(float dt);
    /// Orders the moving-body list by place.
    void SortByPlace(btAlignedObjectArray<btRigidBody*>& list);
    std::vector<std::pair<uint32_t, btRigidBody*>> placeOrder;
    static constexpr int kStepsPerSort = 8;
    int stepsSinceSort = 0;

    // --- sweeps ---------------------------------------------------------------
    void NoteMove(Slot& s);

    /// Fast dynamic bodies are swept too, from their pose before the step.
    void NoteFastBodies(float dt);

    struct TriggerCandidates : btBroadphaseAabbCallback {
        const btCollisionObject* mover = nullptr;
        std::vector<const btCollisionObject*>* out = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (other == mover || !(other->getUserIndex2() & physics::kFlagTrigger)) return true;
            const btBroadphaseProxy* mine = mover->getBroadphaseHandle();
            if (!(proxy->m_collisionFilterGroup & mine->m_collisionFilterMask) ||
                !(mine->m_collisionFilterGroup & proxy->m_collisionFilterMask))
                return true;
            if (physics::FilteringDispatcher::PairMatters(mover->getUserIndex2(), other->getUserIndex2()))
                out->push_back(other);
            return true;
        }
    };

    struct AnyHit : btCollisionWorld::ConvexResultCallback {
        bool hit = false;
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
            hit = true;
            return r.m_hitFraction;
        }
    };
    void RunSweeps();
    void ClearSweeps();

    // --- removal ----------------------------------------------------------------
    void Flush();
    void RemoveFromWorld(const std::vector<btRigidBody*>& batch);
    /// Takes the slots' bodies out of the world in one batch with the
    /// `destroyed` bodies (already flagged doomed); the slots stay alive.
    void TakeOut(const std::vector<uint32_t>& indices, const std::vector<btRigidBody*>& destroyed);
    /// Frees the destroyed bodies once they are out of the world.
    void DeleteDoomed();

    /// Takes bodies out and puts them back at once (filter bits changed).
    void Readd(const std::vector<uint32_t>& indices);
    void Reshape(Slot& s);

    struct FilteredRay : btCollisionWorld::ClosestRayResultCallback {
        const Impl* world = nullptr;
        uint32_t layerMask = 0;
        bool hitTriggers = true;
        uint32_t kinds = kRayAll; ///< RayKinds bits
        FilteredRay(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}

        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const int index = obj->getUserIndex();
            if (index < 0) return false;
            const auto& s = world->slots[static_cast<size_t>(index)];
            if (!s.alive || !s.desc.enabled || !((layerMask >> s.desc.layer) & 1u)) return false;
            const uint32_t kind = !s.desc.hasRigidbody ? kRayStatic : s.desc.isKinematic ? kRayKinematic : kRayDynamic;
            if (!(kinds & kind)) return false;
            return hitTriggers || !s.desc.isTrigger;
        }
    };
    void Clear();

    // --- checks (PhysicsWorldChecks.cpp) ------------------------------------------
    /// PhysicsWorld::CheckInvariants; `afterStep` adds the checks that hold
    /// right after a Step only (its reports name live bodies).
    std::vector<std::string> CheckInvariants(bool afterStep) const;
};

} // namespace dr
