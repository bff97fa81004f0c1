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

/// A data folder whose store holds the table `text` and the wallet `wallet`.
bool StoreTable(RunnerHarness& h, const std::string& text, int wallet) {
    std::filesystem::create_directories(h.DataDir());
    PrefStore store;
    if (!store.Open(h.DataDir())) return false;
    store.SetString("DozerData", text);
    store.SetInt("TotalCoins", wallet);
    return true;
}

/// The coins a restore could not place and their value, from its log line
/// ("DozerData: N coin(s) that the machine cannot hold ...: +V"); none when absent.
struct Refund {
    bool found = false;
    int coins = 0;
    int value = 0;
};
Refund RefundIn(const std::string& output) {
    Refund r;
    const size_t at = output.find(" coin(s) that the machine cannot hold");
    if (at == std::string::npos) return r;
    r.found = true;
    r.coins = std::atoi(output.c_str() + output.rfind("DozerData: ", at) + 11);
    r.value = std::atoi(output.c_str() + output.find(": +", at) + 3);
    return r;
}

TEST(LongTableEndToEndTest, ALongStoredTableIsRestoredPlayedAndStoredWithThePayout) {
    const std::string heap = ReadText(Fixture("tables/table-heap-700.json"));
    std::string error;
    const auto stored = CoinTableFormat::Read(heap, error);
    ASSERT_TRUE(stored) << error;
    ASSERT_EQ(stored->size(), 700u);

    RunnerHarness h;
    ASSERT_TRUE(StoreTable(h, heap, 5));
    RunResult r = h.Run({"--seconds", "26", "--replay", Fixture("replays/full_level.json"), "--debug-log"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(RunnerHarness::States(r),
              (std::vector<std::string>{"START", "TRANSITION", "PLAYING", "BONUS", "COMPLETED", "START"}));
    EXPECT_EQ(RunnerHarness::OfKind(r, "reload").size(), 1u);
    EXPECT_EQ(r.output.find("DozerData cannot"), std::string::npos) << "no table error";
    // The heap was stored by a wider machine with a longer table: the coins
    // that now lie inside the pusher or a wall, or outside the walls, are paid
    // into the wallet at the restore instead of being thrown out of the machine.
    const Refund paid = RefundIn(r.output);
    ASSERT_TRUE(paid.found) << r.output;
    EXPECT_GT(paid.coins, 100);
    EXPECT_LT(paid.coins, 700);
    EXPECT_GE(paid.value, paid.coins);
    const int refund = paid.value;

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
    ASSERT_TRUE(StoreTable(h, heap, 5));
    // Two seconds into the level: the restore and its refund are done, before any payout.
    RunResult r = h.Run({"--seconds", "2", "--debug-log"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Refund paid = RefundIn(r.output);
    ASSERT_TRUE(paid.found) << r.output;
    const int refund = paid.value, misfits = paid.coins;
    EXPECT_EQ(r.dump["prefs"].value("TotalCoins", 0), 5 + refund);
    EXPECT_EQ(r.dump["coinHeader"][0], std::to_string(5 + refund)) << "the header shows the refund";
    std::string error;
    const auto stored = CoinTableFormat::Read(r.dump["prefs"]["DozerData"].get<std::string>(), error);
    ASSERT_TRUE(stored) << error;
    EXPECT_EQ(stored->size(), 700u - static_cast<size_t>(misfits)) << "the stored table is the one placed";

    // Quit there and launch again: the stored table fits, nothing more is paid.
    RunResult again = h.Run({"--seconds", "2", "--debug-log"});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_FALSE(RefundIn(again.output).found) << again.output;
    EXPECT_EQ(again.dump["prefs"].value("TotalCoins", 0), 5 + refund);
}

} // namespace
} // namespace dr::test
