/*
 * Runs coroutine sequences on a scene and checks on which frame they resume and what ends them
 * early. Starting a sequence runs it to its first wait, and later frames carry it on. Small
 * coroutines report progress through pointers to the test's local variables, so a frame may only
 * be run while those variables are alive. Each frame is 1/60 s, which turns every wait into a
 * number of frames.
 */
#include "EngineTest.h"
#include "platform/CoreTestComponents.h"
#include "platform/core/Time.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SequenceScheduler.h"

#include <gtest/gtest.h>

using namespace dr;
using dr::test::Recorder;

namespace {
class SequenceTest : public dr::test::EngineTest {
  protected:
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.RunFrame(1.0f / 60.0f);
    }
    Scene scene;
};

// Logs a number after each kind of wait, so the length of the log tells how far the sequence has
// come.
Sequence Steps(std::vector<int>* log) {
    log->push_back(1);
    co_await Wait(0.25f);
    log->push_back(2);
    co_await NextFrame();
    log->push_back(3);
    co_await EndOfFrame();
    log->push_back(4);
}

// The delay is passed by value and copied into the coroutine frame, but done must outlive the last
// resume.
Sequence WaitThenMark(float s, bool* done) {
    co_await Wait(s);
    *done = true;
}
} // namespace

TEST_F(SequenceTest, RunsAtOnceToFirstWaitThenStepsOnWaits) {
    auto* r = scene.CreateObject("A")->AddComponent<Recorder>();
    std::vector<int> log;
    r->StartSequence(Steps(&log));
    EXPECT_EQ(log, (std::vector<int>{1}));
    Frames(14);
    EXPECT_EQ(log.size(), 1u);
    Frames(1); // 15 frames = 0.25 s
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    Frames(1);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4})); // next frame, then end of that same frame
}

TEST_F(SequenceTest, ScaledWaitStretchesAtHalfTimeScale) {
    auto* r = scene.CreateObject("A")->AddComponent<Recorder>();
    bool done = false;
    Time::timeScale = 0.5f;
    r->StartSequence(WaitThenMark(0.5f, &done));
    // A 0.5 s wait at half speed takes 1 s, which is 60 frames, so it must still be waiting after
    // 59.
    Frames(59);
    EXPECT_FALSE(done);
    Frames(1);
    EXPECT_TRUE(done);
}

TEST_F(SequenceTest, EndsWithOwnerDestroyOrDeactivationAndByHandle) {
    GameObject* a = scene.CreateObject("A");
    GameObject* b = scene.CreateObject("B");
    GameObject* c = scene.CreateObject("C");
    bool da = false, db = false, dc = false;
    a->AddComponent<Recorder>()->StartSequence(WaitThenMark(0.1f, &da));
    b->AddComponent<Recorder>()->StartSequence(WaitThenMark(0.1f, &db));
    auto* rc = c->AddComponent<Recorder>();
    SequenceHandle h = rc->StartSequence(WaitThenMark(0.1f, &dc));
    Destroy(a);
    b->SetActive(false);
    rc->StopSequence(h);
    b->SetActive(true); // reactivation does not bring it back
    // 20 frames is 0.33 s, well past the 0.1 s wait, so a sequence that had survived would have
    // set its flag by now.
    Frames(20);
    EXPECT_FALSE(da);
    EXPECT_FALSE(db);
    EXPECT_FALSE(dc);
    EXPECT_EQ(SequenceScheduler::Get().RunningCount(), 0u);
}

TEST_F(SequenceTest, DetachedSequenceOutlivesItsStarter) {
    GameObject* a = scene.CreateObject("A");
    a->AddComponent<Recorder>();
    bool done = false;
    // The null owner ties the sequence to no component, so destroying the object does not end it.
    SequenceScheduler::Get().Start(WaitThenMark(0.1f, &done), nullptr);
    Destroy(a);
    Frames(10);
    EXPECT_TRUE(done);
}

TEST_F(SequenceTest, WaitForAnotherSequence) {
    auto* r = scene.CreateObject("A")->AddComponent<Recorder>();
    bool inner = false, outer = false;
    // The lambda captures nothing: its parameters are copied into the coroutine frame, whereas
    // captures would stay in the closure object.
    auto body = [](Recorder* self, bool* innerDone, bool* outerDone) -> Sequence {
        co_await WaitSequence(self->StartSequence(WaitThenMark(0.1f, innerDone)));
        *outerDone = *innerDone;
    };
    r->StartSequence(body(r, &inner, &outer));
    Frames(8);
    // The outer sequence copies the inner flag when it resumes, so outer is true only if the inner
    // one had finished first.
    EXPECT_TRUE(inner);
    EXPECT_TRUE(outer);
}
