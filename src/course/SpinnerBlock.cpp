/*
 * Turns disc crossings into fresh discs for the next player, and keeps a counted coin pile for the
 * runner mode. CreateItemsInCircle serves the first task: it registers the block with the
 * launcher, applies the gate's operation and lets SpawnDisc append to the launcher's StackedBalls.
 * UpdateStack serves the second: it compares CurrentTotalAmount with LastStackAmount and adds or
 * removes the difference. The pile's size is the sum of StackedObjects and pileBeyondCap, so code
 * that changes one has to keep the other in step.
 */
#include "course/SpinnerBlock.h"

#include "launcher/FireBall.h"
#include "launcher/HammerController.h"
#include "launcher/Player.h"
#include "match/BodyCaps.h"
#include "match/GameManager.h"
#include "match/LevelData.h"
#include "match/LevelDetails.h"
#include "platform/anim/Tween.h"
#include "platform/anim/TweenAnimation.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Template.h"
#include "presentation/EffectManager.h"
#include "presentation/HapticManager.h"
#include "presentation/SoundManager.h"

#include <algorithm>
#include <limits>
#include <string>

namespace dr {

DR_COMPONENT(SpinnerBlock) {
    t.Field("isSettale", &SpinnerBlock::isSettale);
    t.Field("CurrentTotalAmount", &SpinnerBlock::CurrentTotalAmount);
    t.Field("DTA", &SpinnerBlock::DTA);
    t.Field("StackCoinPrefab", &SpinnerBlock::StackCoinPrefab);
    t.Field("StackObjectParent", &SpinnerBlock::StackObjectParent);
    t.Field("StackedObjects", &SpinnerBlock::StackedObjects);
    t.Field("LastStackAmount", &SpinnerBlock::LastStackAmount);
    t.Field("extraObjects", &SpinnerBlock::extraObjects);
    t.Field("StackCountText", &SpinnerBlock::StackCountText);
    t.Field("InstantiatePos", &SpinnerBlock::InstantiatePos);
    t.Field("PipeTransform", &SpinnerBlock::PipeTransform);
    t.Field("CurrentRowCount", &SpinnerBlock::CurrentRowCount);
    t.Field("CurrentColumnCount", &SpinnerBlock::CurrentColumnCount);
    t.Field("reducedCount", &SpinnerBlock::reducedCount);
    t.Field("isUsed", &SpinnerBlock::isUsed);
    t.Field("isCompleted", &SpinnerBlock::isCompleted);
    t.Field("dividerCount", &SpinnerBlock::dividerCount);
    t.Field("isLastBlock", &SpinnerBlock::isLastBlock);
    t.Method("TurnOffExtra", &SpinnerBlock::TurnOffExtra);
    t.Method("DoPipeUp", &SpinnerBlock::DoPipeUp);
    t.Method("ClearStack", &SpinnerBlock::ClearStack);
    t.Method("RemoveRbFromAll", &SpinnerBlock::RemoveRbFromAll);
    t.Method("ResetMathOperations", &SpinnerBlock::ResetMathOperations);
}

namespace {

// A volley that arrives completes the spinner block it crossed.
[[maybe_unused]] const bool kVolleyArrived = [] {
    HammerController::VolleyArrived = [](HammerController& launcher) {
        if (SpinnerBlock* block = launcher.currentSpinnerBlock.Get()) {
            // From here on CreateItemsInCircle returns at once, so a late crossing can't add discs
            // to a pile that is already being handed over.
            block->isCompleted = true;
            block->GetGameObject()->SetActive(false);
        }
    };
    return true;
}();

// Signed overflow is undefined in C++, unsigned overflow wraps: the largest int plus 1 becomes the
// smallest int here.
int WrapAdd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int WrapSub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

} // namespace

int SpinnerBlock::PileCount() const {
    // Summed in 64 bits and then held at the int maximum, because pileBeyondCap alone may already
    // stand there.
    const long long n = static_cast<long long>(StackedObjects.size()) + pileBeyondCap;
    return static_cast<int>(std::min<long long>(n, std::numeric_limits<int>::max()));
}

void SpinnerBlock::Start() {
    if (TextLabel* label = StackCountText.Get()) {
        label->SetText(std::to_string(PileCount()));
        // Only the runner's course builds a block's coin pile; on a level that
        // does not list the block the count would stay 0 for good, so it is not shown.
        if (!IsRunnerBlock()) label->SetEnabled(false);
    }
    // Makes the present total the baseline, so the first UpdateStack handles the change alone: a
    // start at 2 followed by a total of 5 adds 3 coins.
    LastStackAmount = CurrentTotalAmount;
}

bool SpinnerBlock::IsRunnerBlock() const {
    const LevelData* data = LevelData::Instance.Get();
    if (!data) return false;
    for (const Ref<SpinnerBlock>& block : data->LevelSpinnerBlock)
        if (block.Get() == this) return true;
    return false;
}

// Haptics, sound and the last block's tally come before the launcher lookup and so happen without
// a launcher too; the gate counters below move only when there is one.
void SpinnerBlock::CreateItemsInCircle(int operation, int amount) {
    if (isCompleted) return;
    if (HapticManager* haptics = HapticManager::Instance.Get()) haptics->SoftHaptic();
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->Gate();

    if (isLastBlock) {
        lastcoins = WrapAdd(lastcoins, 1);
        LevelDetails* details = LevelDetails::Instance.Get();
        if (details) {
            if (TextLabel* count = details->DiscCount.Get()) count->SetText(std::to_string(lastcoins));
            if (Transform* collectPos = details->coinCollectPosMachine.Get())
                if (EffectManager* fx = EffectManager::Instance.Get())
                    fx->ExecuteCoinCollectMachineEffect(collectPos->GetPosition());
            if (Transform* machine = details->MachineTrans.Get()) {
                // The shake outlives this call, so its callback holds a Ref and looks the
                // transform up again. It ends on the identity rotation, which is taken as the
                // machine's resting pose.
                Ref<Transform> machineRef(machine);
                tween::DoShakeRotation(machine, 0.05f, Vec3{0, 0, 2}, 10, 90, true).OnComplete([machineRef] {
                    if (Transform* m = machineRef.Get()) m->SetRotation(math::kIdentity);
                });
            }
        }
    }

    HammerController* launcher = HammerController::Instance.Get();
    if (!launcher) return;
    // The VolleyArrived hook completes the block stored here, so the last block crossed is the one
    // that gets switched off.
    launcher->currentSpinnerBlock = this;

    switch (operation) {
    case 1:
        // The first crossing yields amount + 1 discs and later ones yield 1 each. With amount 5
        // and three discs crossing, that makes 6 + 1 + 1 = 8, which is 3 + 5.
        if (!isUsed) {
            SpawnDiscs(amount);
            isUsed = true;
        }
        SpawnDisc();
        break;
    case 2:
        // The first `amount` crossings yield nothing. With amount 3 and five discs, crossings 4
        // and 5 spawn one each, leaving 2.
        reducedCount = WrapAdd(reducedCount, 1);
        if (reducedCount > amount) SpawnDisc();
        break;
    case 3:
        // The crossing disc is used up, so `amount` new ones multiply it; an amount of 0 or less
        // yields none.
        SpawnDiscs(amount);
        break;
    case 4:
        // One disc per full group: with amount 3 and seven discs, crossings 3 and 6 spawn, giving
        // 2. The test for 0 guards the remainder operation.
        dividerCount = WrapAdd(dividerCount, 1);
        if (amount != 0 && dividerCount % amount == 0) SpawnDisc();
        break;
    default:
        break;
    }

    // As long as the gates have spawned nothing, StackedBalls may be empty and the hand-over waits
    // for a later crossing. Once a disc exists, isdiscSet is set even if the player, hand or disc
    // is lacking, so there is no second try.
    if (!launcher->StackedBalls.empty() && !isdiscSet) {
        GameManager* gm = GameManager::Instance.Get();
        const int next = gm ? gm->CurrentPlayerIndex + 1 : -1;
        Player* player = nullptr;
        if (gm && next >= 0 && next < static_cast<int>(gm->allPlayers.size()))
            if (Transform* t = gm->allPlayers[static_cast<size_t>(next)].Get()) player = t->GetComponent<Player>();
        Transform* discParent = player ? player->DiscParentTrans.Get() : nullptr;
        Transform* hand = player ? player->HandParent.Get() : nullptr;
        FireBall* first = launcher->StackedBalls.front().Get();
        if (discParent && discParent->GetGameObject()->IsActiveInHierarchy() && hand && first) {
            Transform* disc = first->GetTransform();
            // Reparenting keeps the world pose; zeroing the local pose afterwards is what moves
            // the disc into the hand.
            disc->SetParent(hand, true);
            disc->SetLocalPosition(Vec3{0, 0, 0});
            disc->SetLocalRotation(math::kIdentity);
            PhysicsSystem::Get().Teleport(disc->GetGameObject()); // placed by code, not thrown
        }
        isdiscSet = true;
    }
}

void SpinnerBlock::SpawnDiscs(int count) {
    // A gate of x1,000,000 stops at the body cap instead of looping on.
    HammerController* launcher = HammerController::Instance.Get();
    for (int k = 0; k < count; ++k) {
        // SpawnDisc refuses a disc without room by itself, but this test is what ends the loop.
        if (launcher && !BodyCaps::Room(launcher->StackedBalls.size(), BodyCaps::kDiscsInFlight)) break;
        SpawnDisc();
    }
}

void SpinnerBlock::SpawnDisc() {
    HammerController* launcher = HammerController::Instance.Get();
    GameManager* gm = GameManager::Instance.Get();
    if (!launcher || !gm) return;
    const int next = gm->CurrentPlayerIndex + 1;
    if (next < 0 || next >= static_cast<int>(gm->allPlayers.size())) return; // no next player: nothing to spawn
    Transform* nextPlayer = gm->allPlayers[static_cast<size_t>(next)].Get();
    if (!nextPlayer) return;
    auto prefab = launcher->FireBallPrefab.Get();
    if (!prefab) return;

    if (!BodyCaps::Room(launcher->StackedBalls.size(), BodyCaps::kDiscsInFlight)) return;
    // The list's size before the new disc is appended serves as its zero-based place in the pile.
    const int i = static_cast<int>(launcher->StackedBalls.size());
    // With RowCount 4, disc 6 gets row 6 % 4 = 2 and column 6 / 4 = 1. A RowCount of 0 would
    // divide by zero, hence the other branch. Neither value enters the position below.
    if (launcher->RowCount != 0) {
        CurrentRowCount = i % launcher->RowCount;
        CurrentColumnCount = i / launcher->RowCount;
    } else {
        CurrentRowCount = 0;
        CurrentColumnCount = 0;
    }
    // The pile grows straight up: with YPos 0.2, disc 3 sits 0.6 above disc 0.
    const Vec3 at =
        nextPlayer->GetPosition() + launcher->BallYOffset + Vec3{0, launcher->YPos * static_cast<float>(i), 0};
    Player* player = nextPlayer->GetComponent<Player>();
    Transform* discParent = player ? player->DiscParentTrans.Get() : nullptr;
    GameObject* clone = Instantiate(prefab.get(), at, prefab->RootRotation(), discParent);
    if (!clone) return;
    if (FireBall* disc = clone->GetComponent<FireBall>()) launcher->StackedBalls.emplace_back(disc);
}

void SpinnerBlock::CountTo(int from, int to) {
    // The tween captures a copy of the Ref instead of `this`, so it can go on after the block is
    // gone.
    Ref<TextLabel> label = StackCountText;
    tween::DoInt(from, to, 0.2f, [label](int value) {
        if (TextLabel* l = label.Get()) l->SetText(std::to_string(value));
    });
}

void SpinnerBlock::UpdateStack(int /*amount*/) {
    // A total that fell from 5 to 2 removes 3 coins; one that rose from 2 to 6 adds 4.
    if (CurrentTotalAmount > 0) {
        if (CurrentTotalAmount < LastStackAmount)
            RemoveFromStack(WrapSub(LastStackAmount, CurrentTotalAmount));
        else
            AddToStack(WrapSub(CurrentTotalAmount, LastStackAmount));
    } else if (CurrentTotalAmount == 0) {
        // Nothing left to show: the whole pile goes and the label counts down to 0.
        RemoveFromStack(PileCount());
    }
    LastStackAmount = CurrentTotalAmount;
}

void SpinnerBlock::AddToStack(int index) {
    index = std::max(index, 0);
    auto prefab = StackCoinPrefab.Get();
    Transform* parent = StackObjectParent.empty() ? nullptr : StackObjectParent.front().Get();
    if (!prefab || !parent || InstantiatePos.empty()) return;
    const int count = PileCount();
    CountTo(count, WrapAdd(count, index));
    // Coin bodies stop at the cap; the coins beyond it are counted and paid like the others.
    const int room = static_cast<int>(BodyCaps::kPileCoins - std::min(StackedObjects.size(), BodyCaps::kPileCoins));
    // With room for 3 objects and index 5, three coins get bodies and two go to pileBeyondCap; the
    // counted pile still grows by 5.
    const int bodies = std::min(index, room);
    pileBeyondCap = static_cast<int>(
        std::min<long long>(static_cast<long long>(pileBeyondCap) + (index - bodies), std::numeric_limits<int>::max()));
    const int points = static_cast<int>(InstantiatePos.size());
    // Counts down from index, and the remainder picks the drop point. Five coins over three points
    // use points 2, 1, 0, 2, 1, which spreads the coins of one call.
    for (int k = index; k > index - bodies; --k) {
        Transform* point = InstantiatePos[static_cast<size_t>(k % points)].Get();
        if (!point) continue;
        GameObject* coin = Instantiate(prefab.get(), point->GetPosition(), math::kIdentity, parent);
        if (!coin) continue;
        if (Rigidbody* rb = coin->GetComponent<Rigidbody>()) rb->AddForce(Vec3{0, -50, 0}, ForceMode::Impulse);
        StackedObjects.emplace_back(coin);
    }
}

void SpinnerBlock::RemoveFromStack(int count) {
    const int size = PileCount();
    count = std::clamp(count, 0, size); // never more than the pile holds
    CountTo(size, size - count);
    // With 10 objects and 4 coins beyond the cap, taking 6 uses up the 4 counted ones first and
    // then destroys the 2 oldest objects.
    const int counted = std::min(count, pileBeyondCap);
    pileBeyondCap -= counted;
    const auto bodies = static_cast<std::ptrdiff_t>(count - counted);
    // The objects are destroyed before their entries are erased, since the entries are the handles
    // to them. An entry whose object is already gone still counts as one coin taken.
    for (auto it = StackedObjects.begin(); it != StackedObjects.begin() + bodies; ++it)
        if (GameObject* o = it->Get()) Destroy(o);
    StackedObjects.erase(StackedObjects.begin(), StackedObjects.begin() + bodies);
}

void SpinnerBlock::ClearStack() {
    for (const Ref<Transform>& parent : StackObjectParent)
        if (Transform* p = parent.Get()) Destroy(p->GetGameObject());
    StackedObjects.clear();
    // PileCount adds both parts, so clearing the list alone would leave the coins beyond the cap
    // in the count. The label and the totals are not touched here.
    pileBeyondCap = 0;
}

void SpinnerBlock::TurnOffExtra() {
    // The move is relative to the present position, so a second call would lower the parts by
    // another 2 units.
    for (const Ref<Transform>& extra : extraObjects)
        if (Transform* e = extra.Get()) tween::DoLocalMove(e, e->GetLocalPosition() + Vec3{0, -2, 0}, 0.5f);
    if (TweenAnimation* spin = DTA.Get()) spin->DOKill();
}

void SpinnerBlock::DoPipeUp() {
    // Set as the lift begins, not when the pipe has arrived.
    isSettale = true;
    // Without LevelData the pipe rises 20 units in half a second.
    Vec3 up{0, 20, 0};
    float time = 0.5f;
    if (LevelData* data = LevelData::Instance.Get()) {
        up = data->LocalUpAmount;
        time = data->LocalUptime;
    }
    if (Transform* pipe = PipeTransform.Get()) tween::DoMove(pipe, pipe->GetPosition() + up, time);
}

void SpinnerBlock::RemoveRbFromAll() {
    // Without collider and body the coins no longer take part in physics, but they stay in
    // StackedObjects and keep counting.
    for (const Ref<GameObject>& coin : StackedObjects) {
        GameObject* o = coin.Get();
        if (!o) continue;
        if (Collider* c = o->GetComponent<Collider>()) c->SetEnabled(false);
        if (Rigidbody* rb = o->GetComponent<Rigidbody>()) Destroy(rb);
    }
}

// Restarts the groups of the divide gates. reducedCount and isUsed stay, so a subtraction already
// served is not charged again and an add gate does not pay twice.
void SpinnerBlock::ResetMathOperations() { dividerCount = 0; }

} // namespace dr
