// Obstacles, the final block, multiplier walls, the wall row and colour switchers.
#include "course/ColorSwitcherProperties.h"
#include "support/CourseFixture.h"
#include "course/ItemFinalData.h"
#include "course/ItemObstacle.h"
#include "course/ItemWall.h"
#include "course/WallCreator.h"

#include "platform/render/ParticleSystem.h"

namespace dr::test {
namespace {

// Sends discs and coins into obstacles, final blocks and multiplier walls, and checks what is
// destroyed, what the labels show and whether the match goes on. Piece and Wall build one object
// with its label, FlyingDisc supplies a disc in flight, and Enter delivers the contact. The
// launcher's list of flying discs and its pile are shared by all contacts: when both run out the
// match ends, so some tests keep a spare disc in one of them. Wall rows and colour switchers are
// tested apart from the discs.
class ObstacleTest : public CourseFixture {
  protected:
    template <class T> T* Piece(int amount, const char* configuredLabel = "?") {
        GameObject* o = scene.CreateObject("Piece");
        T* piece = o->template AddComponent<T>();
        piece->Amount = amount;
        piece->Amounttxt = o->AddComponent<TextLabel>();
        // The text is set before the first frame so that a test can tell a label the piece has
        // written from one it has left alone.
        piece->Amounttxt->SetText(configuredLabel);
        return piece;
    }
};

TEST_F(ObstacleTest, CountsFreshDiscsDownAndHidesAtZero) {
    ItemObstacle* obstacle = Piece<ItemObstacle>(3);
    Frames(1);
    EXPECT_EQ(obstacle->Amounttxt->GetText(), "3");
    std::vector<FireBall*> discs;
    // All five discs are in flight before the first contact; made one at a time, each would be the
    // last disc and end the match.
    for (int i = 0; i < 5; ++i) discs.push_back(FlyingDisc());
    const char* labels[] = {"2", "1", "0"};
    for (int i = 0; i < 5; ++i) {
        // The Ref is taken before the contact and tests false once its object is destroyed, which
        // separates discs 0 to 2, taken by the obstacle, from 3 and 4, which pass.
        Ref<GameObject> disc = discs[static_cast<size_t>(i)]->GetGameObject();
        Enter(obstacle, discs[static_cast<size_t>(i)]);
        if (i < 3) {
            EXPECT_FALSE(disc) << i;
            EXPECT_EQ(obstacle->Amounttxt->GetText(), labels[i]);
        } else {
            EXPECT_TRUE(disc) << "passes the hidden obstacle " << i;
        }
    }
    EXPECT_FALSE(obstacle->GetGameObject()->IsActiveSelf());
    EXPECT_EQ(LiveCount(launcher->balls), 2);
    // One haptic for each disc counted down: three, not five.
    EXPECT_EQ(Haptics::Get().Count(HapticType::Light), 3);
}

TEST_F(ObstacleTest, UsedDiscIsDestroyedWithoutCounting) {
    ItemObstacle* obstacle = Piece<ItemObstacle>(3);
    FireBall* used = FlyingDisc();
    used->isUsed = true;
    launcher->StackedBalls.emplace_back(MakeDisc("Pile")); // keeps the match alive
    Ref<GameObject> disc = used->GetGameObject();
    Enter(obstacle, used);
    EXPECT_FALSE(disc);
    EXPECT_EQ(obstacle->Amount, 3);
    // The disc must also leave the launcher's list, or it would still count as one in flight.
    EXPECT_TRUE(launcher->balls.empty());
}

TEST_F(ObstacleTest, ZeroAmountDestroysEveryDiscAndKeepsItsLabel) {
    // An amount of 0 means no limit, not an obstacle already used up: it stays active, destroys
    // each of the four discs and never writes a number over its label.
    ItemObstacle* obstacle = Piece<ItemObstacle>(0, "wall");
    Frames(1);
    launcher->StackedBalls.emplace_back(MakeDisc("Pile"));
    for (int i = 0; i < 4; ++i) Enter(obstacle, FlyingDisc());
    EXPECT_TRUE(obstacle->GetGameObject()->IsActiveSelf());
    EXPECT_EQ(obstacle->Amounttxt->GetText(), "wall");
    EXPECT_EQ(LiveCount(launcher->balls), 0);
}

TEST_F(ObstacleTest, LastDiscDestroyedWithAnEmptyPileEndsTheMatch) {
    struct Case {
        const char* name;
        bool final;
    };
    for (const Case c : {Case{"obstacle", false}, Case{"final block", true}}) {
        SCOPED_TRACE(c.name);
        // The second case needs a fresh log and match state, since the first has already logged
        // the game over that the second must not find after its first disc.
        TearDown();
        SetUp();
        // The amount of 5 is more than the two discs can use up, so the match ends for want of
        // discs and not because the piece is spent. The cast gives both branches one type for
        // Enter.
        Component* piece = c.final ? static_cast<Component*>(Piece<ItemFinalData>(5)) : Piece<ItemObstacle>(5);
        FireBall* first = FlyingDisc();
        FireBall* last = FlyingDisc();
        Enter(piece, first);
        EXPECT_FALSE(Logged(errors, "Game Over"));
        Enter(piece, last);
        EXPECT_TRUE(Logged(errors, "Game Over"));
        EXPECT_EQ(gm->currentGameState, GameStat::OVER);
    }
}

TEST_F(ObstacleTest, AStrangerIsLeftAlone) {
    ItemObstacle* obstacle = Piece<ItemObstacle>(2);
    GameObject* stranger = scene.CreateObject("Stranger");
    stranger->AddComponent<SphereCollider>();
    Enter(obstacle, stranger->GetComponent<SphereCollider>());
    EXPECT_FALSE(stranger->IsDestroyed());
    EXPECT_EQ(obstacle->Amount, 2);
    EXPECT_EQ(Haptics::Get().Count(HapticType::Light), 0);
}

TEST_F(ObstacleTest, FinalBlockRegistersShowsZeroAndPlaysNoHaptic) {
    ItemFinalData* first = Piece<ItemFinalData>(0);
    ItemFinalData* second = Piece<ItemFinalData>(2);
    // Checked before any frame, so registering happens when the component is added, and a later
    // block does not take the place of the first.
    EXPECT_EQ(ItemFinalData::Instance.Get(), first);
    Frames(1);
    // Unlike an obstacle, which keeps its configured label at 0, the final block writes the zero.
    EXPECT_EQ(first->Amounttxt->GetText(), "0");
    launcher->StackedBalls.emplace_back(MakeDisc("Pile"));
    Enter(second, FlyingDisc());
    EXPECT_EQ(second->Amounttxt->GetText(), "1");
    EXPECT_EQ(Haptics::Get().Count(HapticType::Light), 0);
}

// --- multiplier walls ---

class WallTest : public CourseFixture {
  protected:
    ItemWall* Wall(float multiplier, bool last = false) {
        GameObject* o = scene.CreateObject("Wall");
        auto* wall = o->AddComponent<ItemWall>();
        wall->MultiplierValue = multiplier;
        wall->isLast = last;
        wall->MultiplierText = o->AddComponent<TextLabel>();
        return wall;
    }
};

TEST_F(WallTest, LabelShowsTheMultiplierInShortForm) {
    // Whole numbers lose their decimals, and fractions keep only the digits they need.
    const std::pair<float, const char*> cases[] = {{2, "X2"}, {1.5f, "X1.5"}, {10, "X10"}, {0.25f, "X0.25"}};
    for (auto [value, text] : cases) EXPECT_EQ(ItemWall::LabelText(value), text);
    ItemWall* wall = Wall(1.5f);
    Frames(1);
    EXPECT_EQ(wall->MultiplierText->GetText(), "X1.5");
}

TEST_F(WallTest, CoinBreaksAWallSetsTheMultiplierAndTheLastCoinWins) {
    gm->currentGameState = GameStat::BONUS;
    ItemWall* wall = Wall(1.5f);
    ItemWall* last = Wall(3, true);
    FireBall* a = FlyingDisc("Coin");
    FireBall* b = FlyingDisc("Coin");
    FireBall* c = FlyingDisc("Coin");
    Ref<GameObject> wallObject = wall->GetGameObject();
    Enter(wall, a);
    EXPECT_FALSE(wallObject);
    EXPECT_FLOAT_EQ(wallet->CurrentMultiplier, 1.5f);
    // Coin b meets the last wall while c is still flying, so the match goes on. The wall must
    // survive b for c to have something to hit.
    Enter(last, b);
    Enter(last, c);
    EXPECT_TRUE(last->GetGameObject()->IsActiveSelf());
    EXPECT_FALSE(last->GetGameObject()->IsDestroyed());
    EXPECT_FLOAT_EQ(wallet->CurrentMultiplier, 3);
    // The win depends on this list being empty: c was the last coin in flight.
    EXPECT_TRUE(launcher->balls.empty());
    EXPECT_EQ(gm->currentGameState, GameStat::COMPLETED);
}

TEST_F(WallTest, CoinsLeftInFlightKeepTheMatchGoing) {
    gm->currentGameState = GameStat::BONUS;
    ItemWall* last = Wall(2, true);
    FireBall* a = FlyingDisc("Coin");
    // This second coin stays in flight, and it alone keeps the hit on the last wall from
    // completing the match.
    FlyingDisc("Coin");
    Enter(last, a);
    EXPECT_EQ(gm->currentGameState, GameStat::BONUS);
    // Needs the tag and a FireBall.
    GameObject* bare = scene.CreateObject("Bare");
    bare->SetTag("Player");
    bare->AddComponent<SphereCollider>();
    Enter(last, bare->GetComponent<SphereCollider>());
    EXPECT_FALSE(bare->IsDestroyed());
}

TEST_F(WallTest, WallCreatorLaysOutARowAlongZ) {
    // The template is turned by 90 degrees on purpose: the check for no rotation below then shows
    // that the creator sets the rotation itself and does not take it from the prefab.
    Template(
        "Test/Wall",
        {{"name", "Wall"}, {"rotation", {0, 90, 0}}, {"components", {{{"type", "ItemWall"}, {"MultiplierValue", 2}}}}});
    GameObject* creatorObject = scene.CreateObject("Creator");
    creatorObject->GetTransform()->SetPosition(Vec3{1, 2, 3});
    auto* creator = creatorObject->AddComponent<WallCreator>();
    creator->WallObjectPrefab = TemplateRef("Test/Wall");
    Transform* parent = scene.CreateObject("Walls")->GetTransform();
    creator->WallObjectParent = parent;
    creator->CreateWallPrefabs();
    ASSERT_EQ(parent->ChildCount(), 10);
    for (int i = 0; i < 10; ++i) {
        Transform* w = parent->GetChild(i);
        // Walls start at the creator's own position and stand 5 apart, so z runs from 3 to 48.
        EXPECT_TRUE(math::Approximately(w->GetPosition(), Vec3{1, 2, 3 + 5.0f * float(i)})) << i;
        EXPECT_TRUE(math::Approximately(w->GetRotation(), math::kIdentity));
        EXPECT_FLOAT_EQ(w->GetGameObject()->GetComponent<ItemWall>()->MultiplierValue, 2);
    }
}

TEST_F(WallTest, ColourSwitcherWhitensKnownColours) {
    const std::pair<int, bool> cases[] = {{0, true}, {1, true}, {2, true}, {7, false}};
    for (auto [colour, white] : cases) {
        GameObject* o = scene.CreateObject("Switcher");
        auto* particles = o->AddComponent<ParticleSystem>();
        // Starts as half-transparent red, so a match with white shows that green, blue and alpha
        // were all written.
        particles->startColor = Color{1, 0, 0, 0.5f};
        auto* sw = o->AddComponent<ColorSwitcherProperties>();
        sw->myColor = static_cast<ObjectColor>(colour);
        sw->myParticle = particles;
        // The colour is changed within the first frame, so particles and colour must be assigned
        // before it.
        Frames(1);
        EXPECT_EQ(particles->startColor == (Color{1, 1, 1, 1}), white) << colour;
    }
}

} // namespace
} // namespace dr::test
