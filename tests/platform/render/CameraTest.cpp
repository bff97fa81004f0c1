/*
 * Checks the conversions between screen pixels and world space, the choice of the main camera, and
 * the state-driven camera that blends between virtual cameras. The first tests build a bare camera
 * in the fixture's scene and compare its results with geometry worked out by hand. The last one
 * loads a small scene from JSON, in which an animator's state picks a virtual camera and a brain
 * copies that camera's pose and field of view onto the real one. Time there moves only through
 * Frames, so the expected poses depend on the exact number of frames run before each check.
 */
#include "platform/render/Camera.h"
#include "platform/PlatformFrameFixture.h"
#include "platform/anim/Animator.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Template.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dr;

namespace {

class CameraTest : public dr::test::PlatformFrameFixture {
  protected:
    // With tagged false the camera lacks the MainCamera tag, so Camera::Main must pass over it.
    Camera* MakeCamera(const char* name = "Main Camera", bool tagged = true) {
        GameObject* o = scene.CreateObject(name);
        if (tagged) o->SetTag("MainCamera");
        return o->AddComponent<Camera>();
    }
};

void ExpectNear(const Vec3& a, const Vec3& b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace

TEST_F(CameraTest, ScreenAndWorldPointsRoundTrip) {
    struct Case {
        const char* name;
        bool orthographic;
        Vec3 position;
        Vec3 euler;
        int width, height;
    };
    const Case cases[] = {
        {"perspective, level", false, {0, 1, -10}, {0, 0, 0}, 540, 960},
        {"perspective, turned and tilted", false, {3, 8, -4}, {35, -120, 10}, 540, 960},
        {"perspective, landscape", false, {0, 0, 0}, {0, 45, 0}, 1280, 720},
        {"orthographic", true, {2, 5, -3}, {90, 0, 0}, 540, 960},
    };
    // x and y are pixels and z is the depth in front of the camera. Some points lie outside the
    // 1280 by 720 case, such as y = 960, and must still convert both ways without clamping.
    const Vec3 screens[] = {{0, 0, 1}, {270, 480, 10}, {540, 960, 0.5f}, {13, 901, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen::width = c.width;
        Screen::height = c.height;
        Camera* cam = MakeCamera();
        cam->orthographic = c.orthographic;
        cam->GetTransform()->SetPosition(c.position);
        cam->GetTransform()->SetEulerAngles(c.euler);
        for (Vec3 s : screens) {
            Vec3 world = cam->ScreenToWorldPoint(s);
            // The tolerance grows with depth because float error does: 0.002 up to depth 1, but
            // 0.5 at depth 250.
            ExpectNear(cam->WorldToScreenPoint(world), s, 2e-3f * std::max(1.0f, s.z));
        }
        Destroy(cam->GetGameObject());
    }
}

TEST_F(CameraTest, ScreenPointsMapThroughTheFieldOfView) {
    Camera* cam = MakeCamera();
    cam->GetTransform()->SetPosition({0, 1, -10});
    // 10 * tan(30 degrees) is about 5.77, so on a 540 by 960 screen the top edge at depth 10 lies
    // at y = 6.77. The half width follows from the aspect ratio: 5.77 * 540 / 960 is about 3.25.
    const float halfHeight = 10 * std::tan(30 * math::kDeg2Rad); // 60 degrees vertical at depth 10
    ExpectNear(cam->ScreenToWorldPoint({270, 480, 10}), {0, 1, 0}, 1e-4f);
    ExpectNear(cam->ScreenToWorldPoint({270, 960, 10}), {0, 1 + halfHeight, 0}, 1e-4f);
    ExpectNear(cam->ScreenToWorldPoint({540, 480, 10}), {halfHeight * 540 / 960, 1, 0}, 1e-4f);
    // A point behind the camera reads a negative depth.
    EXPECT_LT(cam->WorldToScreenPoint({0, 1, -20}).z, 0.0f);
    cam->orthographic = true;
    // Orthographic size does not change with depth. The bottom edge lies 5 units below the
    // camera's y of 1, and depth 3 from z = -10 gives z = -7.
    ExpectNear(cam->ScreenToWorldPoint({270, 0, 3}), {0, 1 - 5, -7}, 1e-4f);
}

TEST_F(CameraTest, RayStartsOnTheNearPlaneThroughThePixel) {
    Camera* cam = MakeCamera();
    cam->GetTransform()->SetPosition({1, 2, 3});
    cam->GetTransform()->SetEulerAngles({20, 30, 0});
    Ray r = cam->ScreenPointToRay({100, 700});
    ExpectNear(r.origin, cam->ScreenToWorldPoint({100, 700, cam->nearClip}), 1e-4f);
    // A second point under the same pixel, much deeper. A dot product of 1 with the direction
    // towards it shows that the ray runs through that pixel at every depth, not just at its
    // origin.
    Vec3 far = cam->ScreenToWorldPoint({100, 700, 50});
    EXPECT_NEAR(glm::dot(r.direction, math::Normalize(far - r.origin)), 1.0f, 1e-5f);
    EXPECT_NEAR(math::Magnitude(r.direction), 1.0f, 1e-5f);
}

TEST_F(CameraTest, MainIsTheFirstEnabledTaggedCamera) {
    EXPECT_EQ(Camera::Main(), nullptr);
    MakeCamera("Other", false);
    Camera* first = MakeCamera("First");
    Camera* second = MakeCamera("Second");
    EXPECT_EQ(Camera::Main(), first);
    // The answer must follow the current state: disabling the first camera hands over to the
    // second at once, and enabling it again below takes the role back.
    first->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), second);
    second->GetGameObject()->SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
    first->SetEnabled(true);
    EXPECT_EQ(Camera::Main(), first);
    // The second camera's object is still inactive here, so nothing is left to be the main camera.
    Destroy(first->GetGameObject());
    EXPECT_EQ(Camera::Main(), nullptr);
}

namespace {
// AimCam has no position of its own that matters: it follows Target at (0, 0, 20) with offset (0,
// 4, -8), which puts it at (0, 4, 12). The Win state has no entry in stateCameras on purpose, for
// the fallback check at the end of the test.
const char* kRig = R"({"objects": [
  {"name": "Director", "components": [{"type": "Animator", "controller": {
      "states": [{"name": "Start", "length": 1}, {"name": "Aim", "length": 2}, {"name": "Win", "length": 1}]}}],
   "children": [
      {"name": "Target", "position": [0, 0, 20]},
      {"name": "StartCam", "position": [0, 10, -10], "rotation": [30, 0, 0],
       "components": [{"type": "VirtualCamera", "fieldOfView": 40}]},
      {"name": "AimCam", "components": [{"type": "VirtualCamera", "fieldOfView": 70,
         "Follow": {"ref": "Director/Target"}, "LookAt": {"ref": "Director/Target"}, "followOffset": [0, 4, -8]}]}]},
  {"name": "Main Camera", "tag": "MainCamera", "components": [
      {"type": "Camera"},
      {"type": "CameraBrain", "stateAnimator": {"ref": "Director"}, "stateCameras": [
          {"state": "Start", "camera": {"ref": "Director/StartCam"}},
          {"state": "Aim", "camera": {"ref": "Director/AimCam"}}]}]}
]})";
}

TEST_F(CameraTest, BrainFollowsTheStatesCameraAndBlendsOverTheCrossFade) {
    std::string error;
    auto tmpl = Template::ParseScene(nlohmann::json::parse(kRig), "rig.json", error);
    ASSERT_TRUE(tmpl) << error;
    ASSERT_TRUE(tmpl->InstantiateScene(scene));
    Camera* cam = Camera::Main();
    ASSERT_TRUE(cam);
    auto* brain = cam->GetComponent<CameraBrain>();
    auto* director = scene.Find("Director")->GetComponent<Animator>();
    Transform* camT = cam->GetTransform();

    // The first live camera is taken over whole, with no blend from the main camera's own pose.
    Frames(1);
    EXPECT_EQ(brain->LiveCamera(), scene.Find("Director/StartCam")->GetComponent<VirtualCamera>());
    ExpectNear(camT->GetPosition(), {0, 10, -10}, 1e-5f);
    EXPECT_TRUE(math::Approximately(camT->GetRotation(), math::Euler(30, 0, 0)));
    EXPECT_EQ(cam->fieldOfView, 40.0f);

    director->CrossFade("Aim", 0.25f); // 0.5 s of a 2 s state
    // The frame that starts the blend still shows the old pose, so the 30 frames of the half
    // second are counted from here.
    Frames(1);
    EXPECT_TRUE(brain->IsBlending());
    ExpectNear(camT->GetPosition(), {0, 10, -10}, 1e-5f);
    Frames(15); // half way: eased in-out gives exactly half
    // Midway between (0, 10, -10) and (0, 4, 12), with the field of view midway between 40 and 70.
    ExpectNear(camT->GetPosition(), {0, 7, 1}, 1e-3f);
    EXPECT_NEAR(cam->fieldOfView, 55.0f, 1e-2f);
    Frames(15);
    EXPECT_FALSE(brain->IsBlending());
    ExpectNear(camT->GetPosition(), {0, 4, 12}, 1e-5f);
    // From (0, 4, 12) to the target at (0, 0, 20) the offset is (0, -4, 8), so LookAt must turn
    // the camera along it.
    EXPECT_NEAR(glm::dot(camT->Forward(), math::Normalize(Vec3{0, -4, 8})), 1.0f, 1e-5f);
    EXPECT_EQ(cam->fieldOfView, 70.0f);

    // The live camera keeps following its target.
    scene.Find("Director/Target")->GetTransform()->SetPosition({5, 0, 20});
    Frames(1);
    ExpectNear(camT->GetPosition(), {5, 4, 12}, 1e-5f);

    // A state without a camera of its own falls back to the highest priority.
    scene.Find("Director/StartCam")->GetComponent<VirtualCamera>()->priority = 20;
    // Priority 20 puts StartCam above AimCam, so the camera must return to (0, 10, -10) although
    // AimCam was live until now.
    director->Play("Win");
    Frames(1);
    ExpectNear(camT->GetPosition(), {0, 10, -10}, 1e-5f); // Play: no blend
}
