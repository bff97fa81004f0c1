// The store under SIGKILL: the game plays a full level (win, restart payout,
// reload) in a private data directory and is killed at seeded random moments.
// After each kill the file passes SQLite's integrity check, "DozerData"
// parses, and the table and wallet are in a state an uninterrupted run
// commits: the fresh install it started from, the won level (counter, table
// and the level's coins as its pending reward, stored together when the win
// screen opens) or the one it ends in (table saved and wallet paid together),
// never coins paid and still on the table, never coins gone from both. A
// store left on the won level pays the reward at the next launch, once; the
// second test kills runner level 4 (whose slot pays 14 coins) on its win
// screen to see that.
//
// DR_KILL_RUNS sets the number of kills (50 by default, 15 under the
// sanitizers, whose runs take twenty times as long), DR_KILL_SEED the seed.
// The kills stop early, with a line saying so, when their time runs past a
// budget that leaves room under the test's timeout on a slow machine.
#include "TempDir.h"
#include "coinmachine/CoinTableFormat.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dr::test {
namespace {

namespace fs = std::filesystem;

struct Stored {
    std::string integrity;
    bool hasTotal = false;
    long long total = 0;
    std::string table;
    long long level = 1;
    bool hasPending = false;
    long long pending = 0;
    bool operator==(const Stored& o) const {
        return hasTotal == o.hasTotal && total == o.total && table == o.table && level == o.level &&
               hasPending == o.hasPending && pending == o.pending;
    }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultKills = 15;
#else
constexpr int kDefaultKills = 50;
#endif
/// Wall time after which no further kill starts (the test's timeout is 300 s).
constexpr double kBudgetSeconds = 170;

Stored Read(const std::string& dataDir) {
    Stored s;
    if (!fs::exists(dataDir + "/prefs.sqlite")) {
        s.integrity = "ok"; // nothing stored yet
        return s;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dataDir + "/prefs.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        s.integrity = "cannot open";
        sqlite3_close_v2(db);
        return s;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        s.integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (key == "TotalCoins") {
                s.hasTotal = true;
                s.total = sqlite3_column_int64(st, 1);
            } else if (key == "CurrentLevelIndex") {
                s.level = sqlite3_column_int64(st, 1);
            } else if (key == "PendingCoins") {
                s.hasPending = true;
                s.pending = sqlite3_column_int64(st, 1);
            } else if (key == "DozerData") {
                s.table = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return s;
}

std::string FullLevel() { return std::string(DR_TEST_FIXTURES) + "/replays/full_level.json"; }

/// What a run plays: a replay, on a level file when one is given.
struct Play {
    std::string replay = FullLevel();
    std::string levelFile;
    std::string seconds = "26"; // through the restart and the reload
    std::string wonAt = "23";   // on the win screen (it opens at 22.1 s), before the restart (23.5 s)
};

/// True once the store in `dataDir` holds a pending reward; read without
/// writing, while the game runs.
bool HoldsPending(const std::string& dataDir) {
    if (!fs::exists(dataDir + "/prefs.sqlite-wal")) return false; // not set up yet
    sqlite3* db = nullptr;
    bool pending = false;
    if (sqlite3_open_v2((dataDir + "/prefs.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 50);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM prefs WHERE key = 'PendingCoins'", -1, &st, nullptr) == SQLITE_OK)
            pending = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return pending;
}

/// Starts the game headless on the store in `dataDir` with `args`, its output
/// thrown away; returns its process id.
pid_t Launch(const std::string& dataDir, std::vector<std::string> args) {
    args.insert(args.begin(), {DR_BINARY, "--headless", "--data-dir", dataDir, "--assets", DR_TEST_ASSETS});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        execv(DR_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

/// Starts the game on `play` in `dataDir` for `seconds` (the play's own by
/// default); returns its process id.
pid_t Start(const std::string& dataDir, const Play& play = {}, const std::string& seconds = "") {
    std::vector<std::string> args{"--seconds", seconds.empty() ? play.seconds : seconds, "--replay", play.replay};
    if (!play.levelFile.empty()) args.insert(args.end(), {"--level-file", play.levelFile});
    return Launch(dataDir, args);
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

/// A launch of the game on the store of `dir` that plays a few frames.
Stored Relaunch(const std::string& dir) {
    EXPECT_TRUE(WIFEXITED(Wait(Launch(dir, {"--frames", "5"}))));
    return Read(dir);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// The three states an uninterrupted run stores, from a fresh install.
struct Reference {
    Stored before;
    Stored won;   // the win screen open, the restart not pressed
    Stored after; // restarted: the table saved and the wallet paid
    double runSeconds = 1e9;
};

Reference Uninterrupted(TempDir& work, const Play& play = {}) {
    Reference ref;
    // The shortest of three runs bounds the kill moments.
    for (int k = 0; k < 3; ++k) {
        const std::string full = work.File("full" + std::to_string(k));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(WIFEXITED(Wait(Start(full, play))));
        ref.runSeconds = std::min(ref.runSeconds, Seconds(t0));
        ref.after = Read(full);
    }
    const std::string won = work.File("won");
    EXPECT_TRUE(WIFEXITED(Wait(Start(won, play, play.wonAt))));
    ref.won = Read(won);
    return ref;
}

/// Checks one killed run's store against the states of an uninterrupted run;
/// a store left on the won level is launched twice: the first launch pays the
/// reward, the second pays nothing more.
void CheckKilled(const std::string& dir, const Reference& ref, int& sawBefore, int& sawWon, int& sawAfter) {
    const Stored s = Read(dir);
    EXPECT_EQ(s.integrity, "ok");
    std::string error;
    EXPECT_TRUE(s.table.empty() || CoinTableFormat::Read(s.table, error)) << error;
    const bool isBefore = s == ref.before, isWon = s == ref.won, isAfter = s == ref.after;
    EXPECT_TRUE(isBefore || isWon || isAfter)
        << "wallet " << s.total << ", level " << s.level << ", pending " << s.pending << ", table of "
        << s.table.size() << " bytes";
    sawBefore += isBefore;
    sawWon += isWon;
    sawAfter += isAfter;
    if (!isWon) return;
    for (int launch = 0; launch < 2; ++launch) {
        const Stored paid = Relaunch(dir);
        EXPECT_EQ(paid.hasTotal, ref.won.hasPending) << "a reward of 0 writes no wallet";
        EXPECT_EQ(paid.total, ref.won.pending) << "launch " << launch + 1 << " after the kill";
        EXPECT_FALSE(paid.hasPending);
        EXPECT_EQ(paid.level, ref.won.level);
    }
}

TEST(KillTest, TheStoreSurvivesSigkillAtAnyMoment) {
    const char* runsText = std::getenv("DR_KILL_RUNS");
    const char* seedText = std::getenv("DR_KILL_SEED");
    const int runs = runsText ? std::atoi(runsText) : kDefaultKills;
    std::mt19937 random(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 1u);
    const auto testStart = std::chrono::steady_clock::now();

    // Every run starts from a fresh install; an uninterrupted one ends with
    // the level won, the table saved and the wallet paid.
    TempDir work("dr-kill");
    const Reference ref = Uninterrupted(work);
    ASSERT_EQ(ref.after.integrity, "ok");
    ASSERT_FALSE(ref.after.table.empty()) << "the level saves the table";
    // The win screen stores the level's coins; a level that won none stores no key.
    ASSERT_EQ(ref.won.hasPending, ref.won.pending != 0);
    ASSERT_EQ(ref.won.level, 2);
    ASSERT_FALSE(ref.won.hasTotal);

    // Runs until `runs` of them were killed (a run that ends before its
    // moment is checked too, but does not count).
    // Moments weighted towards the end of the run, where the payout writes.
    std::uniform_real_distribution<double> moment(0.2 * ref.runSeconds, 1.05 * ref.runSeconds);
    int killed = 0, endedBefore = 0, sawBefore = 0, sawWon = 0, sawAfter = 0;
    for (int i = 0; killed < runs && i < 4 * runs && Seconds(testStart) < kBudgetSeconds; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        const std::string dir = work.File("run" + std::to_string(i));
        const pid_t pid = Start(dir);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        ::kill(pid, SIGKILL);
        const int status = Wait(pid);
        (WIFSIGNALED(status) ? killed : endedBefore) += 1;
        CheckKilled(dir, ref, sawBefore, sawWon, sawAfter);
        fs::remove_all(dir);
    }
    std::printf("kill test: %d killed, %d ended first; %d left the start state, %d the won level, %d the end state\n",
                killed, endedBefore, sawBefore, sawWon, sawAfter);
    if (killed < runs)
        std::printf("kill test: %d of %d kills within the %.0f s budget\n", killed, runs, kBudgetSeconds);
    EXPECT_GE(killed, std::min(runs, 5));
}

TEST(KillTest, AKillOnTheWinScreenKeepsTheRewardAndTheNextLaunchPaysItOnce) {
    // Runner level 4 played without its restart: the slot pays 14 coins, the
    // win screen opens at 29.2 s and stays to the end of the run at 45 s, and
    // the game is killed there.
    Play play;
    play.replay = std::string(DR_TEST_FIXTURES) + "/replays/runner_level4.json";
    play.levelFile = std::string(DR_TEST_ASSETS) + "/LevelsPrefab/Level4.json";
    play.seconds = "34"; // through the restart (31.7 s) and the reload
    play.wonAt = "30.5";
    nlohmann::json script;
    {
        std::ifstream in(play.replay);
        script = nlohmann::json::parse(in);
    }
    auto& events = script["events"];
    for (size_t i = events.size(); i-- > 0;)
        if (events[i].value("name", std::string()) == "OnPressedRestart") events.erase(i);
    TempDir work("dr-kill-win");
    const std::string replay = work.File("no-restart.json");
    std::ofstream(replay) << script.dump();
    Play stay = play;
    stay.replay = replay;
    stay.seconds = "45";

    const Reference ref = Uninterrupted(work, play);
    ASSERT_GT(ref.won.pending, 0) << "the slot's coins";
    ASSERT_EQ(ref.after.total, ref.won.pending) << "the restart pays what the win screen stored";
    double runSeconds = 1e9;
    for (int k = 0; k < 2; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(WIFEXITED(Wait(Start(work.File("stay" + std::to_string(k)), stay))));
        runSeconds = std::min(runSeconds, Seconds(t0));
    }
    EXPECT_EQ(Read(work.File("stay0")), ref.won) << "the win screen stores it all when it opens";
    int sawBefore = 0, sawWon = 0, sawAfter = 0;
    CheckKilled(work.File("stay1"), ref, sawBefore, sawWon, sawAfter); // closed there: paid at the next launch
    ASSERT_EQ(sawWon, 1);

    const int runs = std::max(2, kDefaultKills / 5);
    std::mt19937 random(7u);
    // Each run is killed a random moment after the store holds the won level:
    // the test watches the store until it does.
    std::uniform_real_distribution<double> moment(0.0, 0.3 * runSeconds);
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE("win-screen kill " + std::to_string(i));
        const std::string dir = work.File("win" + std::to_string(i));
        const pid_t pid = Start(dir, stay);
        const auto t0 = std::chrono::steady_clock::now();
        int status = 0;
        bool ended = false;
        while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && !HoldsPending(dir) && Seconds(t0) < 60)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
            ::kill(pid, SIGKILL);
            Wait(pid);
        }
        CheckKilled(dir, ref, sawBefore, sawWon, sawAfter);
        fs::remove_all(dir);
    }
    EXPECT_EQ(sawAfter, 0) << "nothing pays before the restart";
    EXPECT_GT(sawWon, 1) << "no kill landed on the win screen";
    std::printf("win-screen kills: %d of %d on the won level, %d before it\n", sawWon - 1, runs, sawBefore);
}

} // namespace
} // namespace dr::test
