#pragma once
// Flies an item from where it is to a target point in its parent's plane along
// a short path with a small random hop, spinning and shrinking; on arrival it
// calls back and removes the component's own object. The flight is a sequence
// run by whoever starts it (the effect manager runs it on itself).
//
// Timing: progress = (Time::time - start) * speed, speed drawn in [0.4, 0.6];
// the item is at its target at progress 0.4 and the flight ends at the first
// resumption (after a physics step) that follows a step computing progress 0.5
// or more.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/Sequence.h"

#include <functional>
#include <string>

namespace dr {

class GameObject;
class Transform;

class AnimateItem : public Component {
  public:
    /// Nothing reads it.
    int ItemIndex = 2;
    /// Tint of the item's sprite while it flies in the world rather than on
    /// the screen canvas: there a sprite is drawn as a flat square of its
    /// colour, so a coin is tinted gold (white: the sprite's own colour).
    Color WorldTint{1, 1, 1, 1};

    /// Tints the sprite by WorldTint when no ancestor lies on the canvas.
    void Start() override;

    /// The random draws of one flight, in the order they are made.
    struct FlightDraws {
        float rx = 0;
        float ry = 0;
        /// The extra y key offered to curveY (which the curve refuses).
        float hop = 0;
        float speed = 0.5f;
    };
    static FlightDraws Draw();

    /// The flight sequence for `item`, to be run by the caller; at the end this
    /// component's own object is removed.
    Sequence StartAnimateIngredient(Ref<GameObject> item, Vec2 pos, std::function<void()> callBack);
    /// The same for the component's own object.
    Sequence StartAnimateIngredient(Vec2 pos, std::function<void()> callBack);
    /// The flight with given draws (tests).
    Sequence StartAnimateIngredient(Ref<GameObject> item, Vec2 pos, std::function<void()> callBack, FlightDraws draws);

    /// Turns the own object into a sprite item at `obj`'s place and flies it on this component.
    void InitAnimation(Transform* obj, Vec2 pos, Vec2 scale, std::function<void()> callBack, const std::string& sprite);
    /// Removes `item` from the scene.
    void OnFinish(GameObject* item);

  private:
    static Sequence Flight(Ref<GameObject> self, Ref<GameObject> item, Vec2 pos, std::function<void()> callBack,
                           FlightDraws draws);
};

} // namespace dr
