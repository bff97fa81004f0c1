/*
 * Reads the running game's objects and turns them into plain values for the runner: a state name,
 * an end-of-level test and the keys of the final dump. The singletons are looked up afresh on each
 * call and tested for null, so a scene that lacks one still gives a result. AddToDump writes the
 * general keys, then hands the same JSON object to AddRunnerToDump for the runner, door and reel
 * keys. Only AfterSceneLoad changes the game, by forcing the level number.
 */
#include "app/GameProbe.h"

#include "app/RunnerOptions.h"
#include "coinmachine/CoinCollector.h"
#include "coinmachine/CoinDozerP.h"
#include "coinmachine/ScoreManager.h"
#include "course/Door.h"
#include "course/Slot.h"
#include "launcher/FireBall.h"
#include "launcher/HammerController.h"
#include "launcher/Player.h"
#include "match/GameManager.h"
#include "match/GameStat.h"
#include "match/LevelManager.h"
#include "platform/anim/Animator.h"
#include "platform/anim/SplineFollower.h"
#include "platform/audio/Audio.h"
#include "platform/core/Time.h"
#include "platform/input/Haptics.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "platform/store/AnalyticsReporter.h"
#include "platform/ui/ScreenText.h"
#include "presentation/CameraAnimator.h"
#include "presentation/UiManager.h"
#include "runner/PlayerMain.h"
#include "runner/PlayerMovementDragSpline.h"

namespace dr {

// Returns an empty string when there is no GameManager, which the frame loop takes as no state to
// trace. A value outside the name table comes back as its number; a negative one turns into a huge
// size_t and so takes the same path.
std::string GameProbe::StateName() {
    GameManager* gm = GameManager::Instance.Get();
    if (!gm) return {};
    const auto& names = EnumNames<GameStat>::Names();
    auto i = static_cast<size_t>(gm->currentGameState);
    return i < names.size() ? names[i] : std::to_string(static_cast<int>(gm->currentGameState));
}

bool GameProbe::LevelEnded() {
    GameManager* gm = GameManager::Instance.Get();
    return gm && (gm->currentGameState == GameStat::OVER || gm->currentGameState == GameStat::COMPLETED);
}

// The scene loader calls this right after instantiating the scene, so the chosen level is set on
// the LevelManager that belongs to that load. Without a level option the manager is left
// untouched.
void GameProbe::AfterSceneLoad(const RunnerOptions& options) {
    if (!options.level) return;
    if (LevelManager* lm = LevelManager::Instance.Get()) {
        lm->isLevelTest = true;
        lm->LevelTestNumber = *options.level;
    }
}

namespace {
// An empty reference adds an empty string instead of being skipped, so positions in the output
// match those in the list.
template <class T> nlohmann::json Texts(const std::vector<Ref<T>>& labels) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& l : labels) out.push_back(l ? l->GetText() : std::string());
    return out;
}
} // namespace

// Must run while the scene still exists, so the runner calls it before stopping the engine. A
// missing object gives a neutral value rather than a missing key, which means a 0 here can also
// stand for an absent object.
void GameProbe::AddToDump(nlohmann::ordered_json& dump) {
    GameManager* gm = GameManager::Instance.Get();
    HammerController* hc = HammerController::Instance.Get();
    dump["state"] = StateName();
    dump["currentPlayerIndex"] = gm ? gm->CurrentPlayerIndex : 0;
    dump["players"] = gm ? gm->allPlayers.size() : 0;
    // Counts only references that still point to a ball: a list of five with two empty entries
    // gives 3, not its size.
    auto live = [](const std::vector<Ref<FireBall>>& list) {
        int n = 0;
        for (const auto& b : list) n += b ? 1 : 0;
        return n;
    };
    dump["balls"] = hc ? live(hc->balls) : 0;
    dump["stackedBalls"] = hc ? live(hc->StackedBalls) : 0;
    dump["isBallFired"] = hc ? hc->isBallFired : false;
    dump["timeScale"] = Time::timeScale;
    nlohmann::json labels = nlohmann::json::array();
    if (gm) {
        for (const auto& t : gm->allPlayers) {
            // A player without the component or its label still takes a place in the array,
            // keeping the indexes in step with allPlayers.
            Player* p = t ? t->GetGameObject()->GetComponent<Player>() : nullptr;
            labels.push_back(p && p->DiscCounttxt ? p->DiscCounttxt->GetText() : std::string());
        }
    }
    dump["playerLabels"] = labels;
    LevelManager* lm = LevelManager::Instance.Get();
    dump["levelText"] = lm && lm->LevelText ? lm->LevelText->GetText() : std::string();
    UiManager* ui = UiManager::Instance.Get();
    dump["coinHeader"] = ui ? Texts(ui->CoinTxtHeader) : nlohmann::json::array();
    dump["coinScreen"] = ui ? Texts(ui->CoinTxtScreen) : nlohmann::json::array();
    CameraAnimator* cam = CameraAnimator::Instance.Get();
    dump["camera"] = cam && cam->Cameraanimator ? cam->Cameraanimator->GetCurrentStateName() : std::string();
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    for (const auto& e : AnalyticsReporter::Get().Events()) events.push_back(e);
    dump["analytics"] = events;
    dump["haptics"] = Haptics::Get().CountsJson();
    dump["sounds"] = Audio::Get().CountsJson();

    CoinDozerP* machine = CoinDozerP::Instance.Get();
    dump["tableCoins"] = machine && machine->coinParent ? machine->coinParent->ChildCount() : 0;
    CoinCollector* collector = CoinCollector::Instance.Get();
    dump["collectedCoins"] = collector ? collector->Collectedcoins : 0;
    dump["wallet"] = ScoreManager::TotalCoins();
    ScoreManager* score = ScoreManager::Instance.Get();
    // Falls back to 1, the factor that changes nothing, where the amounts around it fall back to
    // 0.
    dump["multiplier"] = score ? score->CurrentMultiplier : 1.0f;
    dump["payout"] = score ? score->LevelPayout() : 0;
    dump["payoutText"] = ui && ui->PayoutText ? ui->PayoutText->GetText() : std::string();
    dump["dozerData"] = CoinDozerP::DozerData();
    AddRunnerToDump(dump);
}

void GameProbe::AddRunnerToDump(nlohmann::ordered_json& dump) {
    // Runner keys: null on a level without a runner (doors: an empty list).
    PlayerMain* runner = PlayerMain::Instance.Get();
    // Can be null even when a runner exists, so the distance below tests the follower and not the
    // runner.
    SplineFollower* follower = runner ? runner->SF.Get() : nullptr;
    PlayerMovementDragSpline* steer = PlayerMovementDragSpline::Instance.Get();
    const auto& names = EnumNames<playerState>::Names();
    // The 0 used without a runner is only a filler; the runner test on the next line keeps it from
    // being reported as a real state.
    const auto state = runner ? static_cast<size_t>(runner->playerState) : 0;
    dump["runnerState"] = runner && state < names.size() ? nlohmann::json(names[state]) : nlohmann::json(nullptr);
    dump["runnerStack"] = runner ? nlohmann::json(runner->StackCount()) : nlohmann::json(nullptr);
    dump["runnerDistance"] = follower ? nlohmann::json(follower->distance) : nlohmann::json(nullptr);
    dump["runnerFollowing"] = runner ? nlohmann::json(runner->IsFollowing()) : nlohmann::json(nullptr);
    dump["runnerOffset"] =
        runner && steer ? nlohmann::json(steer->GetTransform()->GetLocalPosition().x) : nlohmann::json(nullptr);

    nlohmann::ordered_json doors = nlohmann::ordered_json::array();
    // Doors and reels are searched for in the scene itself, so they are reported with or without a
    // runner. Null stays in the dump when no root holds a Slot.
    nlohmann::json reels = nullptr;
    if (Scene* scene = Scene::Current()) {
        for (GameObject* root : scene->Roots()) {
            for (Door* d : root->GetComponentsInChildren<Door>(true)) {
                nlohmann::ordered_json door;
                door["amount"] = d->DoorAmount;
                door["opened"] = d->isDooropened;
                // A negative count is written as null, while 0 stays a real count.
                door["arrivedWith"] =
                    d->ArrivedWith() >= 0 ? nlohmann::json(d->ArrivedWith()) : nlohmann::json(nullptr);
                doors.push_back(door);
            }
            // Doubles as the found flag: once the first Slot has made this an array, later roots
            // add no more reels, though their doors are still collected.
            if (reels.is_null())
                if (Slot* slot = root->GetComponentInChildren<Slot>(true)) {
                    reels = nlohmann::json::array();
                    // Goes through pointers so the references are not copied into the list. A
                    // missing label gives an empty string, so the array always has three entries.
                    for (const Ref<TextLabel>* l : {&slot->Slot1txt, &slot->Slot2txt, &slot->Slot3txt})
                        reels.push_back(*l ? (*l)->GetText() : std::string());
                }
        }
    }
    dump["doors"] = doors;
    dump["slotReels"] = reels;
}

} // namespace dr
