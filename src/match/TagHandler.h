#pragma once
// Tag names compared by trigger entries. Filled once before first use and never
// changed; no trigger spells a tag itself.
#include <string>

namespace dr {

class TagHandler {
  public:
    static inline const std::string PlayerTag = "Player";
    static inline const std::string WaterTag = "Water";
    static inline const std::string FloorTag = "Floor";
    static inline const std::string PaddleTag = "Paddle";
    static inline const std::string MultiplyTag = "Multiplier";
    static inline const std::string PickItemTag = "PickableItem";
    static inline const std::string BreackItemTag = "Breackable";
    static inline const std::string CabinTag = "Cabin";
    static inline const std::string ItemTag = "Item";
    static inline const std::string PipeTag = "Pipe";
    static inline const std::string BranchTag = "Branch";
    static inline const std::string CoinTag = "Coin";
};

/// Class-wide flags the scene's configuration may carry. Nothing reads them.
class Globals {
  public:
    static inline bool test = false;
};

} // namespace dr
