#pragma once
// The course world of CourseFixture plus a runner: a spline follower carrying a
// steering object with PlayerMain, its stack parent and fire point, a stack
// object template, a level description, and the pointer sampled every frame.
#include "match/LevelData.h"
#include "platform/anim/SplineFollower.h"
#include "platform/input/Input.h"
#include "presentation/CameraAnimator.h"
#include "runner/PlayerMain.h"
#include "support/CourseFixture.h"

namespace dr::test {

class RunnerFixture : public CourseFixture {
  protected:
    void SetUp() override {
        CourseFixture::SetUp();
        Input::Pointer().Reset();
        scene.GetHooks().input = [] { Input::Pointer().BeginFrame(); };
        Template("Test/StackObject", {{"name", "StackObject"},
                                      {"components",
                                       {{{"type", "StackItem"}},
                                        {{"type", "BoxCollider"}, {"enabled", false}, {"size", {0.8, 0.4, 0.8}}}}}});
        director = holder->AddComponent<CameraAnimator>();
        CameraAnimator::Instance = director;
        levelData = holder->AddComponent<LevelData>();
        LevelData::Instance = levelData;

        GameObject* path = scene.CreateObject("Runner");
        follower = path->AddComponent<SplineFollower>();
        follower->points = {Vec3{0, 0, 0}, Vec3{0, 0, 100}};
        follower->speed = 5;
        follower->RebuildPath();
        GameObject* steer = scene.CreateObject("Steer", path->GetTransform());
        steer->SetTag("Player");
        stackParent = Make("StackParent", steer->GetTransform());
        stackParent->SetLocalPosition(Vec3{0, 1, -1});
        firePoint = Make("FirePoint", steer->GetTransform());
        firePoint->SetLocalPosition(Vec3{0, 1, 1});
        runner = steer->AddComponent<PlayerMain>();
        PlayerMain::Instance = runner;
        runner->SF = follower;
        runner->StackObjectParent = stackParent;
        runner->FirePoint = firePoint;
        runner->StackObjectPrefab = TemplateRef("Test/StackObject");
        runner->Stack.YOffset = Vec3{0, 0.5f, 0};
        Frames(1); // Start steps; play is on, so the walk begins
    }
    void TearDown() override {
        Input::Pointer().Reset();
        CourseFixture::TearDown();
    }

    Transform* Make(const char* name, Transform* parent = nullptr) {
        return scene.CreateObject(name, parent)->GetTransform();
    }
    /// Local positions of the stack, oldest first.
    /// The stack's local positions as the frame's late step lays them out.
    std::vector<Vec3> Layout() {
        runner->LayOutStack();
        std::vector<Vec3> out;
        for (const auto& o : runner->StackedObjects) out.push_back(o ? o->GetTransform()->GetLocalPosition() : Vec3{});
        return out;
    }
    void Hold() { Input::Pointer().Down(100, 100); }
    void Release() { Input::Pointer().Up(); }

    CameraAnimator* director = nullptr;
    LevelData* levelData = nullptr;
    SplineFollower* follower = nullptr;
    Transform* stackParent = nullptr;
    Transform* firePoint = nullptr;
    PlayerMain* runner = nullptr;
};

} // namespace dr::test
