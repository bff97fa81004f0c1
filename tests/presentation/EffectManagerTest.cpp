// Effect records: which record an operation picks, where the clone goes, its
// text and lifetime, the dig-effect throttle, currency bursts and the counter pulse.
#include "support/CourseFixture.h"
#include "presentation/AnimateItem.h"

#include "platform/ui/ScreenText.h"

namespace dr::test {
namespace {

// Registers small effect templates and gives each test its own EffectManager plus a parent object.
// The tests fill the manager's records by hand, call one of its effect methods and then judge the
// result from the returned clone, the parent's children or a count over the whole scene. Lifetimes
// and pulses show only once the tests move time on with Seconds or Frames, so the order of calls
// and time steps matters.
class EffectManagerTest : public CourseFixture {
  protected:
    void SetUp() override {
        CourseFixture::SetUp();
        // The quarter turn about y lets a test tell a clone that kept its template's rotation from
        // one reset to identity. The Label child gives the text effects a TextLabel to write to.
        for (const char* name : {"Bronze", "Silver", "Gold", "Plain", "Flash", "Heart", "Minus", "DigA", "DigB"})
            Template(std::string("Test/Fx") + name,
                     {{"name", std::string("Fx") + name},
                      {"rotation", {0, 90, 0}},
                      {"children", {{{"name", "Label"}, {"components", {{{"type", "TextLabel"}}}}}}}});
        Template("Test/FxItem", {{"name", "FxItem"}, {"components", {{{"type", "AnimateItem"}}}}});
        fx = scene.CreateObject("Effects")->AddComponent<EffectManager>();
        parent = scene.CreateObject("FxParent")->GetTransform();
        // Raised so that world and local placement give different results: a clone meant for y = 3
        // would land at y = 13 if its position were taken as local.
        parent->SetPosition(Vec3{0, 10, 0});
    }
    // A null parent is allowed and leaves the clone at the scene root.
    static Effectclass Record(const char* name, Transform* p, Vec3 offset = Vec3{0, 0, 0}, float life = 3) {
        Effectclass e;
        e.EffectPrefab = TemplateRef(std::string("Test/Fx") + name);
        e.EffectParent = p;
        e.EffectOffset = offset;
        e.DestroyTime = life;
        return e;
    }
    // Walks down from every root, so clones count whatever their parent. Objects already marked
    // destroyed are skipped, though their children are still visited.
    int CountNamed(const std::string& name) const {
        int n = 0;
        std::function<void(Transform*)> walk = [&](Transform* t) {
            if (t->GetGameObject()->GetName() == name && !t->GetGameObject()->IsDestroyed()) ++n;
            for (Transform* c : t->Children()) walk(c);
        };
        for (GameObject* r : scene.Roots()) walk(r->GetTransform());
        return n;
    }

    EffectManager* fx = nullptr;
    Transform* parent = nullptr;
};

TEST_F(EffectManagerTest, TextUpPicksTheRecordByCoinKind) {
    fx->TextUpBronzeEffect = Record("Bronze", parent, Vec3{0, 1, 0}, 2);
    fx->TextUpSilverEffect = Record("Silver", parent, Vec3{0, 1, 0}, 2);
    fx->TextUpGoldEffect = Record("Gold", parent, Vec3{0, 1, 0}, 2);
    fx->TextUpEffect = Record("Plain", nullptr, Vec3{0, 1, 0}, 2);
    // Indices 0 to 2 have their own records; anything outside, above or below, falls back to the
    // plain record, the only one here without a parent.
    const std::pair<int, const char*> cases[] = {
        {0, "FxBronze"}, {1, "FxSilver"}, {2, "FxGold"}, {7, "FxPlain"}, {-1, "FxPlain"}};
    // Held as Ref, because the checks after the lifetime has run out need a handle that turns
    // false once its object is gone.
    std::vector<Ref<GameObject>> clones;
    for (auto [index, name] : cases) {
        GameObject* clone = fx->ExecuteTextUpEffect(Vec3{1, 2, 3}, index, "+" + std::to_string(index));
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetName(), name);
        EXPECT_EQ(clone->GetComponentInChildren<TextLabel>()->GetText(), "+" + std::to_string(index));
        // The given point plus the record's offset, in world space: {1, 2, 3} + {0, 1, 0} = {1, 3,
        // 3}.
        EXPECT_TRUE(math::Approximately(clone->GetTransform()->GetPosition(), Vec3{1, 3, 3}));
        EXPECT_TRUE(math::Approximately(clone->GetTransform()->GetRotation(), math::kIdentity));
        EXPECT_EQ(clone->GetTransform()->GetParent(), index >= 0 && index <= 2 ? parent : nullptr);
        clones.emplace_back(clone);
    }
    // The records live 2 s, so the clones are checked just before, at 1.9 s, and just after, at
    // 2.1 s.
    Seconds(1.9f);
    for (auto& c : clones) EXPECT_TRUE(c);
    Seconds(0.2f);
    for (auto& c : clones) EXPECT_FALSE(c);
}

TEST_F(EffectManagerTest, MissingTemplatesSpawnNothing) {
    Effectclass empty;
    EXPECT_EQ(fx->ExecuterEffect(empty, Vec3{0, 0, 0}), nullptr);
    EXPECT_EQ(fx->ExecuterEffect(empty, Vec3{0, 0, 0}, parent), nullptr);
    EXPECT_EQ(fx->ExecuteCoinExchangeFlashEffect(Vec3{0, 0, 0}), nullptr);
    EXPECT_EQ(fx->ExecuteAntDigEffect(Vec3{0, 0, 0}), nullptr);
}

TEST_F(EffectManagerTest, GenericSpawnKeepsTheTemplateRotation) {
    Effectclass ec = Record("Flash", nullptr, Vec3{1, 0, 0}, 1);
    GameObject* plain = fx->ExecuterEffect(ec, Vec3{0, 0, 5});
    EXPECT_EQ(plain->GetTransform()->GetParent(), nullptr);
    EXPECT_TRUE(math::Approximately(plain->GetTransform()->GetRotation(), math::Euler(0, 90, 0)));
    EXPECT_TRUE(math::Approximately(plain->GetTransform()->GetPosition(), Vec3{1, 0, 5}));
    // An integer as third argument selects the overload that writes an amount on the label, where
    // a Transform* would set the parent.
    GameObject* minus = fx->ExecuterEffect(ec, Vec3{0, 0, 0}, 25);
    EXPECT_EQ(minus->GetComponentInChildren<TextLabel>()->GetText(), "-$ 25");
}

TEST_F(EffectManagerTest, MinusHeartsUseTheAnchorsOfTheirPlusRecords) {
    Transform* sliderAnchor = scene.CreateObject("SliderAnchor")->GetTransform();
    sliderAnchor->SetPosition(Vec3{3, 4, 0});
    Transform* unused = scene.CreateObject("Unused")->GetTransform();
    fx->HeartSliderEffect = Record("Heart", sliderAnchor);
    // The minus record supplies template and offset, but its own parent must be ignored: the clone
    // hangs on the plus record's anchor, at {3, 4, 0} + {0, 1, 0} = {3, 5, 0}.
    fx->HeartMinusSliderEffect = Record("Minus", unused, Vec3{0, 1, 0});
    fx->ExecuteHeartMinusSliderEffect();
    ASSERT_EQ(sliderAnchor->ChildCount(), 1);
    Transform* clone = sliderAnchor->GetChild(0);
    EXPECT_EQ(clone->GetGameObject()->GetName(), "FxMinus");
    EXPECT_TRUE(math::Approximately(clone->GetPosition(), Vec3{3, 5, 0}));
    EXPECT_EQ(unused->ChildCount(), 0);
    fx->ExecuteHeartSliderEffect();
    EXPECT_EQ(sliderAnchor->ChildCount(), 2);
}

TEST_F(EffectManagerTest, DigEffectThrottle) {
    fx->antDigEffect.EffectPrefab = {TemplateRef("Test/FxDigA"), TemplateRef("Test/FxDigB")};
    // Long enough that no clone expires during the test, so the count only grows.
    fx->antDigEffect.DestroyTime = 10;
    // Either template may be picked, so only the sum of both names is predictable.
    auto digs = [&] { return CountNamed("FxDigA") + CountNamed("FxDigB"); };
    // Right after creation the first call spawns, the second in the same frame does not.
    EXPECT_NE(fx->ExecuteAntDigEffect(Vec3{0, 0, 0}), nullptr);
    EXPECT_EQ(fx->ExecuteAntDigEffect(Vec3{0, 0, 0}), nullptr);
    // Nothing more until the manager has existed for more than 0.2 s.
    int frames = 0;
    while (fx->CanEffectCreateTimer() <= 0.2f) {
        EXPECT_EQ(fx->ExecuteAntDigEffect(Vec3{0, 0, 0}), nullptr) << fx->CanEffectCreateTimer();
        Frames(1);
        ++frames;
    }
    // At 60 frames a second, twelve frames make up the 0.2 s.
    EXPECT_GE(frames, 12);
    EXPECT_EQ(digs(), 1);
    // From then on at most one between two per-frame steps.
    for (int f = 0; f < 5; ++f) {
        fx->ExecuteAntDigEffect(Vec3{0, 0, 0});
        fx->ExecuteAntDigEffect(Vec3{0, 0, 0});
        Frames(1);
    }
    // One from the first call plus one for each of the five frames, although each frame asked
    // twice.
    EXPECT_EQ(digs(), 6);
}

TEST_F(EffectManagerTest, CurrencyBurstSizes) {
    // Up to five there is one item per unit; above that the number no longer follows the total, so
    // 6 gives 11 items and 100 gives 10.
    const std::pair<int, int> counts[] = {{-3, 0},  {0, 0},   {1, 1},   {3, 3},   {4, 4},   {5, 5},   {6, 11},
                                          {10, 10}, {15, 11}, {20, 10}, {30, 10}, {47, 11}, {100, 10}};
    for (auto [total, n] : counts) EXPECT_EQ(EffectManager::FlyingItemCount(total), n) << total;

    fx->currencyEffect.EffectPrefab = TemplateRef("Test/FxItem");
    fx->currencyEffect.EffectParent = parent;
    for (auto [total, n] : {std::pair{3, 3}, std::pair{15, 11}, std::pair{30, 10}, std::pair{0, 0}}) {
        fx->StartSequence(fx->DiamondAnimationWithDiamondCount(total, Vec3{0, 0, 0}, Vec3{5, 5, 0}));
        // Checked before any frame runs, so the whole burst must be spawned by the time
        // StartSequence returns.
        EXPECT_EQ(parent->ChildCount(), n) << total;
        EXPECT_TRUE(Logged(errors, "Position : (5.00, 5.00, 0.00)"));
        // The slowest speed draw is 0.4, and a flight ends past progress 0.5, so the longest takes
        // about 0.5 / 0.4 = 1.25 s.
        Seconds(1.5f); // every flight has ended and removed its item
        EXPECT_EQ(parent->ChildCount(), 0) << total;
    }
}

TEST_F(EffectManagerTest, ArrivalPulsesTheTotalCounters) {
    auto* a = scene.CreateObject("TotalA")->AddComponent<ScreenText>();
    auto* b = scene.CreateObject("TotalB")->AddComponent<ScreenText>();
    fx->tottleCoinText = {a, b};
    fx->currencyEffectSingle.EffectPrefab = TemplateRef("Test/FxItem");
    fx->currencyEffectSingle.EffectParent = parent;
    fx->ExecuteSingleDiamondEffect(Vec3{0, 10, 0}, Vec3{2, 3, 0});
    ASSERT_EQ(parent->ChildCount(), 1);
    bool pulsed = false;
    // The flight's length is drawn at random, so the loop polls for the pulse; 90 frames at 60 a
    // second are 1.5 s, more than the longest flight.
    for (int f = 0; f < 90 && !pulsed; ++f) {
        Frames(1);
        pulsed = a->GetTransform()->GetLocalScale().x > 1.01f;
    }
    ASSERT_TRUE(pulsed);
    EXPECT_GT(b->GetTransform()->GetLocalScale().x, 1.01f);
    EXPECT_EQ(parent->ChildCount(), 0);
    Seconds(0.1f);
    EXPECT_TRUE(math::Approximately(a->GetTransform()->GetLocalScale(), Vec3{1, 1, 1}));
    // A second arrival jumps back to 1.2 and pulses anew.
    fx->DiamondCallback(0);
    EXPECT_TRUE(math::Approximately(a->GetTransform()->GetLocalScale(), Vec3{1.2f, 1.2f, 1.2f}));
    Frames(1);
    fx->DiamondCallback(0);
    // Restarted in mid-pulse, the scale is set to 1.2 again and not multiplied up from where it
    // stood.
    EXPECT_TRUE(math::Approximately(a->GetTransform()->GetLocalScale(), Vec3{1.2f, 1.2f, 1.2f}));
    Seconds(0.1f);
    EXPECT_TRUE(math::Approximately(b->GetTransform()->GetLocalScale(), Vec3{1, 1, 1}));
}

} // namespace
} // namespace dr::test
