#pragma once
// The level loader: reads the level counter, clones the level template, spawns
// and faces the players and hands the first turn to the match controller.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/TemplateRef.h"

#include <memory>
#include <string>

namespace dr {

class ScreenText;
class Template;
class Transform;

class LevelManager : public Component {
  public:
    static inline Ref<LevelManager> Instance;
    /// When set, LoadLevel clones this template in place of "LevelsPrefab/Level<n>"
    /// (the runner's --level-file, tests that bring their own level).
    static inline std::shared_ptr<const Template> LevelTemplateOverride;
    /// When set, the next scene's loader starts in test mode with this level number (the runner's --level).
    static inline int ForcedLevelTestNumber = 0;

    int Maxlevels = 2;
    bool isLevelTest = false;
    int LevelTestNumber = 1;
    Ref<Transform> levelParent;
    TemplateRef playerPrefab;
    Vec3 PlayerPosOffset{0, 0, 0};
    Vec3 lastPlayerPosOffset{0, 0, 0};
    /// The level template last loaded (the template itself, not its clone).
    std::shared_ptr<const Template> level;
    Ref<ScreenText> LevelText;
    /// Number of the template last loaded (0 before a load).
    int loadedTemplateNumber = 0;

    /// LevelTestNumber in test mode, else the stored "CurrentLevelIndex" (1 when absent).
    int CurrentLevelIndex() const;
    /// Stores the value under "CurrentLevelIndex" (also in test mode).
    void SetCurrentLevelIndex(int value);
    /// Stores the level counter ("CurrentLevelIndex"), with or without a level loader.
    static void StoreLevelIndex(int value);

    void Awake() override;
    void Start() override;
    void LoadLevel(int levelIndex);
};

} // namespace dr
