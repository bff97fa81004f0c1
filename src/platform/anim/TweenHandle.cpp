/*
 * Passes calls on a handle through to the tween it names. Each call looks the tween up again
 * through Get() and keeps no pointer, because the tween may have gone and its slot may hold
 * another one by the next call. When the lookup gives null, setters and controls do nothing and
 * queries answer false.
 */
#include "platform/anim/TweenHandle.h"

#include "platform/anim/Tween.h"
#include "platform/anim/TweenManager.h"

namespace dr {

Tween* TweenHandle::Get() const { return TweenManager::Get().Resolve(*this); }

// Returns the handle even when it is stale, so a chain of setters runs to its end without checks
// between the calls.
TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (Tween* t = Get()) t->SetEase(ease);
    return *this;
}
TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (Tween* t = Get()) t->SetDelay(seconds);
    return *this;
}
TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
    if (Tween* t = Get()) t->SetLoops(loops, type);
    return *this;
}
TweenHandle& TweenHandle::OnUpdate(std::function<void()> f) {
    if (Tween* t = Get()) t->OnUpdate(std::move(f));
    return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> f) {
    if (Tween* t = Get()) t->OnComplete(std::move(f));
    return *this;
}
TweenHandle& TweenHandle::SetRelative(bool relative) {
    if (Tween* t = Get()) t->SetRelative(relative);
    return *this;
}
TweenHandle& TweenHandle::SetUpdateUnscaled(bool unscaled) {
    if (Tween* t = Get()) t->SetUpdateUnscaled(unscaled);
    return *this;
}
TweenHandle& TweenHandle::SetAutoKill(bool autoKill) {
    if (Tween* t = Get()) t->SetAutoKill(autoKill);
    return *this;
}
TweenHandle& TweenHandle::SetLink(const Object* link) {
    if (Tween* t = Get()) t->SetLink(link);
    return *this;
}
void TweenHandle::Kill(bool complete) {
    if (Tween* t = Get()) t->Kill(complete);
}
bool TweenHandle::IsActive() const {
    const Tween* t = Get();
    return t && t->IsActive();
}
void TweenHandle::Pause() {
    if (Tween* t = Get()) t->Pause();
}
void TweenHandle::Play() {
    if (Tween* t = Get()) t->Play();
}
void TweenHandle::Restart() {
    if (Tween* t = Get()) t->Restart();
}
bool TweenHandle::IsPlaying() const {
    const Tween* t = Get();
    return t && t->IsPlaying();
}
// Also false once the tween is gone, so false does not mean it is still running; IsActive tells
// the two apart.
bool TweenHandle::IsComplete() const {
    const Tween* t = Get();
    return t && t->IsComplete();
}

} // namespace dr
