#include "platform/store/WalCheckpointer.h"

#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

#include "StoredFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace dr {
namespace {

namespace fs = std::filesystem;
using test::SizeOf;
using test::StoredText;
using test::TempDir;

/// A store file in WAL mode whose own connection never copies its log.
struct WalFile {
    std::string path;
    sqlite3* db = nullptr;
    explicit WalFile(const std::string& file) : path(file) {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_wal_autocheckpoint(db, 0);
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT "
                     "ROWID",
                     nullptr, nullptr, nullptr);
    }
    ~WalFile() { sqlite3_close_v2(db); }
    void Put(const std::string& key, const std::string& text) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs (key, value) VALUES (?1, ?2)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text64(st, 2, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
};

TEST(WalCheckpointer, CopiesTheLogIntoTheFileWhileItsWriterKeepsWriting) {
    TempDir dir;
    WalFile file(dir.File("prefs.sqlite"));
    const std::string first(400000, 'a');
    file.Put("DozerData", first);
    ASSERT_LT(SizeOf(file.path), first.size()) << "the text is in the log only";

    WalCheckpointer copier(file.path);
    copier.Request();
    copier.WaitIdle();
    EXPECT_EQ(copier.Completed(), 1);
    EXPECT_EQ(copier.TakeFailure(), "");
    EXPECT_GE(SizeOf(file.path), first.size()) << "the file holds the text now";

    // The writer goes on while copies run, and the file ends with its last
    // commit.
    for (int i = 0; i < 20; ++i) {
        file.Put("DozerData", std::string(400000, static_cast<char>('b' + i % 20)));
        copier.Request();
    }
    copier.WaitIdle();
    copier.Stop();
    EXPECT_GE(copier.Completed(), 2);
    const std::string last(400000, static_cast<char>('b' + 19));
    EXPECT_EQ(StoredText(file.path, "DozerData"), last);

    // Stopped, it copies nothing more; a request starts it again.
    const int copies = copier.Completed();
    file.Put("DozerData", first);
    copier.Request();
    copier.WaitIdle();
    EXPECT_EQ(copier.Completed(), copies + 1);
}

TEST(WalCheckpointer, AFileThatIsNotThereIsReportedAndNotCreated) {
    TempDir dir;
    WalCheckpointer copier(dir.File("gone.sqlite"));
    copier.Request();
    copier.WaitIdle();
    EXPECT_EQ(copier.Completed(), 0);
    EXPECT_NE(copier.TakeFailure(), "");
    EXPECT_EQ(copier.TakeFailure(), "") << "taken once";
    EXPECT_FALSE(fs::exists(dir.File("gone.sqlite")));
}

// The store's journal is copied back into its file as it grows past its
// threshold, without a close; a process killed while copies run keeps every
// commit.
TEST(WalCheckpointer, TheStoresJournalIsCopiedAsItGrowsAndAKilledProcessKeepsItsCommits) {
    Log::SetConsole(false);
    TempDir dir;
    const std::string file = dir.File("prefs.sqlite");
    const auto table = [](int i) { return std::string(200000, static_cast<char>('a' + i % 26)); };
    constexpr int kSaves = 40; // some 2,000 pages of journal: copies fall due twice or more
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        PrefStore store;
        if (!store.Open(dir.path)) _exit(2);
        for (int i = 0; i < kSaves; ++i) {
            store.Transaction([&] {
                store.SetString("DozerData", table(i));
                store.SetInt("TotalCoins", i);
            });
            // Saves come seconds apart in play; a little pause lets a copy end.
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        // The copy runs behind the game: wait for the file to take the text
        // (or give up after a while), then end without closing anything.
        for (int wait = 0; wait < 500 && SizeOf(file) < 200000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        _exit(SizeOf(file) >= 200000 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the journal was never copied into the file while the store was open";
    // 1,000 pages and the last saves' pages: written over from its start after
    // each copy, the journal stays far below the 40 saves' 2,000 pages.
    EXPECT_LT(SizeOf(file + "-wal"), 1300u * 4120u) << "the journal was not written over from its start after a copy";

    PrefStore store;
    ASSERT_TRUE(store.Open(dir.path));
    EXPECT_EQ(store.GetString("DozerData"), table(kSaves - 1));
    EXPECT_EQ(store.GetInt("TotalCoins"), kSaves - 1);
    store.Close();
    EXPECT_FALSE(fs::exists(file + "-wal")) << "the close, the file's last connection, removes the journal";
    Log::SetConsole(true);
}

} // namespace
} // namespace dr
