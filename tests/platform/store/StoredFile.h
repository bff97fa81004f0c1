#pragma once
// What a store file holds, read without the store (as the next launch would).
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace dr::test {

/// The text `file` holds for `key`: "(absent)" without the key or a readable
/// file, "(not text)" for a value of another type.
inline std::string StoredText(const std::string& file, const std::string& key) {
    std::string value = "(absent)";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) {
                if (sqlite3_column_type(st, 0) != SQLITE_TEXT)
                    value = "(not text)";
                else
                    value.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                 static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return value;
}

/// A file's size, 0 when it is not there.
inline std::uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

} // namespace dr::test
