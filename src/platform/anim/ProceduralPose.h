#pragma once
// Poses a character built from primitives from its animator, so the game reads
// without skeletal art. Each LateUpdate it turns the body, head and arm pivots
// away from their rest rotations (the local rotation each pivot had when the
// pose first saw it):
//   idle      a slow sideways sway and breathing nod;
//   stretch   the body leans back and the throwing arm winds up behind;
//   "Aim"     (float, -1..1) leans the body sideways, in every state;
//   throw     the arm swings forward over the state's run, the body follows;
//   catch     arms reach forward; the float phase (0 reach, 1 catching,
//             2 caught) pulls them in.
// During an animator cross-fade the outgoing and incoming poses are blended by
// the fade's progress; on top of that the applied angles follow the target
// with a short exponential smoothing (smoothing per second; 0 snaps), so jumps
// of the catch phase do not pop. State and parameter names are fields, so the
// component knows nothing of the game's code.
//
// Angles are degrees about the pivots' local axes: pitch about x (positive
// leans the body forward and swings a hanging arm backwards), roll about z.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <string>

namespace dr {

class Animator;
class Transform;

class ProceduralPose : public Component {
  public:
    ~ProceduralPose() override;

    Ref<Animator> animator;
    Ref<Transform> body;
    Ref<Transform> head;
    /// The throwing arm's shoulder pivot (the arm mesh hangs below it).
    Ref<Transform> arm;
    /// The other arm; it mirrors the catch and swings lightly otherwise.
    Ref<Transform> otherArm;

    std::string idleState = "Idle";
    std::string stretchState = "Stretch";
    std::string throwState = "Throw";
    std::string receiveState = "Recieve";
    std::string aimParameter = "Aim";
    std::string receiveParameter = "Recieve";

    float idleSway = 3;
    float stretchLean = 16;
    float aimLean = 14;
    float windUp = 150;
    float throwReach = 75;
    float throwLean = 18;
    float catchReach = 80;
    float smoothing = 24;

    /// The angles the pivots are turned by (after smoothing).
    struct Angles {
        float bodyPitch = 0, bodyRoll = 0;
        float headPitch = 0;
        float armPitch = 0, armRoll = 0;
        float otherArmPitch = 0, otherArmRoll = 0;
    };
    const Angles& Current() const { return m_current; }
    /// The pose of one animator state at a normalised time, before the aim lean.
    Angles StatePose(const std::string& state, float normalizedTime, float receivePhase, double time) const;
    /// Computes and applies the pose for this frame (LateUpdate calls it).
    void Apply(float deltaTime);

    void LateUpdate() override;

  private:
    struct Pivot {
        const Transform* transform = nullptr;
        Quat rest{1, 0, 0, 0};
    };
    /// Turns a pivot by pitch and roll from its rest rotation (captured on first sight).
    static void Turn(Pivot& pivot, Transform* transform, float pitch, float roll);
    Pivot m_body, m_head, m_arm, m_otherArm;
    bool m_hasPose = false;
    Angles m_current;
};

} // namespace dr
