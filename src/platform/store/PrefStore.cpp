#include "platform/store/PrefStore.h"

#include "platform/core/Log.h"
#include "platform/store/DataDirectory.h"
#include "platform/store/WalCheckpointer.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <variant>

namespace dr {
namespace {

using Value = std::variant<int, std::string>;

constexpr int kBusyTimeoutMs = 250;
/// The log's length, in pages, from which a commit asks for a copy back into
/// the file (SQLite's own threshold for the copy it would make in the commit).
constexpr int kCheckpointPages = 1000;

/// True for a stored integer that a 32-bit value cannot hold.
bool IntegerUnfit(sqlite3_stmt* stmt, int col) {
    if (sqlite3_column_type(stmt, col) != SQLITE_INTEGER) return false;
    const sqlite3_int64 v = sqlite3_column_int64(stmt, col);
    return v < INT32_MIN || v > INT32_MAX;
}

/// A stored number this store cannot hold (an integer beyond 32 bits, a
/// fraction), as the error line names it; empty for any other value.
std::string Unfit(sqlite3_stmt* stmt, int col) {
    if (IntegerUnfit(stmt, col))
        return std::to_string(sqlite3_column_int64(stmt, col)) + ", beyond a 32-bit integer";
    if (sqlite3_column_type(stmt, col) == SQLITE_FLOAT) {
        std::ostringstream text;
        text << std::setprecision(15) << sqlite3_column_double(stmt, col);
        return text.str() + ", not a whole number";
    }
    return {};
}

/// The column's value as one of the two kinds, or nothing for other types
/// (and for integers beyond 32 bits, which IntegerUnfit tells apart).
std::optional<Value> ColumnValue(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        if (IntegerUnfit(stmt, col)) return std::nullopt;
        return Value{static_cast<int>(sqlite3_column_int64(stmt, col))};
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        const int bytes = sqlite3_column_bytes(stmt, col);
        return Value{std::string(text ? text : "", static_cast<size_t>(bytes))};
    }
    default:
        return std::nullopt;
    }
}

std::string ColumnKey(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}

void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

/// Binds `text` without copying it: it must stay unchanged until the
/// statement is reset (a StatementReset in the same scope).
void BindTextInPlace(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

/// Binds either kind of value in place (see BindTextInPlace).
void BindValueInPlace(sqlite3_stmt* stmt, int index, const Value& value) {
    if (const int* i = std::get_if<int>(&value))
        sqlite3_bind_int(stmt, index, *i);
    else
        BindTextInPlace(stmt, index, std::get<std::string>(value));
}

/// Resets a statement when a step sequence ends, however it ends.
/// Holds the statement slot, not the statement: a failure inside the scope
/// closes the store, finalizes the statement and empties the slot.
struct StatementReset {
    sqlite3_stmt*& stmt;
    ~StatementReset() {
        if (!stmt) return;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

/// `file:` URI of a path, with the characters URIs reserve escaped.
std::string FileUri(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20) {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

nlohmann::json ToJson(const Value& v) {
    if (const int* i = std::get_if<int>(&v)) return *i;
    return std::get<std::string>(v);
}

} // namespace

struct PrefStore::Impl {
    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_stmt* all = nullptr;
    sqlite3_stmt* clear = nullptr;
    bool reported = false;
    int transactionDepth = 0;
    bool pending = false; ///< a transaction is left open, to be committed (TransactionPending)
    /// FreeRoomPending left a transaction open with `roomKey` cleared in the
    /// file, for the next TransactionPending to continue; anything else rolls
    /// it back.
    bool roomOpen = false;
    std::string roomKey;
    bool loaded = false; ///< the file's values were read in full at open
    std::map<std::string, Value> memory;
    /// While a transaction runs: the value each key written in it had before
    /// (nothing: absent), put back in memory if the transaction is abandoned.
    /// Only the keys written are kept, and their old values are moved here,
    /// not copied: a transaction over a large text copies nothing.
    std::map<std::string, std::optional<Value>> undo;
    /// Keys whose stored integer does not fit 32 bits: they read as absent,
    /// and writes leave them as stored, so no payout overwrites the value.
    std::set<std::string> unfit;
    /// Copies the log into the file off the game's thread (WAL mode only).
    std::unique_ptr<WalCheckpointer> checkpointer;
    bool checkpointFailureReported = false;

    ~Impl() {
        CommitOpen();
        CloseDb();
    }

    /// Writes the open transaction's changed pages out, uncommitted.
    bool FlushOpen() {
        AbandonRoom();
        if (!pending || !db) return db != nullptr;
        const int rc = sqlite3_db_cacheflush(db);
        // Busy: a page could not be written now; the commit writes it.
        if (rc != SQLITE_OK && rc != SQLITE_BUSY) Fail("cannot write a transaction's pages");
        return db != nullptr;
    }

    /// Commits the transaction TransactionPending left open, if any.
    bool CommitOpen() {
        AbandonRoom();
        if (!pending) return db != nullptr;
        pending = false;
        if (db && !Exec("COMMIT")) Fail("cannot commit a transaction");
        if (db) DataDirectory::Sync();
        return db != nullptr;
    }

    /// Rolls back what FreeRoomPending left open: the file keeps the key's
    /// stored value.
    void AbandonRoom() {
        if (!roomOpen) return;
        roomOpen = false;
        if (db && !Exec("ROLLBACK")) Fail("cannot roll back a transaction");
    }

    bool FreeRoom(const std::string& key) {
        if (transactionDepth > 0) return db != nullptr;
        CommitOpen();
        RecreateIfMoved();
        if (!db || !Writable(key)) return db != nullptr;
        if (!Exec("BEGIN IMMEDIATE")) {
            Fail("cannot start a transaction");
            return false;
        }
        StatementReset reset{clear};
        BindText(clear, 1, key);
        if (sqlite3_step(clear) != SQLITE_DONE) {
            Fail("cannot store \"" + key + "\""); // the close rolls the clear back
            return false;
        }
        roomOpen = true;
        roomKey = key;
        return true;
    }

    /// Stores the memory copy of `key` in the file again (or removes the key).
    void StoreFromMemory(const std::string& key) {
        const auto it = memory.find(key);
        sqlite3_stmt*& stmt = it == memory.end() ? del : put;
        StatementReset reset{stmt};
        BindText(stmt, 1, key);
        if (it != memory.end()) BindValueInPlace(stmt, 2, it->second);
        if (sqlite3_step(stmt) != SQLITE_DONE) Fail("cannot store \"" + key + "\"");
    }

    /// Runs `writes` in one transaction, committed at once or left open.
    bool RunTransaction(const std::function<void()>& writes, bool commit) {
        if (transactionDepth > 0) {
            writes();
            return db != nullptr;
        }
        // A pending transaction continues the one FreeRoomPending opened.
        const bool continuing = roomOpen && !commit && db;
        if (continuing) {
            roomOpen = false;
        } else {
            CommitOpen();
            RecreateIfMoved();
            if (db && !Exec("BEGIN IMMEDIATE")) Fail("cannot start a transaction");
        }
        undo.clear();
        transactionDepth = 1;
        try {
            writes();
            // The key made room for and not written: its value goes back.
            if (continuing && db && !undo.count(roomKey)) StoreFromMemory(roomKey);
        } catch (...) {
            transactionDepth = 0;
            if (db && !Exec("ROLLBACK")) Fail("cannot roll back a transaction");
            Undo();
            throw;
        }
        transactionDepth = 0;
        undo.clear();
        if (!db) return false;
        pending = true;
        return commit ? CommitOpen() : true;
    }

    void CloseDb() {
        pending = false; // an open transaction is rolled back by the close
        roomOpen = false;
        for (sqlite3_stmt** s : {&get, &put, &del, &all, &clear}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        // The copy's connection goes first, so that this one is the file's
        // last: its close copies the log into the file and removes the log.
        if (checkpointer) checkpointer->Stop();
        checkpointer.reset();
        // An open transaction is rolled back by the close: all or none.
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    /// Reports the first failure of this store, then drops the file for the
    /// rest of the session.
    void Fail(const std::string& what) {
        if (!reported) {
            reported = true;
            const std::string reason = db ? sqlite3_errmsg(db) : "no connection";
            Log::EngineError("Preference store " + path + ": " + what + " (" + reason +
                             "); preferences are kept in memory only for this session");
        }
        CloseDb();
    }

    /// After every commit in WAL mode, with the log's length in pages.
    static int AfterCommit(void* self, sqlite3*, const char*, int pages) {
        Impl& s = *static_cast<Impl*>(self);
        if (!s.checkpointer) return SQLITE_OK;
        const std::string failure = s.checkpointer->TakeFailure();
        if (!failure.empty() && !s.checkpointFailureReported) {
            s.checkpointFailureReported = true;
            Log::EngineError("Preference store " + s.path + ": cannot copy the journal into the file (" + failure +
                             "); the journal keeps every value and grows until the copy succeeds");
        }
        if (pages >= kCheckpointPages) s.checkpointer->Request();
        return SQLITE_OK;
    }

    bool Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    /// True when the file's journal is the write-ahead log.
    bool JournalIsWal() {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &q, nullptr) != SQLITE_OK) return false;
        bool wal = false;
        if (sqlite3_step(q) == SQLITE_ROW) {
            const unsigned char* mode = sqlite3_column_text(q, 0);
            wal = mode && std::string(reinterpret_cast<const char*>(mode)) == "wal";
        }
        sqlite3_finalize(q);
        return wal;
    }

    bool Prepare(const char* sql, sqlite3_stmt** stmt) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
    }

    /// Reads every row of `stmt` (key, value) into `out`. False on a read error.
    bool ReadAll(sqlite3_stmt*& stmt, std::map<std::string, Value>& out) {
        StatementReset reset{stmt};
        out.clear();
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) return true;
            if (rc != SQLITE_ROW) return false;
            if (auto v = ColumnValue(stmt, 1))
                out[ColumnKey(stmt, 0)] = std::move(*v);
            else if (std::string what = Unfit(stmt, 1); !what.empty())
                NoteUnfit(ColumnKey(stmt, 0), what);
        }
    }

    void NoteUnfit(const std::string& key, const std::string& what) {
        if (!unfit.insert(key).second) return;
        Log::EngineError("Preference store " + path + ": \"" + key + "\" holds " + what +
                         "; it reads as absent and is left as stored");
    }

    /// Refuses a write to a key whose stored value is left untouched.
    bool Writable(const std::string& key) {
        if (!unfit.count(key)) return true;
        Log::EngineError("Preference store " + path + ": \"" + key +
                         "\" is not written, its stored value is left as it is");
        return false;
    }

    /// True when the file this connection writes is no longer the one at the
    /// store's path (deleted or replaced while the game runs): every write
    /// would go to an unlinked file and be lost at the next launch.
    bool FileMoved() {
        if (!db) return false;
        int moved = 0;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
        return moved != 0;
    }

    /// Before a write: a store whose file has gone is created again at its
    /// path and given every value held in memory, so nothing earned is lost.
    void RecreateIfMoved() {
        if (transactionDepth > 0 || !FileMoved()) return;
        Log::EngineError("Preference store " + path +
                         ": the file was removed or replaced while the game ran; it is written again from the "
                         "values in memory");
        const std::map<std::string, Value> values = memory;
        CloseDb();
        loaded = false;
        const std::string failure = OpenDb();
        if (!failure.empty()) {
            memory = values;
            Fail(failure);
            return;
        }
        // The new file may hold what another process put there; the values of
        // this session win, the others stay.
        for (const auto& [key, value] : values) memory[key] = value;
        if (!Exec("BEGIN IMMEDIATE")) {
            Fail("cannot write the file again");
            return;
        }
        for (const auto& [key, value] : values) {
            StatementReset reset{put};
            BindText(put, 1, key);
            BindValueInPlace(put, 2, value);
            if (sqlite3_step(put) != SQLITE_DONE) {
                Fail("cannot write the file again");
                return;
            }
        }
        if (!Exec("COMMIT")) Fail("cannot write the file again");
    }

    /// Opens the file and loads it. Touches nothing in the file before the file
    /// has been read in full; returns the failure text, empty on success.
    std::string OpenDb() {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) return "cannot open the file";
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);

        // Reading the schema checks the header: "file is not a database" ends here.
        sqlite3_stmt* probe = nullptr;
        if (!Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", &probe))
            return "cannot read the file";
        const bool readable = sqlite3_step(probe) == SQLITE_ROW;
        const int tables = readable ? sqlite3_column_int(probe, 0) : 0;
        sqlite3_finalize(probe);
        if (!readable) return "cannot read the file";

        if (tables == 1) {
            if (!Prepare("SELECT key, value FROM prefs", &all)) return "the file holds an unknown table layout";
            if (!ReadAll(all, memory)) return "cannot read the stored values";
            loaded = true;
        } else {
            if (!Exec("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID"))
                return "cannot create the store";
            if (!Prepare("SELECT key, value FROM prefs", &all)) return "cannot read the store";
            loaded = true;
        }
        // The journal mode outlives a failure silently: a file system without
        // shared memory keeps the rollback journal, synced in full (it needs
        // that to stay whole). In WAL mode a commit is in the journal once it
        // returns, which a killed process cannot take back; the disk sync is
        // left to the checkpoints.
#ifdef __EMSCRIPTEN__
        // One file, so that each copy to IndexedDB holds a whole committed state.
        Exec("PRAGMA journal_mode = DELETE");
        const bool wal = false;
#else
        const bool wal = Exec("PRAGMA journal_mode = WAL") && JournalIsWal();
#endif
        if (!Exec(wal ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL"))
            return "cannot configure the store";
        // The log is copied back into the file on a thread of its own, not
        // in the commit that fills it (the hook replaces SQLite's own copy).
        // A library built without threads keeps SQLite's.
        if (wal && sqlite3_threadsafe() != 0) {
            checkpointer = std::make_unique<WalCheckpointer>(path);
            sqlite3_wal_hook(db, &Impl::AfterCommit, this);
        }

        if (!Prepare("SELECT value FROM prefs WHERE key = ?1", &get) ||
            !Prepare("INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                     &put) ||
            !Prepare("DELETE FROM prefs WHERE key = ?1", &del) ||
            !Prepare("UPDATE prefs SET value = NULL WHERE key = ?1", &clear))
            return "cannot prepare the store's statements";
        // Taking the write lock finds a file that reads but cannot be written.
        if (!Exec("BEGIN IMMEDIATE") || !Exec("ROLLBACK")) return "cannot write the file";
        return {};
    }

    /// After a failed open: reads what the file holds without writing anything
    /// (no journal, no lock files), so a store in a read-only folder still
    /// starts from the stored values.
    void Salvage() {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) return;
        sqlite3* ro = nullptr;
        const std::string uri = FileUri(path) + "?mode=ro&immutable=1";
        if (sqlite3_open_v2(uri.c_str(), &ro, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(ro, "SELECT key, value FROM prefs", -1, &stmt, nullptr) == SQLITE_OK) {
                std::map<std::string, Value> values;
                if (ReadAll(stmt, values)) memory = std::move(values);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close_v2(ro);
    }

    /// Inside a transaction, keeps the value `key` has before its first
    /// write in it. The caller replaces or erases the key's value next.
    void RememberBefore(const std::string& key) {
        if (transactionDepth == 0) return;
        auto [slot, first] = undo.try_emplace(key);
        if (!first) return;
        if (auto it = memory.find(key); it != memory.end()) slot->second = std::move(it->second);
    }

    /// Puts back the values of the keys an abandoned transaction wrote.
    void Undo() {
        for (auto& [key, value] : undo) {
            if (value)
                memory[key] = std::move(*value);
            else
                memory.erase(key);
        }
        undo.clear();
    }

    void Write(const std::string& key, Value value) {
        if (!Writable(key)) return;
        if (transactionDepth == 0) CommitOpen();
        RecreateIfMoved();
        RememberBefore(key);
        Value& held = memory[key];
        held = std::move(value);
        if (!db) return;
        // Bound from the memory copy, which stays as it is until the reset.
        StatementReset reset{put};
        BindText(put, 1, key);
        BindValueInPlace(put, 2, held);
        if (sqlite3_step(put) != SQLITE_DONE) Fail("cannot store \"" + key + "\"");
        if (transactionDepth == 0 && db) DataDirectory::Sync();
    }

    /// The stored value of `key`: from the file while it is healthy (the
    /// memory copy follows it), else from memory.
    std::optional<Value> Read(const std::string& key) {
        AbandonRoom();
        if (db) {
            StatementReset reset{get};
            BindText(get, 1, key);
            const int rc = sqlite3_step(get);
            if (rc == SQLITE_ROW) {
                if (std::string what = Unfit(get, 0); !what.empty()) NoteUnfit(key, what);
                auto v = ColumnValue(get, 0);
                if (!v) {
                    memory.erase(key);
                } else if (auto it = memory.find(key); it == memory.end()) {
                    memory.emplace(key, *v);
                } else if (it->second != *v) {
                    it->second = *v; // the memory copy is refreshed only when it differs
                }
                return v;
            }
            if (rc == SQLITE_DONE) {
                memory.erase(key);
                return std::nullopt;
            }
            Fail("cannot read \"" + key + "\"");
        }
        auto it = memory.find(key);
        if (it == memory.end()) return std::nullopt;
        return it->second;
    }
};

PrefStore::PrefStore() : m_impl(std::make_unique<Impl>()) {}
PrefStore::~PrefStore() = default;

bool PrefStore::Open(const std::string& dataDir) {
    Impl& s = *m_impl;
    s.CommitOpen();
    s.CloseDb();
    s.memory.clear();
    s.reported = false;
    s.loaded = false;
    s.unfit.clear();
    s.transactionDepth = 0;
    s.undo.clear();
    s.path = (std::filesystem::path(dataDir) / "prefs.sqlite").string();
    if (dataDir.empty()) {
        s.Fail("no data directory");
        return false;
    }
    const std::string failure = s.OpenDb();
    if (failure.empty()) return true;
    s.Fail(failure);
    if (!s.loaded) {
        s.memory.clear();
        s.Salvage();
    }
    return false;
}

void PrefStore::Close() {
    m_impl->CommitOpen();
    m_impl->CloseDb();
}

bool PrefStore::Persistent() const { return m_impl->db != nullptr; }

const std::string& PrefStore::Path() const { return m_impl->path; }

int PrefStore::GetInt(const std::string& key, int defaultValue) {
    auto v = m_impl->Read(key);
    if (v && std::holds_alternative<int>(*v)) return std::get<int>(*v);
    return defaultValue;
}

int PrefStore::GetWholeInt(const std::string& key, int defaultValue) {
    auto v = m_impl->Read(key);
    if (!v) return defaultValue;
    if (std::holds_alternative<int>(*v)) return std::get<int>(*v);
    if (m_impl->unfit.count(key)) return defaultValue;
    // A text where a count belongs ("20" written by hand or another tool): the
    // game cannot tell what it meant, so it is kept as it is.
    std::string text = std::get<std::string>(*v);
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    m_impl->NoteUnfit(key, "the text \"" + text + "\", not an integer");
    return defaultValue;
}

void PrefStore::SetInt(const std::string& key, int value) { m_impl->Write(key, Value{value}); }

std::string PrefStore::GetString(const std::string& key, const std::string& defaultValue) {
    auto v = m_impl->Read(key);
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(std::move(*v));
    return defaultValue;
}

void PrefStore::SetString(const std::string& key, const std::string& value) { m_impl->Write(key, Value{value}); }

void PrefStore::SetString(const std::string& key, std::string&& value) { m_impl->Write(key, Value{std::move(value)}); }

bool PrefStore::HasKey(const std::string& key) { return m_impl->Read(key).has_value(); }

void PrefStore::DeleteKey(const std::string& key) {
    Impl& s = *m_impl;
    if (!s.Writable(key)) return;
    if (s.transactionDepth == 0) s.CommitOpen();
    s.RecreateIfMoved();
    s.RememberBefore(key);
    s.memory.erase(key);
    if (!s.db) return;
    StatementReset reset{s.del};
    BindText(s.del, 1, key);
    if (sqlite3_step(s.del) != SQLITE_DONE) s.Fail("cannot delete \"" + key + "\"");
    if (s.transactionDepth == 0 && s.db) DataDirectory::Sync();
}

bool PrefStore::Transaction(const std::function<void()>& writes) { return m_impl->RunTransaction(writes, true); }

bool PrefStore::TransactionPending(const std::function<void()>& writes) { return m_impl->RunTransaction(writes, false); }

bool PrefStore::FreeRoomPending(const std::string& key) { return m_impl->FreeRoom(key); }

bool PrefStore::FlushPending() { return m_impl->FlushOpen(); }

bool PrefStore::CommitPending() { return m_impl->CommitOpen(); }

nlohmann::json PrefStore::Snapshot() {
    Impl& s = *m_impl;
    s.AbandonRoom();
    if (s.db) {
        std::map<std::string, Value> values;
        if (s.ReadAll(s.all, values))
            s.memory = std::move(values);
        else
            s.Fail("cannot read the stored values");
    }
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : s.memory) out[key] = ToJson(value);
    return out;
}

} // namespace dr
