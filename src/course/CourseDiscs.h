#pragma once
// What the course pieces that destroy discs (obstacles, the final block, bots)
// share: taking a disc out of the flying volley and the game-over check.
namespace dr {

class FireBall;
class GameObject;

namespace course {

/// When the launcher's `balls` holds the disc on `discObject`: removes it from
/// the list and destroys the object. Returns the disc taken (its memory stays
/// valid to the end of the frame), or null.
FireBall* TakeFlyingDisc(GameObject* discObject);
/// True when `balls` and `StackedBalls` together hold no live disc (false when
/// there is no launcher).
bool NoDiscLeft();
/// "Game Over" at error level and the game-over screen, when no disc is left.
void GameOverIfNoDiscLeft();
/// Tells the launcher a disc of its volley was destroyed on the way, so that a
/// volley whose last flying disc is gone still hands its pile over.
void ReportDiscDestroyed(FireBall* disc);

} // namespace course
} // namespace dr
