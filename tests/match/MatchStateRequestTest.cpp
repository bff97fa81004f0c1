// The match state changes that the screens ask the match controller for: each
// is made only from the states it may come from, and nothing else writes it.
#include "EngineTest.h"
#include "match/GameManager.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace dr::test {
namespace {

// Both tests loop over this list, so a state added to GameStat is only tried once it is added here
// as well.
constexpr GameStat kAll[] = {GameStat::START,  GameStat::PLAYING,   GameStat::OVER,  GameStat::ANIMATIONEFFECT,
                             GameStat::FINISH, GameStat::COMPLETED, GameStat::BONUS, GameStat::TRANSITION};

class MatchStateRequestTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        gm = scene.CreateObject("Match")->AddComponent<GameManager>();
        // The requests are static and reach the controller through Instance, while the tests read
        // and write gm directly. Both must be the same object or the checks would watch the wrong
        // one.
        ASSERT_EQ(GameManager::Instance.Get(), gm);
    }
    Scene scene;
    GameManager* gm = nullptr;
};

TEST_F(MatchStateRequestTest, EachRequestChangesTheStateOnlyFromWhereItMayCome) {
    struct Request {
        const char* name;
        std::function<void()> ask;
        GameStat to;
        // The states in which the request takes effect; an empty list means it must be refused
        // everywhere.
        std::vector<GameStat> from;
    };
    const Request requests[] = {
        {"tap to play", [] { GameManager::BeginTransition(); }, GameStat::TRANSITION, {GameStat::START}},
        {"play", [] { GameManager::BeginPlaying(); }, GameStat::PLAYING, {std::begin(kAll), std::end(kAll)}},
        {"lose", [] { GameManager::EndLevel(GameStat::OVER); }, GameStat::OVER, {GameStat::PLAYING}},
        {"win",
         [] { GameManager::EndLevel(GameStat::COMPLETED); },
         GameStat::COMPLETED,
         {GameStat::PLAYING, GameStat::BONUS}},
        {"end in BONUS (not an end)", [] { GameManager::EndLevel(GameStat::BONUS); }, GameStat::BONUS, {}},
    };
    for (const Request& r : requests)
        for (GameStat from : kAll) {
            // Written directly, past the request rules, so that every request can be tried from
            // every state: 5 requests by 8 states.
            gm->currentGameState = from;
            r.ask();
            const bool allowed = std::find(r.from.begin(), r.from.end(), from) != r.from.end();
            // A refused request must leave the state as it was, not reset it: "lose" asked in
            // BONUS stays BONUS.
            EXPECT_EQ(gm->currentGameState, allowed ? r.to : from) << r.name << " from " << static_cast<int>(from);
        }
}

TEST_F(MatchStateRequestTest, TheAnswersMatchTheChangesAndAMissingControllerChangesNothing) {
    for (GameStat from : kAll) {
        gm->currentGameState = from;
        EXPECT_EQ(GameManager::MayEnd(GameStat::OVER), from == GameStat::PLAYING);
        EXPECT_EQ(GameManager::MayEnd(GameStat::COMPLETED), from == GameStat::PLAYING || from == GameStat::BONUS);
        // Asked last because it is the one call here that changes the state: from START it moves
        // on to TRANSITION, and the MayEnd answers must be read before that.
        EXPECT_EQ(GameManager::BeginTransition(), from == GameStat::START);
    }
    // Without a match controller the state reads START; the tap still goes on
    // (nothing to guard), the ends do not.
    gm->currentGameState = GameStat::BONUS;
    // Only the handle is cleared; gm itself lives on in the scene. BONUS was set first because it
    // differs from the START fallback and is a state from which COMPLETED would be accepted.
    GameManager::Instance = Ref<GameManager>{};
    EXPECT_EQ(GameManager::State(), GameStat::START);
    EXPECT_TRUE(GameManager::BeginTransition());
    EXPECT_FALSE(GameManager::MayEnd(GameStat::OVER));
    GameManager::BeginPlaying();
    GameManager::EndLevel(GameStat::COMPLETED);
    // Had either call still reached gm, it would now read PLAYING or COMPLETED.
    EXPECT_EQ(gm->currentGameState, GameStat::BONUS);
}

} // namespace
} // namespace dr::test
