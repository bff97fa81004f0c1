#pragma once
// Caps on the number of physics bodies the game makes from a count a level
// may set without bound (a starting pile of 100,000, a x1,000,000 gate). The
// game's counts and labels keep the true number; only the bodies stop at the
// cap, so an absurd level stays playable instead of freezing the phone.
#include <cstddef>

namespace dr {

struct BodyCaps {
    /// Discs (and finale coins) in one volley or pile.
    static constexpr std::size_t kDiscsInFlight = 500;
    /// Coins lying on the coin machine's table (restored or thrown in).
    static constexpr std::size_t kCoinsOnTable = 2000;
    /// Objects riding on the runner's stack; the stack's count goes on beyond.
    static constexpr std::size_t kStackObjects = 500;
    /// Coins lying in a spinner block's pile; the pile's count goes on beyond.
    static constexpr std::size_t kPileCoins = 500;

    /// True while one more body fits beside `current` under `cap`.
    static constexpr bool Room(std::size_t current, std::size_t cap) { return current < cap; }
};

} // namespace dr
