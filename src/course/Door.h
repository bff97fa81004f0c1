#pragma once
// A two-leaf door with a number board on the runner's course. The runner stops
// at it and fires DoorAmount objects at it; with enough objects the leaves
// swing open and the runner walks on, with too few the level is lost (the
// game-over screen opens).
#include "platform/anim/Ease.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <vector>

namespace dr {

class GameObject;
class TextLabel;
class Transform;

class Door : public Component {
  public:
    int DoorIndex = 0;
    int DoorAmount = 0;
    Ref<Transform> LeftDoor;
    Ref<Transform> RightDoor;
    Vec3 targetrotationLeftDoor{0, 0, 0};
    float timeDoor = 0.5f;
    Ease AnimationDoor = Ease::OutQuad;
    Vec3 targetrotationRightDoor{0, 0, 0};
    bool isDooropened = false;
    Ref<TextLabel> RequiredAmounttxt;
    Ref<GameObject> RequireAmountBoardObject;
    std::vector<Ref<GameObject>> ConfettiObjects;
    Ref<Transform> CoinDestinationPos;

    void Start() override;
    void OnTriggerEnter(Collider* other) override;

    Sequence FireOntheDoor();
    Sequence MoveObjects(int ind, float delay);
    void OpenTheDoor();
    void UpdateRequireAmount();

    int GetCurrentDoorAmount() const { return CurrentDoorAmount; }
    /// Stack size the runner brought to the door, -1 before it arrived.
    int ArrivedWith() const { return arrivedWith; }

  private:
    int CurrentDoorAmount = 0;
    int arrivedWith = -1;
};

} // namespace dr
