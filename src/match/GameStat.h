/*
 * Numbers the match states and gives each one a printable name from a table indexed by the state's
 * value. The table therefore has to keep the enumeration's order, without gaps.
 */
#pragma once
// The match state held in GameManager::currentGameState.
#include "platform/core/EnumNames.h"

#include <string>
#include <vector>

namespace dr {

enum class GameStat : int {
    START = 0,
    PLAYING = 1,
    OVER = 2,
    ANIMATIONEFFECT = 3,
    FINISH = 4,
    COMPLETED = 5,
    BONUS = 6,
    TRANSITION = 7,
};

template <> struct EnumNames<GameStat> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"START",  "PLAYING",   "OVER",  "ANIMATIONEFFECT",
                                                    "FINISH", "COMPLETED", "BONUS", "TRANSITION"};
        return names;
    }
};

/// "START", "PLAYING", ... ; "UNKNOWN" for a value outside the enumeration.
inline std::string GameStatName(GameStat s) {
    const auto& names = EnumNames<GameStat>::Names();
    // A negative value becomes a huge size_t here, so the single upper-bound test turns it away
    // along with values above 7.
    const auto i = static_cast<size_t>(s);
    return i < names.size() ? names[i] : std::string("UNKNOWN");
}

} // namespace dr
