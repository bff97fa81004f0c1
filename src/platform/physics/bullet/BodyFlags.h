#pragma once
// Bits kept in btCollisionObject::getUserIndex2() of every body of a
// PhysicsWorld, so the hot collision filters read one int instead of chasing
// the body's record. getUserIndex() holds the slot index (-1 once destroyed),
// getUserIndex3() a serial number unique to the body for the world's life.
namespace dr::physics {

inline constexpr int kFlagTrigger = 1 << 0; // no contact response
inline constexpr int kFlagHasRigidbody = 1 << 1;
inline constexpr int kFlagKinematic = 1 << 2;
inline constexpr int kFlagDynamic = 1 << 3;      // rigid body, not kinematic
inline constexpr int kFlagFrozen = 1 << 4;       // put to sleep by the world's own rule
inline constexpr int kFlagDoomed = 1 << 5;       // waiting for batched removal
inline constexpr int kFlagDisturbed = 1 << 6;    // teleported or changed: wake what it touches
inline constexpr int kFlagTouchesMover = 1 << 7; // touched a moving kinematic body this step
inline constexpr int kFlagGathered = 1 << 8;     // its pairs were collected in this step's LivePairs::Gather

} // namespace dr::physics
