#include "app/GameView.h"

namespace dr {
std::unique_ptr<GameView> MakeGameView() { return nullptr; }
} // namespace dr
