// A gate of absurd size: a x1,000,000 crossing makes at most the body cap of
// discs for the next pile, and does so at once.
#include "support/CourseFixture.h"
#include "course/ItemPartData.h"
#include "course/SpinnerBlock.h"
#include "match/BodyCaps.h"

namespace dr::test {
namespace {

class GateLimitsTest : public CourseFixture {};

TEST_F(GateLimitsTest, AMillionfoldGateStopsAtTheBodyCap) {
    AddPlayer(Vec3{0, 0, 0});
    AddPlayer(Vec3{0, 0, 10});
    gm->CurrentPlayerIndex = 0;
    GameObject* blockObject = scene.CreateObject("Block");
    auto* block = blockObject->AddComponent<SpinnerBlock>();
    auto* gate = scene.CreateObject("Gate", blockObject->GetTransform())->AddComponent<ItemPartData>();
    gate->Mainblock = block;
    gate->opertaion = ItemOperatoin::MUL;
    gate->Amount = 1000000;
    Enter(gate, FlyingDisc());
    Enter(gate, FlyingDisc());
    EXPECT_EQ(launcher->StackedBalls.size(), BodyCaps::kDiscsInFlight);
}

} // namespace
} // namespace dr::test
