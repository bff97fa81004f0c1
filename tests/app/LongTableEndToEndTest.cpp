// A long stored table played through the headless runner: the level start
// restores the 700-coin heap over frames, the level plays as it does on a
// short table, and the restart stores the table and pays the wallet
// together; the next launch finds both.
#include "app/RunnerHarness.h"
#include "coinmachine/CoinTableFormat.h"
#include "platform/store/PrefStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dr::test {
namespace {

std::string Fixture(const std::string& name) { return std::string(DR_TEST_FIXTURES) + "/" + name; }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LongTableEndToEndTest, ALongStoredTableIsRestoredPlayedAndStoredWithThePayout) {
    const std::string heap = ReadText(Fixture("tables/table-heap-700.json"));
    std::string error;
    const auto stored = CoinTableFormat::Read(heap, error);
    ASSERT_TRUE(stored) << error;
    ASSERT_EQ(stored->size(), 700u);

    RunnerHarness h;
    {
        std::filesystem::create_directories(h.DataDir());
        PrefStore store;
        ASSERT_TRUE(store.Open(h.DataDir()));
        store.SetString("DozerData", heap);
        store.SetInt("TotalCoins", 5);
    }
    RunResult r = h.Run({"--seconds", "26", "--replay", Fixture("replays/full_level.json"), "--debug-log"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(RunnerHarness::States(r),
              (std::vector<std::string>{"START", "TRANSITION", "PLAYING", "BONUS", "COMPLETED", "START"}));
    EXPECT_EQ(RunnerHarness::OfKind(r, "reload").size(), 1u);
    EXPECT_EQ(r.output.find("DozerData cannot"), std::string::npos) << "no table error";
    // The heap was stored by a wider machine with a longer table: the coins
    // that now lie inside the pusher or a wall, or outside the walls, are paid
    // into the wallet at the restore instead of being thrown out of the machine.
    const std::string paidLine = " coin(s) that the machine cannot hold";
    const size_t paidAt = r.output.find(paidLine);
    ASSERT_NE(paidAt, std::string::npos) << r.output;
    const int misfits = std::atoi(r.output.c_str() + r.output.rfind("DozerData: ", paidAt) + 11);
    const int refund = std::atoi(r.output.c_str() + r.output.find(": +", paidAt) + 3);
    EXPECT_GT(misfits, 100);
    EXPECT_LT(misfits, 700);
    EXPECT_GE(refund, misfits);

    // Paid and stored together: the wallet took the refund and what the level
    // collected, the header of the reloaded level shows it, and its table is
    // the one saved.
    const int wallet = r.dump["prefs"].value("TotalCoins", 0);
    EXPECT_GT(wallet, 5 + refund);
    EXPECT_EQ(r.dump["wallet"], wallet);
    EXPECT_EQ(r.dump["coinHeader"][0], std::to_string(wallet));
    const auto saved = CoinTableFormat::Read(r.dump["prefs"]["DozerData"].get<std::string>(), error);
    ASSERT_TRUE(saved) << error;
    EXPECT_GT(saved->size(), 0u);
    // A coin saved while it fell past the table's edge (below its top) is
    // stored and restored as it was, and then goes on falling.
    size_t falling = 0;
    for (const auto& coin : *saved) falling += coin.position.y < -0.5f ? 1 : 0;
    auto restored = [&](const RunResult& run) {
        const size_t coins = run.dump["tableCoins"].get<size_t>();
        EXPECT_LE(coins, saved->size());
        EXPECT_GE(coins + falling, saved->size());
    };
    restored(r);

    RunResult again = h.Run({"--seconds", "1"});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.dump["wallet"], wallet);
    restored(again);
}

TEST(LongTableEndToEndTest, TheCoinsAStaleTableCannotPlaceArePaidOnceAndShownAtTheStart) {
    const std::string heap = ReadText(Fixture("tables/table-heap-700.json"));
    RunnerHarness h;
    {
        std::filesystem::create_directories(h.DataDir());
        PrefStore store;
        ASSERT_TRUE(store.Open(h.DataDir()));
        store.SetString("DozerData", heap);
        store.SetInt("TotalCoins", 5);
    }
    // Two seconds into the level: the restore and its refund are done, before any payout.
    RunResult r = h.Run({"--seconds", "2", "--debug-log"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const size_t paidAt = r.output.find(" coin(s) that the machine cannot hold");
    ASSERT_NE(paidAt, std::string::npos) << r.output;
    const int misfits = std::atoi(r.output.c_str() + r.output.rfind("DozerData: ", paidAt) + 11);
    const int refund = std::atoi(r.output.c_str() + r.output.find(": +", paidAt) + 3);
    EXPECT_EQ(r.dump["prefs"].value("TotalCoins", 0), 5 + refund);
    EXPECT_EQ(r.dump["coinHeader"][0], std::to_string(5 + refund)) << "the header shows the refund";
    std::string error;
    const auto stored = CoinTableFormat::Read(r.dump["prefs"]["DozerData"].get<std::string>(), error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(stored->size(), 700u - static_cast<size_t>(misfits)) << "the stored table is the one placed";

    // Quit there and launch again: the stored table fits, nothing more is paid.
    RunResult again = h.Run({"--seconds", "2", "--debug-log"});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.output.find("that the machine cannot hold"), std::string::npos) << again.output;
    EXPECT_EQ(again.dump["prefs"].value("TotalCoins", 0), 5 + refund);
}

} // namespace
} // namespace dr::test
