/*
 * Turns the level counter into a playable level. Awake settles test mode before Start calls
 * LoadLevel, which runs one ordered pass: pick and clone a template, fill the match controller's
 * allPlayers from the clone's spots, turn and place the players, colour the level, then start the
 * first turn. A null template, clone, match controller or LevelDetails ends the pass early, before
 * a turn starts.
 */
#include "match/LevelManager.h"

#include "coinmachine/CoinDozerP.h"
#include "course/WallRows.h"
#include "launcher/Player.h"
#include "match/GameManager.h"
#include "match/LevelDetails.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/scene/Assets.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "platform/store/AnalyticsReporter.h"
#include "platform/store/Prefs.h"
#include "platform/ui/ScreenText.h"
#include "match/LevelTheme.h"

#include <string>

namespace dr {

DR_COMPONENT(LevelManager) {
    t.Field("Maxlevels", &LevelManager::Maxlevels);
    t.Field("isLevelTest", &LevelManager::isLevelTest);
    t.Field("LevelTestNumber", &LevelManager::LevelTestNumber);
    t.Field("levelParent", &LevelManager::levelParent);
    t.Field("playerPrefab", &LevelManager::playerPrefab);
    t.Field("PlayerPosOffset", &LevelManager::PlayerPosOffset);
    t.Field("lastPlayerPosOffset", &LevelManager::lastPlayerPosOffset);
    t.Field("LevelText", &LevelManager::LevelText);
}

namespace {
const std::string kLevelKey = "CurrentLevelIndex";
}

// In test mode the stored counter is not read, so SetCurrentLevelIndex does not change what this
// returns.
int LevelManager::CurrentLevelIndex() const {
    if (isLevelTest) return LevelTestNumber;
    return Prefs::Store().GetWholeInt(kLevelKey, 1);
}

void LevelManager::SetCurrentLevelIndex(int value) { StoreLevelIndex(value); }

void LevelManager::StoreLevelIndex(int value) { Prefs::SetInt(kLevelKey, value); }

// A live Instance is kept, so a second loader does not replace it. The forced number is copied
// here because Start reads the level number through CurrentLevelIndex().
void LevelManager::Awake() {
    if (!Instance) Instance = this;
    if (ForcedLevelTestNumber > 0) {
        isLevelTest = true;
        LevelTestNumber = ForcedLevelTestNumber;
    }
}

void LevelManager::Start() { LoadLevel(CurrentLevelIndex()); }

void LevelManager::LoadLevel(int levelIndex) {
    Log::Info("Level :  " + std::to_string(levelIndex));
    if (ScreenText* text = LevelText.Get()) text->SetText("Level " + std::to_string(CurrentLevelIndex()));

    int number = CurrentLevelIndex();
    // A counter past the last template, or below the first (it wraps in 32
    // bits after 2147483647), plays a random template.
    if (number >= Maxlevels || number < 1) number = Random::Range(1, Maxlevels);
    // Recorded before the template is fetched, so it holds the chosen number even when the fetch
    // gives null or the override is used.
    loadedTemplateNumber = number;

    if (LevelTemplateOverride)
        level = LevelTemplateOverride;
    else
        level = Assets::LoadTemplate("LevelsPrefab/Level" + std::to_string(number));
    if (!level) return;

    Transform* parent = levelParent.Get();
    GameObject* clone = Instantiate(level.get(), Vec3{0, 0, 0}, level->RootRotation(), parent);
    if (!clone) return;

    GameManager* gm = GameManager::Instance.Get();
    // LevelDetails sits on the level template, so its Instance is read after the clone is made.
    LevelDetails* details = LevelDetails::Instance.Get();
    if (!gm || !details) return;

    std::shared_ptr<const Template> playerTemplate = playerPrefab.Get();
    // Players are appended in the order of playerList. An empty spot is skipped, so allPlayers can
    // end up shorter than that list.
    for (const Ref<Transform>& spot : details->playerList) {
        if (!spot || !playerTemplate) continue;
        GameObject* p =
            Instantiate(playerTemplate.get(), spot->GetPosition() + PlayerPosOffset, spot->GetRotation(), parent);
        if (p) gm->allPlayers.push_back(p->GetTransform());
    }

    const int n = static_cast<int>(gm->allPlayers.size());
    // Each player faces the one before it: with three, player 2 looks at 1 and 1 at 0, while
    // player 0 keeps its spot's rotation. This runs before the last player is moved below, so
    // directions come from the original spots.
    for (int k = n - 1; k >= 1; --k) {
        Transform* pk = gm->allPlayers[static_cast<size_t>(k)].Get();
        Transform* prev = gm->allPlayers[static_cast<size_t>(k - 1)].Get();
        if (pk && prev) pk->LookAt(prev->GetPosition(), math::kUp);
    }

    if (n > 0) {
        Transform* last = gm->allPlayers[static_cast<size_t>(n - 1)].Get();
        if (last) {
            if (Transform* spot = details->LastCoinFirePosition.Get())
                last->SetPosition(spot->GetPosition() + Vec3{0, 1, 0});
            if (Player* p = last->GetComponent<Player>())
                if (Transform* holder = p->DiscParentTrans.Get()) holder->GetGameObject()->SetActive(false);
        }
    }

    // Entries may be null here; LevelTheme::Apply skips them.
    std::vector<Transform*> characters;
    for (const Ref<Transform>& p : gm->allPlayers) characters.push_back(p.Get());
    LevelTheme::Apply(LevelTheme::ForLevel(CurrentLevelIndex(), number, Maxlevels), clone, characters, clone->GetScene());
    if (Scene* scene = clone->GetScene()) WallRows::Arrange(*scene, CurrentLevelIndex());

    // The index is reset before the set-up call, and both wait until the players are in their
    // final places.
    gm->CurrentPlayerIndex = 0;
    gm->StartSetUpCurrentPlayer();

    if (CoinDozerP* dozer = CoinDozerP::Instance.Get()) dozer->Setup();

    AnalyticsReporter::Get().GameStarted("level " + std::to_string(CurrentLevelIndex()));
}

} // namespace dr
