/*
 * Gives tests a component that writes its lifecycle calls as text lines into one shared journal,
 * so the order of calls across several objects can be compared as a list. Nothing here empties the
 * journal; entries stay until a caller clears it through the returned reference.
 */
#pragma once
// Small recording components for the core tests.
#include "platform/scene/Component.h"
#include "platform/scene/Sequence.h"

#include <string>
#include <vector>

namespace dr::test {

/// Shared journal of lifecycle calls, "name:Step".
std::vector<std::string>& Journal();

class Recorder : public Component {
  public:
    std::string label = "r";
    int updates = 0;
    Ref<GameObject> other;
    Ref<Recorder> buddy;
    void Awake() override { Journal().push_back(label + ":Awake"); }
    void OnEnable() override { Journal().push_back(label + ":OnEnable"); }
    void OnDisable() override { Journal().push_back(label + ":OnDisable"); }
    void Start() override { Journal().push_back(label + ":Start"); }
    void Update() override {
        ++updates;
        // Only the first update is journalled, so running more frames does not lengthen the
        // journal; the counter still counts them.
        if (updates == 1) Journal().push_back(label + ":Update");
    }
    void OnDestroy() override { Journal().push_back(label + ":OnDestroy"); }
    void Ping() { Journal().push_back(label + ":Ping"); }
};

} // namespace dr::test
