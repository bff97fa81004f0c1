#pragma once
// The game's preference interface: one process-wide store (see PrefStore).
// The runner opens it on the data directory; before that it is memory-only.
#include "platform/store/PrefStore.h"

#include <functional>
#include <string>

namespace dr {

class Prefs {
  public:
    static PrefStore& Store();
    static int GetInt(const std::string& key, int defaultValue = 0) { return Store().GetInt(key, defaultValue); }
    static void SetInt(const std::string& key, int value) { Store().SetInt(key, value); }
    static std::string GetString(const std::string& key, const std::string& defaultValue = "") {
        return Store().GetString(key, defaultValue);
    }
    static void SetString(const std::string& key, const std::string& value) { Store().SetString(key, value); }
    static bool HasKey(const std::string& key) { return Store().HasKey(key); }
    static void DeleteKey(const std::string& key) { Store().DeleteKey(key); }
    /// The writes inside are stored together: all or none.
    static bool Transaction(const std::function<void()>& writes) { return Store().Transaction(writes); }
    /// Replaces the store (tests); returns the previous one's ownership to the caller's scope.
    static void Reset();
};

} // namespace dr
