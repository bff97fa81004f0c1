/*
 * Wraps Bullet behind generation-checked body handles, so callers never hold engine pointers. Each
 * handle finds a slot that pairs the caller's description with the Bullet body, and most setters
 * change both and then re-derive mass, flags and gravity. Destroying or disabling a body in the
 * world is only queued; Step takes those bodies out first, wakes what was disturbed, simulates,
 * sweeps fast movers against triggers, and last puts still bodies to sleep and collects results.
 * Sleeping dynamic bodies are "frozen": they get zero mass and leave the moving list, so whatever
 * changes one must thaw it first. Trigger entries and moved poses last until the next accepted
 * Step or a Reset.
 */
#include "platform/PhysicsWorld.h"

#include "platform/Log.h"
#include "platform/physics/BatchPairCache.h"
#include "platform/physics/BodyFlags.h"
#include "platform/physics/CoinContactAlgorithm.h"
#include "platform/physics/FilteringDispatcher.h"
#include "platform/physics/PredictingBroadphase.h"
#include "platform/physics/ShapeCache.h"
#include "platform/physics/TriggerTracker.h"
#include "platform/physics/TunedDynamicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace dr {

using namespace physics;

namespace {

btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// The two libraries order quaternions differently: Quat's constructor takes w first, Bullet keeps
// w last. The identity (0, 0, 0, 1) in Bullet comes back as Quat(1, 0, 0, 0).
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

void Reject(const char* what, const std::string& detail) {
    Log::EngineError(std::string("PhysicsWorld: ") + what + " " + detail + " rejected; body left as it was");
}

// Logs the bad value and returns false, so callers can chain several checks in one condition; the
// chain stops at the first failure and only that one is logged.
bool CheckVec(const char* what, const Vec3& v) {
    if (math::IsFinite(v)) return true;
    Reject(what, math::ToLogString(v));
    return false;
}

// Bullet expects unit quaternions, so the result goes into `normalized` and callers must use that,
// not their input. For example (0, 0, 0, 2) has len2 4 and is scaled by 0.5 to (0, 0, 0, 1). A
// quaternion shorter than about 1e-6 has no usable direction and is refused. `normalized` is left
// untouched on failure.
bool CheckRotation(const char* what, const Quat& q, Quat& normalized) {
    const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!math::IsFinite(q) || !(len2 > 1e-12f)) {
        Reject(what, "(" + std::to_string(q.x) + ", " + std::to_string(q.y) + ", " + std::to_string(q.z) + ", " +
                         std::to_string(q.w) + ")");
        return false;
    }
    normalized = q * (1.0f / std::sqrt(len2));
    return true;
}

// Handed to Bullet's own deactivation, which is used for kinematic bodies only; dynamic ones get
// thresholds of 0 and are put to sleep by SleepPass.
constexpr float kKinematicSleepSpeed = 1e-4f;

} // namespace

// Holds all state of the world. The step hook captures `this` and the engine world keeps a pointer
// to triggerBodies, so an Impl must stay at one address; the owning unique_ptr sees to that.
struct PhysicsWorld::Impl {
    // One entry per body, reused after the body is gone. Slots live in a vector that can grow in
    // CreateBody, so a Slot reference must not be kept across a creation; indices stay valid.
    struct Slot {
        // Goes up each time the slot's body is destroyed, so old handles stop matching. It starts
        // at 1 and skips 0 on wrap-around, which means a handle with generation 0 never matches a
        // slot.
        uint32_t generation = 1;
        bool alive = false;
        // Owned by the slot until Destroy. A body still in the world then passes to `doomed`, and
        // Flush or Clear deletes it.
        btRigidBody* body = nullptr;
        // What the caller asked for, and the source from which the engine body is re-derived. Its
        // position and rotation are those given at creation and are not kept up to date; the
        // current pose comes from ReadPose.
        BodyDesc desc;
        btVector3 centerOffset{0, 0, 0}; // shape center in body space, scaled
        // Half the thinnest side of the shape's box in body space. It sets the CCD threshold and
        // decides which bodies are fast enough to be swept against triggers.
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
    // The pose a body had before its first move since the last step. RunSweeps pairs it with the
    // pose after the step.
    struct Sweep {
        uint32_t slot;
        btTransform from;
    };

    PhysicsSettings settings;
    Vec3 gravity{0, -9.81f, 0};
    // Bit b of row a is set when layers a and b collide. The matrix is kept symmetric, because
    // both bodies' masks must accept each other for a pair to form.
    uint32_t layerRows[32];

    TriggerTracker tracker;
    ShapeCache shapes;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<CoinContactAlgorithm::CreateFunc> coinContacts;
    std::unique_ptr<BatchPairCache> pairCache;
    std::unique_ptr<PredictingBroadphase> broadphase;
    std::unique_ptr<FilteringDispatcher> dispatcher;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<TunedDynamicsWorld> world;

    std::vector<Slot> slots;
    // Used as a stack: the slot freed last is handed out first.
    std::vector<uint32_t> freeSlots;
    size_t liveCount = 0;
    // Numbers bodies in order of creation and is not reset by Clear, so two bodies that use the
    // same slot one after the other still get different numbers.
    int serial = 0;
    // Must match the number of bodies in the world that carry kFlagTrigger. At zero, Step skips
    // the search for fast bodies and RunSweeps returns at once.
    int triggersInWorld = 0;

    std::vector<btRigidBody*> doomed;     // destroyed, still in the world
    std::vector<uint32_t> pendingDisable; // slots disabled, still in the world
    std::vector<Sweep> sweeps;            // bodies moved since the last step
    struct Disturbance {
        uint32_t slot;
        btVector3 aabbMin, aabbMax; // the body's bounds before the change
    };
    std::vector<Disturbance> disturbed; // bodies flagged kFlagDisturbed
    std::vector<btCollisionObject*> triggerBodies;
    std::vector<btRigidBody*> wokenInStep; // unfrozen after this step's collision detection
    bool collectWoken = false;
    bool triggerListDirty = false;
    std::vector<TriggerEnter> entries;
    std::vector<BodyPose> movedPoses;

    // Builds the engine parts in dependency order, as each one receives raw pointers to those made
    // before it. The pool sizes have a floor of 64 and the solver runs at least one iteration,
    // whatever the settings say.
    explicit Impl(const PhysicsSettings& s) : settings(s) {
        std::fill(std::begin(layerRows), std::end(layerRows), 0xffffffffu);
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = std::max(settings.manifoldPoolSize, 64);
        info.m_defaultMaxCollisionAlgorithmPoolSize = std::max(settings.manifoldPoolSize, 64);
        configuration = std::make_unique<btDefaultCollisionConfiguration>(info);
        pairCache = std::make_unique<BatchPairCache>();
        broadphase = std::make_unique<PredictingBroadphase>(pairCache.get());
        dispatcher = std::make_unique<FilteringDispatcher>(configuration.get(), &tracker);
        coinContacts = std::make_unique<CoinContactAlgorithm::CreateFunc>(configuration.get());
        CoinContactAlgorithm::Register(*dispatcher, *coinContacts);
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<TunedDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                     configuration.get(), pairCache.get());
        world->setGravity(ToBt(gravity));
        // Bullet then refreshes bounds only for active bodies each step. Static bodies are kept
        // inactive here, so code that moves or reshapes one has to call updateSingleAabb itself.
        world->setForceUpdateAllAabbs(false);
        world->getSolverInfo().m_numIterations = std::max(settings.solverIterations, 1);
        world->SetBeforeIslandsHook([this] { WakeTouched(); });
        world->SetTriggerList(&triggerBodies);
    }

    // Bodies and their contacts must go while the world, dispatcher and pair cache still exist, so
    // Clear comes first. The parts are then released in reverse order of construction, since the
    // later ones point to the earlier ones.
    ~Impl() {
        Clear();
        world.reset();
        solver.reset();
        dispatcher.reset();
        coinContacts.reset();
        broadphase.reset();
        pairCache.reset();
        configuration.reset();
    }

    // --- slots ------------------------------------------------------------
    Slot* Find(BodyId id) {
        // The generation test catches stale handles. If slot 3 was handed out with generation 1
        // and its body destroyed, the slot now has generation 2, so {3, 1} finds nothing even when
        // a new body lives there as {3, 2}.
        if (!id || id.index >= slots.size()) return nullptr;
        Slot& s = slots[id.index];
        return (s.alive && s.generation == id.generation) ? &s : nullptr;
    }
    const Slot* Find(BodyId id) const { return const_cast<Impl*>(this)->Find(id); }
    // Valid only for bodies that still own a slot. Destroy sets the user index to -1, so code that
    // may meet destroyed bodies has to test the index before calling this.
    Slot& SlotOf(const btCollisionObject* obj) { return slots[static_cast<size_t>(obj->getUserIndex())]; }
    BodyId IdOf(const btCollisionObject* obj) const {
        const auto index = static_cast<uint32_t>(obj->getUserIndex());
        return {index, slots[index].generation};
    }

    // isKinematic counts only together with hasRigidbody; without a rigidbody the body is static
    // whatever that flag says.
    static bool IsDynamic(const BodyDesc& d) { return d.hasRigidbody && !d.isKinematic; }

    // --- body set-up --------------------------------------------------------
    btTransform BodyTransform(const Slot& s, const Vec3& position, const Quat& rotation) const {
        // Bullet places a body by the center of its shape, callers by their own origin, so the
        // scaled center is rotated and added. With center (0, 1, 0), scale (1, 2, 1), no rotation
        // and position (5, 0, 0), the offset is (0, 2, 0) and the body goes to (5, 2, 0). ReadPose
        // undoes exactly this.
        const btQuaternion q = ToBt(rotation);
        btTransform t(q, ToBt(position));
        t.setOrigin(t.getOrigin() + quatRotate(q, s.centerOffset));
        return t;
    }

    void ReadPose(const Slot& s, Vec3& position, Quat& rotation) const {
        const btTransform& t = s.body->getWorldTransform();
        const btQuaternion q = t.getRotation();
        position = FromBt(t.getOrigin() - quatRotate(q, s.centerOffset));
        rotation = FromBt(q);
    }

    // Changes centerOffset, so a caller that wants to keep the pose must read it before and set
    // the transform again afterwards. The body gets its new shape before the old one is released
    // and thus never points at a released shape. For a body just built the old shape is null, so
    // Release has to accept null.
    void AssignShape(Slot& s) {
        btConvexShape* shape = shapes.Acquire(s.desc.shape, s.desc.scale);
        btCollisionShape* old = s.body->getCollisionShape();
        s.body->setCollisionShape(shape);
        shapes.Release(old);
        s.centerOffset = ToBt(s.desc.shape.center * s.desc.scale);
        btVector3 mn, mx;
        shape->getAabb(btTransform::getIdentity(), mn, mx);
        const btVector3 half = (mx - mn) * 0.5f;
        // For a box with half extents (2, 0.5, 1) this gives 0.5.
        s.minHalfExtent = std::min({half.x(), half.y(), half.z()});
        // No unit direction equals the zero vector, so the next sweep measures the width of the
        // new shape again.
        s.widthDir = btVector3(0, 0, 0);
    }

    // Rebuilds the bits that follow from the description and carries over the four that record
    // passing state, so a change of kind does not lose a pending removal or disturbance mark.
    int Flags(const Slot& s) const {
        int f = s.body->getUserIndex2() & (kFlagFrozen | kFlagDoomed | kFlagDisturbed | kFlagTouchesMover);
        if (s.desc.isTrigger) f |= kFlagTrigger;
        if (s.desc.hasRigidbody) f |= kFlagHasRigidbody | (s.desc.isKinematic ? kFlagKinematic : kFlagDynamic);
        return f;
    }

    btVector3 BodyGravity(const Slot& s) const {
        return (IsDynamic(s.desc) && s.desc.useGravity) ? ToBt(gravity) : btVector3(0, 0, 0);
    }

    /// Applies the body's kind (static, kinematic, dynamic), trigger flag,
    /// mass and gravity to the engine body. Leaves a frozen body awake.
    void ApplyKind(Slot& s) {
        // Needs the shape to be assigned already, as the inertia and the CCD sizes come from it.
        // It also drops accumulated forces and, for bodies that are not dynamic, the velocities.
        btRigidBody* b = s.body;
        b->setUserIndex2(Flags(s) & ~kFlagFrozen);
        s.stillTime = -1;
        if (IsDynamic(s.desc)) {
            btVector3 inertia(0, 0, 0);
            b->getCollisionShape()->calculateLocalInertia(s.desc.mass, inertia);
            b->setMassProps(s.desc.mass, inertia);
        } else {
            b->setMassProps(0, btVector3(0, 0, 0));
        }
        // Read only after setMassProps, which itself sets Bullet's static flag for zero mass. A
        // kinematic body has zero mass too and must not keep that flag, so the kind bits are
        // cleared and set afresh from the description.
        int cf =
            b->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                       btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (!s.desc.hasRigidbody)
            cf |= btCollisionObject::CF_STATIC_OBJECT;
        else if (s.desc.isKinematic)
            cf |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (s.desc.isTrigger) cf |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        b->setCollisionFlags(cf);
        b->updateInertiaTensor();
        // Without this flag, adding the body or calling the world's setGravity would overwrite the
        // gravity chosen per body, and bodies with useGravity off would start to fall.
        b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // Must follow setMassProps: Bullet turns the acceleration into a force with the mass the
        // body has at this moment.
        b->setGravity(BodyGravity(s));
        if (IsDynamic(s.desc)) {
            b->setSleepingThresholds(0, 0); // the world's own rule decides
            if (settings.continuousCollision) {
                // Bullet's CCD starts once a step's motion exceeds half the thinnest side. The
                // swept sphere is a little smaller than that half side, so it fits inside the
                // shape.
                b->setCcdMotionThreshold(s.minHalfExtent);
                b->setCcdSweptSphereRadius(s.minHalfExtent * 0.9f);
            }
            b->setRollingFriction(settings.rollingFriction);
            b->setSpinningFriction(settings.spinningFriction);
            b->forceActivationState(ACTIVE_TAG);
            b->setDeactivationTime(0);
        } else {
            b->setCcdMotionThreshold(0);
            b->setLinearVelocity(btVector3(0, 0, 0));
            b->setAngularVelocity(btVector3(0, 0, 0));
            if (s.desc.hasRigidbody) {
                b->setSleepingThresholds(kKinematicSleepSpeed, kKinematicSleepSpeed);
                b->forceActivationState(ACTIVE_TAG);
            } else {
                // A static body is kept asleep so that it costs no bounds update per step.
                b->forceActivationState(ISLAND_SLEEPING);
            }
        }
        // A body that was static or frozen is missing from the moving list, and one that gains a
        // rigidbody or wakes up has to be on it. The `listed` flag prevents a second entry.
        if (s.inWorld && s.desc.hasRigidbody && !s.listed) {
            world->ListAsMoving(b);
            s.listed = true;
        }
        b->clearForces();
    }

    void AddToWorld(Slot& s) {
        const int layer = s.desc.layer;
        // Layers become Bullet's filter bits: a body on layer 3 gets group 1 << 3 = 8 and row 3 of
        // the matrix as its mask. The bits are fixed at this point, so later changes to layer or
        // matrix go through Readd.
        world->AddBody(s.body, static_cast<int>(1u << layer), static_cast<int>(layerRows[layer]), s.desc.hasRigidbody);
        s.inWorld = true;
        s.listed = s.desc.hasRigidbody;
        if (s.desc.hasRigidbody && !(s.body->getUserIndex2() & kFlagFrozen)) s.body->forceActivationState(ACTIVE_TAG);
        if (s.desc.isTrigger) {
            ++triggersInWorld;
            triggerListDirty = true;
        }
    }

    /// Call before the change: the bounds the body has now tell which
    /// bodies it touched.
    void MarkDisturbed(Slot& s) {
        // Only the first mark since the last step counts. A body teleported twice keeps the bounds
        // from before the first move, which is where its resting neighbours are.
        if (!s.inWorld || (s.body->getUserIndex2() & kFlagDisturbed)) return;
        const btBroadphaseProxy* proxy = s.body->getBroadphaseHandle();
        if (!proxy) return;
        s.body->setUserIndex2(s.body->getUserIndex2() | kFlagDisturbed);
        disturbed.push_back({static_cast<uint32_t>(&s - slots.data()), proxy->m_aabbMin, proxy->m_aabbMax});
    }

    void RefreshTriggerList() {
        // Bodies come and go in batches, so the list is rebuilt once per step and only if
        // something changed. This has to run after Flush, which may have deleted bodies the old
        // list still points to.
        if (!triggerListDirty) return;
        triggerListDirty = false;
        triggerBodies.clear();
        for (Slot& s : slots)
            if (s.alive && s.inWorld && s.desc.isTrigger) triggerBodies.push_back(s.body);
    }

    // --- sleeping -------------------------------------------------------------
    void Freeze(Slot& s) {
        // The velocities go to zero and the world inertia is refreshed, so contacts cannot push
        // the body. Its true mass remains in the description, from which Unfreeze restores it.
        btRigidBody* b = s.body;
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->clearForces();
        b->setMassProps(0, btVector3(0, 0, 0)); // acts as a fixed collider while asleep
        b->updateInertiaTensor();
        b->forceActivationState(ISLAND_SLEEPING);
        b->setUserIndex2(b->getUserIndex2() | kFlagFrozen);
    }

    void Unfreeze(Slot& s) {
        // Also serves bodies that are not frozen: it restarts their sleep watch and activates
        // them. The forced activate is needed for kinematic bodies, which Bullet's plain activate
        // skips.
        btRigidBody* b = s.body;
        s.stillTime = -1;
        if (!(b->getUserIndex2() & kFlagFrozen)) {
            if (s.desc.hasRigidbody) b->activate(true);
            return;
        }
        b->setUserIndex2(b->getUserIndex2() & ~kFlagFrozen);
        // Set only while WakeTouched walks the contacts. Bodies thawed at that moment missed part
        // of collision detection and are collected for AddLiveBody.
        if (collectWoken) wokenInStep.push_back(b);
        btVector3 inertia(0, 0, 0);
        b->getCollisionShape()->calculateLocalInertia(s.desc.mass, inertia);
        b->setMassProps(s.desc.mass, inertia);
        b->updateInertiaTensor();
        // Gravity is set again after the mass, because with the zero mass of a frozen body Bullet
        // has no weight to apply.
        b->setGravity(BodyGravity(s));
        b->forceActivationState(ACTIVE_TAG);
        b->setDeactivationTime(0);
        if (s.inWorld && !s.listed) {
            world->ListAsMoving(b);
            s.listed = true;
        }
    }

    bool Moving(const btRigidBody* b) const {
        // Either kind of motion is enough: a coin spinning in place counts as moving although its
        // linear speed is zero. Squared values are compared, so no square root is needed.
        const float lin = settings.sleepLinearSpeed;
        const float ang = settings.sleepAngularSpeed;
        return b->getLinearVelocity().length2() >= lin * lin || b->getAngularVelocity().length2() >= ang * ang;
    }

    /// Runs after collision detection, before islands: wakes frozen bodies
    /// touched by a moving body and marks bodies touching a moving kinematic.
    void WakeTouched() {
        // Thawed bodies are only collected during the two loops and added to the live set
        // afterwards, not while the manifold list is being walked. With sleep speeds above zero, a
        // body thawed here still has zero velocity and does not wake its own neighbours yet, so
        // waking spreads through a pile over several steps.
        wokenInStep.clear();
        collectWoken = true;
        for (btPersistentManifold* m : world->Live().Manifolds()) WakeTouched(m);
        const auto& predictive = world->PredictiveManifolds();
        for (int i = 0; i < predictive.size(); ++i)
            if (predictive[i]->getNumContacts() > 0) WakeTouched(predictive[i]);
        collectWoken = false;
        // A woken body's contacts with sleeping bodies (the table, the coins
        // below it) were not among the live pairs: without them it would
        // sink for a step.
        for (btRigidBody* b : wokenInStep) world->AddLiveBody(b);
    }

    void WakeTouched(btPersistentManifold* m) {
        auto* a = const_cast<btCollisionObject*>(m->getBody0());
        auto* b = const_cast<btCollisionObject*>(m->getBody1());
        // Both calls of Touch get the flags as they were before either ran, so a body thawed by
        // the first call is not taken for an awake actor in the second.
        const int fa = a->getUserIndex2();
        const int fb = b->getUserIndex2();
        // Contacts between two awake dynamic bodies need no work here, nor do those with a
        // trigger, which pushes nothing.
        if (((fa | fb) & (kFlagFrozen | kFlagKinematic)) == 0 || ((fa | fb) & kFlagTrigger) != 0) return;
        Touch(a, fa, b, fb);
        Touch(b, fb, a, fa);
    }

    // Judges one direction of a contact: whether `actor` disturbs `target`. A moving kinematic
    // body marks the target even if it is awake, which restarts its sleep watch in SleepPass, so a
    // body riding a slow platform does not fall asleep on it. A dynamic actor counts only when
    // awake and above the sleep speeds; a static one never does.
    void Touch(btCollisionObject* actor, int fa, btCollisionObject* target, int ft) {
        if (!(ft & kFlagDynamic)) return;
        const auto* mover = static_cast<const btRigidBody*>(actor);
        if (fa & kFlagKinematic) {
            const btVector3& v = mover->getLinearVelocity();
            const btVector3& w = mover->getAngularVelocity();
            // A combined speed of about 1e-5 or less counts as standing still, so a parked
            // kinematic body lets its neighbours sleep.
            if (v.length2() + w.length2() <= 1e-10f) return;
            target->setUserIndex2(target->getUserIndex2() | kFlagTouchesMover);
        } else if (!(fa & kFlagDynamic) || (fa & kFlagFrozen) || !Moving(mover)) {
            return;
        }
        if (ft & kFlagFrozen) Unfreeze(SlotOf(target));
    }

    /// Wakes the frozen bodies in contact with `body`, looking for them
    /// within the given bounds.
    void WakeFrozenPartners(btCollisionObject* body, const btVector3& aabbMin, const btVector3& aabbMax) {
        btManifoldArray manifolds;
        world->Live().ForEachPairNear(body, aabbMin, aabbMax, [&](btBroadphasePair& pair) {
            auto* other = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
            if (other == body) other = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
            // Destroyed bodies still in the world have index -1 and no slot to thaw. A pair
            // without an algorithm has no contacts to look at.
            if (!(other->getUserIndex2() & kFlagFrozen) || other->getUserIndex() < 0 || !pair.m_algorithm) return;
            // getAllContactManifolds appends to the array, so without this the contacts of the
            // previous pair would be counted for this one.
            manifolds.resize(0);
            pair.m_algorithm->getAllContactManifolds(manifolds);
            for (int i = 0; i < manifolds.size(); ++i)
                if (manifolds[i]->getNumContacts() > 0) {
                    Unfreeze(SlotOf(other));
                    return;
                }
        });
    }

    /// Bodies teleported or changed since the last step wake the frozen
    /// bodies they touched (whose support may be gone).
    void WakeAroundDisturbed() {
        if (disturbed.empty()) return;
        // The marks are cleared in a second loop, once all partners have been handled. That loop
        // leaves out the inWorld test, because a body that has left the world must lose its mark
        // as well; otherwise MarkDisturbed would ignore it from then on.
        for (const Disturbance& d : disturbed) {
            Slot& s = slots[d.slot];
            if (s.alive && s.inWorld) WakeFrozenPartners(s.body, d.aabbMin, d.aabbMax);
        }
        for (const Disturbance& d : disturbed) {
            Slot& s = slots[d.slot];
            if (s.alive) s.body->setUserIndex2(s.body->getUserIndex2() & ~kFlagDisturbed);
        }
        disturbed.clear();
    }

    /// Whether a body went from pose `from` to `to` no farther and turned no
    /// more than the sleep speeds allow over the sleep time. Judging the
    /// motion over that span, not the speed of the moment, lets a coin that
    /// only jitters where it lies (a tilted coin leaning on others) fall
    /// asleep, and keeps one at the top of a bounce awake.
    bool StaysNear(const btTransform& from, const btTransform& to) const {
        // With a sleep speed of 0.1 and a sleep time of 0.5 the body may drift 0.05 units from
        // where the spell began. An angular speed of 0.2 gives 0.1 radians, so the w of the change
        // must be at least cos(0.05), about 0.9988. The absolute value is taken because q and -q
        // are the same rotation.
        const float reach = settings.sleepLinearSpeed * settings.sleepTime;
        const float turn = settings.sleepAngularSpeed * settings.sleepTime;
        if ((to.getOrigin() - from.getOrigin()).length2() > reach * reach) return false;
        const btQuaternion change = from.getRotation().inverse() * to.getRotation();
        // cos of half the angle turned, against cos(turn / 2)
        return std::abs(change.getW()) >= std::cos(0.5f * turn);
    }

    /// Puts still bodies to sleep and writes the moved poses. A frozen body
    /// leaves the moving-body list (Unfreeze puts it back), so every per-step
    /// pass over that list, ours and the engine's, costs the awake bodies only
    /// and not the whole sleeping pile.
    void SleepPass(float dt) {
        // Compacts the moving list in place while walking it: bodies that stay are written to the
        // front and the list is cut at the end. Nothing called from this loop may add to or remove
        // from that list.
        const float needed = settings.sleepTime;
        auto& list = world->getNonStaticRigidBodies();
        int write = 0;
        for (int i = 0; i < list.size(); ++i) {
            btRigidBody* b = list[i];
            const int f = b->getUserIndex2();
            // Clears the mark for the next step; the copy in `f` still has it for the test further
            // down.
            if (f & kFlagTouchesMover) b->setUserIndex2(f & ~kFlagTouchesMover);
            if ((f & kFlagDynamic) != 0 && (f & kFlagFrozen) != 0 && b->getUserIndex() >= 0) {
                SlotOf(b).listed = false; // asleep: off the list
                continue;
            }
            list[write++] = b;
            if ((f & kFlagDynamic) == 0 || (f & kFlagFrozen) != 0 || !b->isActive()) continue;
            Slot& s = SlotOf(b);
            // The pose is reported before the sleep decision, so a body that freezes in this step
            // still delivers its final pose.
            BodyPose& pose = movedPoses.emplace_back();
            pose.body = {static_cast<uint32_t>(b->getUserIndex()), s.generation};
            pose.userData = s.desc.userData;
            ReadPose(s, pose.position, pose.rotation);
            if (f & kFlagTouchesMover) {
                s.stillTime = -1;
                continue;
            }
            // Starting a new spell stores the pose and counts no time yet. With dt 0.25 and a
            // sleep time of 0.5, the first pass sets 0, the second 0.25, and the third reaches 0.5
            // and freezes the body. Drifting too far at any point starts over from the current
            // pose.
            if (s.stillTime < 0 || !StaysNear(s.stillFrom, b->getWorldTransform())) {
                s.stillFrom = b->getWorldTransform();
                s.stillTime = 0;
                continue;
            }
            s.stillTime += dt;
            if (s.stillTime >= needed) {
                Freeze(s);
                s.listed = false;
                // Takes back the entry written for this body above, so it leaves the list in the
                // same pass.
                --write;
            }
        }
        list.resize(write);
    }

    // --- sweeps ---------------------------------------------------------------
    void NoteMove(Slot& s) {
        // Must be called before the transform changes. Later moves in the same step are ignored,
        // so several SetPose calls give one sweep from the pose before the first of them.
        if (!s.inWorld || s.moved) return;
        s.moved = true;
        sweeps.push_back({static_cast<uint32_t>(&s - slots.data()), s.body->getWorldTransform()});
    }

    /// Fast dynamic bodies are swept too, from their pose before the step.
    void NoteFastBodies(float dt) {
        auto& list = world->getNonStaticRigidBodies();
        for (int i = 0; i < list.size(); ++i) {
            btRigidBody* b = list[i];
            const int f = b->getUserIndex2();
            if ((f & kFlagDynamic) == 0 || (f & kFlagFrozen) != 0 || !b->isActive()) continue;
            Slot& s = SlotOf(b);
            // The speed at which the body covers half its thinnest side in one step: 0.1 / 0.02
            // gives 5 units per second. RunSweeps only acts above a full thickness, so a body that
            // speeds up during the step has some room before it is missed.
            const float reach = s.minHalfExtent / dt;
            if (b->getLinearVelocity().length2() > reach * reach) NoteMove(s);
        }
    }

    struct TriggerCandidates : btBroadphaseAabbCallback {
        const btCollisionObject* mover = nullptr;
        std::vector<const btCollisionObject*>* out = nullptr;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (other == mover || !(other->getUserIndex2() & kFlagTrigger)) return true;
            const btBroadphaseProxy* mine = mover->getBroadphaseHandle();
            // The same two-way filter that broadphase pairs follow: each body's group must be in
            // the other's mask. Without it, a sweep could report triggers on a layer the mover
            // ignores.
            if (!(proxy->m_collisionFilterGroup & mine->m_collisionFilterMask) ||
                !(mine->m_collisionFilterGroup & proxy->m_collisionFilterMask))
                return true;
            if (FilteringDispatcher::PairMatters(mover->getUserIndex2(), other->getUserIndex2())) out->push_back(other);
            return true;
        }
    };

    // Records only that something was hit. The sweep has to know whether the path crosses the
    // trigger, not where.
    struct AnyHit : btCollisionWorld::ConvexResultCallback {
        bool hit = false;
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
            hit = true;
            return r.m_hitFraction;
        }
    };

    void RunSweeps() {
        // Finds triggers that a body jumped over between two poses, where a test at the end pose
        // alone sees no overlap. Cheap distance tests come first, so the shape casts run only for
        // bodies that really left a gap.
        if (triggersInWorld == 0) return;
        std::vector<const btCollisionObject*> candidates;
        for (const Sweep& sweep : sweeps) {
            if (sweep.slot == kNoSlot) continue;
            Slot& s = slots[sweep.slot];
            if (!s.alive || !s.inWorld || !s.body->getBroadphaseHandle()) continue;
            const btTransform& to = s.body->getWorldTransform();
            const btVector3 travel = to.getOrigin() - sweep.from.getOrigin();
            const btScalar distance = travel.length();
            if (distance < 1e-6f) continue;
            if (distance <= 2 * s.minHalfExtent)
                continue; // no thinner than that in any direction: the discrete test covers the path
            auto* shape = static_cast<btConvexShape*>(s.body->getCollisionShape());
            // The transposed basis is the inverse rotation, which brings the travel direction into
            // body space, where the support points are computed.
            const btVector3 localDir = to.getBasis().transpose() * (travel / distance);
            if (localDir != s.widthDir) {
                s.widthDir = localDir;
                // The extent of the shape along its path, from the two outermost points. A flat
                // coin 0.2 thick and 2 wide that slides 1.5 sideways passes the thickness test
                // above, but 1.5 is less than 2, so it is not swept.
                s.width = (shape->localGetSupportingVertex(localDir) - shape->localGetSupportingVertex(-localDir))
                              .dot(localDir);
            }
            if (distance <= s.width) continue; // the poses before and after touch: the discrete test covers the path
            btVector3 mn0, mx0, mn1, mx1;
            shape->getAabb(sweep.from, mn0, mx0);
            shape->getAabb(to, mn1, mx1);
            // The box around both end poses finds every trigger whose bounds could lie on the
            // straight path between them.
            mn0.setMin(mn1);
            mx0.setMax(mx1);
            candidates.clear();
            TriggerCandidates collect;
            collect.mover = s.body;
            collect.out = &candidates;
            broadphase->aabbTest(mn0, mx0, collect);
            for (const btCollisionObject* trigger : candidates) {
                AnyHit hit;
                // The trigger is taken at its pose after the step; only the mover is swept.
                btCollisionWorld::objectQuerySingle(shape, sweep.from, to, const_cast<btCollisionObject*>(trigger),
                                                    trigger->getCollisionShape(), trigger->getWorldTransform(), hit, 0);
                if (hit.hit) tracker.RecordSweptHit(trigger, s.body);
            }
        }
    }

    void ClearSweeps() {
        // Entries whose body was destroyed are skipped, because their slot may already belong to a
        // new body with its own `moved` flag.
        for (const Sweep& sweep : sweeps)
            if (sweep.slot != kNoSlot) slots[sweep.slot].moved = false;
        sweeps.clear();
    }

    // --- removal ----------------------------------------------------------------
    void Flush() {
        // Removes all queued bodies in one batch. Destroyed bodies are deleted afterwards, while
        // disabled ones only leave the world and keep their slot and engine body for a later
        // SetEnabled(true).
        if (doomed.empty() && pendingDisable.empty()) return;
        std::vector<btRigidBody*> batch = doomed;
        std::vector<uint32_t> disabled;
        for (uint32_t index : pendingDisable) {
            Slot& s = slots[index];
            // A queued index can be out of date: the body may have been destroyed, or its slot
            // reused. Clearing pendingOut also makes a second entry for the same slot drop out
            // here.
            if (!s.alive || !s.pendingOut) continue;
            s.pendingOut = false;
            // A body enabled again before the flush never left the world, so its queue entry is
            // simply dropped.
            if (s.desc.enabled || !s.inWorld) continue;
            s.body->setUserIndex2(s.body->getUserIndex2() | kFlagDoomed);
            batch.push_back(s.body);
            disabled.push_back(index);
        }
        pendingDisable.clear();
        RemoveFromWorld(batch);
        for (uint32_t index : disabled) {
            Slot& s = slots[index];
            // The doomed mark applied to the batch only. This body lives on and has to come back
            // without it.
            s.body->setUserIndex2(s.body->getUserIndex2() & ~kFlagDoomed);
            s.inWorld = false;
            s.listed = false;
        }
        for (btRigidBody* b : doomed) {
            shapes.Release(b->getCollisionShape());
            delete b;
        }
        doomed.clear();
    }

    void RemoveFromWorld(const std::vector<btRigidBody*>& batch) {
        // Every body of the batch must carry kFlagDoomed before this call, as all callers arrange.
        // Triggers are counted from the flag on the body and not from a slot, because destroyed
        // bodies have none any more.
        for (btRigidBody* b : batch)
            if (b->getUserIndex2() & kFlagTrigger) {
                --triggersInWorld;
                triggerListDirty = true;
            }
        world->RemoveBatch(batch, [this](btCollisionObject* neighbour) {
            // Sleeping neighbours may have rested on a removed body, so they are thawed and can
            // fall. The index test leaves out neighbours that are themselves destroyed.
            if (neighbour->getUserIndex() >= 0 && (neighbour->getUserIndex2() & kFlagFrozen))
                Unfreeze(SlotOf(neighbour));
        });
    }

    /// Takes bodies out and puts them back at once (filter bits changed).
    void Readd(const std::vector<uint32_t>& indices) {
        // All bodies are marked and removed together before the first is added back, so pairs
        // between two of them are formed with the new bits on both sides.
        std::vector<btRigidBody*> batch;
        for (uint32_t index : indices) {
            Slot& s = slots[index];
            s.body->setUserIndex2(s.body->getUserIndex2() | kFlagDoomed);
            batch.push_back(s.body);
        }
        RemoveFromWorld(batch);
        for (uint32_t index : indices) {
            Slot& s = slots[index];
            s.body->setUserIndex2(s.body->getUserIndex2() & ~kFlagDoomed);
            s.inWorld = false;
            s.listed = false;
            AddToWorld(s);
            if (s.desc.hasRigidbody) Unfreeze(s); // what it rests on may be gone for it now
        }
    }

    void Reshape(Slot& s) {
        Impl& w = *this;
        Vec3 position;
        Quat rotation;
        // The pose has to be read with the old center offset, before AssignShape replaces it. If
        // the center goes from 0 to (0, 1, 0) for an unrotated body at (0, 3, 0), the caller's
        // position stays (0, 3, 0) and the engine body moves to (0, 4, 0).
        w.ReadPose(s, position, rotation);
        const btVector3 v = s.body->getLinearVelocity();
        const btVector3 av = s.body->getAngularVelocity();
        // The new shape drops the body's contacts below: wake what rests on
        // it while they are still there.
        if (s.inWorld && s.body->getBroadphaseHandle()) {
            const btBroadphaseProxy* proxy = s.body->getBroadphaseHandle();
            WakeFrozenPartners(s.body, proxy->m_aabbMin, proxy->m_aabbMax);
        }
        w.AssignShape(s);
        s.body->setWorldTransform(w.BodyTransform(s, position, rotation));
        s.body->setInterpolationWorldTransform(s.body->getWorldTransform());
        w.ApplyKind(s);
        if (IsDynamic(s.desc)) {
            s.body->setLinearVelocity(v);
            s.body->setAngularVelocity(av);
        }
        if (s.inWorld && s.body->getBroadphaseHandle()) {
            // Pairs keep the contact algorithm and points made for the old shape. They are dropped
            // so that the next step builds them anew, and the bounds are updated at once for
            // bodies the step would not refresh.
            w.pairCache->cleanProxyFromPairs(s.body->getBroadphaseHandle(), w.dispatcher.get());
            w.world->updateSingleAabb(s.body);
        }
    }

    struct FilteredRay : btCollisionWorld::ClosestRayResultCallback {
        const Impl* world = nullptr;
        uint32_t layerMask = 0;
        bool hitTriggers = true;

        FilteredRay(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}

        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const int index = obj->getUserIndex();
            // Destroyed bodies stay in the broadphase until the next flush and have no slot. The
            // enabled test below likewise hides bodies whose removal is still queued, so a ray
            // sees the change immediately.
            if (index < 0) return false;
            const auto& s = world->slots[static_cast<size_t>(index)];
            // With a layerMask of 5 (binary 101), layer 2 gives (5 >> 2) & 1 = 1 and is tested,
            // while layer 1 gives 0 and is skipped.
            if (!s.alive || !s.desc.enabled || !((layerMask >> s.desc.layer) & 1u)) return false;
            return hitTriggers || !s.desc.isTrigger;
        }
    };

    void Clear() {
        // Empties the world but keeps the slots, gravity, layer matrix and settings. Keeping the
        // slots keeps their generations, so handles from before a Reset stay invalid instead of
        // matching new bodies.
        std::vector<btRigidBody*> batch = doomed;
        for (Slot& s : slots) {
            if (!s.alive) continue;
            if (s.inWorld) {
                s.body->setUserIndex2(s.body->getUserIndex2() | kFlagDoomed);
                batch.push_back(s.body);
            }
        }
        RemoveFromWorld(batch);
        for (btRigidBody* b : doomed) {
            shapes.Release(b->getCollisionShape());
            delete b;
        }
        doomed.clear();
        freeSlots.clear();
        // Walks backwards so that the lowest index ends on top of the stack: three slots give {2,
        // 1, 0}, and the next body takes slot 0.
        for (size_t i = slots.size(); i-- > 0;) {
            Slot& s = slots[i];
            if (s.alive) {
                shapes.Release(s.body->getCollisionShape());
                delete s.body;
                s.body = nullptr;
                s.alive = false;
                if (++s.generation == 0) s.generation = 1;
            }
            freeSlots.push_back(static_cast<uint32_t>(i));
        }
        liveCount = 0;
        triggersInWorld = 0;
        triggerBodies.clear();
        triggerListDirty = false;
        pendingDisable.clear();
        disturbed.clear();
        sweeps.clear();
        tracker.Clear();
        entries.clear();
        movedPoses.clear();
    }
};

// ============================================================================

PhysicsWorld::PhysicsWorld(const PhysicsSettings& settings) : m_impl(std::make_unique<Impl>(settings)) {}
PhysicsWorld::~PhysicsWorld() = default;

// All input is checked before a slot is taken, so a refused body leaves nothing behind and the
// caller gets an empty handle. The set-up order matters: the shape gives the center offset for the
// transform and the inertia for ApplyKind, and the flags must be in place before the body enters
// the world.
BodyId PhysicsWorld::CreateBody(const BodyDesc& desc) {
    Impl& w = *m_impl;
    Quat rotation;
    if (!CheckVec("CreateBody position", desc.position) || !CheckVec("CreateBody scale", desc.scale) ||
        !CheckRotation("CreateBody rotation", desc.rotation, rotation) ||
        !CheckVec("CreateBody shape center", desc.shape.center) || !CheckVec("CreateBody shape size", desc.shape.size))
        return {};
    if (!std::isfinite(desc.shape.radius) || !std::isfinite(desc.shape.height)) {
        Reject("CreateBody shape", "with a non-finite radius or height");
        return {};
    }
    if (desc.layer < 0 || desc.layer > 31) {
        Reject("CreateBody layer", std::to_string(desc.layer));
        return {};
    }
    // Written so that NaN fails too. Static and kinematic bodies may have any mass here;
    // SetHasRigidbody and SetKinematic check it once the body is to become dynamic.
    if (desc.hasRigidbody && !desc.isKinematic && !(desc.mass > 0 && std::isfinite(desc.mass))) {
        Reject("CreateBody mass", std::to_string(desc.mass));
        return {};
    }

    uint32_t index;
    if (!w.freeSlots.empty()) {
        index = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(w.slots.size());
        w.slots.emplace_back();
    }
    Impl::Slot& s = w.slots[index];
    s.alive = true;
    s.desc = desc;
    s.desc.rotation = rotation;
    s.inWorld = s.listed = s.pendingOut = s.moved = false;
    s.stillTime = -1;

    // Mass and shape are left out because AssignShape and ApplyKind supply them. Without a motion
    // state the world transform is the only record of the pose.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, nullptr);
    info.m_friction = desc.friction;
    info.m_restitution = desc.bounciness;
    info.m_linearDamping = desc.linearDamping;
    info.m_angularDamping = desc.angularDamping;
    s.body = new btRigidBody(info);
    s.body->setUserIndex(static_cast<int>(index));
    s.body->setUserIndex3(++w.serial);
    s.body->setUserIndex2(0);
    w.AssignShape(s);
    s.body->setWorldTransform(w.BodyTransform(s, desc.position, rotation));
    // Bullet takes a kinematic body's velocity from the difference between these two transforms.
    // Making them equal lets a new body start at rest.
    s.body->setInterpolationWorldTransform(s.body->getWorldTransform());
    w.ApplyKind(s);
    if (desc.enabled) w.AddToWorld(s);
    ++w.liveCount;
    return {index, s.generation};
}

// The handle dies at once, but a body in the world stays there until the next flush. Its slot can
// be reused before that, so the engine body is cut loose with index -1. Unknown or stale handles
// are ignored.
void PhysicsWorld::Destroy(BodyId id) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s) return;
    btRigidBody* b = s->body;
    b->setUserIndex(-1);
    if (s->inWorld) {
        b->setUserIndex2(b->getUserIndex2() | kFlagDoomed);
        w.doomed.push_back(b);
    } else {
        w.shapes.Release(b->getCollisionShape());
        delete b;
    }
    if (s->moved) {
        // A recorded sweep refers to the slot by index and would otherwise be run for whichever
        // body takes the slot next.
        for (auto& sweep : w.sweeps)
            if (sweep.slot == id.index) sweep.slot = Impl::kNoSlot;
        s->moved = false;
    }
    s->body = nullptr;
    s->alive = false;
    s->pendingOut = false;
    if (++s->generation == 0) s->generation = 1;
    w.freeSlots.push_back(id.index);
    --w.liveCount;
}

bool PhysicsWorld::IsValid(BodyId id) const { return m_impl->Find(id) != nullptr; }
size_t PhysicsWorld::BodyCount() const { return m_impl->liveCount; }

size_t PhysicsWorld::AwakeBodyCount() const {
    // Walks the moving list instead of all slots, as frozen bodies are not awake anyway. Bodies
    // destroyed or disabled since the last flush are still in the world and may be counted.
    size_t n = 0;
    auto& list = m_impl->world->getNonStaticRigidBodies();
    for (int i = 0; i < list.size(); ++i) {
        const int f = list[i]->getUserIndex2();
        if ((f & kFlagDynamic) && !(f & kFlagFrozen) && list[i]->isActive()) ++n;
    }
    return n;
}

void PhysicsWorld::FlushPending() { m_impl->Flush(); }
void PhysicsWorld::Reset() { m_impl->Clear(); }

// --- configuration -----------------------------------------------------------

void PhysicsWorld::SetEnabled(BodyId id, bool enabled) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    // Disabling is queued for the next flush, enabling takes effect at once. If a body is switched
    // off, on and off again between two steps, pendingOut is still set and keeps it from being
    // queued twice.
    if (!s || s->desc.enabled == enabled) return;
    s->desc.enabled = enabled;
    if (!enabled) {
        if (s->inWorld && !s->pendingOut) {
            s->pendingOut = true;
            w.pendingDisable.push_back(id.index);
        }
        w.Unfreeze(*s);
    } else if (!s->inWorld) {
        w.AddToWorld(*s);
    }
}

bool PhysicsWorld::IsEnabled(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.enabled;
}

void PhysicsWorld::SetTrigger(BodyId id, bool isTrigger) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.isTrigger == isTrigger) return;
    s->desc.isTrigger = isTrigger;
    if (s->inWorld) {
        // The count changes here and ApplyKind updates the flag on the body, so a later
        // RemoveFromWorld, which goes by that flag, subtracts the right number.
        w.triggersInWorld += isTrigger ? 1 : -1;
        w.triggerListDirty = true;
    }
    w.ApplyKind(*s);
    w.MarkDisturbed(*s);
}

bool PhysicsWorld::IsTrigger(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.isTrigger;
}

void PhysicsWorld::SetHasRigidbody(BodyId id, bool hasRigidbody) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.hasRigidbody == hasRigidbody) return;
    if (hasRigidbody && !s->desc.isKinematic && !(s->desc.mass > 0)) {
        Reject("SetHasRigidbody mass", std::to_string(s->desc.mass));
        return;
    }
    s->desc.hasRigidbody = hasRigidbody;
    w.ApplyKind(*s);
    w.MarkDisturbed(*s);
}

bool PhysicsWorld::HasRigidbody(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.hasRigidbody;
}

void PhysicsWorld::SetKinematic(BodyId id, bool isKinematic) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.isKinematic == isKinematic) return;
    // The mass was not checked while the body was kinematic, and a dynamic body needs a positive
    // one. Without a rigidbody the value is only stored and SetHasRigidbody makes this check.
    if (!isKinematic && s->desc.hasRigidbody && !(s->desc.mass > 0)) {
        Reject("SetKinematic mass", std::to_string(s->desc.mass));
        return;
    }
    // The velocity a kinematic body had from its last moves carries over.
    const btVector3 v = s->body->getLinearVelocity();
    const btVector3 av = s->body->getAngularVelocity();
    s->desc.isKinematic = isKinematic;
    w.ApplyKind(*s);
    if (Impl::IsDynamic(s->desc)) {
        s->body->setLinearVelocity(v);
        s->body->setAngularVelocity(av);
    }
    w.MarkDisturbed(*s);
}

bool PhysicsWorld::IsKinematic(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.isKinematic;
}

void PhysicsWorld::SetUseGravity(BodyId id, bool useGravity) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.useGravity == useGravity) return;
    s->desc.useGravity = useGravity;
    // Thawing comes first, because Bullet computes the weight from the current mass and a frozen
    // body has none. The explicit setGravity is still needed: Unfreeze does not touch the gravity
    // of a body that was already awake.
    w.Unfreeze(*s);
    s->body->setGravity(w.BodyGravity(*s));
}

bool PhysicsWorld::UsesGravity(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s && s->desc.useGravity;
}

void PhysicsWorld::SetMass(BodyId id, float mass) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s) return;
    if (!(mass > 0) || !std::isfinite(mass)) {
        Reject("SetMass mass", std::to_string(mass));
        return;
    }
    // Stored for every kind of body but applied only to dynamic ones; a static or kinematic body
    // uses it when it becomes dynamic. Applying it also wakes the body.
    s->desc.mass = mass;
    if (Impl::IsDynamic(s->desc)) {
        const btVector3 v = s->body->getLinearVelocity();
        const btVector3 av = s->body->getAngularVelocity();
        w.ApplyKind(*s);
        s->body->setLinearVelocity(v);
        s->body->setAngularVelocity(av);
    }
}

float PhysicsWorld::GetMass(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? s->desc.mass : 0.0f;
}

void PhysicsWorld::SetLayer(BodyId id, int layer) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || s->desc.layer == layer) return;
    if (layer < 0 || layer > 31) {
        Reject("SetLayer layer", std::to_string(layer));
        return;
    }
    s->desc.layer = layer;
    // Filter bits are fixed when a body enters the world, so it has to go out and back in. A body
    // outside the world picks up the new layer in AddToWorld.
    if (s->inWorld) w.Readd({id.index});
}

int PhysicsWorld::GetLayer(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? s->desc.layer : 0;
}

void PhysicsWorld::SetShape(BodyId id, const ShapeDesc& shape) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || !CheckVec("SetShape center", shape.center) || !CheckVec("SetShape size", shape.size)) return;
    if (!std::isfinite(shape.radius) || !std::isfinite(shape.height)) {
        Reject("SetShape shape", "with a non-finite radius or height");
        return;
    }
    s->desc.shape = shape;
    w.Reshape(*s);
}

void PhysicsWorld::SetScale(BodyId id, const Vec3& scale) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    if (!s || !CheckVec("SetScale scale", scale) || s->desc.scale == scale) return;
    s->desc.scale = scale;
    w.Reshape(*s);
}

void PhysicsWorld::SetMaterial(BodyId id, float friction, float bounciness) {
    Impl::Slot* s = m_impl->Find(id);
    // Bad values are dropped without a log line here and in SetDamping, unlike in the other
    // setters. Neither call wakes a sleeping body.
    if (!s || !std::isfinite(friction) || !std::isfinite(bounciness)) return;
    s->desc.friction = friction;
    s->desc.bounciness = bounciness;
    s->body->setFriction(friction);
    s->body->setRestitution(bounciness);
}

void PhysicsWorld::SetDamping(BodyId id, float linearDamping, float angularDamping) {
    Impl::Slot* s = m_impl->Find(id);
    if (!s || !std::isfinite(linearDamping) || !std::isfinite(angularDamping)) return;
    s->desc.linearDamping = linearDamping;
    s->desc.angularDamping = angularDamping;
    // Bullet limits both values to 0..1, while the description keeps what was passed.
    s->body->setDamping(linearDamping, angularDamping);
}

void PhysicsWorld::SetUserData(BodyId id, uint64_t userData) {
    if (Impl::Slot* s = m_impl->Find(id)) s->desc.userData = userData;
}

uint64_t PhysicsWorld::GetUserData(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? s->desc.userData : 0;
}

// --- motion --------------------------------------------------------------------

void PhysicsWorld::SetPose(BodyId id, const Vec3& position, const Quat& rotation) {
    Impl& w = *m_impl;
    Impl::Slot* s = w.Find(id);
    Quat q;
    if (!s || !CheckVec("SetPose position", position) || !CheckRotation("SetPose rotation", rotation, q)) return;
    const btTransform t = w.BodyTransform(*s, position, q);
    btRigidBody* b = s->body;
    // A caller that writes the same pose every step must not wake the body, so an unchanged pose
    // ends here, before anything is marked.
    if (b->getWorldTransform().getOrigin() == t.getOrigin() && b->getWorldTransform().getRotation() == t.getRotation())
        return;
    // This and MarkDisturbed need the state from before the move, the old pose and the old bounds,
    // so both come before setWorldTransform and updateSingleAabb.
    w.NoteMove(*s);
    // A trigger holds no contacts, so nothing rests on it (one that just
    // became a trigger was marked by SetTrigger).
    if (!s->desc.isTrigger) w.MarkDisturbed(*s);
    b->setWorldTransform(t);
    if (Impl::IsDynamic(s->desc)) {
        w.Unfreeze(*s);
        b->setInterpolationWorldTransform(t);
        b->activate(true);
    } else if (s->desc.hasRigidbody) {
        // Kinematic: the interpolation transform keeps the pose of the last
        // step, which gives the body its velocity for this step.
        b->activate(true);
    } else {
        b->setInterpolationWorldTransform(t);
    }
    if (s->inWorld) {
        // Kinematic bodies are active: the step refreshes their bounds. Ray
        // casts before it see them where the last step left them.
        if (!s->desc.hasRigidbody || Impl::IsDynamic(s->desc)) w.world->updateSingleAabb(b);
    }
}

bool PhysicsWorld::GetPose(BodyId id, Vec3& position, Quat& rotation) const {
    const Impl::Slot* s = m_impl->Find(id);
    if (!s) return false;
    m_impl->ReadPose(*s, position, rotation);
    return true;
}

namespace {
/// Applies a motion change to a dynamic body: checks the value, thaws and wakes the body.
template <class World, class Slot, class Apply>
void ApplyToDynamic(World& w, Slot* s, const char* what, const Vec3& v, Apply apply) {
    // Static and kinematic bodies ignore the call without a log line. Thawing has to come before
    // the change: a frozen body has zero inverse mass, so an impulse or force on it would have no
    // effect.
    if (!s || !CheckVec(what, v) || !World::IsDynamic(s->desc)) return;
    w.Unfreeze(*s);
    apply(*s->body, ToBt(v));
    s->body->activate(true);
}
} // namespace

void PhysicsWorld::SetVelocity(BodyId id, const Vec3& velocity) {
    ApplyToDynamic(*m_impl, m_impl->Find(id), "SetVelocity velocity", velocity,
                   [](btRigidBody& b, const btVector3& v) { b.setLinearVelocity(v); });
}

Vec3 PhysicsWorld::GetVelocity(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? FromBt(s->body->getLinearVelocity()) : Vec3{0, 0, 0};
}

void PhysicsWorld::SetAngularVelocity(BodyId id, const Vec3& radiansPerSecond) {
    ApplyToDynamic(*m_impl, m_impl->Find(id), "SetAngularVelocity velocity", radiansPerSecond,
                   [](btRigidBody& b, const btVector3& v) { b.setAngularVelocity(v); });
}

Vec3 PhysicsWorld::GetAngularVelocity(BodyId id) const {
    const Impl::Slot* s = m_impl->Find(id);
    return s ? FromBt(s->body->getAngularVelocity()) : Vec3{0, 0, 0};
}

void PhysicsWorld::AddImpulse(BodyId id, const Vec3& impulse) {
    // Changes the velocity at once: an impulse of (4, 0, 0) on a body of mass 2 adds 2 to its x
    // velocity.
    ApplyToDynamic(*m_impl, m_impl->Find(id), "AddImpulse impulse", impulse,
                   [](btRigidBody& b, const btVector3& v) { b.applyCentralImpulse(v); });
}

void PhysicsWorld::AddForce(BodyId id, const Vec3& force) {
    // Bullet collects forces until the next step integrates them. A change that goes through
    // ApplyKind before that, such as SetMass or SetScale, discards them.
    ApplyToDynamic(*m_impl, m_impl->Find(id), "AddForce force", force,
                   [](btRigidBody& b, const btVector3& v) { b.applyCentralForce(v); });
}

bool PhysicsWorld::IsSleeping(BodyId id) const {
    // Static bodies always count as sleeping. An unknown handle gives false, so false alone does
    // not mean that a body is awake.
    const Impl::Slot* s = m_impl->Find(id);
    if (!s) return false;
    if (!s->desc.hasRigidbody) return true;
    return (s->body->getUserIndex2() & kFlagFrozen) != 0 || !s->body->isActive();
}

void PhysicsWorld::WakeUp(BodyId id) {
    Impl& w = *m_impl;
    if (Impl::Slot* s = w.Find(id); s && s->desc.hasRigidbody) w.Unfreeze(*s);
}

// --- world -------------------------------------------------------------------

void PhysicsWorld::SetGravity(const Vec3& gravity) {
    Impl& w = *m_impl;
    if (!CheckVec("SetGravity gravity", gravity)) return;
    w.gravity = gravity;
    w.world->setGravity(ToBt(gravity));
    // Covers disabled bodies as well, so they come back with the current gravity. Every dynamic
    // body is woken, including those with useGravity off, and setGravity is repeated for those
    // that were awake already.
    for (Impl::Slot& s : w.slots) {
        if (!s.alive || !Impl::IsDynamic(s.desc)) continue;
        w.Unfreeze(s);
        s.body->setGravity(w.BodyGravity(s));
    }
}

Vec3 PhysicsWorld::GetGravity() const { return m_impl->gravity; }

void PhysicsWorld::SetLayerCollisionIgnored(int layerA, int layerB, bool ignored) {
    Impl& w = *m_impl;
    if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31) {
        Log::EngineError("PhysicsWorld: SetLayerCollisionIgnored layers " + std::to_string(layerA) + ", " +
                         std::to_string(layerB) + " out of 0..31");
        return;
    }
    if (IsLayerCollisionIgnored(layerA, layerB) == ignored) return;
    const uint32_t bitA = 1u << layerA;
    const uint32_t bitB = 1u << layerB;
    if (ignored) {
        // Both rows change together to keep the matrix symmetric. For layers 2 and 5, row 2 loses
        // bit 5 (value 32) and row 5 loses bit 2 (value 4). With the same layer twice, the layer
        // stops colliding with itself.
        w.layerRows[layerA] &= ~bitB;
        w.layerRows[layerB] &= ~bitA;
    } else {
        w.layerRows[layerA] |= bitB;
        w.layerRows[layerB] |= bitA;
    }
    // Pairs are formed with the filter bits when bodies enter the broadphase,
    // so the bodies of both layers go out and back in.
    std::vector<uint32_t> affected;
    for (size_t i = 0; i < w.slots.size(); ++i) {
        const Impl::Slot& s = w.slots[i];
        if (s.alive && s.inWorld && (s.desc.layer == layerA || s.desc.layer == layerB))
            affected.push_back(static_cast<uint32_t>(i));
    }
    if (!affected.empty()) w.Readd(affected);
}

bool PhysicsWorld::IsLayerCollisionIgnored(int layerA, int layerB) const {
    // Layers outside 0..31 count as not ignored; the test also keeps the shift and the array index
    // in range.
    if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31) return false;
    return (m_impl->layerRows[layerA] & (1u << layerB)) == 0;
}

const PhysicsSettings& PhysicsWorld::Settings() const { return m_impl->settings; }

void PhysicsWorld::Step(float dt) {
    Impl& w = *m_impl;
    if (!(dt > 0) || !std::isfinite(dt)) {
        Log::EngineError("PhysicsWorld: Step with time step " + std::to_string(dt) + " rejected");
        return;
    }
    // Must come first: destroyed bodies have index -1, which SlotOf and IdOf cannot look up, and
    // both are used on bodies met during the step. The results of the previous step are cleared
    // only after dt has been accepted.
    w.Flush();
    w.entries.clear();
    w.movedPoses.clear();
    w.tracker.BeginStep();
    w.RefreshTriggerList();
    w.WakeAroundDisturbed();
    // Needs the poses and velocities from before the simulation, and has a use only when there are
    // triggers to cross.
    if (w.triggersInWorld > 0) w.NoteFastBodies(dt);
    // With zero substeps allowed Bullet runs one step of exactly dt and does no interpolation, so
    // the poses read afterwards are the simulated ones.
    w.world->stepSimulation(dt, 0, dt);
    w.tracker.EndOverlaps();
    // Swept hits are recorded before Entries is read below, so passing through a thin trigger is
    // reported together with the ordinary overlaps of this step.
    w.RunSweeps();
    w.ClearSweeps();
    w.SleepPass(dt);
    for (const TriggerTracker::Entry& e : w.tracker.Entries()) {
        const BodyId trigger = w.IdOf(e.trigger);
        const BodyId other = w.IdOf(e.other);
        // User data is copied into the entry, so a listener can still read it after the body has
        // been destroyed.
        w.entries.push_back({trigger, other, w.slots[trigger.index].desc.userData, w.slots[other.index].desc.userData});
    }
    w.tracker.EndStep();
}

const std::vector<TriggerEnter>& PhysicsWorld::TriggerEnters() const { return m_impl->entries; }
const std::vector<BodyPose>& PhysicsWorld::MovedBodies() const { return m_impl->movedPoses; }

std::optional<RayHit> PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                            uint32_t layerMask, bool hitTriggers) const {
    const Impl& w = *m_impl;
    // Only NaN is refused for the distance: infinity is allowed and is shortened to the world's
    // bounds below.
    if (!math::IsFinite(origin) || !math::IsFinite(direction) || std::isnan(maxDistance)) {
        Log::EngineError("PhysicsWorld: Raycast with non-finite input " + math::ToLogString(origin) + " " +
                         math::ToLogString(direction));
        return std::nullopt;
    }
    const float len = math::Magnitude(direction);
    if (len < 1e-6f || !(maxDistance > 0)) return std::nullopt;
    const Vec3 dir = direction / len;
    // An endless ray ends just past the farthest corner of the world's bounds,
    // which keeps the hit fraction precise.
    btVector3 mn, mx;
    w.broadphase->getBroadphaseAabb(mn, mx);
    // Starts at 1 so that the ray has a length even when the bounds are empty or the origin lies
    // in their middle.
    float reach = 1;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of `corner` choose min or max per axis: corner 5 (binary 101) is max x,
        // min y, max z.
        const Vec3 c{(corner & 1) ? mx.x() : mn.x(), (corner & 2) ? mx.y() : mn.y(), (corner & 4) ? mx.z() : mn.z()};
        reach = std::max(reach, math::Distance(origin, c) + 1);
    }
    const float distance = std::min(maxDistance, reach);
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * distance);
    Impl::FilteredRay ray(from, to);
    ray.world = &w;
    ray.layerMask = layerMask;
    ray.hitTriggers = hitTriggers;
    w.world->rayTest(from, to, ray);
    if (!ray.hasHit()) return std::nullopt;
    RayHit hit;
    hit.point = FromBt(ray.m_hitPointWorld);
    hit.normal = math::Normalize(FromBt(ray.m_hitNormalWorld));
    // The fraction is relative to the shortened ray, not to maxDistance: a fraction of 0.25 on a
    // ray cut to 40 gives 10.
    hit.distance = ray.m_closestHitFraction * distance;
    hit.body = w.IdOf(ray.m_collisionObject);
    hit.userData = w.slots[hit.body.index].desc.userData;
    return hit;
}

} // namespace dr
