/*
 * Registers the level's extra data and walks its spinner blocks one call at a time, with
 * currentBlockIndex as the cursor. Once the cursor reaches the end of the list, further calls do
 * nothing.
 */
#include "match/LevelData.h"

#include "course/SpinnerBlock.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"

namespace dr {

DR_COMPONENT(LevelData) {
    t.Field("LevelSpinnerBlock", &LevelData::LevelSpinnerBlock);
    t.Field("currentBlockIndex", &LevelData::currentBlockIndex);
    t.Field("WinParticles", &LevelData::WinParticles);
    t.Field("LocalUpAmount", &LevelData::LocalUpAmount);
    t.Field("LocalUptime", &LevelData::LocalUptime);
    t.Method("WinTheGame", &LevelData::WinTheGame);
    t.Method("DoSetUpExtraObjects", &LevelData::DoSetUpExtraObjects);
}

void LevelData::Awake() {
    if (!Instance) Instance = this;
}

void LevelData::DoSetUpExtraObjects() {
    if (currentBlockIndex < static_cast<int>(LevelSpinnerBlock.size())) {
        // An empty entry still uses up a call: the index moves on below, so a missing block does
        // not hold up the ones after it.
        if (SpinnerBlock* block = LevelSpinnerBlock[static_cast<size_t>(currentBlockIndex)].Get())
            block->TurnOffExtra();
        ++currentBlockIndex;
    }
}

void LevelData::WinTheGame() {
    for (const Ref<GameObject>& o : WinParticles)
        if (o) o->SetActive(true);
}

} // namespace dr
