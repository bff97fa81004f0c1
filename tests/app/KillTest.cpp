// The store under SIGKILL: the game plays a full level (win, restart payout,
// reload) in a private data directory and is killed at seeded random moments.
// After each kill the file passes SQLite's integrity check, "DozerData"
// parses, and the table and wallet are in a state an uninterrupted run
// commits: the fresh install it started from or the one it ends in (table
// saved and wallet paid together), never coins paid and still on the table,
// never coins gone from both.
//
// DR_KILL_RUNS sets the number of kills (50 by default), DR_KILL_SEED the seed.
#include "TempDir.h"
#include "coinmachine/CoinTableFormat.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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
    bool operator==(const Stored& o) const { return hasTotal == o.hasTotal && total == o.total && table == o.table; }
};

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
            } else if (key == "DozerData") {
                s.table = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return s;
}

/// Starts the game on the full level in `dataDir`; returns its process id.
pid_t Start(const std::string& dataDir) {
    const std::string replay = std::string(DR_TEST_FIXTURES) + "/replays/full_level.json";
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        execl(DR_BINARY, DR_BINARY, "--headless", "--data-dir", dataDir.c_str(), "--assets", DR_TEST_ASSETS,
              "--seconds", "26", "--replay", replay.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(KillTest, TheStoreSurvivesSigkillAtAnyMoment) {
    const char* runsText = std::getenv("DR_KILL_RUNS");
    const char* seedText = std::getenv("DR_KILL_SEED");
    const int runs = runsText ? std::atoi(runsText) : 50;
    std::mt19937 random(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 1u);

    // Every run starts from a fresh install; an uninterrupted one ends with
    // the level won, the table saved and the wallet paid.
    TempDir work("dr-kill");
    const Stored before;
    // The shortest of three runs bounds the kill moments.
    double runSeconds = 1e9;
    Stored after;
    for (int k = 0; k < 3; ++k) {
        const std::string full = work.File("full" + std::to_string(k));
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(WIFEXITED(Wait(Start(full))));
        runSeconds = std::min(runSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        after = Read(full);
    }
    ASSERT_EQ(after.integrity, "ok");
    ASSERT_FALSE(after.table.empty()) << "the level saves the table";

    // Runs until `runs` of them were killed (a run that ends before its
    // moment is checked too, but does not count).
    // Moments weighted towards the end of the run, where the payout writes.
    std::uniform_real_distribution<double> moment(0.2 * runSeconds, 1.05 * runSeconds);
    int killed = 0, endedBefore = 0, sawBefore = 0, sawAfter = 0;
    for (int i = 0; killed < runs && i < 4 * runs; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        const std::string dir = work.File("run" + std::to_string(i));
        const pid_t pid = Start(dir);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        ::kill(pid, SIGKILL);
        const int status = Wait(pid);
        (WIFSIGNALED(status) ? killed : endedBefore) += 1;
        const Stored s = Read(dir);
        EXPECT_EQ(s.integrity, "ok");
        std::string error;
        EXPECT_TRUE(s.table.empty() || CoinTableFormat::Read(s.table, error)) << error;
        const bool isBefore = s == before, isAfter = s == after;
        EXPECT_TRUE(isBefore || isAfter) << "wallet " << s.total << ", table of " << s.table.size() << " bytes";
        sawBefore += isBefore;
        sawAfter += isAfter;
        fs::remove_all(dir);
    }
    std::printf("kill test: %d killed, %d ended first; %d left the start state, %d the end state\n", killed,
                endedBefore, sawBefore, sawAfter);
    EXPECT_EQ(killed, runs);
}

} // namespace
} // namespace dr::test
