// Doors and the slot machine take objects from the runner's stack: the shots'
// timing, opening or losing at a door, the board, the slot's reels, its score
// and the win screen at its end.
#include "course/Door.h"
#include "course/DoorBullet.h"
#include "course/Slot.h"

#include "coinmachine/CoinCollector.h"
#include "coinmachine/Coinvalue.h"
#include "platform/anim/LegacyAnimation.h"
#include "platform/physics/BoxCollider.h"
#include "support/RunnerFixture.h"

namespace dr::test {
namespace {

// Runs the firing sequence of doors and of the slot machine against a runner whose stack is filled
// beforehand, and reads back stack size, door state, follower, score, screens and game state. The
// fixture supplies the screens, the coin target and a ready door; SlotTest builds on it with a
// slot, three reels and an animation. A test fills the stack, starts FireOntheDoor by
// StartSequence or through the door's trigger, then steps time by hand. Watch samples the stack
// once per frame and Drops turns those samples into shot times.
class DoorSlotTest : public RunnerFixture {
  protected:
    void SetUp() override {
        RunnerFixture::SetUp();
        ui->GamePlayScreen.ScreenObject = scene.CreateObject("Play");
        // Both end screens start inactive, so finding one active later shows that the sequence
        // brought it up.
        ui->GameOverScreen.ScreenObject = scene.CreateObject("Over", nullptr, false);
        ui->GameWinScreen.ScreenObject = scene.CreateObject("Win", nullptr, false);
        target = Make("Target");
        target->SetPosition(Vec3{0, 2, 30});
    }
    void Fill(int n) {
        for (int i = 0; i < n; ++i) runner->AddToStack(0);
    }
    Door* MakeDoor(int amount) {
        GameObject* o = scene.CreateObject("Door");
        auto* door = o->AddComponent<Door>();
        door->DoorAmount = amount;
        door->LeftDoor = Make("Left", o->GetTransform());
        door->RightDoor = Make("Right", o->GetTransform());
        door->targetrotationLeftDoor = Vec3{0, -90, 0};
        door->targetrotationRightDoor = Vec3{0, 90, 0};
        door->timeDoor = 0.3f;
        door->RequiredAmounttxt = scene.CreateObject("Board", o->GetTransform())->AddComponent<TextLabel>();
        // The label and the board are the same object, so hiding the board also takes its text out
        // of view.
        door->RequireAmountBoardObject = door->RequiredAmounttxt->GetGameObject();
        // The member holds the confetti of the latest door only; a second call in one test would
        // replace it. It starts inactive so that opening is what shows it.
        confetti = scene.CreateObject("Confetti", o->GetTransform(), false);
        door->ConfettiObjects = {confetti};
        door->CoinDestinationPos = target;
        return door;
    }
    /// Stack sizes after each 1/64 s frame for `seconds`.
    std::vector<int> Watch(float seconds) {
        std::vector<int> sizes;
        // The frame count is cut to a whole number: 1.3 s gives 83 frames, or about 1.297 s. A
        // step of 1/64 s is exact in binary, so the sum of steps does not drift.
        for (int f = 0; f < static_cast<int>(seconds * 64); ++f) {
            Frames(1, 1.0f / 64.0f);
            sizes.push_back(runner->StackCount());
        }
        return sizes;
    }
    /// Times (s from now) at which the stack shrank, from sizes of Watch.
    static std::vector<double> Drops(const std::vector<int>& sizes, int start) {
        std::vector<double> out;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const int before = i == 0 ? start : sizes[i - 1];
            // Adds one entry per object lost, so several lost in one frame share a time, and
            // growth adds none. From a start of 6, sizes 6, 5, 3 give 2/64, 3/64, 3/64.
            for (int k = sizes[i]; k < before; ++k) out.push_back(static_cast<double>(i + 1) / 64.0);
        }
        return out;
    }
    Transform* target = nullptr;
    GameObject* confetti = nullptr;
};

TEST_F(DoorSlotTest, DoorBoardShowsTheAmountAfterASpace) {
    Door* door = MakeDoor(12);
    Frames(1);
    EXPECT_EQ(door->RequiredAmounttxt->GetText(), " 12");
    EXPECT_EQ(door->GetCurrentDoorAmount(), 12);
}

TEST_F(DoorSlotTest, EnoughObjectsOpenTheDoorAndTheRunnerWalksOn) {
    Door* door = MakeDoor(4);
    Fill(6);
    Frames(1);
    door->StartSequence(door->FireOntheDoor());
    // No frame has run yet, so the sequence has to stop the runner before its first wait.
    EXPECT_FALSE(follower->IsFollowing());
    std::vector<int> sizes = Watch(1.3f);
    std::vector<double> drops = Drops(sizes, 6);
    ASSERT_EQ(drops.size(), 4u);
    const double expected[] = {0.2, 0.4, 0.6, 0.8};
    // A shot is only seen at the end of its frame: 0.2 s falls inside frame 13, which ends at
    // 0.203 s. The tolerance of one and a half frames, about 0.023 s, covers that rounding.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(drops[i], expected[i], 1.5 / 64) << "shot " << i;
    EXPECT_TRUE(door->isDooropened);
    EXPECT_TRUE(confetti->IsActiveSelf());
    EXPECT_TRUE(follower->IsFollowing());
    EXPECT_EQ(runner->StackCount(), 2);
    // The count is the one on arrival: it still reads 6 although four shots have left 2 in the
    // stack.
    EXPECT_EQ(door->ArrivedWith(), 6);
    // Gives the 0.3 s door turn time to finish before the angle is read.
    Frames(30);
    EXPECT_NEAR(door->RightDoor->GetLocalEulerAngles().y, 90, 0.5);
}

TEST_F(DoorSlotTest, OpeningWaitsForOnePointTwoSeconds) {
    Door* door = MakeDoor(4);
    Fill(6);
    door->StartSequence(door->FireOntheDoor());
    // One long frame ends at 1.15 s, after the last shot is due but before the opening. The next
    // step brings the total to 1.25 s, just past the 1.2 s limit.
    Frames(1, 1.15f);
    EXPECT_FALSE(door->isDooropened);
    Frames(1, 0.1f);
    EXPECT_TRUE(door->isDooropened);
}

TEST_F(DoorSlotTest, TooFewObjectsLoseTheLevelOnTheGameOverScreen) {
    Door* door = MakeDoor(4);
    Fill(3);
    door->StartSequence(door->FireOntheDoor());
    Watch(1.3f);
    // The three objects are spent even though four are needed; falling short does not give them
    // back.
    EXPECT_EQ(runner->StackCount(), 0);
    EXPECT_FALSE(door->isDooropened);
    EXPECT_FALSE(confetti->IsActiveSelf());
    EXPECT_FALSE(follower->IsFollowing());
    EXPECT_TRUE(Logged(infos, "Game Over"));
    EXPECT_EQ(gm->currentGameState, GameStat::OVER);
    EXPECT_TRUE(ui->GameOverScreen.ScreenObject->IsActiveSelf());
    Frames(120);
    EXPECT_FALSE(follower->IsFollowing()) << "the runner stays where it is";
}

TEST_F(DoorSlotTest, ADoorAskingForNothingFiresNothingAndOpens) {
    Door* door = MakeDoor(0);
    Fill(2);
    door->StartSequence(door->FireOntheDoor());
    Watch(1.3f);
    EXPECT_EQ(runner->StackCount(), 2);
    EXPECT_TRUE(door->isDooropened);
    EXPECT_TRUE(follower->IsFollowing());
}

TEST_F(DoorSlotTest, TheRunnerEntersADoorOnlyByItsTag) {
    Door* door = MakeDoor(1);
    Fill(1);
    auto* runnerCollider = runner->GetGameObject()->AddComponent<BoxCollider>();
    GameObject* stray = scene.CreateObject("Stray");
    auto* strayCollider = stray->AddComponent<BoxCollider>();
    door->OnTriggerEnter(strayCollider);
    door->GetGameObject()->AddComponent<DoorBullet>()->MainDoor = door;
    // The same 90 frames are enough for the door to open further down, so a door that had reacted
    // to the stray, or to gaining a DoorBullet, would be open by now.
    Frames(90);
    EXPECT_FALSE(door->isDooropened);
    door->OnTriggerEnter(runnerCollider);
    Frames(90);
    EXPECT_TRUE(door->isDooropened);
}

TEST_F(DoorSlotTest, UpdateRequireAmountCountsTheBoardDownAndHidesItAtZero) {
    Door* door = MakeDoor(2);
    Frames(1);
    door->UpdateRequireAmount();
    EXPECT_EQ(door->RequiredAmounttxt->GetText(), " 1");
    door->UpdateRequireAmount();
    EXPECT_EQ(door->RequiredAmounttxt->GetText(), "");
    EXPECT_FALSE(door->RequireAmountBoardObject->IsActiveSelf());
    // A call at zero must leave the amount at 0 and not take it to -1.
    door->UpdateRequireAmount();
    EXPECT_EQ(door->GetCurrentDoorAmount(), 0);
}

TEST(SlotReelsTest, ReelsShowUnitsTensHundredsAndTheFirstThreeDigitsFromAThousand) {
    struct Case {
        int n;
        std::array<std::string, 3> reels;
    };
    // The first reel holds the lowest digit shown: 385 gives 5, 8, 3, and missing digits are
    // filled with 0. From a thousand on only the leading three digits count, so 1234 is shown as
    // 123 and gives 3, 2, 1.
    for (const Case& c : {Case{7, {"7", "0", "0"}}, Case{42, {"2", "4", "0"}}, Case{385, {"5", "8", "3"}},
                          Case{0, {"0", "0", "0"}}, Case{1234, {"3", "2", "1"}}})
        EXPECT_EQ(Slot::ReelTexts(c.n), c.reels) << c.n;
}

class SlotTest : public DoorSlotTest {
  protected:
    void SetUp() override {
        DoorSlotTest::SetUp();
        GameObject* o = scene.CreateObject("Slot");
        slot = o->AddComponent<Slot>();
        slot->CoinDestinationPos = target;
        for (auto* field : {&slot->Slot1txt, &slot->Slot2txt, &slot->Slot3txt})
            *field = scene.CreateObject("Reel", o->GetTransform())->AddComponent<TextLabel>();
        anim = o->AddComponent<LegacyAnimation>();
        anim->clips = {LegacyClip{"Spin", 1, true}};
        slot->SlotAnimation = anim;
        // Sets the time from the start of the spin to the win; the 2.05 s step in the first slot
        // test is sized to pass it.
        slot->SlotFinishTime = 2;
        Frames(1);
    }
    std::array<std::string, 3> Reels() const {
        return {slot->Slot1txt->GetText(), slot->Slot2txt->GetText(), slot->Slot3txt->GetText()};
    }
    Slot* slot = nullptr;
    LegacyAnimation* anim = nullptr;
};

TEST_F(SlotTest, TheSlotTakesTheWholeStackScoresItAndEndsOnTheWinScreen) {
    EXPECT_EQ(Reels(), (std::array<std::string, 3>{"0", "0", "0"}));
    Fill(42);
    slot->StartSequence(slot->FireOntheDoor());
    EXPECT_FALSE(follower->IsFollowing());
    // Still no frame since the start: score, log line and reels are all set before the first shot
    // leaves, so they show the full 42 while the stack is still to be emptied.
    EXPECT_EQ(wallet->DisplayCoinScreens, 42);
    EXPECT_TRUE(Logged(errors, "42"));
    EXPECT_EQ(Reels(), (std::array<std::string, 3>{"2", "4", "0"}));
    Frames(1, 0.85f);
    // At the door's pace of one shot per 0.2 s, 42 objects would take 8.4 s, so the slot has to
    // fire a large stack faster.
    EXPECT_EQ(runner->StackCount(), 0) << "all fired within 0.8 s";
    EXPECT_FALSE(Logged(infos, "DoSlotMove"));
    // Brings the total to 1.25 s, so the spin starts somewhere between 0.85 s and 1.25 s.
    Frames(1, 0.4f);
    EXPECT_TRUE(Logged(infos, "DoSlotMove"));
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_EQ(gm->currentGameState, GameStat::PLAYING);
    Frames(1, 2.05f);
    EXPECT_EQ(gm->currentGameState, GameStat::COMPLETED);
    Frames(40);
    EXPECT_TRUE(ui->GameWinScreen.ScreenObject->IsActiveSelf());
    EXPECT_FALSE(follower->IsFollowing());
}

TEST_F(SlotTest, CoinsCollectedFromTheMachineStayInTheScoreBesideTheSlotsCount) {
    auto* collector = holder->AddComponent<CoinCollector>();
    CoinCollector::Instance = collector;
    // The collector's count and the displayed score are both set to 3 so that they agree before
    // the slot adds its 7.
    collector->Collectedcoins = 3;
    wallet->DisplayCoinScreens = 3;
    Fill(7);
    slot->StartSequence(slot->FireOntheDoor());
    EXPECT_EQ(wallet->DisplayCoinScreens, 10);
    EXPECT_EQ(Reels(), (std::array<std::string, 3>{"7", "0", "0"})) << "the reels show the stack";
    // A coin falling in later adds to both.
    GameObject* coin = scene.CreateObject("Coin");
    coin->SetTag("Coin");
    coin->AddComponent<Coinvalue>()->cValue = 2;
    collector->OnTriggerEnter(coin->AddComponent<BoxCollider>());
    // 10 + 2 = 12. Rewriting the score from the collector's own count would give 3 + 2 = 5 and
    // lose the slot's share.
    EXPECT_EQ(wallet->DisplayCoinScreens, 12);
}

TEST_F(SlotTest, AnEmptyStackShowsZerosFiresNothingAndStillSpins) {
    slot->StartSequence(slot->FireOntheDoor());
    EXPECT_EQ(Reels(), (std::array<std::string, 3>{"0", "0", "0"}));
    EXPECT_EQ(wallet->DisplayCoinScreens, 0);
    Frames(1, 1.25f);
    EXPECT_TRUE(Logged(infos, "DoSlotMove"));
}

} // namespace
} // namespace dr::test
