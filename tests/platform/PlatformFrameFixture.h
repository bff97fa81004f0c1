/*
 * Steps a scene by hand at a fixed frame length, so that tests can count time in frames: 60
 * default frames make one second. Set-up hooks tweens into the scene and sends log lines of level
 * Error to a list, dropping the others, so a test can check that a bad call was reported exactly
 * once.
 */
#pragma once
// A scene with tweens installed, frames of a fixed length and captured error lines.
#include "EngineTest.h"
#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dr::test {

class PlatformFrameFixture : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        TweenManager::InstallInto(scene);
        Log::SetSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
    }
    void TearDown() override { EngineTest::TearDown(); }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) scene.RunFrame(dt);
    }
    Transform* Make(const char* name, Transform* parent = nullptr) {
        return scene.CreateObject(name, parent)->GetTransform();
    }

    Scene scene;
    std::vector<std::string> errors;
};

} // namespace dr::test
