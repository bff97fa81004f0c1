/*
 * Checks how a frame's rects, texts and lines turn into overlay vertices, indices and texture
 * runs. A test fills the frame, has the builder write it into the batch through BuildScreen or
 * BuildWorld, and reads the batch back. A quad takes four vertices and six indices, so the
 * expected sizes follow from the number of quads. Tests that draw text skip when the font did not
 * load; the rect and line tests run without it.
 */
#include "platform/render/gl/OverlayBuilder.h"

#include "platform/render/gl/ViewProjection.h"

#include "platform/render/gl/SharedFont.h"

#include <gtest/gtest.h>

namespace dr {
namespace {

// GoogleTest makes a new fixture for each test, so builder, batch and frame start fresh; only the
// font is shared by the suite.
class OverlayBuilderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_font = &test::SharedFont(); }
    // The mode travels as a float in the first extra component, so it is cast back to compare with
    // OverlayMode.
    static int Mode(const OverlayVertex& v) { return static_cast<int>(v.extra[0]); }
    static FontAtlas* s_font;
    OverlayBuilder builder;
    OverlayBatch batch;
    RenderFrame frame;
};
// Null until SetUpTestSuite runs, which happens before the suite's first test.
FontAtlas* OverlayBuilderTest::s_font = nullptr;

// Draw order follows the sorting order (rects before texts at equal orders, list
// order otherwise), and untextured rects join the neighbouring text's run so a
// whole screen costs one draw.
TEST_F(OverlayBuilderTest, ScreenElementsFollowSortingOrderInOneRun) {
    if (!s_font->Loaded()) GTEST_SKIP() << "no system font";
    frame.screenRects.push_back({{0, 0, 100, 100}, {1, 0, 0, 1}, 0, 0, 5});  // drawn third
    frame.screenRects.push_back({{0, 0, 100, 100}, {0, 1, 0, 1}, 0, 0, -1}); // first
    frame.screenTexts.push_back(
        {"A", {0, 0, 100, 100}, 40, {0, 0, 1, 1}, TextAlign::Center, TextVerticalAlign::Middle, 0, {}, 5}); // fourth
    frame.screenRects.push_back({{0, 0, 100, 100}, {1, 1, 0, 1}, 0, 0, 0});                                 // second
    builder.BuildScreen(frame, *s_font, CanvasScaler(1080, 1920), batch);
    // Three rects and one glyph make four quads of four vertices.
    ASSERT_EQ(batch.vertices.size(), 16u);
    // Red and blue by draw order: green rect (-1), yellow rect (0), red rect (5), then the blue
    // text (5).
    const float expectedRed[] = {0, 1, 1, 0};
    const float expectedBlue[] = {0, 0, 0, 1};
    for (int quad = 0; quad < 4; ++quad) {
        EXPECT_EQ(batch.vertices[static_cast<std::size_t>(quad) * 4].color[0], expectedRed[quad]) << quad;
        EXPECT_EQ(batch.vertices[static_cast<std::size_t>(quad) * 4].color[2], expectedBlue[quad]) << quad;
    }
    ASSERT_EQ(batch.runs.size(), 1u);
    EXPECT_EQ(batch.runs[0].texture, OverlayRun::kFontTexture);
    // Four quads of six indices, all in the run that binds the font texture.
    EXPECT_EQ(batch.runs[0].indexCount, 24u);
}

// Rects land in window pixels through the canvas scale, with the corner radius
// clamped to half the shorter edge; sprites split the run.
TEST_F(OverlayBuilderTest, RectsScaleToTheWindowAndSpritesSplitRuns) {
    frame.screenRects.push_back({{100, 200, 400, 100}, {1, 1, 1, 1}, 500, 0, 0});
    frame.screenRects.push_back({{0, 0, 50, 50}, {1, 1, 1, 1}, 0, 7, 1});
    frame.screenRects.push_back({{0, 0, 50, 50}, {1, 1, 1, 1}, 0, 0, 2});
    frame.screenRects.push_back({{0, 0, 50, 50}, {1, 1, 1, 1}, 0, 8, 3});
    frame.screenRects.push_back({{0, 0, 0, 50}, {1, 1, 1, 1}, 0, 0, 4}); // empty: skipped
    // A 540 by 960 window halves canvas units: the corner (100, 200) lands at (50, 100) and the
    // opposite one, (500, 300), at (250, 150).
    builder.BuildScreen(frame, *s_font, CanvasScaler(540, 960), batch);
    ASSERT_EQ(batch.vertices.size(), 16u);
    const OverlayVertex& first = batch.vertices[0];
    EXPECT_FLOAT_EQ(first.position[0], 50);
    EXPECT_FLOAT_EQ(first.position[1], 100);
    EXPECT_FLOAT_EQ(batch.vertices[2].position[0], 250);
    EXPECT_FLOAT_EQ(batch.vertices[2].position[1], 150);
    EXPECT_FLOAT_EQ(first.extra[3], 25) << "radius clamped to half of the 50 px height";
    EXPECT_EQ(Mode(first), static_cast<int>(OverlayMode::Rect));
    EXPECT_EQ(Mode(batch.vertices[4]), static_cast<int>(OverlayMode::SpriteRect));
    ASSERT_EQ(batch.runs.size(), 2u);
    EXPECT_EQ(batch.runs[0].texture, 7) << "plain rects around the sprite share its run";
    // Three quads: the plain rect, sprite 7 and the plain rect after it. Sprite 8 needs another
    // texture, so its run starts at index 18.
    EXPECT_EQ(batch.runs[0].indexCount, 18u);
    EXPECT_EQ(batch.runs[1].texture, 8);
    EXPECT_EQ(batch.runs[1].firstIndex, 18u);
}

// World text flagged to face the camera lies in the camera's right/up plane;
// unflagged text follows its own rotation.
TEST_F(OverlayBuilderTest, WorldTextFacesTheCameraOnlyWhenAsked) {
    if (!s_font->Loaded()) GTEST_SKIP() << "no system font";
    // The camera is turned away from the world axes so that facing text and fixed text must give
    // different planes.
    frame.camera.rotation = math::Euler(30, 45, 0);
    const Vec3 forward = ViewProjection::Forward(frame.camera);
    WorldText facing;
    facing.text = "7";
    facing.position = {1, 2, 3};
    WorldText fixed = facing;
    fixed.faceCamera = false;
    fixed.rotation = math::kIdentity;
    for (const WorldText* text : {&facing, &fixed}) {
        // Replacing the list leaves one text with one glyph, hence the four vertices expected
        // after each build.
        frame.worldTexts = {*text};
        builder.BuildWorld(frame, *s_font, batch);
        ASSERT_EQ(batch.vertices.size(), 4u);
        const Vec3 a{batch.vertices[0].position[0], batch.vertices[0].position[1], batch.vertices[0].position[2]};
        const Vec3 b{batch.vertices[1].position[0], batch.vertices[1].position[1], batch.vertices[1].position[2]};
        const Vec3 c{batch.vertices[2].position[0], batch.vertices[2].position[1], batch.vertices[2].position[2]};
        // Two edges from the first corner span the quad, so their cross product is its normal. The
        // check below takes the absolute value because the sign depends only on the winding.
        const Vec3 normal = math::Normalize(glm::cross(b - a, c - a));
        const Vec3 expected = text->faceCamera ? forward : math::kForward;
        EXPECT_NEAR(std::abs(glm::dot(normal, expected)), 1.0f, 1e-4f) << (text->faceCamera ? "facing" : "fixed");
        // The normal check accepts either sign, so this one catches mirrored text: the first edge
        // must run along the reader's right.
        EXPECT_GT(glm::dot(b - a, text->faceCamera ? ViewProjection::Right(frame.camera) : math::kRight), 0)
            << "text reads left to right";
    }
}

// A line ribbon has the asked width across, perpendicular to the view, and one
// quad per segment.
TEST_F(OverlayBuilderTest, LinesBecomeCameraFacingRibbonsOfTheirWidth) {
    frame.camera.position = {0, 0, -10};
    frame.lines.push_back({{{-2, 0, 0}, {0, 0, 0}, {2, 0, 0}}, 0.4f, {1, 1, 1, 1}});
    builder.BuildWorld(frame, *s_font, batch);
    // Two vertices for each of the three points; the two segments share the middle pair, giving 2
    // * 6 = 12 indices.
    ASSERT_EQ(batch.vertices.size(), 6u);
    EXPECT_EQ(batch.indices.size(), 12u);
    // Vertices i and i + 1 are the two edges of the ribbon at one point, so their distance is its
    // width.
    for (std::size_t i = 0; i < 6; i += 2) {
        const Vec3 a{batch.vertices[i].position[0], batch.vertices[i].position[1], batch.vertices[i].position[2]};
        const Vec3 b{batch.vertices[i + 1].position[0], batch.vertices[i + 1].position[1],
                     batch.vertices[i + 1].position[2]};
        EXPECT_NEAR(glm::length(b - a), 0.4f, 1e-4f);
        EXPECT_NEAR(std::abs(b.y - a.y), 0.4f, 1e-3f) << "seen from -z, a line along x widens along y";
    }
    frame.lines = {{{{0, 0, 0}}, 0.4f, {}}}; // a single point draws nothing
    // The batch still holds the ribbon from the first build, so an empty result also shows that a
    // build discards earlier contents.
    builder.BuildWorld(frame, *s_font, batch);
    EXPECT_TRUE(batch.vertices.empty());
}

} // namespace
} // namespace dr
