/*
 * Switches the user interface between its screens and passes the player's taps on to the game. It
 * reaches the rest of the game through two tables of function pointers, Wallet and Match, and an
 * entry that is not filled in reads as false or 0 or does nothing. A tap to play asks Match for
 * the transition and then swaps the start screen for the play screen. The end of a level runs as a
 * sequence without an owner, which changes the match state before its wait and reports after it.
 * Restart pays the coins out, shows the old and then the new total, and asks the scene to reload.
 */
#include "presentation/UiManager.h"

#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"
#include "platform/store/AnalyticsReporter.h"
#include "platform/store/Prefs.h"
#include "platform/ui/ScreenImage.h"
#include "platform/ui/ScreenRect.h"
#include "platform/ui/ScreenText.h"
#include "presentation/CameraAnimator.h"
#include "presentation/EffectManager.h"
#include "presentation/SoundManager.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace dr {

// TapToPlay hands Invoke the string "StarWithSomeDelay", spelled as it is registered here, so a
// renamed method has to change in both places.
DR_COMPONENT(UiManager) {
    t.Field("StartScreen", &UiManager::StartScreen);
    t.Field("GameWinScreen", &UiManager::GameWinScreen);
    t.Field("GamePlayScreen", &UiManager::GamePlayScreen);
    t.Field("GameOverScreen", &UiManager::GameOverScreen);
    t.Field("SettingScreen", &UiManager::SettingScreen);
    t.Field("currentStartButton", &UiManager::currentStartButton);
    t.Field("startBtnObjectSimple", &UiManager::startBtnObjectSimple);
    t.Field("startBtnObjectSlide", &UiManager::startBtnObjectSlide);
    t.Field("HapticImg", &UiManager::HapticImg);
    t.Field("HapticOnSprite", &UiManager::HapticOnSprite);
    t.Field("HapticOffSprite", &UiManager::HapticOffSprite);
    t.Field("SoundImg", &UiManager::SoundImg);
    t.Field("MusicTxt", &UiManager::MusicTxt);
    t.Field("SoundOnSprite", &UiManager::SoundOnSprite);
    t.Field("SoundOffSprite", &UiManager::SoundOffSprite);
    t.Field("coinAnimtor", &UiManager::coinAnimtor);
    t.Field("CoinTxtHeader", &UiManager::CoinTxtHeader);
    t.Field("CoinTxtScreen", &UiManager::CoinTxtScreen);
    t.Field("textUpdateAnimationDelay", &UiManager::textUpdateAnimationDelay);
    t.Field("RestartSceneDelay", &UiManager::RestartSceneDelay);
    t.Field("WinParticleObject", &UiManager::WinParticleObject);
    t.Field("PayoutText", &UiManager::PayoutText);
    t.Field("flyLayer", &UiManager::flyLayer);
    t.Field("walletTarget", &UiManager::walletTarget);
    t.Method("TapToPlay", &UiManager::TapToPlay);
    t.Method("StarWithSomeDelay", &UiManager::StarWithSomeDelay);
    t.Method("GameOverScreenOn", &UiManager::GameOverScreenOn);
    t.Method("GameWinScreenOn", &UiManager::GameWinScreenOn);
    t.Method("TapToSetting", &UiManager::TapToSetting);
    t.Method("TapToSettingClose", &UiManager::TapToSettingClose);
    t.Method("OnGameStartHapticIcons", &UiManager::OnGameStartHapticIcons);
    t.Method("OnHapticPressed", &UiManager::OnHapticPressed);
    t.Method("OnGameStartSoundIcons", &UiManager::OnGameStartSoundIcons);
    t.Method("OnSoundPressed", &UiManager::OnSoundPressed);
    t.Method("OnMusicPressed", &UiManager::OnMusicPressed);
    t.Method("OnPressedRestart", &UiManager::OnPressedRestart);
}

namespace {

// These strings are the keys under which players' choices are already stored. With a changed key
// the old choice is no longer found and the switch reads its default of 1.
const std::string kHapticKey = "isHapticOn";
const std::string kSoundKey = "isSoundOn";
const std::string kMusicKey = "isMusicOn";

// Takes a pointer to a member function, so callers just name the sound and the check for a scene
// without a SoundManager sits in one place.
void PlaySound(void (SoundManager::*play)()) {
    if (SoundManager* s = SoundManager::Instance.Get()) (s->*play)();
}

void SetActive(const Ref<GameObject>& o, bool active) {
    if (GameObject* g = o.Get()) g->SetActive(active);
}

void PlayState(const Ref<Animator>& a, const char* state) {
    if (Animator* anim = a.Get()) anim->Play(state);
}

// An unset question counts as "no". While Match is empty, a level can therefore be neither started
// nor ended from here.
bool Asked(bool (*question)()) { return question && question(); }
void Tell(void (*change)()) {
    if (change) change();
}

int Ask(int (*figure)()) { return figure ? figure() : 0; }

// The number is turned into text once, and labels whose reference is empty are skipped.
void WriteAll(const std::vector<Ref<ScreenText>>& labels, int amount) {
    const std::string text = std::to_string(amount);
    for (const auto& l : labels)
        if (ScreenText* s = l.Get()) s->SetText(text);
}

} // namespace

int UiManager::isHapticOn() { return Prefs::GetInt(kHapticKey, 1); }

void UiManager::SetIsHapticOn(int value) { Prefs::SetInt(kHapticKey, value); }

int UiManager::isSoundOn() { return Prefs::GetInt(kSoundKey, 1); }

void UiManager::SetIsSoundOn(int value) { Prefs::SetInt(kSoundKey, value); }

int UiManager::isMusicOn() { return Prefs::GetInt(kMusicKey, 1); }

void UiManager::SetIsMusicOn(int value) { Prefs::SetInt(kMusicKey, value); }

// The first component to wake keeps the role; a second one leaves Instance as it is.
void UiManager::Awake() {
    if (!Instance) Instance = this;
}

// Applies currentStartButton as it stands by now, so a mode chosen earlier through SetStartMode,
// as PlayerMain::Awake does with SLIDE, is kept rather than reset.
void UiManager::Start() {
    SetStartMode(currentStartButton);
    OnGameStartHapticIcons();
    OnGameStartSoundIcons();
    UpdateCointxtHeader(Ask(Wallet.total));
}

// Both lists are written in either mode, so calling this again with the other mode undoes the
// first call. The mode is stored as well, because Start applies it once more.
void UiManager::SetStartMode(StartButton mode) {
    currentStartButton = mode;
    if (currentStartButton == StartButton::SIMPLE) {
        for (auto& o : startBtnObjectSimple) SetActive(o, true);
        for (auto& o : startBtnObjectSlide) SetActive(o, false);
    } else if (currentStartButton == StartButton::SLIDE) {
        for (auto& o : startBtnObjectSimple) SetActive(o, false);
        for (auto& o : startBtnObjectSlide) SetActive(o, true);
    }
}

// ---------------------------------------------------------------------------
// Start of play

void UiManager::TapToPlay() {
    PlaySound(&SoundManager::Tick);
    // This is the gate against repeated taps: beginTransition agrees only from the START state, so
    // a second tap plays its tick and goes no further.
    if (!Asked(Match.beginTransition)) return;
    Log::Error("Tap ToPlay");
    // Play begins shortly after the tap, while the start screen stays up until
    // StartScreen.EndDelay has passed in the sequence below.
    Invoke("StarWithSomeDelay", 0.2f);
    if (CameraAnimator* director = CameraAnimator::Instance.Get()) director->OnPlayCamera();
    StartSequence(TurnOffStartScreenandTurnOnGamePlayScreen());
}

void UiManager::StarWithSomeDelay() { Tell(Match.beginPlaying); }

Sequence UiManager::TurnOffStartScreenandTurnOnGamePlayScreen() {
    co_await Wait(StartScreen.EndDelay);
    SetActive(StartScreen.ScreenObject, false);
    SetActive(GamePlayScreen.ScreenObject, true);
    Tell(Match.beginPlaying);
}

// ---------------------------------------------------------------------------
// End screens (detached: they outlive whoever started them)

void UiManager::GameOverScreenOn() { SequenceScheduler::Get().Start(GameOverScreenOnBody(this), nullptr); }

void UiManager::GameWinScreenOn() { SequenceScheduler::Get().Start(GameWinScreenOnBody(this), nullptr); }

// Static, so the end sequences can report even when the component that started them is gone. A
// level index of 7 is sent as "7level".
void UiManager::ReportFinished(bool completed) {
    AnalyticsReporter::Get().GameFinished(completed, Ask(Wallet.collected),
                                          std::to_string(Ask(Match.levelIndex)) + "level");
}

// Static and given a Ref instead of using `this`: the sequence has no owner to stop it, so the
// component may vanish while it waits. The Ref is asked each time the screens are touched.
Sequence UiManager::GameOverScreenOnBody(Ref<UiManager> self) {
    if (!Asked(Match.mayLose)) co_return;
    Log::Error("Game Over 21");
    PlaySound(&SoundManager::GameOver);
    // Used when there is no UiManager left to supply a delay; the loss itself is still recorded
    // and reported.
    float endDelay = 0.5f;
    if (UiManager* ui = self.Get()) {
        SetActive(ui->GamePlayScreen.ScreenObject, false);
        SetActive(ui->GameOverScreen.ScreenObject, true);
        endDelay = ui->GamePlayScreen.EndDelay;
    }
    Tell(Match.lose);
    co_await Wait(endDelay);
    // The collected coins are read here, after the wait, so the report carries the figure as it
    // stands at that moment.
    ReportFinished(false);
}

Sequence UiManager::GameWinScreenOnBody(Ref<UiManager> self) {
    if (!Asked(Match.mayWin)) co_return;
    // The state changes before the first wait, so whatever asks the match during the delay finds
    // the level already won.
    Tell(Match.win);
    PlaySound(&SoundManager::Win);
    // The counter is stored with the table and the level's coins, which the
    // restart then pays: closing the game on this screen loses none of them.
    if (Wallet.storeWin && Match.levelIndex && Match.storeLevelIndex) {
        // The game's integers wrap in 32 bits: 2147483647 is followed by -2147483648.
        const int next = static_cast<int>(static_cast<uint32_t>(Match.levelIndex()) + 1u);
        // The callback captures the function pointer and the new number by value, so it depends
        // neither on this sequence's locals nor on a later reading of the level counter.
        void (*store)(int) = Match.storeLevelIndex;
        Wallet.storeWin([store, next] { store(next); });
    } else {
        // Without the combined save the counter still moves on, but by itself and with no coins
        // stored beside it.
        Tell(Match.advanceLevel);
    }
    float endDelay = 0.5f;
    if (UiManager* ui = self.Get()) {
        PlayState(ui->GamePlayScreen.ScreenAnimatior, "GamePlayOff");
        endDelay = ui->GamePlayScreen.EndDelay;
    }
    co_await Wait(endDelay);
    // Looked up again because the component may have gone during the wait. The play screen is
    // hidden only now, which leaves "GamePlayOff" the length of endDelay to be seen.
    if (UiManager* ui = self.Get()) {
        SetActive(ui->GamePlayScreen.ScreenObject, false);
        SetActive(ui->GameWinScreen.ScreenObject, true);
        PlayState(ui->GameWinScreen.ScreenAnimatior, "GameWinOn");
    }
    ReportFinished(true);
}

// ---------------------------------------------------------------------------
// Settings and haptics switch

void UiManager::TapToSetting() {
    PlaySound(&SoundManager::Tick);
    SetActive(SettingScreen.ScreenObject, true);
    PlayState(SettingScreen.ScreenAnimatior, "SettingPopUpOn");
}

void UiManager::TapToSettingClose() {
    PlaySound(&SoundManager::Tick);
    StartSequence(IETapToSettingClose());
}

// The pop-up stays active while its closing state plays. SettingScreen.EndDelay has to cover that
// animation, or the pop-up disappears partway through.
Sequence UiManager::IETapToSettingClose() {
    PlayState(SettingScreen.ScreenAnimatior, "SettingPopUpoff");
    co_await Wait(SettingScreen.EndDelay);
    SetActive(SettingScreen.ScreenObject, false);
}

void UiManager::OnGameStartHapticIcons() {
    ScreenImage* img = HapticImg.Get();
    if (!img) return;
    img->sprite = isHapticOn() != 0 ? HapticOffSprite : HapticOnSprite;
}

void UiManager::OnHapticPressed() {
    PlaySound(&SoundManager::Tick);
    ScreenImage* img = HapticImg.Get();
    if (isHapticOn() != 0) {
        if (img) img->sprite = HapticOnSprite;
        SetIsHapticOn(0);
        Log::Info("Haptic on");
    } else {
        if (img) img->sprite = HapticOffSprite;
        SetIsHapticOn(1);
        Log::Info("Haptic off");
    }
}

void UiManager::OnGameStartSoundIcons() {
    if (ScreenImage* img = SoundImg.Get()) img->sprite = isSoundOn() != 0 ? SoundOnSprite : SoundOffSprite;
    if (ScreenText* label = MusicTxt.Get()) label->SetText(isMusicOn() != 0 ? "Music on" : "Music off");
}

// Any stored value other than 0 counts as on, so a stored 5 becomes 0 and the next press makes it
// 1. The icon and the log read the value back from the store, and SwitchChanged is called last,
// once the new value is in place.
void UiManager::OnSoundPressed() {
    SetIsSoundOn(isSoundOn() != 0 ? 0 : 1);
    OnGameStartSoundIcons();
    Log::Info(isSoundOn() != 0 ? "Sound on" : "Sound off");
    PlaySound(&SoundManager::SwitchChanged);
}

void UiManager::OnMusicPressed() {
    SetIsMusicOn(isMusicOn() != 0 ? 0 : 1);
    OnGameStartSoundIcons();
    Log::Info(isMusicOn() != 0 ? "Music on" : "Music off");
    PlaySound(&SoundManager::SwitchChanged);
}

// ---------------------------------------------------------------------------
// Counters

void UiManager::UpdateCointxtHeader(int amount) { WriteAll(CoinTxtHeader, amount); }

void UiManager::UpdateCointxtScreen(int amount) { WriteAll(CoinTxtScreen, amount); }

// Builds the line in two steps, first the parts and then the multiplier. With 24 coins, 10 of them
// from the slot, a multiplier of 2 and 48 paid, it gives "(slot 10 + machine 14) × 2 = 48"; with a
// multiplier of 1 it gives "slot 10 + machine 14 = 24".
std::string UiManager::PayoutLine(int coins, int slotCoins, float multiplier, int paid) {
    // The parts: the count, or on a runner level the slot's count and the machine's coins.
    std::string sum = std::to_string(coins);
    bool addition = false;
    if (slotCoins > 0) {
        // Subtracting as unsigned wraps around in 32 bits, where a signed overflow would be
        // undefined behaviour.
        const int machine = static_cast<int>(static_cast<uint32_t>(coins) - static_cast<uint32_t>(slotCoins));
        sum = "slot " + std::to_string(slotCoins);
        // When all coins came from the slot there is no addition to show, so the line is "slot 10"
        // without brackets or a sum.
        if (machine != 0) {
            sum += " + machine " + std::to_string(machine);
            addition = true;
        }
    }
    // Infinite, NaN and negative multipliers are treated like 1 and left out of the line. Zero is
    // kept and shows as "× 0".
    const bool multiplied = std::isfinite(multiplier) && multiplier >= 0 && multiplier != 1.0f;
    if (!multiplied) return addition ? sum + " = " + std::to_string(coins) : sum;
    if (addition) sum = "(" + sum + ")";
    char m[32];
    // %g drops trailing zeros, so 2.0 prints as "2" and 1.5 as "1.5".
    std::snprintf(m, sizeof m, "%g", static_cast<double>(multiplier));
    return sum + " \u00d7 " + m + " = " + std::to_string(paid);
}

// Runs each frame, so it stops early while the label is hidden and sets the text only when the
// line differs from what the label already holds.
void UiManager::LateUpdate() {
    ScreenText* label = PayoutText.Get();
    if (!label || !label->GetGameObject()->IsActiveInHierarchy()) return;
    // A missing multiplier has to read as 1, not as the 0 that Ask gives for missing figures; with
    // 0 the line would claim that the coins pay nothing.
    const float multiplier = Wallet.multiplier ? Wallet.multiplier() : 1.0f;
    const std::string line = PayoutLine(Ask(Wallet.collected), Ask(Wallet.slotCoins), multiplier, Ask(Wallet.payout));
    if (label->GetText() != line) label->SetText(line);
}

void UiManager::OnCoinCollected(Vec3 world) {
    const auto shown = [](const UIScreenClass& screen) {
        const GameObject* o = screen.ScreenObject.Get();
        return o && o->IsActiveInHierarchy();
    };
    // During play neither result screen is active, so coins that fall then start no flight.
    if (!shown(GameWinScreen) && !shown(GameOverScreen)) return;
    EffectManager* fx = EffectManager::Instance.Get();
    const ScreenRect* layer = flyLayer.Get();
    const ScreenRect* target = walletTarget.Get();
    const Camera* cam = Camera::Main();
    if (!fx || !layer || !target || !cam) return;
    const Vec3 screen = cam->WorldToScreenPoint(world);
    // A depth of zero or less means the point is not in front of the camera, where its projected x
    // and y give no usable starting place.
    if (screen.z <= 0) return;
    // Both ends in the layer's own space: reference pixels from its centre.
    const Vec2 centre = layer->WorldRect().Center();
    // With the layer's centre at (540, 960), a coin seen at (640, 900) starts from (100, -60).
    const Vec2 from = ScreenRect::ScreenToReference(Vec2{screen.x, screen.y}) - centre;
    const Vec2 to = target->WorldRect().Center() - centre;
    // The wallet counters pulse as it arrives.
    if (fx->tottleCoinText.empty()) fx->tottleCoinText = CoinTxtHeader;
    fx->ExecuteSingleDiamondEffect(Vec3{from.x, from.y, 0}, Vec3{to.x, to.y, 0}, layer->GetTransform());
}

void UiManager::UpdateTargetProgression(int /*Progress*/) {}

// Zero and negative values count as having no digits, because the loop runs only while value is
// positive.
int UiManager::GetNumberOfDigits(int value) {
    int n = 0;
    while (value > 0) {
        ++n;
        value /= 10;
    }
    return n;
}

// Scales by the largest power of a thousand that leaves one to three digits before the point. For
// 123456 there are 6 digits, so power is 3 and the result is "123.46K"; for 1500 it is "1.50K".
std::string UiManager::GetAbreviation(int value) {
    const int n = GetNumberOfDigits(value);
    const int power = (n % 3 == 0) ? n - 3 : n - (n % 3);
    const float divisor = std::pow(10.0f, static_cast<float>(power));
    const double scaled = static_cast<double>(static_cast<float>(value) / divisor);
    const char* suffix = "";
    // 1000, 1000000 and 1000000000 each fit a float exactly, which these equality tests rely on.
    if (divisor / 1000.0f == 1.0f)
        suffix = "K";
    else if (divisor / 1000000.0f == 1.0f)
        suffix = "M";
    else if (divisor / 1000000000.0f == 1.0f)
        suffix = "B";
    // Whole results print without decimals: 2000 becomes "2K", not "2.00K".
    const int decimals = std::fmod(scaled, 1.0) > 0 ? 2 : 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, scaled);
    return std::string(buffer) + suffix;
}

// ---------------------------------------------------------------------------
// Restart

void UiManager::OnPressedRestart() {
    PlaySound(&SoundManager::Tick);
    if (isPressed) return;
    // Set before the sequence starts and not cleared in this class, so further taps play the tick
    // but do not start a second payout.
    isPressed = true;
    StartSequence(CoinAnim());
}

Sequence UiManager::CoinAnim() {
    // The coin side decides and stores the payout; this sequence shows it.
    const int header = Ask(Wallet.headerBeforePayout);
    // Has to come after the header figure is read: paying changes the wallet, and the header
    // should first show the amount from before the payout.
    const int paidTotal = Ask(Wallet.payRestart);
    Log::Info("CoinAnim");
    UpdateCointxtHeader(header);
    if (Animator* a = coinAnimtor.Get()) a->SetTrigger("Enable");
    co_await Wait(textUpdateAnimationDelay);
    // The total shows once stored (a long table's payout is long done by now).
    if (Wallet.finishPayout) Wallet.finishPayout();
    UpdateCointxtHeader(paidTotal);
    // Leaves the new total on screen for a moment before the reload replaces the scene.
    co_await Wait(RestartSceneDelay);
    if (Scene* scene = GetGameObject()->GetScene()) scene->RequestReload();
}

} // namespace dr
