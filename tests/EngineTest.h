#pragma once
// The base of every fixture that touches the engine's process-wide services:
// each test starts and ends with all of them in their start state
// (Engine::Reset), with the log's console quiet during the test.
#include "platform/Engine.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

namespace dr::test {

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Reset();
        Log::SetConsole(false);
    }
    void TearDown() override { Engine::Reset(); }
};

} // namespace dr::test
