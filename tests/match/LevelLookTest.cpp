// The look of a level in the game scene: a theme per group of levels and a new
// one for a template replayed past the last level (its pieces and values
// untouched), the drag hint of the first levels, and no spinner coin count
// where no coin pile is ever built.
#include "support/GameSceneFixture.h"

#include "app/ShippedLevels.h"
#include "course/ItemPartData.h"
#include "course/ItemWall.h"
#include "course/SpinnerBlock.h"
#include "match/LevelData.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TextLabel.h"
#include "platform/ui/ScreenImage.h"
#include "match/DragHint.h"
#include "match/LevelTheme.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <tuple>

using dr::test::GameSceneTest;
using namespace dr;

namespace {

// Level numbers run from 1 to maxLevels - 1, so with 15 the templates are 1 to 14 and counter 15
// is already a replay. The first loop covers the shipped levels, where counter and template are
// the same number; the second crosses replay counters with every template.
TEST(LevelThemeChoice, GroupsOfFourLevelsShareOneAndReplaysPastTheLastTakeAnother) {
    const int maxLevels = 15;
    std::set<int> shipped;
    for (int n = 1; n < maxLevels; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(LevelTheme::ForLevel(n, n, maxLevels), LevelTheme::ForTemplate(n));
        // Integer division finds the first level of the group: for n = 6, (6 - 1) / 4 * 4 is 4, so
        // level 6 must share the theme of level 5. The groups are 1-4, 5-8, 9-12 and the short
        // 13-14.
        EXPECT_EQ(LevelTheme::ForTemplate(n), LevelTheme::ForTemplate(1 + (n - 1) / 4 * 4)); // its group's first
        shipped.insert(LevelTheme::ForTemplate(n));
    }
    // Each level was tied to its group's first, so four groups can give at most four themes.
    // Reaching four means no two groups share one.
    EXPECT_GE(shipped.size(), 4u);
    std::set<int> replays;
    for (int counter = maxLevels; counter < maxLevels + 40; ++counter)
        for (int t = 1; t < maxLevels; ++t) {
            const int theme = LevelTheme::ForLevel(counter, t, maxLevels);
            EXPECT_NE(theme, LevelTheme::ForTemplate(t)) << counter << " " << t;
            EXPECT_GE(theme, 0);
            EXPECT_LT(theme, static_cast<int>(LevelTheme::Themes().size()));
            replays.insert(theme);
        }
    // Every value was checked to lie from 0 up to the theme count, so a set of that size means the
    // replays use each theme at least once.
    EXPECT_EQ(replays.size(), LevelTheme::Themes().size());
}

class LevelLookTest : public GameSceneTest {
  protected:
    void BuildLevel(int n) {
        // The forced number is static and would outlive this scene, so it is put back to 0 as soon
        // as the build is done and later builds don't inherit it.
        LevelManager::ForcedLevelTestNumber = n;
        Build();
        LevelManager::ForcedLevelTestNumber = 0;
    }
    /// Operation and amount of every gate of level template t's file, in file order.
    static std::vector<std::tuple<int, int>> GatesInFile(int t) {
        std::ifstream in(std::string(DR_TEST_ASSETS) + "/LevelsPrefab/Level" + std::to_string(t) + ".json");
        const nlohmann::json root = nlohmann::json::parse(in);
        std::vector<std::tuple<int, int>> out;
        // Held in a std::function so that the lambda can call itself. It takes an object's own
        // components before its children, and that order matters because the result is compared
        // element by element with what Gates returns.
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
            for (const auto& c : o.value("components", nlohmann::json::array()))
                if (c.value("type", "") == "ItemPartData") {
                    const auto& op = c.at("opertaion");
                    const std::vector<std::string> names{"ADD", "SUB", "MUL", "DIV"};
                    // The file may give the operation as a number or as a name. A name becomes its
                    // index in the list, so "MUL" gives 2, and a name not in the list gives 4. The
                    // list must keep the order of the enum that Gates casts to int.
                    const int code = op.is_number()
                                         ? op.get<int>()
                                         : static_cast<int>(std::find(names.begin(), names.end(), op.get<std::string>()) -
                                                            names.begin());
                    out.emplace_back(code, c.value("Amount", 0));
                }
            for (const auto& child : o.value("children", nlohmann::json::array())) walk(child);
        };
        walk(root);
        return out;
    }
    /// Operation and amount of every gate under `root`, in walk order.
    static std::vector<std::tuple<int, int>> Gates(const GameObject& root) {
        std::vector<std::tuple<int, int>> out;
        for (ItemPartData* g : root.GetComponentsInChildren<ItemPartData>(true))
            out.emplace_back(static_cast<int>(g->opertaion), g->Amount);
        return out;
    }
};

TEST_F(LevelLookTest, ALevelPastTheLastPlaysTheChosenTemplateWithItsValuesInAnotherTheme) {
    for (int counter : {15, 16, 23}) {
        SCOPED_TRACE(counter);
        BuildLevel(counter);
        LevelManager* lm = LevelManager::Instance.Get();
        ASSERT_TRUE(lm);
        // The template picked for a replay is read back from the manager rather than assumed, so
        // the checks below hold whichever one was chosen.
        const int t = lm->loadedTemplateNumber;
        ASSERT_GE(t, 1);
        ASSERT_LT(t, lm->Maxlevels);
        // The template's own pieces and values.
        ASSERT_TRUE(LevelDetails::Instance.Get());
        EXPECT_EQ(Gates(*LevelDetails::Instance->GetGameObject()), GatesInFile(t));
        // Its look is not the one the template first showed in.
        const int theme = LevelTheme::Current();
        EXPECT_EQ(theme, LevelTheme::ForLevel(counter, t, lm->Maxlevels));
        EXPECT_NE(theme, LevelTheme::ForTemplate(t));
        const LevelThemeColors& look = LevelTheme::Themes()[static_cast<std::size_t>(theme)];
        EXPECT_EQ(Camera::Main()->clearColor.r, look.sky.r);
        EXPECT_EQ(PlayerAt(0)->GetGameObject()->GetComponentInChildren<MeshRenderer>()->baseColor.r, look.body.r);
        // Rebuilds the fixture by hand so that each counter starts from a fresh scene. The closing
        // SetUp is needed because the framework runs its own TearDown after the test body.
        TearDown();
        SetUp();
    }
}

TEST_F(LevelLookTest, TheDragHintShowsOnTheFirstTwoLevelsUntilTheFirstThrow) {
    // Level 3 is the counterexample: its hint component exists too, but must stay hidden through
    // the same steps.
    for (const auto& [level, shows] : {std::pair{1, true}, std::pair{2, true}, std::pair{3, false}}) {
        SCOPED_TRACE(level);
        BuildLevel(level);
        DragHint* hint = scene->FindComponent<DragHint>(true);
        ASSERT_TRUE(hint);
        RunFor(0.3f);
        EXPECT_FALSE(hint->Showing()) << "before play";
        StartPlay();
        RunFor(1.0f);
        EXPECT_EQ(hint->Showing(), shows);
        float seen = 0;
        // Keeps the highest alpha over 120 frames, so a frame where the hand is faint doesn't
        // decide the result. On level 3 even that peak may not pass 0.9.
        for (int i = 0; i < 120; ++i, Frame())
            seen = std::max(seen, hint->GetGameObject()->GetComponent<ScreenImage>()->color.a);
        EXPECT_EQ(seen > 0.9f, shows) << "the hand is drawn";
        Throw();
        RunFor(0.5f);
        EXPECT_FALSE(hint->Showing()) << "after the first throw";
        // The throw has to be over before the last check, otherwise it would look at the same turn
        // again instead of the next one.
        ASSERT_TRUE(RunUntil([this] { return !hammer()->isBallFired; }, 15));
        RunFor(1.0f);
        EXPECT_FALSE(hint->Showing()) << "on the next turn";
        TearDown();
        SetUp();
    }
}

TEST_F(LevelLookTest, SpinnerCoinCountsShowOnlyOnLevelsThatBuildTheirPiles) {
    for (int n : dr::test::ShippedLevels()) {
        SCOPED_TRACE(n);
        BuildLevel(n);
        Frame();
        LevelData* data = LevelData::Instance.Get();
        ASSERT_TRUE(data);
        ASSERT_TRUE(LevelDetails::Instance.Get());
        for (SpinnerBlock* block : LevelDetails::Instance->GetGameObject()->GetComponentsInChildren<SpinnerBlock>(true)) {
            TextLabel* count = block->StackCountText.Get();
            if (!count) continue;
            bool listed = false;
            // The list holds Ref handles, so each is unwrapped and compared by address with the
            // block found in the scene.
            for (const Ref<SpinnerBlock>& b : data->LevelSpinnerBlock) listed = listed || b.Get() == block;
            // Comparing the two flags checks both directions: a listed block must show its count
            // and an unlisted one must hide it.
            EXPECT_EQ(count->IsEnabled(), listed) << block->GetGameObject()->GetName();
        }
        TearDown();
        SetUp();
    }
}

} // namespace

namespace {

// The bonus lane's walls: each level deals its own row of multipliers (the
// labels say them), level 5 the first row again from the other side; the last
// wall keeps its value.
TEST_F(LevelLookTest, TheWallRowChangesFromLevelToLevel) {
    using Row = std::vector<std::tuple<float, float, float>>; // x, z, multiplier
    // Builds the level, copies its walls out as plain numbers and only then tears the scene down,
    // so the returned row stays valid. The last wall is kept out of the row and handed back
    // through lastValue.
    auto rowOf = [this](int level, float& lastValue) {
        BuildLevel(level);
        Row row;
        for (GameObject* root : scene->Roots())
            for (ItemWall* w : root->GetComponentsInChildren<ItemWall>(true)) {
                EXPECT_EQ(w->MultiplierText->GetText(), ItemWall::LabelText(w->MultiplierValue));
                if (w->isLast) {
                    lastValue = w->MultiplierValue;
                    continue;
                }
                const Vec3 p = w->GetTransform()->GetPosition();
                row.emplace_back(p.x, p.z, w->MultiplierValue);
            }
        // Sorting by x, then z, then multiplier makes rows comparable whatever order the walls
        // were found in.
        std::sort(row.begin(), row.end());
        TearDown();
        SetUp();
        return row;
    };
    float last1 = 0, last2 = 0, last5 = 0;
    const Row one = rowOf(1, last1), two = rowOf(2, last2), five = rowOf(5, last5);
    // Also guards the mirror loop below, which would pass without checking anything on an empty
    // row.
    ASSERT_EQ(one.size(), 5u);
    EXPECT_NE(one, two);
    EXPECT_NE(one, five);
    EXPECT_EQ(last1, last2);
    EXPECT_EQ(last1, last5);
    // Level 5 deals level 1's values from the right: the same values, mirrored.
    for (const auto& [x, z, value] : one) {
        // A mirrored wall has the opposite x and the same z: one at x = 2 in level 1 needs a
        // partner at x = -2 in level 5, where the sum is 0. Positions get a small tolerance,
        // multipliers must match exactly.
        const auto mirror = std::find_if(five.begin(), five.end(), [&](const auto& w) {
            return std::abs(std::get<0>(w) + x) < 1e-4f && std::abs(std::get<1>(w) - z) < 1e-4f;
        });
        ASSERT_NE(mirror, five.end());
        EXPECT_EQ(std::get<2>(*mirror), value);
    }
}

} // namespace
