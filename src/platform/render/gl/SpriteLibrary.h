#pragma once
// The built-in sprites, drawn procedurally on the CPU as RGBA8 images (first row
// at the top) for Renderer::RegisterSprite:
//   "circle"      a white disc with a soft rim (tint it with the image colour);
//   "coin"        a gold coin: rim, inner ring and a raised centre;
//   "haptic_off"  a white rounded button with a dark phone and vibration marks
//                 at its left end (the label sits on the rest), made for wide
//                 buttons about 2.6 : 1: the icon the settings show while the
//                 haptics switch is on;
//   "haptic_on"   the same phone, struck through, without the marks: the icon
//                 shown while the switch is off.
//   "sound_on"    the same button with a speaker and two sound waves;
//   "sound_off"   the speaker, struck through, without the waves;
//   "no_pass"     a red disc with a white bar across (a piece that lets nothing
//                 through);
//   "hand"        a white pointing hand with a dark rim, fingertip at the top
//                 centre (96 x 128).
// Pure CPU work; no GL.
#include <cstdint>
#include <string>
#include <vector>

namespace dr {

class SpriteLibrary {
  public:
    static const std::vector<std::string>& Names();
    /// The sprite is a round shape ("circle", "coin").
    static bool IsRound(const std::string& name);
    /// Draws the named sprite; false (and nothing written) for unknown names.
    static bool Make(const std::string& name, std::vector<std::uint8_t>& rgba, int& width, int& height);
};

} // namespace dr
