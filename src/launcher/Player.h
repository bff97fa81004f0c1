#pragma once
// A character of the chain: hand, disc label, animator, launch point. Turns the
// launcher's events into animator commands and, for the bonus shot, draws the
// predicted path of the coins.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <string>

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
    /// Keeps the count label above the pile the player holds.
    void RideLabelAbovePile();
    float m_labelHeight = 0;
    bool m_labelHeightKnown = false;
};

} // namespace dr
