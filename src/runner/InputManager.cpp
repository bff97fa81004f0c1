/*
 * Lets a drag start the level in SLIDE mode by handing it to UiManager::TapToPlay, the same path a
 * tap uses. That call moves the state out of START, so the rest of the same drag does not start
 * play again; once play is on, drags are just logged.
 */
#include "runner/InputManager.h"

#include "match/GameManager.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "presentation/UiManager.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace dr {

DR_COMPONENT(InputManager) { t.DragMethod("DragInput", &InputManager::DragInput); }

namespace {

std::string Text(Vec2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y));
    return buf;
}

} // namespace

void InputManager::Awake() {
    if (!Instance) Instance = this;
}

void InputManager::DragInput(Vec2 magnitude) {
    UiManager* ui = UiManager::Instance.Get();
    GameManager* gm = GameManager::Instance.Get();
    if (!ui || !gm || ui->currentStartButton != StartButton::SLIDE) return;
    const float length = std::sqrt(magnitude.x * magnitude.x + magnitude.y * magnitude.y);
    if (gm->currentGameState == GameStat::START) {
        Log::Info("draging Mag" + Text(magnitude));
        // Length ignores direction: a drag of (0.03, 0.04) measures 0.05 and is ignored, while
        // (0.3, 0.4) measures 0.5 and starts play.
        if (length > 0.1f) ui->TapToPlay();
    } else if (gm->currentGameState == GameStat::PLAYING && length >= 0.2f) {
        Log::Info("draging Mag" + Text(magnitude));
    }
}

} // namespace dr
