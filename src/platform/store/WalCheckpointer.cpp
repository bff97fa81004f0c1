#include "platform/store/WalCheckpointer.h"

#include <sqlite3.h>

#include <utility>

namespace dr {
namespace {

constexpr int kBusyTimeoutMs = 250;

/// The checkpoint connection: read-write, never creating the file (a file
/// that has gone is not made again here; the store notices it itself).
sqlite3* OpenConnection(const std::string& path, std::string& failure) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        failure = db ? sqlite3_errmsg(db) : "cannot open the file";
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // One read opens the connection's view of the log before the first copy.
    if (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failure = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

} // namespace

WalCheckpointer::WalCheckpointer(std::string path) : m_path(std::move(path)) {}

WalCheckpointer::~WalCheckpointer() { Stop(); }

void WalCheckpointer::Request() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requested = true;
    if (!m_started) {
        m_started = true;
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

void WalCheckpointer::WaitIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_started || (!m_requested && !m_running); });
}

void WalCheckpointer::Stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) return;
        m_stop = true;
        m_requested = false;
        thread = std::move(m_thread);
    }
    m_wake.notify_one();
    thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = false;
    m_idle.notify_all();
}

int WalCheckpointer::Completed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_completed;
}

std::string WalCheckpointer::TakeFailure() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_failure, std::string());
}

void WalCheckpointer::Run() {
    sqlite3* db = nullptr;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_requested; });
        if (m_stop) break;
        m_requested = false;
        m_running = true;
        lock.unlock();

        std::string failure;
        if (!db) db = OpenConnection(m_path, failure);
        bool copied = false;
        if (db) {
            // Passive: copies what no reader still needs and waits for nobody.
            // Busy means another copy holds the log; the next request retries.
            const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            copied = rc == SQLITE_OK;
            if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
                failure = sqlite3_errmsg(db);
                sqlite3_close_v2(db); // opened afresh for the next request
                db = nullptr;
            }
        }

        lock.lock();
        m_running = false;
        if (copied) ++m_completed;
        if (!failure.empty()) m_failure = failure;
        m_idle.notify_all();
    }
    m_running = false;
    lock.unlock();
    // Not the store's last connection: closing it copies nothing and leaves
    // the log in place.
    sqlite3_close_v2(db);
}

} // namespace dr
