#pragma once
// The rigid-body world: colliders, rigid bodies, triggers, layers and ray
// casts, independent of the scene. The component layer (Rigidbody, Collider)
// owns one body per collider, stores its own handle in BodyDesc::userData and
// maps entries and hits back through it; the world never sees scene objects.
//
// Contract, in frame order:
// - Before a fixed step the caller pushes the poses of kinematic bodies and of
//   colliders moved through their transforms (SetPose), then calls Step(dt)
//   once per fixed step. After it, dynamic bodies are read back (GetPose) and
//   TriggerEnters() lists the trigger entries of that step.
// - Structural changes may be made at any time outside Step, also while the
//   caller walks TriggerEnters(): Destroy and disabling take effect at once for
//   every query through this class (the id reads invalid, the body is skipped
//   by ray casts) and are carried out in one batch at the next safe point (the
//   start of the next Step, or FlushPending()). Step itself must not be called
//   from inside an entry walk (the list is rebuilt by it).
// - Non-finite input (position, rotation, velocity, impulse, force, time step)
//   is rejected with one engine error line; the body stays as it was.
//
// Triggers. An entry is produced once when a collider starts to overlap a
// trigger and at least one of the two has a rigid body (dynamic or
// kinematic); none while they keep overlapping; a new one after they part and
// overlap again. Overlap is exact between the shapes. A body moved by SetPose
// (or by its own speed) farther than its width along the motion since the
// previous step is swept from the old to the new pose against trigger
// colliders, so it enters every trigger it passed through. Two triggers
// overlapping count like a trigger and a collider when one of them has a rigid
// body; triggerBody is then the one without a rigid body (the volume), or the
// older body when both have one. Bodies that are disabled are out of the world
// and produce nothing; re-enabled, they are back and enter anew. Disabling and
// re-enabling before the next step is no change at all.
//
// Sleeping. Dynamic bodies sleep one by one, not per island: a body that has
// been nearly still for PhysicsSettings::sleepTime and touches no moving
// kinematic body is frozen (it acts as an immovable collider) until a moving
// body touches it, a kinematic body pushes it, a body under or beside it is
// destroyed, disabled or teleported, or the caller wakes it (velocity,
// impulse, force, pose, WakeUp). So a pile pushed at one end sleeps everywhere
// the push does not reach.
//
// Contacts use the underlying engine's combination rules: friction and
// bounciness of the two bodies are multiplied.
#include "platform/core/Math.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dr {

/// Generational handle of a body. Zero is empty; once the body is destroyed
/// the handle reads invalid forever, also after its slot is reused.
struct BodyId {
    uint32_t index = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
    bool operator==(const BodyId&) const = default;
};

enum class ShapeType { Box, Sphere, Capsule, Cylinder };

/// A collider's shape in the body's local space, before the body's scale.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    Vec3 center{0, 0, 0};
    Vec3 size{1, 1, 1};  ///< box: full size
    float radius = 0.5f; ///< sphere, capsule, cylinder
    float height = 2;    ///< capsule (end to end), cylinder: along `direction`
    int direction = 1;   ///< capsule and cylinder axis: 0 x, 1 y, 2 z
};

struct BodyDesc {
    ShapeDesc shape;
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    /// Scales the shape: box per axis; radii by the largest of the axes
    /// across the shape's axis, heights by the axis along it.
    Vec3 scale{1, 1, 1};
    int layer = 0; ///< 0..31
    bool isTrigger = false;
    bool enabled = true;
    /// false: a static collider (or a static trigger volume).
    bool hasRigidbody = false;
    float mass = 1;
    bool isKinematic = false;
    bool useGravity = true;
    float friction = 0.6f;
    float bounciness = 0;
    float linearDamping = 0;
    float angularDamping = 0.05f;
    uint64_t userData = 0;
};

/// World-wide tuning. The defaults are the ones measured on the coin table
/// (bench/PhysicsBench.cpp); the game gets them unless it overrides them.
struct PhysicsSettings {
    int solverIterations = 10;
    /// A dynamic body whose motion over sleepTime seconds averages less than
    /// these (units/s, rad/s) falls asleep; a sleeping one wakes when a body
    /// moving faster touches it.
    float sleepLinearSpeed = 0.2f;
    float sleepAngularSpeed = 0.4f;
    float sleepTime = 0.2f;
    /// Continuous collision for dynamic bodies moving more than half their
    /// thinnest extent per step (coins thrown hard at the table).
    bool continuousCollision = true;
    /// Rolling and spinning resistance of dynamic bodies, so coins on edge
    /// stop rolling and spinning coins settle.
    float rollingFriction = 0.002f;
    float spinningFriction = 0.002f;
    /// Contact manifolds kept in the pool before falling back to the heap.
    int manifoldPoolSize = 32768;
};

struct TriggerEnter {
    BodyId triggerBody;
    BodyId otherBody;
    uint64_t triggerUser = 0;
    uint64_t otherUser = 0;
};

/// Where a dynamic body ended a step.
struct BodyPose {
    BodyId body;
    uint64_t userData = 0;
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
};

struct RayHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    float distance = 0;
    BodyId body;
    uint64_t userData = 0;
};

class PhysicsWorld {
  public:
    static constexpr uint32_t kAllLayers = 0xffffffffu;
    static constexpr float kFixedStep = 0.02f;

    explicit PhysicsWorld(const PhysicsSettings& settings = {});
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // --- bodies ---------------------------------------------------------
    /// Creates a body; it is in the world at once (ray casts see it). An
    /// invalid description (non-finite pose, layer out of 0..31) gives an
    /// empty id and one error line.
    BodyId CreateBody(const BodyDesc& desc);
    /// The id reads invalid at once; removal from the world is batched.
    void Destroy(BodyId id);
    bool IsValid(BodyId id) const;
    /// Live bodies (enabled or not).
    size_t BodyCount() const;
    /// Dynamic bodies that are awake.
    size_t AwakeBodyCount() const;
    /// Every live body with its description as it stands now (pose read from
    /// the engine), its linear velocity and whether it sleeps: what a copy of
    /// the world in another engine (a benchmark's reference) is built from.
    void ForEachBody(const std::function<void(BodyId, const BodyDesc&, const Vec3& velocity, bool sleeping)>& f) const;
    /// Carries out pending removals now (Step does it first anyway).
    void FlushPending();
    /// Destroys every body; settings, gravity and the layer matrix stay.
    void Reset();

    // --- per-body configuration ----------------------------------------
    void SetEnabled(BodyId id, bool enabled);
    bool IsEnabled(BodyId id) const;
    void SetTrigger(BodyId id, bool isTrigger);
    bool IsTrigger(BodyId id) const;
    /// Adds or removes the rigid-body part. Without it the body is a static
    /// collider (or static trigger) at its current pose.
    void SetHasRigidbody(BodyId id, bool hasRigidbody);
    bool HasRigidbody(BodyId id) const;
    void SetKinematic(BodyId id, bool isKinematic);
    bool IsKinematic(BodyId id) const;
    void SetUseGravity(BodyId id, bool useGravity);
    bool UsesGravity(BodyId id) const;
    void SetMass(BodyId id, float mass);
    float GetMass(BodyId id) const;
    void SetLayer(BodyId id, int layer);
    int GetLayer(BodyId id) const;
    void SetShape(BodyId id, const ShapeDesc& shape);
    void SetScale(BodyId id, const Vec3& scale);
    void SetMaterial(BodyId id, float friction, float bounciness);
    void SetDamping(BodyId id, float linearDamping, float angularDamping);
    void SetUserData(BodyId id, uint64_t userData);
    uint64_t GetUserData(BodyId id) const;

    // --- motion ---------------------------------------------------------
    /// Places the body (its transform's pose, not the shape center). For
    /// kinematic bodies this is the move of the coming step (their velocity
    /// follows from it); dynamic bodies are teleported and woken.
    void SetPose(BodyId id, const Vec3& position, const Quat& rotation);
    /// Places the body like SetPose, as a jump rather than a motion: it is not
    /// swept from where it was against triggers, and a kinematic body gets no
    /// velocity from the jump. Only the triggers it overlaps where it lands
    /// are entered.
    void Teleport(BodyId id, const Vec3& position, const Quat& rotation);
    bool GetPose(BodyId id, Vec3& position, Quat& rotation) const;
    void SetVelocity(BodyId id, const Vec3& velocity);
    Vec3 GetVelocity(BodyId id) const;
    void SetAngularVelocity(BodyId id, const Vec3& radiansPerSecond);
    Vec3 GetAngularVelocity(BodyId id) const;
    void AddImpulse(BodyId id, const Vec3& impulse);
    /// Applied during the next step only.
    void AddForce(BodyId id, const Vec3& force);
    bool IsSleeping(BodyId id) const;
    /// Puts a dynamic body to sleep now, where it lies, when its bounds
    /// reach another collider's (not a trigger's) within kRestingReach below
    /// it: a body restored onto a pile or a table rests there until something
    /// wakes it by the usual rules. A body with nothing under it stays awake
    /// (and falls). Returns whether it sleeps.
    bool SleepIfResting(BodyId id);
    static constexpr float kRestingReach = 0.05f;
    /// Whether the body has a collider under it by SleepIfResting's test.
    bool RestsOnSomething(BodyId id) const;
    /// Puts a dynamic body to sleep now, where it lies, whatever is under it
    /// (a body placed while what carries it is still being placed); it wakes
    /// by the usual rules or by WakeUp.
    void Hold(BodyId id);
    void WakeUp(BodyId id);

    // --- world ------------------------------------------------------------
    void SetGravity(const Vec3& gravity);
    Vec3 GetGravity() const;
    /// Ignored pairs never collide and never trigger.
    void SetLayerCollisionIgnored(int layerA, int layerB, bool ignored);
    bool IsLayerCollisionIgnored(int layerA, int layerB) const;
    const PhysicsSettings& Settings() const;

    /// Advances exactly one step of dt seconds.
    void Step(float dt);
    /// Trigger entries of the last Step, in a stable order.
    const std::vector<TriggerEnter>& TriggerEnters() const;
    /// The dynamic bodies the last Step moved (the awake ones, including those
    /// that fell asleep at its end), with their poses; sleeping bodies are not
    /// listed. Valid until the next Step or Reset.
    const std::vector<BodyPose>& MovedBodies() const;

    /// How deep the point lies inside the colliders that contact does not
    /// move (static colliders and kinematic bodies; triggers and dynamic
    /// bodies left out): its distance to the nearest face of the one it is
    /// deepest in, 0 when it lies in none. With `exit`, also the direction
    /// from the point to that nearest face (unchanged when it lies in none).
    float FixedDepthAt(const Vec3& point, Vec3* exit = nullptr) const;
    /// Which colliders a ray sees: static ones (no rigidbody), kinematic
    /// bodies, dynamic bodies (bits). Triggers among them with hitTriggers.
    enum RayKinds : uint32_t { kRayStatic = 1, kRayKinematic = 2, kRayDynamic = 4, kRayAll = 7 };
    /// Nearest hit along the ray, or nothing. layerMask selects layers by
    /// bit, `kinds` the kinds of collider (RayKinds).
    std::optional<RayHit> Raycast(const Vec3& origin, const Vec3& direction,
                                  float maxDistance = std::numeric_limits<float>::infinity(),
                                  uint32_t layerMask = kAllLayers, bool hitTriggers = true,
                                  uint32_t kinds = kRayAll) const;

    // --- process set-up and checks ---------------------------------------------
    /// Routes the physics engine's allocations to its large-page arena (once
    /// per process; later calls do nothing). Start-up code calls it before the
    /// first world is made; a world made without it allocates through malloc
    /// and steps the same.
    static void InstallMemoryArena();

    /// The world's invariants that do not hold right now, one line each
    /// (empty: all hold). Holds at any time outside Step; the step check
    /// below adds what is true right after a step only (the step's live pairs
    /// and reports). Costs a pass over the bodies and the pairs. See
    /// docs/architecture.md.
    std::vector<std::string> CheckInvariants() const;
    using InvariantHandler = void (*)(const std::vector<std::string>& failures);
    /// While a handler is set, every Step ends with CheckInvariants and calls
    /// it with the failures, if any. Process-wide. Off by default; the tests
    /// switch it on, and builds with DR_PHYSICS_VALIDATE (the sanitizer build)
    /// start with a handler that logs the failures and aborts.
    static void SetStepCheck(InvariantHandler handler);
    static InvariantHandler StepCheck();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dr
