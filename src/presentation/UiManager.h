#pragma once
// The screen controller: start, play, win, game over and settings screens, the
// start of play, the end of a level, coin counters, the haptics switch and the
// restart sequence. One per game scene; reached through UiManager::Instance.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/Sequence.h"
#include "presentation/StartButton.h"
#include "presentation/UIScreenClass.h"

#include <string>
#include <vector>

namespace dr {

class Animator;
class GameObject;
class ScreenImage;
class ScreenText;

class UiManager : public Component {
  public:
    static inline Ref<UiManager> Instance;

    UIScreenClass StartScreen;
    UIScreenClass GameWinScreen;
    UIScreenClass GamePlayScreen;
    UIScreenClass GameOverScreen;
    UIScreenClass SettingScreen;
    StartButton currentStartButton = StartButton::SIMPLE;
    std::vector<Ref<GameObject>> startBtnObjectSimple;
    std::vector<Ref<GameObject>> startBtnObjectSlide;
    Ref<ScreenImage> HapticImg;
    /// Sprite names.
    std::string HapticOnSprite;
    std::string HapticOffSprite;
    /// The sound switch's icon: SoundOnSprite while sound is on, SoundOffSprite while off.
    Ref<ScreenImage> SoundImg;
    std::string SoundOnSprite;
    std::string SoundOffSprite;
    /// The music switch's label: "Music on" or "Music off".
    Ref<ScreenText> MusicTxt;
    Ref<Animator> coinAnimtor;
    /// Wallet counters.
    std::vector<Ref<ScreenText>> CoinTxtHeader;
    /// Counters of the coins collected in this level.
    std::vector<Ref<ScreenText>> CoinTxtScreen;
    float textUpdateAnimationDelay = 1;
    float RestartSceneDelay = 1;
    std::vector<Ref<GameObject>> WinParticleObject;

    /// The stored haptics switch "isHapticOn" (1 when absent), read from the store on every call.
    static int isHapticOn();
    static void SetIsHapticOn(int value);
    /// The stored sound switch "isSoundOn" (1 when absent), read from the store on every call.
    static int isSoundOn();
    static void SetIsSoundOn(int value);
    /// The stored music switch "isMusicOn" (1 when absent); music plays only while this and the sound switch are on.
    static int isMusicOn();
    static void SetIsMusicOn(int value);

    void Awake() override;
    void Start() override;

    void TapToPlay();
    /// Sets currentStartButton and shows that mode's start controls (a runner level starts with a slide).
    void SetStartMode(StartButton mode);
    void StarWithSomeDelay();
    Sequence TurnOffStartScreenandTurnOnGamePlayScreen();
    /// Start the end-screen sequences; each runs to its end whatever becomes of
    /// the caller or of this component.
    void GameOverScreenOn();
    void GameWinScreenOn();
    void TapToSetting();
    void TapToSettingClose();
    Sequence IETapToSettingClose();
    void OnGameStartHapticIcons();
    void OnHapticPressed();
    void OnGameStartSoundIcons();
    /// The sound switch control: stores 0 or 1 and shows the matching icon.
    void OnSoundPressed();
    /// The music switch control: stores 0 or 1; the effects play on either way.
    void OnMusicPressed();
    void UpdateCointxtHeader(int amount);
    void UpdateCointxtScreen(int amount);
    void OnPressedRestart();
    Sequence CoinAnim();
    static std::string GetAbreviation(int value);
    void UpdateTargetProgression(int Progress);

    /// Restart has been pressed.
    bool IsPressed() const { return isPressed; }

  private:
    static int GetNumberOfDigits(int value);
    static Sequence GameOverScreenOnBody(Ref<UiManager> self);
    static Sequence GameWinScreenOnBody(Ref<UiManager> self);
    static void ReportFinished(bool completed);

    bool isPressed = false;
};

} // namespace dr
