#pragma once
// The screen controller: start, play, win, game over and settings screens, the
// start of play, the end of a level, coin counters, the haptics switch and the
// restart sequence. One per game scene; reached through UiManager::Instance.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/Sequence.h"
#include "presentation/StartButton.h"
#include "presentation/UIScreenClass.h"

#include <functional>
#include <string>
#include <vector>

namespace dr {

class Animator;
class GameObject;
class ScreenImage;
class ScreenRect;
class ScreenText;

class UiManager : public Component {
  public:
    static inline Ref<UiManager> Instance;

    /// The wallet as the screens show it and ask it to pay on restart. The
    /// coin side fills it in at start-up (coinmachine/ScoreManager.cpp) and
    /// decides; the screens only show. An empty entry reads 0 and does nothing.
    struct WalletLink {
        /// The stored total.
        int (*total)();
        /// Coins collected in this match.
        int (*collected)();
        /// The header's figure before the restart payout.
        int (*headerBeforePayout)();
        /// The restart payout; returns the total the header then shows.
        int (*payRestart)();
        /// Stores what is left of a payout still being written.
        void (*finishPayout)();
        /// The runner slot's share of the collected coins.
        int (*slotCoins)();
        /// The multiplier of the wall hit last, and what the match pays under it.
        float (*multiplier)();
        int (*payout)();
        /// The win screen's save: the table and this match's coins, to be paid
        /// at the restart, with what the callback writes, in one transaction.
        void (*storeWin)(std::function<void()> alsoWrite);
    };
    static inline WalletLink Wallet; // all empty until the coin side fills it in

    /// The match as the screens ask it: each change of the match state, made
    /// only from the states it may come from, and the stored level counter.
    /// The match fills it in at start-up (match/GameManager.cpp) and decides.
    struct MatchLink {
        /// START -> TRANSITION; false (nothing changes) from another state.
        bool (*beginTransition)();
        /// -> PLAYING from any state.
        void (*beginPlaying)();
        /// Whether the level may be lost (OVER) or won (COMPLETED) now.
        bool (*mayLose)();
        bool (*mayWin)();
        /// Loses or wins the level, if it may.
        void (*lose)();
        void (*win)();
        /// The stored level counter, and one level on.
        int (*levelIndex)();
        void (*advanceLevel)();
        /// Stores the level counter (with the win screen's save).
        void (*storeLevelIndex)(int value);
    };
    static inline MatchLink Match; // all empty until the match fills it in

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
    /// The win screen's sum: the level's coins, the multiplier of the wall hit
    /// last and what they pay ("24 × 2 = 48"; on a runner level the slot's
    /// count and the machine's coins). Kept up to date while it shows, so it
    /// counts up as coins fall.
    Ref<ScreenText> PayoutText;
    /// The canvas rectangle that coins falling during a result screen cross
    /// on their way to the wallet counter `walletTarget`.
    Ref<ScreenRect> flyLayer;
    Ref<ScreenRect> walletTarget;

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
    /// The sum PayoutText shows: `coins` (of which `slotCoins` came from a
    /// runner slot, the rest from the machine) and, when `multiplier` is not
    /// 1, the multiplier and what they pay under it, `paid`.
    static std::string PayoutLine(int coins, int slotCoins, float multiplier, int paid);
    /// A coin that fell into the collector at `world`: while a result screen
    /// shows, a coin flies from where it fell to the wallet counter.
    void OnCoinCollected(Vec3 world);
    /// Keeps PayoutText up to date.
    void LateUpdate() override;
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
