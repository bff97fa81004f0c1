/*
 * Registers the level's description fields, publishes the instance that the level loader reads,
 * and has the hammer controller set itself up once the level starts.
 */
#include "match/LevelDetails.h"

#include "launcher/HammerController.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_COMPONENT(LevelDetails) {
    t.Field("playerList", &LevelDetails::playerList);
    t.Field("playerParent", &LevelDetails::playerParent);
    t.Field("LastWall", &LevelDetails::LastWall);
    t.Field("StartingDiscCount", &LevelDetails::StartingDiscCount);
    t.Field("LastCoinFirePosition", &LevelDetails::LastCoinFirePosition);
    t.Field("MachineObjects", &LevelDetails::MachineObjects);
    t.Field("DiscCount", &LevelDetails::DiscCount);
    t.Field("LargeCoinCount", &LevelDetails::LargeCoinCount);
    t.Field("MedCoinCount", &LevelDetails::MedCoinCount);
    t.Field("SmmalCoinCount", &LevelDetails::SmmalCoinCount);
    t.Field("DiscCount2", &LevelDetails::DiscCount2);
    t.Field("coinInstPosMachine", &LevelDetails::coinInstPosMachine);
    t.Field("coinCollectPosMachine", &LevelDetails::coinCollectPosMachine);
    t.Field("MachineTrans", &LevelDetails::MachineTrans);
}

void LevelDetails::Awake() {
    // LevelManager::LoadLevel reads Instance straight after cloning the level template, so it is
    // set here and not in Start. An Instance that is already set stays in place.
    if (!Instance) Instance = this;
}

void LevelDetails::Start() {
    // With no hammer controller in the scene the set-up is skipped without an error.
    if (HammerController* hammer = HammerController::Instance.Get()) hammer->SetUp();
}

} // namespace dr
