#pragma once
// Object templates: a tree of objects stored as JSON, cloned into the scene.
// The file format is described in docs/assets.md.
#include "platform/core/Math.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dr {

class GameObject;
class Scene;
class Transform;
struct TypeInfo;
struct FieldInfo;

class Template {
  public:
    struct ComponentNode {
        const TypeInfo* type = nullptr;
        bool enabled = true;
        std::vector<std::pair<const FieldInfo*, const nlohmann::json*>> fields;
    };
    struct Node {
        std::string name;
        std::string tag = "Untagged";
        int layer = 0;
        bool active = true;
        Vec3 position{0, 0, 0};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1, 1, 1};
        int parent = -1;
        std::string path;
        std::vector<ComponentNode> components;
    };

    /// Parses and checks a template. On any fault returns null and sets `error`
    /// to one line naming the file, the object path and the field.
    static std::shared_ptr<Template> Parse(const nlohmann::json& json, const std::string& file, std::string& error);
    /// The same, taking the tree over instead of copying it (a large level
    /// is held once).
    static std::shared_ptr<Template> Parse(nlohmann::json&& json, const std::string& file, std::string& error);
    /// A scene file: {"objects": [ ... ]}; its objects become scene roots.
    static std::shared_ptr<Template> ParseScene(const nlohmann::json& json, const std::string& file,
                                                std::string& error);

    /// Clones the template. With `position`/`rotation` the root is placed there in
    /// world space; without, the root keeps its own local placement under `parent`.
    /// Load steps of active components run before this returns.
    GameObject* Instantiate(Scene& scene, Transform* parent = nullptr, std::optional<Vec3> position = std::nullopt,
                            std::optional<Quat> rotation = std::nullopt) const;
    /// Clones the template under `parent` keeping the root's local placement, and
    /// runs `prepare` on the root before any load step of the clone: the fields,
    /// placement and tag it sets are what Awake and OnEnable see (a body is then
    /// made where and as the object is, instead of being made and then changed).
    GameObject* Instantiate(Scene& scene, Transform* parent, const std::function<void(GameObject&)>& prepare) const;
    /// Builds a scene file's objects as roots of `scene`.
    bool InstantiateScene(Scene& scene) const;

    const std::string& File() const { return m_file; }
    /// The JSON the template was built from (a scene's objects under one root).
    const nlohmann::json& Source() const { return m_json; }
    const std::vector<Node>& Nodes() const { return m_nodes; }
    const Node& Root() const { return m_nodes.front(); }
    Vec3 RootPosition() const { return Root().position; }
    Quat RootRotation() const { return Root().rotation; }

  private:
    /// Parse of a tree whose nesting is within the limit.
    static std::shared_ptr<Template> FromMeasured(nlohmann::json&& json, const std::string& file, std::string& error);
    bool Build(const nlohmann::json& obj, int parent, const std::string& parentPath, std::string& error);
    bool Check(std::string& error) const;
    GameObject* Clone(Scene& scene, Transform* parent, std::optional<Vec3> position, std::optional<Quat> rotation,
                      const std::function<void(GameObject&)>* prepare) const;
    std::vector<GameObject*> Create(Scene* scene, std::vector<std::unique_ptr<GameObject>>& owned, std::string& error,
                                    bool sceneRoots) const;

    std::string m_file;
    bool m_isScene = false;
    nlohmann::json m_json;
    std::vector<Node> m_nodes;
    std::unordered_map<std::string, int> m_pathIndex;
};

/// Clone helpers for game code.
GameObject* Instantiate(const Template* t, Transform* parent = nullptr);
GameObject* Instantiate(const Template* t, const Vec3& position, const Quat& rotation, Transform* parent = nullptr);

} // namespace dr
