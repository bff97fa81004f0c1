#pragma once
// A course block between two players carrying math gates (ItemPartData). Every
// disc that crosses one of its gates is used up and the gate's operation decides
// how many fresh discs appear in the next player's pile (the launcher's
// StackedBalls). The add, subtract and divide counters belong to the block, so
// all gates of one kind on a block share them.
//
// In runner mode the block also keeps its own pile of coin objects
// (StackedObjects) whose size follows CurrentTotalAmount (DoCalculation on a
// gate, then UpdateStack).
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/TemplateRef.h"

#include <vector>

namespace dr {

class GameObject;
class TextLabel;
class Transform;
class TweenAnimation;

class SpinnerBlock : public Component {
  public:
    /// The pipe has been raised (runner mode).
    bool isSettale = false;
    /// Running total of the coin pile arithmetic.
    int CurrentTotalAmount = 2;
    /// The block's own configured animation (its spin).
    Ref<TweenAnimation> DTA;
    /// One coin object of the block's own pile.
    TemplateRef StackCoinPrefab;
    /// Parents of the pile; new coins go under the first entry.
    std::vector<Ref<Transform>> StackObjectParent;
    /// The coin objects of the pile, oldest first (at most BodyCaps::kPileCoins).
    std::vector<Ref<GameObject>> StackedObjects;
    /// Coins of the pile beyond the body cap: counted, with no object.
    int pileBeyondCap = 0;
    /// The total the pile was last built for.
    int LastStackAmount = 0;
    /// Parts lowered by TurnOffExtra.
    std::vector<Ref<Transform>> extraObjects;
    Ref<TextLabel> StackCountText;
    /// Drop points of new pile coins, used in turn.
    std::vector<Ref<Transform>> InstantiatePos;
    Ref<Transform> PipeTransform;
    /// Row and column of the last disc spawned (informational).
    int CurrentRowCount = 0;
    int CurrentColumnCount = 0;
    /// Discs that crossed a subtract gate of this block.
    int reducedCount = 0;
    /// An add gate of this block has added its amount.
    bool isUsed = false;
    /// The volley that crossed this block is over (set by the launcher).
    bool isCompleted = false;
    /// Discs that crossed a divide gate of this block.
    int dividerCount = 0;
    /// Crossings are also counted for the coin machine.
    bool isLastBlock = false;

    /// Coins in the pile: its objects and those counted beyond the cap.
    int PileCount() const;

    /// Writes the pile label; LastStackAmount := CurrentTotalAmount.
    void Start() override;

    /// A disc crossed a gate. operation: 1 add, 2 subtract, 3 multiply, 4 divide.
    /// Does nothing once the block is completed.
    void CreateItemsInCircle(int operation, int amount);
    /// Rebuilds the pile for a new CurrentTotalAmount; `amount` is the signed step
    /// of the operation. A total of 0 empties the pile; a negative one leaves it.
    void UpdateStack(int amount);
    /// Drops `index` new coins onto the pile (objects up to the cap, the rest counted).
    void AddToStack(int index);
    /// Takes `count` coins off the pile (all there are when it holds fewer): first
    /// those counted beyond the cap, then the oldest objects.
    void RemoveFromStack(int count);
    /// Destroys the pile's parents (with their coins) and empties StackedObjects.
    void ClearStack();
    /// Lowers the extra parts and stops the block's animation.
    void TurnOffExtra();
    /// Raises the pipe (runner mode).
    void DoPipeUp();
    /// Every pile coin loses its collider and its rigid body.
    void RemoveRbFromAll();
    /// dividerCount := 0 (nothing else).
    void ResetMathOperations();

    /// Discs counted by the last block so far.
    int LastCoins() const { return lastcoins; }
    /// The first spawned disc has been handed to the next player (tried once per block).
    bool IsDiscSet() const { return isdiscSet; }

  private:
    /// The loaded level lists this block among its runner course's blocks.
    bool IsRunnerBlock() const;
    /// Spawns one disc into the next player's pile; nothing when there is no next player.
    void SpawnDisc();
    void SpawnDiscs(int count);
    void CountTo(int from, int to);

    int lastcoins = 0;
    bool isdiscSet = false;
};

} // namespace dr
