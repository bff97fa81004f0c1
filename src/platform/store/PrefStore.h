#pragma once
// The persistent key/value preference store: integers and texts by key.
//
// Storage: one SQLite file, `prefs.sqlite`, in the data directory, WAL journal
// synced at checkpoints only: every write outside a transaction (and every
// transaction, whole) is committed to the journal before the call returns and
// survives the process being killed at any moment afterwards; a transaction
// left pending (TransactionPending) is committed, whole, by CommitPending or
// before the store's next write. A commit does not
// wait for the disk (that wait cost the level-end frames ~2.5 ms); only a loss
// of power or an OS crash can take back the latest commits, and then whole
// commits only, never half of one (the table and the payment stay together).
// Keys and values are always bound as statement parameters.
//
// Reads: while the store is healthy every read goes to the file (so a value is
// exactly what is stored). A copy of every value is kept in memory as well;
// it is what reads return once the store is degraded.
//
// Degraded mode: a store that cannot be opened, read or written (read-only
// folder, full disk, locked or corrupt file, "file is not a database") writes
// ONE error line to the engine log, then keeps working on the values in memory
// for the rest of the session. It never deletes, recreates or writes to a file
// it could not read; after the first failed write it stops touching the file
// altogether, so the file keeps the last state that was stored in full.
//
// A file deleted or replaced while the game runs is noticed before the next
// write (one error line); the store is then created again at its path from the
// values in memory, so the next launch starts from everything stored so far.
//
// Types: a key holds either an integer or a text, like the two kinds of the
// game's preference interface. Setting a key replaces its value whatever type
// it had. Reading a key with the other getter (GetInt on a text, GetString on
// an integer) gives the default, as if the key were absent; HasKey is true for
// both. Integers are 32-bit; values of other types written into the file by
// other tools read as absent. A stored integer beyond 32 bits or a fraction
// is reported in one error line, reads as absent and is never overwritten by
// this store; so is a text read with GetWholeInt, the getter of keys that
// hold only integers.
//
// The journal is copied back into the file (a checkpoint, with the disk
// syncs) by a WalCheckpointer on a thread and connection of its own, once it
// is 1,000 pages long, not inside the commit that made it so.
//
// Before Open the store is memory-only and silent (useful for tests).
// Everything else runs on the main thread.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace dr {

class PrefStore {
  public:
    PrefStore();
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    /// Opens (creating if needed) `dataDir/prefs.sqlite` and loads its values.
    /// Returns false, after one error line, when the store is degraded to
    /// memory-only; the values readable from the file, if any, are kept.
    /// Reopening closes the previous file first and forgets its values.
    bool Open(const std::string& dataDir);
    /// Closes the file; the values stay readable from memory.
    void Close();

    /// True while values are being stored in the file.
    bool Persistent() const;
    /// Full path of the store file (empty before Open).
    const std::string& Path() const;

    int GetInt(const std::string& key, int defaultValue = 0);
    /// GetInt for a key that holds only integers (a counter, a total): a text
    /// stored there is reported once, reads as the default, and the key is
    /// never written again in this session, so its stored value is kept.
    int GetWholeInt(const std::string& key, int defaultValue = 0);
    void SetInt(const std::string& key, int value);
    std::string GetString(const std::string& key, const std::string& defaultValue = "");
    void SetString(const std::string& key, const std::string& value);
    /// As above, taking the text over instead of copying it (for large texts).
    void SetString(const std::string& key, std::string&& value);
    bool HasKey(const std::string& key);
    void DeleteKey(const std::string& key);

    /// Runs `writes` (Set*/DeleteKey calls on this store) and commits them to
    /// the file together: all of them or none. Reads inside see the writes made
    /// so far. Returns true when the writes were committed to the file; false
    /// when the store is degraded (the writes are then applied in memory only,
    /// all of them, and the file keeps none). If `writes` throws, nothing is
    /// applied, in the file or in memory, and the exception propagates.
    /// Nested calls join the outermost transaction.
    bool Transaction(const std::function<void()>& writes);
    /// As Transaction, but the file's transaction is left open: the writes
    /// are made (reads see them) and committed by CommitPending(), or before
    /// anything else by the store's next write, transaction, Open or Close,
    /// or its destruction. A process killed before that has stored none of
    /// them. This puts a large write and its commit (the part that writes
    /// the journal) in two frames. Returns false when the store is degraded.
    bool TransactionPending(const std::function<void()>& writes);
    /// Makes room, in a frame of its own, for a large new value of `key`
    /// written by the next TransactionPending: opens the transaction that
    /// one continues and frees there the pages the stored value takes in
    /// the file (half the cost of writing a large text over another).
    /// Anything else the store is asked first (a read, a write, a commit,
    /// a close) rolls that back, so the file never holds the key without a
    /// value; a TransactionPending that does not write the key stores its
    /// value again. Memory and reads are unaffected. False when degraded.
    bool FreeRoomPending(const std::string& key);
    /// Writes the pages the open transaction changed out to the journal
    /// without committing them (a process killed now has stored none of
    /// them), so that the commit itself has little left to write; nothing
    /// when there is no open transaction. False when the store is degraded.
    bool FlushPending();
    /// Commits what TransactionPending left open (nothing when there is
    /// nothing); false when the store is degraded.
    bool CommitPending();

    /// Every key with its value: integers as JSON numbers, texts as strings
    /// (an object, sorted by key). For the headless runner's dump.
    nlohmann::json Snapshot();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dr
