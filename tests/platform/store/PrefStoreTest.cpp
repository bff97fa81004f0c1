/*
 * Exercises PrefStore against real files: values and their types across a reopen, transactions
 * that commit whole or not at all, and the fallback to memory when the file can't be used. What a
 * store claims is checked from outside it, by a second store, a separate SQLite connection, the
 * file's raw bytes, or a child process that dies without closing. ErrorLines catches the log
 * meanwhile, so tests can demand exactly one report or none. Scopes matter here: a store in an
 * inner block is closed before the file is looked at or opened again.
 */
#include "platform/store/PrefStore.h"

#include "platform/core/Log.h"

#include "StoredFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace dr {
namespace {

namespace fs = std::filesystem;

using test::StoredText;
using test::TempDir;

/// Records the engine's error lines and keeps them off the console.
struct ErrorLines {
    std::vector<std::string> lines;
    ErrorLines() {
        Log::SetConsole(false);
        Log::SetSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) lines.emplace_back(text);
        });
    }
    // The sink points at this object, so it must be removed before the object goes. Declared ahead
    // of a store, the object also outlives it and still catches what the store logs while being
    // destroyed.
    ~ErrorLines() {
        Log::SetSink({});
        Log::SetConsole(true);
    }
};

// A file that can't be opened reads as an empty string. Binary mode keeps each byte as stored,
// which the before and after comparisons need.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so nothing of a longer earlier file is left behind the new bytes.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sorted because directory_iterator gives no fixed order. Journal files beside the database would
// show up here too.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// Runs `body` in a child process that ends with _exit, as a killed game would:
/// no destructor, no close of the store.
void InKilledChild(const std::function<void()>& body) {
    // The child has its own copy of memory, so the parent learns of its writes only through the
    // file. Callers have no store open at this point, since a SQLite connection must not be
    // carried across a fork.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    // Waiting makes sure the child's connection and file locks are gone before the parent opens
    // the same file.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that crashed was ended by a signal and fails here.
    ASSERT_TRUE(WIFEXITED(status));
}

// The length of 8 counts the NUL in the middle: 4 + 1 + 3. Without it the string would end after
// "with". It stands before the list below, which copies it during initialization.
const std::string kNul("with\0nul", 8);

// Keys and values that break a store which splices text into SQL or treats
// text as C strings.
const std::vector<std::string> kAwkwardTexts = {
    "a'); DROP TABLE prefs;--",
    "\"quoted\" and 'single'",
    "'; DELETE FROM prefs WHERE '1'='1",
    "?1 :key @v $x",
    "%_*[]",
    "back\\slash\nnew line",
    "",
    "Kühlschrank – 車",
    kNul,
    std::string(5000, 'x'),
};

TEST(PrefStore, ValuesSurviveCloseAndReopenWithTheirTypes) {
    TempDir dir;
    // Both ends of the int range, plus 0 and -1, which a store could mistake for an absent value
    // or an error.
    const std::vector<std::pair<std::string, int>> ints = {
        {"CurrentLevelIndex", 7}, {"TotalCoins", INT_MAX}, {"neg", INT_MIN}, {"zero", 0}, {"isHapticOn", -1}};
    {
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        EXPECT_TRUE(store.Persistent());
        for (const auto& [k, v] : ints) store.SetInt(k, v);
        store.SetString("DozerData", "[{\"x\":1}]");
        // The same key goes from integer to text, so the second write must replace the type as
        // well as the value.
        store.SetInt("replaced", 1);
        store.SetString("replaced", "now text");
        store.SetInt("gone", 3);
        store.DeleteKey("gone");
    }
    PrefStore store;
    ASSERT_TRUE(store.Open(dir.path));
    // The default 12345 is none of the stored values, so a value that got lost can't pass for one
    // that was kept.
    for (const auto& [k, v] : ints) EXPECT_EQ(store.GetInt(k, 12345), v) << k;
    EXPECT_EQ(store.GetString("DozerData"), "[{\"x\":1}]");
    EXPECT_EQ(store.GetString("replaced"), "now text");
    EXPECT_FALSE(store.HasKey("gone"));
    EXPECT_EQ(store.GetInt("gone", 42), 42);

    // The other getter reads the default, the key still counts as present.
    EXPECT_EQ(store.GetString("TotalCoins", "dflt"), "dflt");
    EXPECT_EQ(store.GetInt("DozerData", -5), -5);
    EXPECT_TRUE(store.HasKey("DozerData"));
    EXPECT_EQ(store.GetInt("CurrentLevelIndex-absent", 1), 1);

    const nlohmann::json snap = store.Snapshot();
    EXPECT_EQ(snap["CurrentLevelIndex"], 7);
    EXPECT_TRUE(snap["TotalCoins"].is_number_integer());
    EXPECT_EQ(snap["DozerData"], "[{\"x\":1}]");
    EXPECT_FALSE(snap.contains("gone"));
    // Five integers plus "DozerData" and "replaced" make 7. Reading absent keys must not have
    // added entries.
    EXPECT_EQ(snap.size(), ints.size() + 2);
}

TEST(PrefStore, EachWriteOutlivesAKilledProcess) {
    TempDir dir;
    // The store is never closed in the child, so each value must already be in the file when its
    // call returns.
    InKilledChild([&] {
        PrefStore store;
        if (!store.Open(dir.path)) _exit(2);
        store.SetInt("TotalCoins", 250);
        store.SetString("DozerData", "table");
        store.SetInt("TotalCoins", 300);
    });
    PrefStore store;
    ASSERT_TRUE(store.Open(dir.path));
    EXPECT_EQ(store.GetInt("TotalCoins"), 300);
    EXPECT_EQ(store.GetString("DozerData"), "table");
}

TEST(PrefStore, AwkwardKeysAndValuesRoundTripAsData) {
    TempDir dir;
    {
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        // An unrelated key that would disappear if one of the texts ran as SQL.
        store.SetInt("witness", 99);
        for (size_t i = 0; i < kAwkwardTexts.size(); ++i) {
            // Each text is the key for the next one, so all of them serve as key and as value. The
            // modulo lets the last of the ten, index 9, take text 0 as its value.
            store.SetString(kAwkwardTexts[i], kAwkwardTexts[(i + 1) % kAwkwardTexts.size()]);
        }
        store.SetInt("a'); DROP TABLE prefs;-- int", 5);
    }
    PrefStore store;
    ASSERT_TRUE(store.Open(dir.path));
    EXPECT_EQ(store.GetInt("witness"), 99);
    for (size_t i = 0; i < kAwkwardTexts.size(); ++i) {
        const std::string& key = kAwkwardTexts[i];
        EXPECT_TRUE(store.HasKey(key)) << key;
        EXPECT_EQ(store.GetString(key, "absent"), kAwkwardTexts[(i + 1) % kAwkwardTexts.size()]) << key;
    }
    EXPECT_EQ(store.GetInt("a'); DROP TABLE prefs;-- int"), 5);
    // "with" must not match "with\0nul": the key is not cut at the NUL.
    EXPECT_FALSE(store.HasKey("with"));
    // The ten texts plus "witness" and the integer key make 12, so no two keys were merged.
    EXPECT_EQ(store.Snapshot().size(), kAwkwardTexts.size() + 2);

    // Read as a pattern, this key would match others as well; only the exact key may go.
    store.DeleteKey("%_*[]");
    EXPECT_FALSE(store.HasKey("%_*[]"));
    EXPECT_TRUE(store.HasKey("witness"));
}

TEST(PrefStore, TransactionCommitsAllOrNone) {
    TempDir dir;
    {
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        store.SetInt("TotalCoins", 10);
        store.SetString("DozerData", "old table");

        // Committed together; reads inside see the writes so far.
        EXPECT_TRUE(store.Transaction([&] {
            store.SetString("DozerData", "new table");
            // Gives 15 only if the read inside the transaction finds the 10 stored before it.
            store.SetInt("TotalCoins", store.GetInt("TotalCoins") + 5);
            EXPECT_EQ(store.GetInt("TotalCoins"), 15);
        }));

        // A throwing body leaves the file and memory as they were.
        EXPECT_THROW(store.Transaction([&] {
            store.SetInt("TotalCoins", 999);
            store.DeleteKey("DozerData");
            // The exception has to undo both changes and still reach the caller, which
            // EXPECT_THROW checks.
            throw std::runtime_error("abandon");
        }),
                     std::runtime_error);
        EXPECT_EQ(store.GetInt("TotalCoins"), 15);
        EXPECT_EQ(store.GetString("DozerData"), "new table");
    }
    // A process killed in the middle of a transaction keeps none of it.
    InKilledChild([&] {
        PrefStore store;
        if (!store.Open(dir.path)) _exit(2);
        store.Transaction([&] {
            store.SetInt("TotalCoins", 1000);
            store.SetString("DozerData", "half written");
            // Ends the process inside the body, so neither a commit nor a rollback runs. The next
            // open has to discard the two writes by itself.
            _exit(0);
        });
    });
    PrefStore store;
    ASSERT_TRUE(store.Open(dir.path));
    EXPECT_EQ(store.GetInt("TotalCoins"), 15);
    EXPECT_EQ(store.GetString("DozerData"), "new table");
}

/// The integer stored under `key` as another connection reads the file (-1 when absent).
int StoredInt(const std::string& dir, const std::string& key) {
    int value = -1;
    sqlite3* db = nullptr;
    // Opened without the create flag, so a missing file stays missing and the result is -1.
    if (sqlite3_open_v2((dir + "/prefs.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
            // The length -1 reads the key up to its first NUL, so this helper suits plain keys
            // only.
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    // Called after a failed open too, since SQLite usually hands out a handle even then.
    sqlite3_close_v2(db);
    return value;
}

// A transaction left open is seen by the store's own reads at once and by
// the file only once committed: by CommitPending, or first thing by the
// store's next write, transaction or close. A process killed before that
// has stored none of it.
TEST(PrefStore, APendingTransactionIsCommittedWholeBeforeAnythingElse) {
    TempDir dir;
    struct Case {
        const char* what;
        // The step that must leave the open transaction committed, whatever else it does.
        std::function<void(PrefStore&)> next;
        int otherKey; ///< "other" as the file holds it afterwards
    };
    const Case cases[] = {
        {"CommitPending", [](PrefStore& s) { EXPECT_TRUE(s.CommitPending()); }, -1},
        {"a later write", [](PrefStore& s) { s.SetInt("other", 1); }, 1},
        {"a later transaction", [](PrefStore& s) { s.Transaction([&] { s.SetInt("other", 2); }); }, 2},
        {"a later pending one, committed",
         [](PrefStore& s) {
             // Two pending transactions in a row: starting the second must commit the first, and
             // CommitPending then stores the 3.
             s.TransactionPending([&] { s.SetInt("other", 3); });
             s.CommitPending();
         },
         3},
        {"a later delete", [](PrefStore& s) { s.DeleteKey("other"); }, -1},
        {"the close", [](PrefStore& s) { s.Close(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        // The cases share one folder, so each begins by putting back the three keys that the one
        // before may have changed.
        store.SetInt("TotalCoins", 10);
        store.SetString("DozerData", "old table");
        store.DeleteKey("other");
        EXPECT_TRUE(store.TransactionPending([&] {
            // A long text, so the transaction has many changed pages for FlushPending to write
            // out.
            store.SetString("DozerData", std::string(300000, 't'));
            store.SetInt("TotalCoins", store.GetInt("TotalCoins") + 5);
        }));
        // The store's own read sees 10 + 5 = 15 at once, while the separate connection below still
        // reads 10.
        EXPECT_EQ(store.GetInt("TotalCoins"), 15);
        EXPECT_EQ(StoredInt(dir.path, "TotalCoins"), 10) << "not committed yet";
        // Its pages written out to the journal: still not committed.
        EXPECT_TRUE(store.FlushPending());
        EXPECT_EQ(StoredInt(dir.path, "TotalCoins"), 10) << "flushed, not committed";
        c.next(store);
        EXPECT_EQ(StoredInt(dir.path, "TotalCoins"), 15);
        // Shows that the later step took effect too, on top of the committed transaction.
        EXPECT_EQ(StoredInt(dir.path, "other"), c.otherKey);
        // Whatever a further commit returns, it may not report success while the file holds
        // another total.
        EXPECT_FALSE(store.CommitPending() && StoredInt(dir.path, "TotalCoins") != 15);
    }
    {
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        EXPECT_EQ(store.GetString("DozerData"), std::string(300000, 't'));
        // Back to 10, so that neither the 15 from the cases nor the child's 1000 can pass for the
        // expected value.
        store.SetInt("TotalCoins", 10);
    }
    // Killed with the transaction still open: none of it is stored.
    InKilledChild([&] {
        PrefStore store;
        if (!store.Open(dir.path)) _exit(2);
        store.TransactionPending([&] {
            store.SetInt("TotalCoins", 1000);
            store.SetString("DozerData", "half written");
        });
        // Skips the store's destructor. Closing the store would commit the transaction, as the
        // last case above shows.
        _exit(0);
    });
    PrefStore store;
    ASSERT_TRUE(store.Open(dir.path));
    EXPECT_EQ(store.GetInt("TotalCoins"), 10);
    EXPECT_EQ(store.GetString("DozerData"), std::string(300000, 't'));
}

// FreeRoomPending clears a key in an open transaction, ahead of its write by
// the next TransactionPending; whatever else comes first rolls the clear back,
// so the file never keeps the key without its value.
TEST(PrefStore, RoomFreedAheadOfAWriteIsRolledBackByAnythingElse) {
    TempDir dir;
    // Different letters and lengths, so a mix of the two texts would equal neither.
    const std::string oldTable(300000, 'o'), newTable(280000, 'n');
    struct Case {
        const char* what;
        std::function<void(PrefStore&)> next;
        // Points at one of the two strings above, which outlive the cases.
        const std::string* table; ///< the text the file holds afterwards
        int other;                ///< "other" as the file holds it afterwards
    };
    const Case cases[] = {
        {"the write it was made for",
         [&](PrefStore& s) {
             // Writing the cleared key keeps the clear, and both become one transaction: the file
             // goes from the old text to the new one with no state between.
             EXPECT_TRUE(s.TransactionPending([&] {
                 s.SetString("DozerData", newTable);
                 s.SetInt("other", 1);
             }));
             EXPECT_TRUE(s.FlushPending());
             EXPECT_TRUE(s.CommitPending());
         },
         &newTable, 1},
        {"a pending transaction that writes other keys",
         [&](PrefStore& s) {
             // This transaction never writes "DozerData", so the clear must be undone and only
             // "other" stored.
             s.TransactionPending([&] { s.SetInt("other", 2); });
             s.CommitPending();
         },
         &oldTable, 2},
        {"a read", [&](PrefStore& s) { EXPECT_EQ(s.GetString("DozerData"), oldTable); }, &oldTable, -1},
        {"a read of another key", [&](PrefStore& s) { EXPECT_FALSE(s.HasKey("other")); }, &oldTable, -1},
        {"a write", [&](PrefStore& s) { s.SetInt("other", 3); }, &oldTable, 3},
        {"a transaction", [&](PrefStore& s) { s.Transaction([&] { s.SetInt("other", 4); }); }, &oldTable, 4},
        {"a commit", [&](PrefStore& s) { EXPECT_TRUE(s.CommitPending()); }, &oldTable, -1},
        {"a snapshot", [&](PrefStore& s) { EXPECT_EQ(s.Snapshot()["DozerData"], oldTable); }, &oldTable, -1},
        {"the close", [&](PrefStore& s) { s.Close(); }, &oldTable, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        // Each case starts from the old text again, because the first one leaves the new text in
        // the file.
        store.SetString("DozerData", oldTable);
        store.DeleteKey("other");
        EXPECT_TRUE(store.FreeRoomPending("DozerData"));
        // Read through a separate connection, which must not see the clear while its transaction
        // is open.
        EXPECT_EQ(StoredText(dir.File("prefs.sqlite"), "DozerData"), oldTable) << "nothing is committed";
        c.next(store);
        EXPECT_EQ(StoredText(dir.File("prefs.sqlite"), "DozerData"), *c.table);
        EXPECT_EQ(StoredInt(dir.path, "other"), c.other);
        // The file is checked before and after closing, since a clear still held open could
        // otherwise reach it at the close.
        store.Close();
        EXPECT_EQ(StoredText(dir.File("prefs.sqlite"), "DozerData"), *c.table);
    }
    // Killed with the room freed, or with the write pending: the old text stays.
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "killed with the write pending" : "killed with the room freed");
        {
            PrefStore store;
            ASSERT_TRUE(store.Open(dir.path));
            // Stored and closed before the child starts, so the old text is what a killed process
            // has to leave behind.
            store.SetString("DozerData", oldTable);
        }
        InKilledChild([&] {
            PrefStore store;
            if (!store.Open(dir.path)) _exit(2);
            store.FreeRoomPending("DozerData");
            // With written false the child dies after the clear alone, with true after the clear
            // and the new text. Neither was committed.
            if (written) store.TransactionPending([&] { store.SetString("DozerData", newTable); });
            _exit(0);
        });
        EXPECT_EQ(StoredText(dir.File("prefs.sqlite"), "DozerData"), oldTable);
    }
}

// Tries to create a file instead of asking for the user id, so it answers for any right that
// overrides the folder's permissions. True means the folder can be written to after all.
bool RunningWithWriteOverride(const std::string& readOnlyDir) {
    const std::string probe = readOnlyDir + "/probe";
    std::ofstream out(probe);
    const bool written = static_cast<bool>(out);
    out.close();
    std::error_code ec;
    // The error_code overload doesn't throw, and the probe is usually absent when the folder
    // really is read-only.
    fs::remove(probe, ec);
    return written;
}

TEST(PrefStore, ReadOnlyFolderGivesOneErrorAndKeepsValuesInMemory) {
    TempDir dir;
    const std::string folder = dir.File("ro");
    fs::create_directory(folder);
    // Replaces all permissions: the folder can be listed and entered, but no file can be made in
    // it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // A superuser writes into any folder; /proc refuses new files to everyone.
    const std::string readOnly = RunningWithWriteOverride(folder) ? "/proc" : folder;

    ErrorLines errors;
    PrefStore store;
    EXPECT_FALSE(store.Open(readOnly));
    EXPECT_FALSE(store.Persistent());
    store.SetInt("TotalCoins", 40);
    store.SetString("DozerData", "coins");
    // Transactions work in memory too: 40 + 2 gives the 42 expected below.
    store.Transaction([&] { store.SetInt("TotalCoins", store.GetInt("TotalCoins") + 2); });
    // Deleting an absent key must add neither an entry nor a second error.
    store.DeleteKey("nothing");
    EXPECT_EQ(store.GetInt("TotalCoins"), 42);
    EXPECT_EQ(store.GetString("DozerData"), "coins");
    EXPECT_TRUE(store.HasKey("DozerData"));
    EXPECT_EQ(store.Snapshot(), (nlohmann::json{{"TotalCoins", 42}, {"DozerData", "coins"}}));

    // One line for the failed open and none for the changes after it. It must name the file and
    // say that values stay in memory.
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_NE(errors.lines[0].find(readOnly + "/prefs.sqlite"), std::string::npos) << errors.lines[0];
    EXPECT_NE(errors.lines[0].find("memory"), std::string::npos) << errors.lines[0];
    EXPECT_FALSE(fs::exists(readOnly + "/prefs.sqlite"));
}

/// A valid store file with some values, closed.
std::string MakeStoreFile(const TempDir& dir) {
    PrefStore store;
    EXPECT_TRUE(store.Open(dir.path));
    // 200 values of 40 bytes are 8000 bytes of text alone, so the file reaches well past its first
    // 4096 bytes. The case that overwrites everything after them relies on this.
    for (int i = 0; i < 200; ++i) store.SetString("key" + std::to_string(i), std::string(40, 'v'));
    // Closing the last connection moves what is still in the write-ahead log into the main file,
    // so the bytes read next are complete.
    store.Close();
    return ReadBytes(dir.File("prefs.sqlite"));
}

TEST(PrefStore, UnreadableFileIsReportedAndNeverTouched) {
    struct Case {
        const char* name;
        // Gets the test's folder because one case first makes a real store there and then damages
        // its bytes.
        std::function<std::string(const TempDir&)> contents;
    };
    const std::vector<Case> cases = {
        {"text file", [](const TempDir&) { return std::string("this is not a database\n") + std::string(4000, '#'); }},
        {"binary noise",
         [](const TempDir&) {
             std::string s(8192, '\0');
             // A fixed pattern instead of random bytes, so each run tests the same file. Index 0
             // gives 13, index 1 gives 7932 & 0xFF = 252.
             for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
             return s;
         }},
        {"pages overwritten after a valid header",
         [](const TempDir& d) {
             std::string s = MakeStoreFile(d);
             // The first 4096 bytes stay, header included, so the file still looks like a database
             // until later pages are read.
             for (size_t i = 4096; i < s.size(); ++i) s[i] = static_cast<char>(0xFF);
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string bytes = c.contents(dir);
        WriteBytes(dir.File("prefs.sqlite"), bytes);

        ErrorLines errors;
        {
            PrefStore store;
            EXPECT_FALSE(store.Open(dir.path));
            // After the failed open the store has to go on working in memory, for single writes
            // and transactions alike.
            store.SetInt("TotalCoins", 8);
            store.Transaction([&] { store.SetString("DozerData", "x"); });
            EXPECT_EQ(store.GetInt("TotalCoins"), 8);
            EXPECT_EQ(store.GetString("DozerData"), "x");
        }
        ASSERT_EQ(errors.lines.size(), 1u);
        EXPECT_NE(errors.lines[0].find(dir.File("prefs.sqlite")), std::string::npos) << errors.lines[0];
        // Compared as a bool, so a mismatch prints this message and not thousands of raw bytes.
        EXPECT_TRUE(ReadBytes(dir.File("prefs.sqlite")) == bytes) << "the unreadable file was changed";
        // No journal, copy or renamed file may be left beside the unreadable one.
        EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"prefs.sqlite"});
    }
}

TEST(PrefStore, FileThatCannotBeWrittenStartsFromItsStoredValues) {
    // The journal's shared-memory file cannot be made writable (a folder is in
    // its place), as in a folder that became read-only: the file still reads,
    // so the store starts from its values, reports once and goes on in memory.
    TempDir dir;
    {
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        store.SetInt("CurrentLevelIndex", 4);
        store.SetString("DozerData", "kept");
    }
    const std::string bytes = ReadBytes(dir.File("prefs.sqlite"));
    // The name is free by now, because SQLite removes its shared-memory file when the last
    // connection closes.
    fs::create_directory(dir.File("prefs.sqlite-shm"));

    ErrorLines errors;
    PrefStore store;
    EXPECT_FALSE(store.Open(dir.path));
    EXPECT_EQ(errors.lines.size(), 1u);
    // The default is 1, so a 4 can only come from the file.
    EXPECT_EQ(store.GetInt("CurrentLevelIndex", 1), 4);
    EXPECT_EQ(store.GetString("DozerData"), "kept");
    // Changed in memory only; the bytes compared at the end must not show the 5.
    store.SetInt("CurrentLevelIndex", 5);
    EXPECT_EQ(store.GetInt("CurrentLevelIndex", 1), 5);
    store.Close();
    EXPECT_TRUE(ReadBytes(dir.File("prefs.sqlite")) == bytes);
}

TEST(PrefStore, FailedWriteDegradesOnceAndLeavesTheFileConsistent) {
    TempDir dir;
    PrefStore mine;
    PrefStore other;
    ASSERT_TRUE(mine.Open(dir.path));
    ASSERT_TRUE(other.Open(dir.path));
    mine.SetInt("TotalCoins", 1);

    ErrorLines errors;
    // While the other connection holds the write lock, this write fails.
    other.Transaction([&] {
        // Writing first gives this connection the write lock, which it keeps until its transaction
        // ends.
        other.SetString("DozerData", "other's table");
        mine.SetInt("TotalCoins", 2);
    });
    ASSERT_EQ(errors.lines.size(), 1u);
    // The one error names the key whose write failed.
    EXPECT_NE(errors.lines[0].find("TotalCoins"), std::string::npos) << errors.lines[0];
    EXPECT_FALSE(mine.Persistent());

    // From now on memory only, and silent.
    mine.SetInt("TotalCoins", 3);
    mine.SetString("DozerData", "mine");
    EXPECT_EQ(mine.GetInt("TotalCoins"), 3);
    EXPECT_EQ(mine.GetString("DozerData"), "mine");
    EXPECT_EQ(errors.lines.size(), 1u);

    // A third store reads what really reached the file: the 1 written before the failure and the
    // other store's table. The values 2, 3 and "mine" stayed in memory.
    PrefStore reader;
    ASSERT_TRUE(reader.Open(dir.path));
    EXPECT_EQ(reader.GetInt("TotalCoins"), 1);
    EXPECT_EQ(reader.GetString("DozerData"), "other's table");
}

TEST(PrefStore, ReadsGoToTheFile) {
    TempDir dir;
    PrefStore a;
    PrefStore b;
    // Both stores are open before the first write, so b can't have loaded the value when it opened
    // and must read it from the file.
    ASSERT_TRUE(a.Open(dir.path));
    ASSERT_TRUE(b.Open(dir.path));
    a.SetInt("CurrentLevelIndex", 2);
    EXPECT_EQ(b.GetInt("CurrentLevelIndex", 1), 2);
    a.DeleteKey("CurrentLevelIndex");
    // A deletion has to show through the other connection as well, not only new values.
    EXPECT_FALSE(b.HasKey("CurrentLevelIndex"));
    a.SetString("DozerData", "t");
    EXPECT_EQ(b.Snapshot(), (nlohmann::json{{"DozerData", "t"}}));
}

TEST(PrefStore, WithoutOpenItIsMemoryOnlyAndSilent) {
    ErrorLines errors;
    PrefStore store;
    EXPECT_FALSE(store.Persistent());
    store.SetInt("isHapticOn", 0);
    EXPECT_EQ(store.GetInt("isHapticOn", 1), 0);
    // False because nothing was stored in a file, though the body still runs in memory.
    EXPECT_FALSE(store.Transaction([&] { store.SetInt("x", 1); }));
    // A store that was never opened has not failed, so there is nothing to report.
    EXPECT_TRUE(errors.lines.empty());
}

} // namespace
} // namespace dr
