/*
 * Draws the built-in sprites from formulas instead of image files. Make picks a canvas size by
 * name, paints shapes onto it from back to front and writes the result out as RGBA8 bytes. Each
 * shape is a signed distance function, negative inside, which Canvas::Paint turns into
 * anti-aliased coverage and blends over what is already there. Shapes combine through their
 * distances: min joins them, max intersects them, and abs minus a width makes a ring.
 */
#include "platform/render/gl/SpriteLibrary.h"

#include "platform/core/Math.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace dr {

namespace {

// Coverage of a signed distance (negative inside) in pixels, one pixel of
// anti-aliasing.
float Coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

float CircleDistance(Vec2 p, Vec2 centre, float radius) { return glm::length(p - centre) - radius; }

// Measures to a box shrunk by the radius and then subtracts the radius, which rounds the corners.
// With half {10, 30} and radius 10, a point 10 to the right of the centre gives q = (10, -20) and
// distance 10 + 0 - 10 = 0, exactly on the edge. The radius should not exceed either half size.
float RoundedBoxDistance(Vec2 p, Vec2 centre, Vec2 half, float radius) {
    const Vec2 q = glm::abs(p - centre) - half + Vec2{radius};
    return glm::length(glm::max(q, Vec2{0})) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

// h is the position of the nearest point along the segment, clamped to its ends, which makes the
// ends round. a and b must differ, because their squared distance is the divisor.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b, float halfWidth) {
    const Vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - halfWidth;
}

// Holds straight, not premultiplied, colour as floats, row by row. Pixels start as white with zero
// alpha, so linear filtering at a shape's edge mixes in white, not black.
struct Canvas {
    int width, height;
    std::vector<Vec4> px;
    Canvas(int w, int h) : width(w), height(h), px(static_cast<std::size_t>(w * h), Vec4{1, 1, 1, 0}) {}
    // Paints colour over the pixels where the distance is negative ("over" blend).
    void Paint(const std::function<float(Vec2)>& distance, Vec4 colour) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The distance is taken at the pixel's centre. On the outline (distance 0)
                // coverage is 0.5; half a pixel further in it reaches 1, and half a pixel out it
                // reaches 0.
                const float a =
                    Coverage(distance(Vec2{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f})) * colour.w;
                if (a <= 0) continue;
                Vec4& d = px[static_cast<std::size_t>(y * width + x)];
                const float outA = a + d.w * (1 - a);
                // Dividing by the new alpha keeps the colour straight: half coverage over an empty
                // pixel stores the full paint colour with alpha 0.5, and over an opaque one an
                // even mix with alpha 1.
                const Vec3 rgb = (Vec3(colour) * a + Vec3(d) * d.w * (1 - a)) / std::max(outA, 1e-6f);
                d = Vec4{rgb, outA};
            }
    }
    // Replaces the caller's buffer contents and size. Channels are clamped and rounded, so 0.5
    // becomes 128.
    void Write(std::vector<std::uint8_t>& rgba, int& outWidth, int& outHeight) const {
        outWidth = width;
        outHeight = height;
        rgba.resize(px.size() * 4);
        for (std::size_t i = 0; i < px.size(); ++i)
            for (int c = 0; c < 4; ++c)
                rgba[i * 4 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(std::lround(std::clamp(px[i][c], 0.0f, 1.0f) * 255.0f));
    }
};

/// Ink of the settings icons.
constexpr Vec4 kIconInk{0.12f, 0.14f, 0.2f, 1};

/// The white rounded face the settings icons are drawn on.
void ButtonFace(Canvas& c) {
    // The half sizes stop one pixel short of the border, which leaves room for the soft edge. On a
    // 168 x 64 canvas the box is centred at (84, 32) with half size (83, 31) and radius 16.
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    c.Paint(
        [&](Vec2 p) {
            return RoundedBoxDistance(p, {w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, h * 0.25f);
        },
        {1, 1, 1, 1});
}

// Lengths scale with the canvas height, so the icon stays at the left of a wide canvas and the
// rest of the face is blank.
void Haptic(Canvas& c, bool on) {
    const float h = static_cast<float>(c.height);
    ButtonFace(c);
    const Vec4 ink = kIconInk;
    const Vec2 phone{h * 0.62f, h / 2};
    // The phone: an outlined rounded body with a screen.
    c.Paint([&](Vec2 p) { return RoundedBoxDistance(p, phone, {h * 0.14f, h * 0.27f}, h * 0.05f); }, ink);
    // The smaller white box over the dark one leaves the outline: at height 64, about 3.2 pixels
    // at the sides and 4.5 at top and bottom.
    c.Paint([&](Vec2 p) { return RoundedBoxDistance(p, phone, {h * 0.09f, h * 0.2f}, h * 0.02f); }, {1, 1, 1, 1});
    if (on) {
        for (float side : {-1.0f, 1.0f})
            for (int k = 0; k < 2; ++k) {
                // Two strokes on each side of the phone, 0.24 and 0.34 heights from its middle,
                // about 15 and 22 pixels at height 64.
                const float x = phone.x + side * h * (0.24f + 0.1f * static_cast<float>(k));
                c.Paint([&](Vec2 p) { return SegmentDistance(p, {x, h * 0.36f}, {x, h * 0.64f}, h * 0.025f); }, ink);
            }
    } else {
        c.Paint(
            [&](Vec2 p) {
                return SegmentDistance(p, phone + Vec2{-h * 0.3f, h * 0.3f}, phone + Vec2{h * 0.3f, -h * 0.3f},
                                       h * 0.04f);
            },
            {0.85f, 0.15f, 0.12f, 1});
    }
}

void Speaker(Canvas& c, bool on) {
    const float h = static_cast<float>(c.height);
    ButtonFace(c);
    const Vec4 ink = kIconInk;
    const Vec2 centre{h * 0.3f, h / 2};
    // The speaker: a small box and a cone opening to the right.
    c.Paint([&](Vec2 p) { return RoundedBoxDistance(p, centre, {h * 0.06f, h * 0.09f}, h * 0.02f); }, ink);
    c.Paint(
        [&](Vec2 p) {
            const float x0 = centre.x, x1 = centre.x + h * 0.16f;
            const float u = std::clamp((p.x - x0) / (x1 - x0), 0.0f, 1.0f);
            // The largest of three edge distances is negative only inside all of them. The cone's
            // half height grows with u from 0.09 to 0.22 heights, about 6 to 14 pixels at height
            // 64.
            return std::max({x0 - p.x, p.x - x1, std::abs(p.y - centre.y) - h * (0.09f + 0.13f * u)});
        },
        ink);
    if (on) {
        // Two sound waves: arcs to the right of the cone.
        for (float r : {h * 0.26f, h * 0.36f})
            c.Paint(
                [&, r](Vec2 p) {
                    const Vec2 d = p - centre;
                    // A ring around the speaker's centre, cut by a wedge: the second term keeps
                    // only points to the right and within about 42 degrees of the horizontal.
                    return std::max(std::abs(glm::length(d) - r) - h * 0.025f, std::abs(d.y) - d.x * 0.9f);
                },
                ink);
    } else {
        c.Paint(
            [&](Vec2 p) {
                // Shifts the slash right so that it crosses the box and the cone together.
                const Vec2 m = centre + Vec2{h * 0.08f, 0};
                return SegmentDistance(p, m + Vec2{-h * 0.24f, h * 0.28f}, m + Vec2{h * 0.24f, -h * 0.28f}, h * 0.04f);
            },
            {0.85f, 0.15f, 0.12f, 1});
    }
}

} // namespace

const std::vector<std::string>& SpriteLibrary::Names() {
    // Each name here has a branch in Make, and a new sprite needs an entry in both places.
    static const std::vector<std::string> names{"circle", "coin", "haptic_on", "haptic_off", "sound_on", "sound_off", "no_pass", "hand"};
    return names;
}

bool SpriteLibrary::IsRound(const std::string& name) { return name == "circle" || name == "coin"; }

// Returns false for an unknown name and then leaves the output arguments untouched.
bool SpriteLibrary::Make(const std::string& name, std::vector<std::uint8_t>& rgba, int& width, int& height) {
    if (name == "circle") {
        Canvas c(64, 64);
        c.Paint([](Vec2 p) { return CircleDistance(p, {32, 32}, 31); }, {1, 1, 1, 1});
        c.Write(rgba, width, height);
    } else if (name == "coin") {
        Canvas c(96, 96);
        const Vec2 m{48, 48};
        c.Paint([&](Vec2 p) { return CircleDistance(p, m, 46); }, {0.78f, 0.52f, 0.08f, 1});
        c.Paint([&](Vec2 p) { return CircleDistance(p, m, 40); }, {1.0f, 0.84f, 0.22f, 1});
        // Taking abs turns the circle's edge into a band, here between the radii 27.5 and 32.5.
        c.Paint([&](Vec2 p) { return std::abs(CircleDistance(p, m, 30)) - 2.5f; }, {0.85f, 0.6f, 0.1f, 1});
        // Adding {6, -6} to the point moves the circle the opposite way, to (42, 54). Its alpha of
        // 0.8 lets a fifth of the gold below show through.
        c.Paint([&](Vec2 p) { return CircleDistance(p + Vec2{6, -6}, m, 12); }, {1.0f, 0.95f, 0.6f, 0.8f});
        c.Write(rgba, width, height);
    } else if (name == "haptic_on" || name == "haptic_off") {
        Canvas c(168, 64);
        // The settings show "haptic_off" while the switch is on (its stored
        // value is not 0) and "haptic_on" while it is 0, so the art follows the
        // state the player sees: a vibrating phone while haptics are on.
        Haptic(c, name == "haptic_off");
        c.Write(rgba, width, height);
    } else if (name == "hand") {
        // A pointing hand, fingertip at the top centre: a dark rim, then the white hand.
        Canvas c(96, 128);
        // The smallest of the three distances merges the parts into one outline. grow widens sizes
        // and radii alike, so the rim painted with 4 stands out evenly by 4 pixels around the
        // white hand painted with 0.
        const auto hand = [](Vec2 p, float grow) {
            const float finger = RoundedBoxDistance(p, {48, 34}, {10 + grow, 30 + grow}, 10 + grow);
            const float palm = RoundedBoxDistance(p, {54, 86}, {26 + grow, 30 + grow}, 14 + grow);
            const float thumb = SegmentDistance(p, {30, 80}, {16, 62}, 8 + grow);
            return std::min({finger, palm, thumb});
        };
        c.Paint([&](Vec2 p) { return hand(p, 4); }, {0.1f, 0.12f, 0.2f, 1});
        c.Paint([&](Vec2 p) { return hand(p, 0); }, {1, 1, 1, 1});
        c.Write(rgba, width, height);
    } else if (name == "no_pass") {
        // A red disc with a white bar across: nothing gets past.
        Canvas c(64, 64);
        const Vec2 m{32, 32};
        c.Paint([&](Vec2 p) { return CircleDistance(p, m, 30); }, {0.9f, 0.16f, 0.14f, 1});
        // The bar is 38 by 11 pixels and fits inside the disc of radius 30.
        c.Paint([&](Vec2 p) { return RoundedBoxDistance(p, m, {19, 5.5f}, 2); }, {1, 1, 1, 1});
        c.Write(rgba, width, height);
    } else if (name == "sound_on" || name == "sound_off") {
        Canvas c(168, 64);
        Speaker(c, name == "sound_on");
        c.Write(rgba, width, height);
    } else {
        return false;
    }
    return true;
}

} // namespace dr
