// The store's error paths under injected I/O faults, through a VFS that wraps
// SQLite's default one and fails the Nth write or sync (a full disk, an I/O
// error) or the opening of journal files (an unwritable folder); and a store
// file deleted while the game runs, and stored counts that are no 32-bit integer.
#include "TempDir.h"
#include "platform/core/Log.h"
#include "platform/store/PrefStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace dr::test {
namespace {

// The switches the VFS callbacks below consult. Assigning {} turns all faults off and clears the
// count, which the tests do before reading a file back.
struct Faults {
    int writesLeft = -1; ///< writes that still succeed; -1 never fails
    // Counts like writesLeft, but for syncs.
    int syncsLeft = -1;
    // Picks the error a failed write returns; failed syncs ignore it.
    int failCode = SQLITE_FULL;
    bool failJournalOpen = false;
    // Faults actually returned, so a test can prove that its loop hit some.
    int failures = 0;
};
Faults g_faults;
sqlite3_vfs* g_real = nullptr;

// The file object SQLite allocates for this VFS. The base must stay the first member, because
// SQLite passes a sqlite3_file pointer that Real() casts back to this type.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;
};
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

// Decides whether the current call fails. A counter at 0 stays there, so after the first fault
// every later call of that kind fails too, as on a disk that stays full. With left = 2, two calls
// pass (2, 1, 0) and the third and all after it fail.
bool Take(int& left) {
    if (left < 0) return false;
    if (left == 0) {
        ++g_faults.failures;
        return true;
    }
    --left;
    return false;
}

int Close(sqlite3_file* f) {
    int rc = Real(f)->pMethods->xClose(Real(f));
    return rc;
}
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); }
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    // The fault comes before the real write, so none of the failing call's bytes reach the file.
    // Any code other than SQLITE_FULL is reported as a write I/O error.
    if (Take(g_faults.writesLeft)) return g_faults.failCode == SQLITE_FULL ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return Real(f)->pMethods->xWrite(Real(f), b, n, o);
}
// Passed on uncounted, like the remaining calls apart from Sync: only writes and syncs use up the
// counters.
int Truncate(sqlite3_file* f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); }
int Sync(sqlite3_file* f, int flags) {
    // The data may already have been written by now; only the promise that it is durable fails.
    if (Take(g_faults.syncsLeft)) return SQLITE_IOERR_FSYNC;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* s) { return Real(f)->pMethods->xFileSize(Real(f), s); }
int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int CheckLock(sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); }
int FileControl(sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceChars(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int i, int sz, int e, void volatile** p) {
    return Real(f)->pMethods->xShmMap(Real(f), i, sz, e, p);
}
int ShmLock(sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); }
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); }
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); }

// The entries must follow the order of SQLite's struct. Version 3 announces the shared-memory
// calls, which WAL mode needs, and the two fetch calls, so the real file's table has to provide
// them as well.
const sqlite3_io_methods kMethods = {3,       Close,      Read,      Write,       Truncate,   Sync,        FileSize,
                                     Lock,    Unlock,     CheckLock, FileControl, SectorSize, DeviceChars, ShmMap,
                                     ShmLock, ShmBarrier, ShmUnmap,  Fetch,       Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* ff = reinterpret_cast<FaultFile*>(f);
    // SQLite calls xClose even after a failed open unless pMethods is null, so it is cleared
    // before any return.
    ff->base.pMethods = nullptr;
    // Only log and rollback journal files are refused; the database file itself still opens.
    if (g_faults.failJournalOpen && (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL))) {
        ++g_faults.failures;
        return SQLITE_CANTOPEN;
    }
    // The real VFS's file object lives directly behind this one, in the room that SetUp adds to
    // szOsFile.
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    const int rc = g_real->xOpen(g_real, name, ff->real, flags, outFlags);
    if (rc == SQLITE_OK && ff->real->pMethods) ff->base.pMethods = &kMethods;
    return rc;
}

// SQLite keeps a pointer to a registered VFS, so this has to outlive the registration.
sqlite3_vfs g_vfs;

class PrefStoreFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the registration below: afterwards the default would be the wrapper,
        // and it would forward to itself.
        g_real = sqlite3_vfs_find(nullptr);
        // A copy keeps the real VFS's other functions, such as deleting files and checking for
        // them; only opening is replaced.
        g_vfs = *g_real;
        g_vfs.zName = "dr-faults";
        // SQLite allocates this many bytes per file, enough for the wrapper followed by the real
        // file object.
        g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
        g_vfs.xOpen = Open;
        g_vfs.pNext = nullptr;
        // The 1 makes it the default, so connections that name no VFS go through the faults.
        sqlite3_vfs_register(&g_vfs, 1);
        g_faults = {};
        Log::SetConsole(false);
        Log::SetEnabled(true);
        // Captures the fixture, so TearDown has to remove the sink before the fixture is gone.
        Log::SetSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
    }
    void TearDown() override {
        Log::SetSink({});
        sqlite3_vfs_unregister(&g_vfs);
    }
    /// What the file holds, read without the store, with its integrity check.
    static std::vector<std::pair<std::string, std::string>> FileRows(const std::string& file, std::string& check) {
        std::vector<std::pair<std::string, std::string>> rows;
        sqlite3* db = nullptr;
        // Names the real VFS, so reading the file back is never subject to injected faults.
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, g_real->zName);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            check = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // Finalizing does nothing on a null statement, so a failed prepare needs no branch. In
        // that case check stays empty and the caller's comparison with "ok" fails.
        sqlite3_finalize(s);
        // Sorted by key so callers can compare with a fixed list. Values are read as text, so a
        // stored 25 comes back as "25".
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs ORDER BY key", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                                  reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        sqlite3_finalize(s);
        sqlite3_close_v2(db);
        return rows;
    }
    // Error lines logged since the test last cleared it; other levels are dropped.
    std::vector<std::string> errors;
};

TEST_F(PrefStoreFaultTest, AFailedWriteOrSyncLosesNothingStoredBefore) {
    // Fail the Nth write or sync after two values are stored, for each N the
    // next payout (one transaction of two values) reaches: written in one
    // call, or spread over frames as a long table's payout is (the old text's
    // room freed, the text written, its pages written out, the commit).
    int injected = 0;
    // Long enough to span about five pages of SQLite's default 4096 bytes, so the spread payout
    // has several pages to write.
    const std::string table(20000, 't');
    for (const bool spread : {false, true}) {
        for (bool sync : {false, true}) {
            // The spread payout gets a longer range of fault positions. Where n exceeds what a
            // payout uses, no fault occurs and it simply commits.
            for (int n = 0; n < (spread ? 12 : 6); ++n) {
                SCOPED_TRACE((spread ? "spread, " : "") + std::string(sync ? "sync " : "write ") + std::to_string(n));
                TempDir dir;
                errors.clear();
                // No faults while the first two values are stored; the counter is armed only after
                // that.
                g_faults = {};
                {
                    PrefStore store;
                    ASSERT_TRUE(store.Open(dir.path));
                    store.SetInt("TotalCoins", 10);
                    store.SetString("DozerData", "[]");
                    (sync ? g_faults.syncsLeft : g_faults.writesLeft) = n;
                    const auto writes = [&] {
                        store.SetInt("TotalCoins", 25);
                        store.SetString("DozerData", spread ? table : "[1]");
                    };
                    bool committed = false;
                    if (spread) {
                        // Each frame's step runs whatever the one before it returned, as the machine's do.
                        const bool room = store.FreeRoomPending("DozerData");
                        const bool staged = store.TransactionPending(writes);
                        const bool flushed = store.FlushPending();
                        // CommitPending stands first so that && cannot skip it when an earlier
                        // step has failed.
                        committed = store.CommitPending() && room && staged && flushed;
                    } else {
                        committed = store.Transaction(writes);
                    }
                    // In memory the payout stands either way.
                    EXPECT_EQ(store.GetInt("TotalCoins"), 25);
                    // A failed payout must be noticed: the store stops calling itself persistent
                    // and logs exactly one line, however many calls failed.
                    if (!committed) {
                        EXPECT_FALSE(store.Persistent());
                        EXPECT_EQ(errors.size(), 1u);
                    }
                }
                // The store was destroyed at the end of the block with the faults still armed, so
                // its closing ran under them too. The count is taken before the reset clears it.
                injected += g_faults.failures;
                g_faults = {};
                std::string check;
                auto rows = FileRows(dir.File("prefs.sqlite"), check);
                EXPECT_EQ(check, "ok");
                // All of the payout or none of it.
                using Rows = std::vector<std::pair<std::string, std::string>>;
                const Rows before{{"DozerData", "[]"}, {"TotalCoins", "10"}};
                const Rows after{{"DozerData", spread ? table : "[1]"}, {"TotalCoins", "25"}};
                // Either state is accepted whatever the store returned, because a commit reported
                // as failed, say at its sync, may still have reached the file. A mix such as 25
                // coins with the old "[]" is what must not happen.
                EXPECT_TRUE(rows == before || rows == after) << rows.size();
            }
        }
    }
    // Guards against the loops passing without a single fault, which would prove nothing.
    EXPECT_GT(injected, 0);
    std::printf("payout under faults: %d failures injected\n", injected);
}

TEST_F(PrefStoreFaultTest, AFaultWhileCreatingTheStoreLeavesAFileThatOpensLater) {
    int injected = 0;
    for (int code : {SQLITE_FULL, SQLITE_IOERR}) {
        // Here the counter is armed before Open, so the first n writes of creating the file
        // succeed and the next one fails. The larger n are, the later the failure falls.
        for (int n = 0; n < 8; ++n) {
            SCOPED_TRACE(std::to_string(code) + " write " + std::to_string(n));
            TempDir dir;
            errors.clear();
            g_faults = {};
            g_faults.failCode = code;
            g_faults.writesLeft = n;
            {
                PrefStore store;
                const bool opened = store.Open(dir.path);
                store.SetInt("TotalCoins", 3);
                EXPECT_EQ(store.GetInt("TotalCoins"), 3); // memory holds it either way
                // The fault may strike in Open or only in SetInt; in both cases a single line is
                // expected.
                if (!opened || !store.Persistent()) {
                    EXPECT_EQ(errors.size(), 1u);
                }
            }
            injected += g_faults.failures;
            // The first store is gone by now, and the second must open without faults whatever
            // half-made file it finds.
            g_faults = {};
            PrefStore later;
            EXPECT_TRUE(later.Open(dir.path));
            // The default of -1 marks an absent key: the value was saved in full or not at all.
            const int total = later.GetInt("TotalCoins", -1);
            EXPECT_TRUE(total == 3 || total == -1) << total;
        }
    }
    EXPECT_GT(injected, 0);
    std::printf("store creation under faults: %d failures injected\n", injected);
}

TEST_F(PrefStoreFaultTest, AnUnwritableFolderKeepsTheStoredValuesReadable) {
    TempDir dir;
    {
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        store.SetInt("CurrentLevelIndex", 7);
    }
    // Switched on only after the first store has closed, so the 7 is already on disk when journal
    // files can no longer be opened.
    g_faults.failJournalOpen = true;
    PrefStore store;
    // Open reports failure, yet the values it could read must still be served.
    EXPECT_FALSE(store.Open(dir.path));
    EXPECT_EQ(store.GetInt("CurrentLevelIndex"), 7);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(PrefStoreFaultTest, AFileDeletedWhileRunningIsWrittenAgainFromMemory) {
    for (bool transaction : {false, true}) {
        SCOPED_TRACE(transaction);
        TempDir dir;
        errors.clear();
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        store.SetInt("CurrentLevelIndex", 4);
        store.SetInt("TotalCoins", 120);
        store.SetString("DozerData", "[]");
        const std::string file = dir.File("prefs.sqlite");
        // On POSIX systems a removed file stays usable through handles already open, so writes
        // could go on succeeding into a file no one can find again. The store has to notice this
        // itself.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
        if (transaction)
            store.Transaction([&] { store.SetInt("TotalCoins", 130); });
        else
            store.SetInt("TotalCoins", 130);
        // Asserted because the next line reads errors[0].
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("removed or replaced"), std::string::npos) << errors[0];
        // Unlike after a full disk, the store recovers: the file exists again and later values are
        // kept.
        EXPECT_TRUE(store.Persistent());
        store.Close();

        PrefStore next;
        ASSERT_TRUE(next.Open(dir.path));
        // Only TotalCoins was set after the deletion, so this value and the "[]" can have come
        // only from memory.
        EXPECT_EQ(next.GetInt("CurrentLevelIndex"), 4);
        EXPECT_EQ(next.GetInt("TotalCoins"), 130);
        EXPECT_EQ(next.GetString("DozerData"), "[]");
    }
}

TEST_F(PrefStoreFaultTest, AStoredCountThatIsNoIntegerIsReportedAndLeftAsStored) {
    // Written by another tool or by hand: an integer beyond 32 bits, a
    // fraction, and a text where a count belongs (read with GetWholeInt). Each
    // reads as absent with one error line, and the next payout leaves it.
    struct Case {
        const char* key;
        const char* sql; // the stored value as SQL
        bool whole;      // read with GetWholeInt, else GetInt
        // The file's value as SQLite converts it to text, expected unchanged at the end.
        const char* stored;
        // What the error line must say after the quoted key.
        const char* line;
    };
    // The first value is 2^40, well past the 32-bit limit of 2147483647. The last is a fraction
    // type with a whole value: it is refused all the same, and the line prints it as 7 while the
    // file's text reads 7.0.
    const Case cases[] = {
        {"TotalCoins", "1099511627776", false, "1099511627776", "holds 1099511627776, beyond a 32-bit integer"},
        {"TotalCoins", "20.9", false, "20.9", "holds 20.9, not a whole number"},
        {"TotalCoins", "'20'", true, "20", "holds the text \"20\", not an integer"},
        {"CurrentLevelIndex", "'2'", true, "2", "holds the text \"2\", not an integer"},
        {"CurrentLevelIndex", "7.0", true, "7.0", "holds 7, not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.sql);
        TempDir dir;
        {
            sqlite3* db = nullptr;
            // This goes through the fault VFS as well, but no fault is armed in this test.
            sqlite3_open(dir.File("prefs.sqlite").c_str(), &db);
            // A sound value beside the bad one, to show that one unusable entry does not spoil the
            // others.
            const std::string other = std::string(c.key) == "TotalCoins" ? "CurrentLevelIndex" : "TotalCoins";
            // The value column has no declared type, so SQLite keeps each value as given. An
            // INTEGER column would turn the text '20' into a number and the case would vanish.
            const std::string sql = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
                                    "INSERT INTO prefs VALUES ('" +
                                    std::string(c.key) + "', " + c.sql + "), ('" + other + "', 3);";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        errors.clear();
        PrefStore store;
        ASSERT_TRUE(store.Open(dir.path));
        EXPECT_EQ(store.GetInt(std::string(c.key) == "TotalCoins" ? "CurrentLevelIndex" : "TotalCoins"), 3);
        EXPECT_EQ(c.whole ? store.GetWholeInt(c.key, -1) : store.GetInt(c.key, -1), -1);
        // Read a second time on purpose: the result is the same, and the count below shows that no
        // second line was logged.
        EXPECT_EQ(c.whole ? store.GetWholeInt(c.key, -1) : store.GetInt(c.key, -1), -1);
        ASSERT_EQ(errors.size(), 1u) << "one line, however often it is read";
        EXPECT_NE(errors[0].find("\"" + std::string(c.key) + "\" " + c.line), std::string::npos) << errors[0];
        store.SetInt(c.key, 50); // the next payout
        // The refused write adds a line of its own, separate from the one for reading.
        EXPECT_EQ(errors.size(), 2u);
        store.Close();
        std::string check;
        // Without this flag a deleted row would pass unnoticed, since the loop would never compare
        // anything.
        bool found = false;
        for (const auto& [key, value] : FileRows(dir.File("prefs.sqlite"), check))
            if (key == c.key) {
                found = true;
                EXPECT_EQ(value, c.stored);
            }
        EXPECT_TRUE(found);
    }
}

} // namespace
} // namespace dr::test
