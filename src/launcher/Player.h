#pragma once
// A character of the chain: hand, disc label, animator, launch point. Turns the
// launcher's events into animator commands and, for the bonus shot, draws the
// predicted path of the coins.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dr {

class Animator;
class GameObject;
class TextLabel;
class TrajectoryPredictor;
class Transform;

class Player : public Component {
  public:
    /// The hand: the first disc of a pile is parented here.
    Ref<Transform> HandParent;
    Ref<Transform> SkinParent;
    std::string SkinTexture;
    Ref<GameObject> PlayerSkinRenderer;
    Ref<Animator> PlayerAnimator;
    /// Number of discs the player holds.
    Ref<TextLabel> DiscCounttxt;
    /// Origin of the bonus shot; its forward axis is the launch direction.
    Ref<Transform> launchPoint;
    Ref<GameObject> launchObject;
    /// Holder of the discs the spinner blocks create for this player.
    Ref<Transform> DiscParentTrans;
    Ref<TrajectoryPredictor> tp;
    float force = 150;
    /// The bonus shot is prepared and not yet thrown: the predicted path is drawn.
    bool isSetup = false;
    /// Gap between the top disc (or coin) the player holds and its count label.
    float labelClearance = 0.9f;

    /// Prepares the bonus shot: predicted path on, launch object shown.
    void Setup();
    void LateUpdate() override;
    /// Trigger "StreachIn".
    void SteatchIn();
    /// "Aim" moves a tenth of the way towards val.
    void SteatchInBlend(float val);
    /// Trigger "Fire"; hides launchObject, and after a Setup ends it: the
    /// predicted path goes away with the throw.
    void Fire();
    void RecieveDisc();
    void RecievingDisc();
    void RecievedDisc();

    /// Local height of the count label: its own height, or above the top of a
    /// pile that reaches it (`pileTop` is the pile's top in the player's local
    /// height; below 0 when the player holds nothing).
    static float LabelHeight(float ownHeight, float pileTop, float clearance);

  private:
    /// Keeps the count label above the pile the player holds. The pile is
    /// looked for again only when the character's subtree changes, and the
    /// label placed only when the pile or the character moved.
    void RideLabelAbovePile();
    float m_labelHeight = 0;
    bool m_labelHeightKnown = false;
    std::vector<Ref<Transform>> m_pile;
    bool m_pileKnown = false;
    uint64_t m_pileRevision = 0; // the subtree's hierarchy revision m_pile was found at
    uint64_t m_pileVersion = 0;  // the newest placement among the pile and the character, last placed
};

} // namespace dr
