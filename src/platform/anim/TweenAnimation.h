#pragma once
// A tween configured in a template: a looping spin of a block, a turn of a body.
// With autoPlay the tween is created and played at Start. Destroying the
// component kills its tween at once (the target keeps the pose it reached).
// With autoKill off the finished tween stays, so DORestart plays it again.
#include "platform/anim/Ease.h"
#include "platform/anim/LoopType.h"
#include "platform/anim/TweenHandle.h"
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

#include <string>
#include <vector>

namespace dr {

enum class TweenAnimationType { LocalRotate, Rotate, LocalMove, Move, Scale };

template <> struct EnumNames<TweenAnimationType> {
    static constexpr bool available = true;
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names{"LocalRotate", "Rotate", "LocalMove", "Move", "Scale"};
        return names;
    }
};

class TweenAnimation : public Component {
  public:
    TweenAnimationType animationType = TweenAnimationType::LocalRotate;
    Vec3 endValueV3{0, 0, 0};
    float duration = 1;
    float delay = 0;
    Ease easeType = kDefaultEase;
    int loops = 1; // -1 forever
    LoopType loopType = LoopType::Restart;
    bool isRelative = false;
    bool autoPlay = true;
    bool autoKill = true;

    /// Rewinds to the start values and plays (creates the tween if there is none).
    void DORestart();
    /// Kills the tween; the target stays where it is.
    void DOKill();
    /// Plays (creating the tween if needed) or resumes.
    void DOPlay();
    void DOPause();

    TweenHandle GetTween() const { return m_tween; }
    bool IsPlaying() const { return m_tween.IsPlaying(); }

    void Start() override;
    void OnDestroy() override;

  private:
    void CreateTween();
    TweenHandle m_tween;
};

} // namespace dr
