#pragma once
// The course world of CourseFixture plus a coin machine: coin templates the
// launcher makes the table's coins from, and a machine whose coin parent (the
// table) is a child of it.
#include "coinmachine/CoinDozerP.h"
#include "support/CourseFixture.h"

#include <string>
#include <vector>

namespace dr::test {

class CoinMachineFixture : public CourseFixture {
  protected:
    /// Registers `json` as the coin template of a kind (0 small, 1 medium,
    /// 2 large), "Test/CoinSmall" and so on, and makes it the launcher's.
    void CoinKind(int kind, const nlohmann::json& json) {
        static const char* const kNames[] = {"Test/CoinSmall", "Test/CoinMedium", "Test/CoinLarge"};
        Template(kNames[kind], json);
        TemplateRef* refs[] = {&launcher->FireCoinPrefab, &launcher->FireCoinMediumPrefab,
                               &launcher->FireCoinLargePrefab};
        *refs[kind] = TemplateRef(kNames[kind]);
    }
    /// A new machine ("Machine") and its table ("Coins", its coin parent) at
    /// world position `at`; `machine` and `table` name them.
    CoinDozerP* NewMachine(Vec3 at = Vec3{0, 0, 0}) {
        GameObject* o = scene.CreateObject("Machine");
        machine = o->AddComponent<CoinDozerP>();
        table = scene.CreateObject("Coins", o->GetTransform())->GetTransform();
        table->SetPosition(at);
        machine->coinParent = table;
        return machine;
    }
    /// The table's coins not destroyed, in child order.
    std::vector<Transform*> Children() const {
        std::vector<Transform*> out;
        for (Transform* c : table->Children())
            if (!c->GetGameObject()->IsDestroyed()) out.push_back(c);
        return out;
    }

    CoinDozerP* machine = nullptr;
    Transform* table = nullptr;
};

} // namespace dr::test
