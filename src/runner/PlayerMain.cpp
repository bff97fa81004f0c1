/*
 * Moves the runner along its path, lets it gather a stack of objects and fires them off again.
 * Update starts the walk on the first frame of play and shoots while the state is Fire; when the
 * stack is used up, the runner returns to walking. The stack has two parts, real objects in
 * StackedObjects and a bare number, carriedBeyondCap, for those past the body cap, and StackCount
 * joins the two. Changes to it normally end in StackChanged, which updates the camera and fire
 * settings and leaves the placing of the objects to LateUpdate.
 */
#include "runner/PlayerMain.h"

#include "course/SpinnerBlock.h"
#include "launcher/HammerController.h"
#include "match/BodyCaps.h"
#include "match/GameManager.h"
#include "match/LevelData.h"
#include "match/TagHandler.h"
#include "platform/anim/SplineFollower.h"
#include "platform/anim/Tween.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "presentation/CameraAnimator.h"
#include "presentation/SoundManager.h"
#include "presentation/UiManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dr {

DR_COMPONENT(PlayerMain) {
    t.Field("SF", &PlayerMain::SF);
    t.Field("playerState", &PlayerMain::playerState);
    t.Field("StackObjectParent", &PlayerMain::StackObjectParent);
    t.Field("StackedObjects", &PlayerMain::StackedObjects);
    t.Field("Stack", &PlayerMain::Stack);
    t.Field("StackObjectPrefab", &PlayerMain::StackObjectPrefab);
    t.Field("FirePoint", &PlayerMain::FirePoint);
    t.Field("fireRate", &PlayerMain::fireRate);
    t.Field("fireTimer", &PlayerMain::fireTimer);
    t.Field("fireForce", &PlayerMain::fireForce);
    t.Field("fireSettings", &PlayerMain::fireSettings);
    t.Method("RemoveFromStack", &PlayerMain::RemoveFromStack);
    t.Method("UpdatefireSetting", &PlayerMain::UpdatefireSetting);
    t.Method("Shoot", &PlayerMain::Shoot);
    t.Method("ModeOnFire", &PlayerMain::ModeOnFire);
}

namespace {

// Without a GameManager the answer is false, so the runner neither walks nor fires.
bool Playing() {
    GameManager* gm = GameManager::Instance.Get();
    return gm && gm->currentGameState == GameStat::PLAYING;
}

// The doors and the slot machine reach the runner through the carrier lookup the course owns.
[[maybe_unused]] const bool kCarrierLookup = [] {
    // The constant exists for the effect of its initialiser. The lambda reads Instance at each
    // call, so the lookup follows the current runner and yields null in a level that has none.
    StackCarrier::SetLookup([]() -> StackCarrier* { return PlayerMain::Instance.Get(); });
    return true;
}();

} // namespace

// A second runner stops here, before it can alter the level. The first one takes the launcher out
// of HammerController::Instance before switching it off, so later lookups through Instance no
// longer find it.
void PlayerMain::Awake() {
    if (!Instance) Instance = this;
    if (Instance.Get() != this) return;
    // The throw launcher has no part in a runner level.
    if (HammerController* launcher = HammerController::Instance.Get()) {
        HammerController::Instance = nullptr;
        launcher->GetGameObject()->SetActive(false);
    }
    if (GameManager* gm = GameManager::Instance.Get()) gm->playerHammer = nullptr;
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->RunnerLevel(GetGameObject());
    // A runner level starts with a slide.
    if (UiManager* ui = UiManager::Instance.Get()) ui->SetStartMode(StartButton::SLIDE);
}

// The camera follows the object that moves along the path, or the runner itself when SF is empty.
// Following is then held off until Update sees play begin.
void PlayerMain::Start() {
    if (Instance.Get() != this) return;
    if (CameraAnimator* director = CameraAnimator::Instance.Get()) {
        Transform* follow = SF ? SF->GetTransform() : GetTransform();
        director->FollowRunner(follow);
    }
    SetFollowing(false);
    UpdatefireSetting();
}

void PlayerMain::SetFollowing(bool on) {
    if (SplineFollower* f = SF.Get()) f->SetFollowing(on);
}

bool PlayerMain::IsFollowing() const {
    const SplineFollower* f = SF.Get();
    return f && f->IsFollowing();
}

// ---------------------------------------------------------------------------
// Firing

void PlayerMain::Update() {
    if (!Playing()) return;
    // This flag makes the start a single event. Without it, each frame of play would turn
    // following back on and undo the stops made by ModeOnFire and SpinnerSattle.
    if (!walkStarted) {
        // The walk begins with play; before that the runner waits at the start of its path.
        walkStarted = true;
        SetFollowing(true);
    }
    if (playerState != dr::playerState::Fire) return;
    fireTimer += Time::deltaTime;
    // fireRate is in shots per second, so 10 means at least 0.1 s between shots. The timer also
    // runs while nothing is pressed, so after a pause the first press fires at once. Resetting it
    // to 0 drops any surplus, which limits firing to one shot a frame.
    if (Input::GetMouseButton(0) && fireTimer >= 1.0f / fireRate) {
        fireTimer = 0;
        Shoot();
    }
}

// Takes the newest entry, and those are the ones held as a number. True with an empty `top` means
// that one of these was used up; false means that nothing was left to take.
bool PlayerMain::TakeTop(Ref<GameObject>& top) {
    top = {};
    if (carriedBeyondCap > 0) {
        --carriedBeyondCap;
        return true;
    }
    if (StackedObjects.empty()) return false;
    top = StackedObjects.back();
    StackedObjects.pop_back();
    return true;
}

void PlayerMain::Shoot() {
    if (Ref<GameObject> top; TakeTop(top)) {
        if (GameObject* o = top.Get()) {
            Transform* t = o->GetTransform();
            t->SetParent(nullptr, true);
            // Without a FirePoint the object leaves from where it sits in the stack, in the
            // runner's own forward direction.
            Vec3 forward = GetTransform()->Forward();
            if (Transform* muzzle = FirePoint.Get()) {
                t->SetPosition(muzzle->GetPosition());
                forward = muzzle->Forward();
            }
            // Stack objects ride without a body; a shot one becomes a physical body.
            Rigidbody* rb = o->GetComponent<Rigidbody>();
            if (!rb) rb = o->AddComponent<Rigidbody>();
            // An object without a collider gets a sphere, and a disabled collider comes back as a
            // solid one. A collider that is already enabled keeps its trigger setting.
            Collider* collider = o->GetComponent<Collider>();
            if (!collider) {
                collider = o->AddComponent<SphereCollider>();
            } else if (!collider->IsEnabled()) {
                collider->isTrigger = false;
                collider->SetEnabled(true);
            }
            // An impulse acts at once and is divided by the mass: a force of 50 gives a body of
            // mass 2 a speed of 25.
            rb->AddForce(forward * fireForce, ForceMode::Impulse);
            if (SoundManager* sound = SoundManager::Instance.Get()) sound->Fire(GetGameObject());
        }
        RemoveFromStack();
    }
    // Checked even when nothing could be taken, so a runner that enters Fire with an empty stack
    // goes back to walking at its first shot.
    if (StackCount() == 0) StartSequence(ModeOnWalk());
}

void PlayerMain::ShootDoor(Transform* destination) { ShootDoorMany(destination, 1); }

// Takes up to `count` from the stack and makes one sound and one update for the lot. With count 5,
// three beyond the cap and two objects, counted is 3 and the loop sends off the two objects. If
// the stack runs out sooner, the rest of `count` is dropped.
void PlayerMain::ShootDoorMany(Transform* destination, int count) {
    if (count <= 0 || StackCount() == 0) return;
    // Those carried beyond the cap are the newest and have nothing to fly.
    const int counted = std::min(count, carriedBeyondCap);
    carriedBeyondCap -= counted;
    for (int k = counted; k < count && !StackedObjects.empty(); ++k) {
        Ref<GameObject> top = StackedObjects.back();
        StackedObjects.pop_back();
        if (GameObject* o = top.Get()) {
            Transform* t = o->GetTransform();
            t->SetParent(nullptr, true);
            if (Transform* muzzle = FirePoint.Get()) t->SetPosition(muzzle->GetPosition());
            // Without a destination the object is still released from the stack, but it gets no
            // flight.
            if (destination) tween::DoMove(t, destination->GetPosition(), 0.5f);
        }
    }
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->Fire(GetGameObject());
    RemoveFromStack();
}

// The last entry in list order whose threshold is reached wins, so the list has to be sorted by
// rising playerCount. With thresholds 0, 10 and 50, a stack of 20 uses the entry for 10. A stack
// below all thresholds uses the first entry.
void PlayerMain::UpdatefireSetting() {
    if (fireSettings.empty()) return; // nothing configured: the runner's own rate and force stay
    const float size = static_cast<float>(StackCount());
    const FireForceClass* chosen = &fireSettings.front();
    for (const FireForceClass& s : fireSettings)
        if (s.playerCount <= size) chosen = &s;
    fireForce = chosen->fireForce;
    fireRate = chosen->fireRate;
}

// ---------------------------------------------------------------------------
// The stack

int PlayerMain::StackCount() const {
    // Added up in 64 bits and then limited, so a very large count stays at the highest int instead
    // of turning negative.
    const long long n = static_cast<long long>(StackedObjects.size()) + carriedBeyondCap;
    return static_cast<int>(std::min<long long>(n, std::numeric_limits<int>::max()));
}

// Only marks the layout as due, so many changes within one frame cost a single pass over the
// stack.
void PlayerMain::StackChanged() {
    layoutPending = true;
    if (CameraAnimator* director = CameraAnimator::Instance.Get()) director->UpdateCameraSettings();
    UpdatefireSetting();
}

void PlayerMain::LayOutStack() {
    if (!layoutPending) return;
    layoutPending = false;
    // Entry k of n sits (n - 1 - k) YOffsets out: the newest at the parent.
    const size_t n = StackedObjects.size();
    // With three objects, entry 0 sits two offsets out, entry 1 one offset out and entry 2 at the
    // parent. An empty reference still takes up its place.
    for (size_t k = 0; k < n; ++k)
        if (GameObject* o = StackedObjects[k].Get())
            o->GetTransform()->SetLocalPosition(Stack.YOffset * static_cast<float>(n - 1 - k));
}

void PlayerMain::LateUpdate() { LayOutStack(); }

// The index plays no part; one object is added per call. The pickup sound belongs here and not in
// AddCarried, so bulk additions stay silent.
void PlayerMain::AddToStack(int /*index*/) {
    AddCarried(1);
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->Pickup(StackCount());
}

// Makes real objects while the cap has room and keeps the remainder as a number. With room for 3
// and a count of 10, it makes 3 and adds 7 to carriedBeyondCap. Without a parent or prefab nothing
// is added, though StackChanged still runs.
void PlayerMain::AddCarried(int count) {
    if (count <= 0) return;
    Transform* parent = StackObjectParent.Get();
    auto prefab = StackObjectPrefab.Get();
    int made = 0;
    if (parent && prefab) {
        while (made < count && BodyCaps::Room(StackedObjects.size(), BodyCaps::kStackObjects)) {
            GameObject* clone = Instantiate(prefab.get(), parent->GetPosition(), math::kIdentity, parent);
            if (!clone) break;
            StackedObjects.emplace_back(clone);
            ++made;
        }
        // Past the cap the stack carries the rest as a count only.
        if (!BodyCaps::Room(StackedObjects.size(), BodyCaps::kStackObjects))
            carriedBeyondCap = static_cast<int>(std::min<long long>(
                static_cast<long long>(carriedBeyondCap) + (count - made), std::numeric_limits<int>::max()));
    }
    StackChanged();
}

// The argument is the last index, not a count: 4 adds five objects, and -1 or less adds none.
void PlayerMain::Addbulk(int index) {
    const int count = std::max(index, -1) + 1;
    // The objects already carried move out by the new ones, so the stack stays
    // one YOffset apart with the newest at the parent.
    AddCarried(count);
    // AddCarried returns early on zero, so the update it would have made is made here.
    if (count == 0) StackChanged();
}

// Takes nothing away itself. Shoot and ShootDoorMany have already removed their entries and call
// this to announce the change.
void PlayerMain::RemoveFromStack() { StackChanged(); }

void PlayerMain::OnTriggerEnter(Collider* other) {
    if (!other) return;
    GameObject* o = other->GetGameObject();
    // An object already marked as destroyed can still touch the runner in the same frame; the
    // check keeps it from being counted twice.
    if (!o || o->IsDestroyed() || o->GetTag() != TagHandler::ItemTag) return;
    Destroy(o);
    // The touched item is not moved into the stack; a fresh copy of the prefab takes its place
    // there.
    AddToStack(0);
}

// ---------------------------------------------------------------------------
// Walking, firing points and spinner blocks

void PlayerMain::ModeOnFire() {
    SetFollowing(false);
    playerState = dr::playerState::Fire;
    UpdatefireSetting();
}

Sequence PlayerMain::ModeOnWalk() {
    // Set before the wait, so Update does not fire during the half second in which the runner
    // still stands.
    playerState = dr::playerState::Move;
    co_await Wait(0.5f);
    SetFollowing(true);
    if (LevelData* data = LevelData::Instance.Get()) data->DoSetUpExtraObjects();
}

// Halts the runner at a spinner block, draws the block's pile into the stack and walks on. A block
// that is already settled costs just a one-second pause. Both the runner and the block may
// disappear during a wait, so the references are tested again afterwards.
Sequence PlayerMain::SpinnerSattle(Ref<SpinnerBlock> other) {
    Ref<PlayerMain> self(this);
    SetFollowing(false);
    SpinnerBlock* block = other.Get();
    if (!block) co_return;
    if (block->isSettale) {
        co_await Wait(1.0f);
    } else {
        block->DoPipeUp();
        co_await Wait(1.0f);
        if (!self || !other) co_return;
        const int n = static_cast<int>(other->StackedObjects.size());
        if (SoundManager* sound = SoundManager::Instance.Get(); sound && n > 0) sound->PileCollected();
        // Spreads the coins over 0.8 s: with four of them the delays are 0.2, 0.4, 0.6 and 0.8 s.
        // An empty pile never enters the loop, so there is no division by zero.
        for (int i = 0; i < n; ++i)
            StartSequence(MoveObjects(other, i, 0.8f / static_cast<float>(n) * static_cast<float>(i + 1)));
        // Longer than the last delay of 0.8 s, so each MoveObjects has picked its coin by index
        // before ClearStack is called on the pile.
        co_await Wait(0.9f);
        if (!self) co_return;
        int counted = 0; // the pile's coins beyond its body cap join the stack's count
        if (SpinnerBlock* b = other.Get()) {
            counted = b->pileBeyondCap;
            b->ClearStack();
        }
        // Empty entries would otherwise count as carried objects, use up room under the cap and
        // leave gaps in the layout.
        std::erase_if(StackedObjects, [](const Ref<GameObject>& r) { return !r; });
        if (counted > 0)
            AddCarried(counted);
        else
            layoutPending = true;
        // The last coin joins the stack 1.2 s after the loop, which is 0.3 s into this wait, so
        // the runner sets off with the whole pile.
        co_await Wait(1.0f);
    }
    if (!self) co_return;
    SetFollowing(true);
}

// Brings one coin of the pile to the runner. The coin itself is destroyed on arrival, and
// AddToStack makes the object that is carried from then on.
Sequence PlayerMain::MoveObjects(Ref<SpinnerBlock> other, int ind, float delay) {
    co_await Wait(delay);
    Ref<GameObject> coin;
    if (SpinnerBlock* b = other.Get())
        if (ind >= 0 && ind < static_cast<int>(b->StackedObjects.size()))
            coin = b->StackedObjects[static_cast<size_t>(ind)];
    if (GameObject* c = coin.Get()) {
        // With its collider off and its body removed, the coin is moved by the tween alone and
        // touches nothing on the way.
        if (Collider* col = c->GetComponent<Collider>()) col->SetEnabled(false);
        if (Rigidbody* rb = c->GetComponent<Rigidbody>()) Destroy(rb);
        tween::DoMove(c->GetTransform(), GetTransform()->GetPosition(), 0.5f);
    }
    // Slightly shorter than the 0.5 s flight, so the coin is replaced just before it reaches the
    // runner.
    co_await Wait(0.4f);
    AddToStack(0);
    if (GameObject* c = coin.Get()) Destroy(c);
}

} // namespace dr
