#pragma once
// Keeps an object (a text label) facing the way the game camera looks, with no roll.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class Camera;

class BilboardScript : public Component {
  public:
    /// The alignment runs only while set.
    bool isBilboardOn = true;

    /// The camera billboards face, as the match tells it (its Movementcamera;
    /// match/GameManager.cpp fills it in at start-up); false without a match
    /// controller.
    static inline bool (*MatchCamera)(Ref<Camera>& out);

    /// Takes the match's camera (MatchCamera).
    void Start() override;
    void Update() override;

    void SetCamera(Camera* camera);

  private:
    Ref<Camera> m_Camera;
};

} // namespace dr
