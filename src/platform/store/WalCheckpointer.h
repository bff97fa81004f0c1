#pragma once
// Copies the preference store's write-ahead log back into the store file, on
// a thread and a connection of its own.
//
// Left to itself, SQLite makes that copy (a checkpoint) inside the commit
// that takes the log past 1,000 pages, syncing the log and the file to disk
// on the way: that one commit took 5 to 10 ms here, once in about sixteen
// saves of a full coin table, in the frame of the save. The store turns the
// automatic copy off and calls Request after such a commit instead. The copy
// here is passive: it takes no lock the game's connection waits for, and it
// skips what it cannot take (the next request copies it).
//
// A process killed during a copy loses nothing: the log stays the record of
// every commit until the file holds them all, and the next open finishes the
// copy. The thread starts at the first request, so a store whose log never
// grows that far never has one.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace dr {

class WalCheckpointer {
  public:
    /// `path`: the store file, in WAL mode, that the caller keeps open.
    explicit WalCheckpointer(std::string path);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    /// Asks for a copy and returns at once. Requests made while a copy runs
    /// are served by one more copy after it.
    void Request();
    /// Waits until no copy is running or asked for.
    void WaitIdle();
    /// Waits for a running copy, then ends the thread and its connection.
    /// Nothing is copied after it; a later Request starts again.
    void Stop();

    /// Copies completed so far.
    int Completed() const;
    /// The reason of the latest copy that failed since the last call, or
    /// empty; taking it clears it.
    std::string TakeFailure();

  private:
    void Run();

    const std::string m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::thread m_thread;
    bool m_started = false; ///< the thread runs (guarded by the mutex, unlike m_thread)
    bool m_requested = false;
    bool m_running = false;
    bool m_stop = false;
    int m_completed = 0;
    std::string m_failure;
};

} // namespace dr
