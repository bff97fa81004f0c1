#pragma once
// Extra data of a level, on the level template: runner spinner blocks, win
// particles and the pipe-raise motion.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <vector>

namespace dr {

class GameObject;
class SpinnerBlock;

class LevelData : public Component {
  public:
    static inline Ref<LevelData> Instance;

    std::vector<Ref<SpinnerBlock>> LevelSpinnerBlock;
    int currentBlockIndex = 0;
    std::vector<Ref<GameObject>> WinParticles;
    Vec3 LocalUpAmount{0, 20, 0};
    float LocalUptime = 0.5f;

    void Awake() override;
    /// Prepares the next spinner block of the runner course (TurnOffExtra), if any.
    void DoSetUpExtraObjects();
    /// Activates every object of WinParticles.
    void WinTheGame();
};

} // namespace dr
