/*
 * Gives the linked particle system its start colour once, at Start. The three named choices share
 * one branch, and without a particle system nothing is changed.
 */
#include "course/ColorSwitcherProperties.h"

#include "platform/render/ParticleSystem.h"
#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(ColorSwitcherProperties) {
    t.Field("myColor", &ColorSwitcherProperties::myColor);
    t.Field("myParticle", &ColorSwitcherProperties::myParticle);
}

void ColorSwitcherProperties::Start() {
    ParticleSystem* particles = myParticle.Get();
    if (!particles) return;
    switch (myColor) {
    case ObjectColor::COLOR1:
    case ObjectColor::COLOR2:
    case ObjectColor::COLOR3:
        particles->startColor = Color{1, 1, 1, 1};
        break;
    default:
        break;
    }
}

} // namespace dr
