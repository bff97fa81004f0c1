/*
 * Turns JSON object trees into checked node lists and builds live objects from them as often as
 * asked. Parsing measures the nesting, Build flattens the tree into m_nodes with parents before
 * children and indexes the paths, and Check makes a trial build so that bad field values show up
 * at load time. Clone and InstantiateScene run Create, hand the finished objects to the scene
 * while their roots are inactive, and activate them last. The Assets functions map asset paths to
 * files and share one static state, in which overrides come before cached templates.
 */
#include "platform/scene/Template.h"

#include "platform/core/JsonLimits.h"
#include "platform/core/Log.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Tags.h"
#include "platform/scene/Transform.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace dr {

namespace fs = std::filesystem;

/// Builds objects without running their lifecycle and hands them to a scene.
class TemplateInstantiator {
  public:
    // The object starts without a scene, and Adopt sets it later. The caller must take ownership
    // of the raw pointer.
    static GameObject* NewObject(const std::string& name) { return new GameObject(nullptr, name); }
    // Writes both ends of the link directly instead of going through SetParent, as the objects
    // belong to no scene yet. Children keep the order of the calls.
    static void Link(GameObject* child, GameObject* parent) {
        Transform* c = child->GetTransform();
        Transform* p = parent->GetTransform();
        c->m_parent = p;
        p->m_children.push_back(c);
    }
    static void SetActiveSelf(GameObject* o, bool active) { o->m_activeSelf = active; }
    // The enabled flag is set before attaching, and the last argument holds back the lifecycle
    // calls.
    static void AttachQuiet(GameObject* o, std::unique_ptr<Component> c, const TypeInfo* type, bool enabled) {
        c->m_enabled = enabled;
        o->Attach(std::move(c), type, false);
    }
    // The scene pointer is set before the components register. Adopt does not touch the root list,
    // so callers must pass top objects to AddRoot themselves.
    static void Adopt(Scene& scene, std::unique_ptr<GameObject> o) {
        o->m_scene = &scene;
        for (auto& c : o->m_components) scene.RegisterComponent(c.get());
        scene.m_objects.push_back(std::move(o));
    }
};

namespace {

std::string Describe(const std::string& file, const std::string& path) {
    return file + ": object \"" + (path.empty() ? std::string("<root>") : path) + "\"";
}

// A missing key counts as success and leaves out as it was, so the caller's default stands.
bool ReadVec3(const nlohmann::json& obj, const char* key, Vec3& out, std::string& err, const std::string& where) {
    if (!obj.contains(key)) return true;
    const auto& v = obj[key];
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
        err = where + ", field \"" + key + "\": expected a list of 3 numbers";
        return false;
    }
    out = Vec3{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    // The check comes after the conversion because a number can be valid as a double and still not
    // fit a float, such as 1e300.
    if (!math::IsFinite(out)) {
        err = where + ", field \"" + key + "\": expected finite numbers";
        return false;
    }
    return true;
}

/// A tree handed over already parsed is measured without recursion before
/// anything copies or walks it recursively.
bool NestingWithinLimit(const nlohmann::json& json, const std::string& file, std::string& error) {
    // Depth counts lists and objects, starting at 1 for the top value. In {"a": [1]} the object
    // has depth 1 and the list depth 2, while the number is skipped.
    std::vector<std::pair<const nlohmann::json*, int>> stack{{&json, 1}};
    while (!stack.empty()) {
        auto [j, depth] = stack.back();
        stack.pop_back();
        if (!j->is_structured()) continue;
        if (depth > kMaxJsonNesting) {
            error = file + ": nested deeper than " + std::to_string(kMaxJsonNesting) + " levels";
            return false;
        }
        for (const auto& child : *j) stack.emplace_back(&child, depth + 1);
    }
    return true;
}

} // namespace

// Adds one node and then recurses into its children, so a parent's index is always lower than its
// children's. After a failure the nodes added so far remain, and the callers throw the whole
// template away.
bool Template::Build(const nlohmann::json& obj, int parent, const std::string& parentPath, std::string& error) {
    if (!obj.is_object()) {
        error = Describe(m_file, parentPath) + ": a child is not an object";
        return false;
    }
    Node node;
    node.parent = parent;
    if (obj.contains("name") && !obj["name"].is_string()) {
        error = Describe(m_file, parentPath) + ", field \"name\": expected a text";
        return false;
    }
    node.name = obj.value("name", std::string("Object"));
    // The root's path is empty and is left out of the paths below it: a "Handle" inside "Door"
    // under the root gets "Door/Handle". In a scene the top objects hang under node 0, so their
    // paths start with their own names.
    bool isRoot = parent < 0;
    if (isRoot)
        node.path = "";
    else if (m_isScene && parent == 0)
        node.path = node.name;
    else
        node.path = parentPath.empty() ? node.name : parentPath + "/" + node.name;
    std::string where = Describe(m_file, node.path);

    // Unknown keys are refused so that a misspelt one is reported instead of silently ignored.
    // "comment" is accepted and has no effect.
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        static const char* known[] = {"name",     "tag",   "layer",      "active",   "position",
                                      "rotation", "scale", "components", "children", "comment"};
        bool ok = false;
        for (const char* k : known) ok |= it.key() == k;
        if (!ok) {
            error = where + ": unknown key \"" + it.key() + "\"";
            return false;
        }
    }
    if (obj.contains("tag")) {
        if (!obj["tag"].is_string() || !Tags::IsKnown(obj["tag"].get<std::string>())) {
            error = where + ", field \"tag\": unknown tag " + obj["tag"].dump();
            return false;
        }
        node.tag = obj["tag"].get<std::string>();
    }
    if (obj.contains("layer")) {
        const auto& layer = obj["layer"];
        // Unsigned values are tested as unsigned, since a huge one could turn negative as a signed
        // integer. The signed branch serves trees built in code. A value such as 3.0 is a
        // floating-point number and is refused.
        const bool inRange = layer.is_number_unsigned() ? layer.get<std::uint64_t>() <= 31
                             : layer.is_number_integer()
                                 ? layer.get<std::int64_t>() >= 0 && layer.get<std::int64_t>() <= 31
                                 : false;
        if (!inRange) {
            error = where + ", field \"layer\": expected a whole number 0-31";
            return false;
        }
        node.layer = static_cast<int>(layer.get<std::int64_t>());
    }
    if (obj.contains("active")) {
        if (!obj["active"].is_boolean()) {
            error = where + ", field \"active\": expected true or false";
            return false;
        }
        node.active = obj["active"].get<bool>();
    }
    Vec3 euler{0, 0, 0};
    if (!ReadVec3(obj, "position", node.position, error, where) || !ReadVec3(obj, "rotation", euler, error, where) ||
        !ReadVec3(obj, "scale", node.scale, error, where))
        return false;
    // The file gives rotation as three Euler angles, while the node keeps a quaternion; a missing
    // key means zero angles.
    node.rotation = math::Euler(euler);

    if (obj.contains("components")) {
        const auto& comps = obj["components"];
        if (!comps.is_array()) {
            error = where + ", field \"components\": expected a list";
            return false;
        }
        for (const auto& c : comps) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                error = where + ": a component needs \"type\"";
                return false;
            }
            std::string typeName = c["type"].get<std::string>();
            ComponentNode cn;
            cn.type = ComponentRegistry::Find(typeName);
            if (!cn.type) {
                error = where + ", component \"" + typeName + "\": unknown component type";
                return false;
            }
            for (auto it = c.begin(); it != c.end(); ++it) {
                if (it.key() == "type" || it.key() == "comment") continue;
                if (it.key() == "enabled") {
                    if (!it.value().is_boolean()) {
                        error = where + ", component " + typeName + ", field \"enabled\": expected true or false";
                        return false;
                    }
                    cn.enabled = it.value().get<bool>();
                    continue;
                }
                // Field names are checked here, but the values are not read until Create, when the
                // objects they may refer to exist.
                const FieldInfo* f = cn.type->FindField(it.key());
                if (!f) {
                    error = where + ", component " + typeName + ", field \"" + it.key() + "\": no such field";
                    return false;
                }
                // Stores a pointer into the JSON tree instead of a copy. The tree must therefore
                // be in m_json before Build runs and must stay unchanged for as long as the nodes
                // are used.
                cn.fields.emplace_back(f, &it.value());
            }
            node.components.push_back(std::move(cn));
        }
    }

    // Children get this index instead of a reference, because the recursion appends to m_nodes and
    // may move its elements.
    int index = static_cast<int>(m_nodes.size());
    if (m_pathIndex.count(node.path) && !(isRoot)) {
        // Two siblings with the same name: references resolve to the first.
    } else {
        m_pathIndex.emplace(node.path, index);
    }
    // The path is copied out because the node is moved away on the next line and the children
    // still need it.
    std::string myPath = node.path;
    m_nodes.push_back(std::move(node));
    if (obj.contains("children")) {
        const auto& children = obj["children"];
        if (!children.is_array()) {
            error = where + ", field \"children\": expected a list";
            return false;
        }
        for (const auto& child : children)
            if (!Build(child, index, myPath, error)) return false;
    }
    return true;
}

// Works in two passes: all objects with their components first, then the field values, so a field
// can refer to an object that comes later in the tree. An empty result means failure, and owned
// then holds the half-built objects for the caller to drop. With sceneRoots, node 0 gets no object
// and its entry stays null, so indexes still match m_nodes and a scene without objects is not
// taken for a failure.
std::vector<GameObject*> Template::Create(Scene* scene, std::vector<std::unique_ptr<GameObject>>& owned,
                                          std::string& error, bool sceneRoots) const {
    (void)scene;
    std::vector<GameObject*> objs(m_nodes.size(), nullptr);
    size_t first = sceneRoots ? 1 : 0;
    for (size_t i = first; i < m_nodes.size(); ++i) {
        const Node& n = m_nodes[i];
        GameObject* o = TemplateInstantiator::NewObject(n.name);
        // Ownership passes to the list at once, so an early return frees the object.
        owned.emplace_back(o);
        objs[i] = o;
        o->SetTag(n.tag);
        o->SetLayer(n.layer);
        TemplateInstantiator::SetActiveSelf(o, n.active);
        // For a template this skips just the root, whose parent is -1. For a scene first is 1, so
        // children of node 0 stay unlinked and become the scene's roots.
        if (n.parent >= static_cast<int>(first)) TemplateInstantiator::Link(o, objs[static_cast<size_t>(n.parent)]);
        Transform* t = o->GetTransform();
        t->SetLocalPosition(n.position);
        t->SetLocalRotation(n.rotation);
        t->SetLocalScale(n.scale);
        for (const ComponentNode& cn : n.components)
            TemplateInstantiator::AttachQuiet(o, cn.type->create(), cn.type, cn.enabled);
    }
    LoadContext ctx;
    // Paths are looked up among the objects of this build, so two copies of a template do not
    // refer to each other. An unknown path gives null, as does the empty path in a scene.
    ctx.resolve = [&](const std::string& path) -> GameObject* {
        auto it = m_pathIndex.find(path);
        if (it == m_pathIndex.end()) return nullptr;
        return objs[static_cast<size_t>(it->second)];
    };
    for (size_t i = first; i < m_nodes.size(); ++i) {
        const Node& n = m_nodes[i];
        GameObject* o = objs[i];
        // Components were attached after the transform, in node order.
        for (size_t k = 0; k < n.components.size(); ++k) {
            // The first listed component sits in slot 1, the second in slot 2. This relies on the
            // quiet attach, since an Awake running in between could add components and shift the
            // slots.
            Component* c = o->Components()[k + 1].get();
            for (auto& [field, value] : n.components[k].fields) {
                if (!field->read(c, *value, ctx)) {
                    error = Describe(m_file, n.path) + ", component " + n.components[k].type->name + ", field \"" +
                            field->name + "\": " + ctx.error;
                    return {};
                }
            }
        }
    }
    return objs;
}

// Runs a full Create without a scene and discards the result; the trial objects are freed on
// return and never adopted.
bool Template::Check(std::string& error) const {
    std::vector<std::unique_ptr<GameObject>> owned;
    auto objs = Create(nullptr, owned, error, m_isScene);
    return !objs.empty();
}

// Measures before copying, because copying a JSON tree is itself recursive.
std::shared_ptr<Template> Template::Parse(const nlohmann::json& json, const std::string& file, std::string& error) {
    if (!NestingWithinLimit(json, file, error)) return nullptr;
    return FromMeasured(nlohmann::json(json), file, error);
}

// Takes over the caller's tree and so saves the copy that the other overload makes.
std::shared_ptr<Template> Template::Parse(nlohmann::json&& json, const std::string& file, std::string& error) {
    if (!NestingWithinLimit(json, file, error)) return nullptr;
    return FromMeasured(std::move(json), file, error);
}

// Expects a tree whose nesting has already been measured. m_json is filled before Build because
// the nodes keep pointers into it.
std::shared_ptr<Template> Template::FromMeasured(nlohmann::json&& json, const std::string& file, std::string& error) {
    auto t = std::make_shared<Template>();
    t->m_file = file;
    t->m_json = std::move(json);
    if (!t->Build(t->m_json, -1, "", error)) return nullptr;
    if (!t->Check(error)) return nullptr;
    return t;
}

std::shared_ptr<Template> Template::ParseScene(const nlohmann::json& json, const std::string& file,
                                               std::string& error) {
    if (!NestingWithinLimit(json, file, error)) return nullptr;
    auto t = std::make_shared<Template>();
    t->m_file = file;
    t->m_isScene = true;
    if (!json.is_object() || !json.contains("objects") || !json["objects"].is_array()) {
        error = file + ": a scene file needs \"objects\": [ ... ]";
        return nullptr;
    }
    nlohmann::json objects = json["objects"];
    // "include": other scene files whose objects join this scene (same path space).
    if (json.contains("include")) {
        if (!json["include"].is_array()) {
            error = file + ": \"include\" must be a list of asset paths";
            return nullptr;
        }
        for (const auto& inc : json["include"]) {
            // An entry that is not text leaves the file name empty, which the test below reports
            // together with unreadable files.
            std::string incFile = inc.is_string() ? Assets::Root() + "/" + inc.get<std::string>() + ".json" : "";
            std::ifstream in(incFile, std::ios::binary);
            if (incFile.empty() || !in) {
                error = file + ": cannot read included scene " + inc.dump();
                return nullptr;
            }
            std::stringstream ss;
            ss << in.rdbuf();
            nlohmann::json part;
            const std::string text = ss.str();
            // The text is checked before parsing, since the measuring at the top covers the
            // including file alone.
            if (std::string deep = CheckJsonNesting(text); !deep.empty()) {
                error = incFile + ": " + deep;
                return nullptr;
            }
            try {
                part = nlohmann::json::parse(text);
            } catch (const nlohmann::json::exception& e) {
                // Also numbers beyond a double, which the parser reports as out of range.
                error = incFile + ": not valid JSON (" + e.what() + ")";
                return nullptr;
            }
            // Just the "objects" list is taken from an included file; an "include" list inside it
            // is not followed.
            if (!part.contains("objects") || !part["objects"].is_array()) {
                error = incFile + ": an included scene needs \"objects\": [ ... ]";
                return nullptr;
            }
            // Included objects go after the scene's own. If top-level names clash, path references
            // resolve to the earlier one, so the including file wins over its includes.
            for (auto& o : part["objects"]) objects.push_back(o);
        }
    }
    // The made-up root becomes node 0 and lets Build treat the scene as one tree. Create later
    // leaves it out.
    t->m_json = nlohmann::json{{"name", "<scene>"}, {"children", objects}};
    if (!t->Build(t->m_json, -1, "", error)) return nullptr;
    if (!t->Check(error)) return nullptr;
    return t;
}

GameObject* Template::Instantiate(Scene& scene, Transform* parent, std::optional<Vec3> position,
                                  std::optional<Quat> rotation) const {
    return Clone(scene, parent, position, rotation, nullptr);
}

// An empty function becomes a null pointer here, because calling an empty std::function would
// throw.
GameObject* Template::Instantiate(Scene& scene, Transform* parent,
                                  const std::function<void(GameObject&)>& prepare) const {
    return Clone(scene, parent, std::nullopt, std::nullopt, prepare ? &prepare : nullptr);
}

GameObject* Template::Clone(Scene& scene, Transform* parent, std::optional<Vec3> position, std::optional<Quat> rotation,
                            const std::function<void(GameObject&)>* prepare) const {
    // Node 0 of a scene is a placeholder without an object, so there is no single root to return.
    if (m_isScene) return nullptr;
    std::vector<std::unique_ptr<GameObject>> owned;
    std::string error;
    auto objs = Create(&scene, owned, error, false);
    if (objs.empty()) {
        Log::EngineError(error);
        return nullptr;
    }
    GameObject* root = objs[0];
    // The root is held inactive until the last step, so that joining the scene, changing parent
    // and moving do not wake a half-prepared tree.
    TemplateInstantiator::SetActiveSelf(root, false);
    // Moving ownership leaves the raw pointers in objs valid.
    for (auto& o : owned) TemplateInstantiator::Adopt(scene, std::move(o));
    scene.AddRoot(root);
    Transform* t = root->GetTransform();
    if (parent) t->SetParent(parent, false);
    // Given values replace the pose from the file and are applied after the parent link. Without
    // them the local pose from the file stays.
    if (position) t->SetPosition(*position);
    if (rotation) t->SetRotation(*rotation);
    // The callback sees the whole tree with its fields filled in, before the activation below, so
    // Awake code can rely on what it sets.
    if (prepare) (*prepare)(*root);
    // Restores the flag from the file; a template marked inactive stays inactive until someone
    // activates it.
    root->SetActive(Root().active);
    return root;
}

bool Template::InstantiateScene(Scene& scene) const {
    if (!m_isScene) return false;
    std::vector<std::unique_ptr<GameObject>> owned;
    std::string error;
    auto objs = Create(&scene, owned, error, true);
    if (objs.empty()) {
        Log::EngineError(error);
        return false;
    }
    // The roots are switched off before adoption and activated after all objects have joined, so
    // an Awake in the first root can already find objects under the last. Objects further down
    // keep their own flags.
    std::vector<GameObject*> roots;
    for (size_t i = 1; i < m_nodes.size(); ++i)
        if (m_nodes[i].parent == 0) {
            roots.push_back(objs[i]);
            TemplateInstantiator::SetActiveSelf(objs[i], false);
        }
    for (auto& o : owned) TemplateInstantiator::Adopt(scene, std::move(o));
    for (GameObject* r : roots) scene.AddRoot(r);
    for (size_t i = 1; i < m_nodes.size(); ++i)
        if (m_nodes[i].parent == 0) objs[i]->SetActive(m_nodes[i].active);
    return true;
}

// ---------------------------------------------------------------------------

namespace {
// Cache and overrides are both keyed by asset path but kept apart, so clearing the cache leaves
// the overrides in place.
struct AssetState {
    std::string root = "assets";
    std::map<std::string, std::shared_ptr<const Template>> cache;
    std::map<std::string, std::shared_ptr<const Template>> overrides;
    Assets::LoadCheck check;
};
// The state is created on first use, so a call from another static initialiser finds it ready.
AssetState& State() {
    static AssetState s;
    return s;
}

bool ParseJsonText(const std::string& text, const std::string& file, nlohmann::json& out, std::string& error);

bool ReadJsonFile(const std::string& file, nlohmann::json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseJsonText(ss.str(), file, out, error);
}

// Nesting is checked on the raw text first, before the parser builds a tree. On failure out is
// left unchanged and error starts with the file name.
bool ParseJsonText(const std::string& text, const std::string& file, nlohmann::json& out, std::string& error) {
    if (std::string deep = CheckJsonNesting(text); !deep.empty()) {
        error = file + ": " + deep;
        return false;
    }
    try {
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Also numbers beyond a double, which the parser reports as out of range.
        error = file + ": not valid JSON (" + e.what() + ")";
        return false;
    }
    return true;
}

// With the default root, "levels/one" becomes "assets/levels/one.json".
std::string FileOf(const std::string& assetPath) { return State().root + "/" + assetPath + ".json"; }
} // namespace

void Assets::SetRoot(const std::string& dir) {
    State().root = dir;
    // Cached templates came from the old directory under the same keys, so they must go. Overrides
    // are kept.
    State().cache.clear();
}
const std::string& Assets::Root() { return State().root; }
void Assets::ClearCache() { State().cache.clear(); }
void Assets::ClearOverrides() { State().overrides.clear(); }
void Assets::SetLoadCheck(LoadCheck check) { State().check = std::move(check); }

bool Assets::Exists(const std::string& assetPath) {
    if (State().overrides.count(assetPath)) return true;
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing.
    return fs::is_regular_file(FileOf(assetPath), ec);
}

void Assets::Override(const std::string& assetPath, std::shared_ptr<const Template> t) {
    // A null template removes the override, and the next load falls back to the cache or the file.
    if (t)
        State().overrides[assetPath] = std::move(t);
    else
        State().overrides.erase(assetPath);
}

// Reads the file anew, without looking at overrides or the cache and without running the load
// check.
std::shared_ptr<const Template> Assets::LoadTemplateFile(const std::string& file) {
    nlohmann::json j;
    std::string error;
    if (!ReadJsonFile(file, j, error)) {
        Log::EngineError(error);
        return nullptr;
    }
    auto t = Template::Parse(std::move(j), file, error);
    if (!t) Log::EngineError(error);
    return t;
}

// The file argument is used for error messages and is not opened.
std::shared_ptr<const Template> Assets::LoadTemplateText(const std::string& text, const std::string& file) {
    nlohmann::json j;
    std::string error;
    if (!ParseJsonText(text, file, j, error)) {
        Log::EngineError(error);
        return nullptr;
    }
    auto t = Template::Parse(std::move(j), file, error);
    if (!t) Log::EngineError(error);
    return t;
}

// Looks in the overrides, then the cache, then on disk. Overrides are returned without the load
// check. Failures are not cached, so the next call tries the file again.
std::shared_ptr<const Template> Assets::LoadTemplate(const std::string& assetPath) {
    auto& s = State();
    if (auto it = s.overrides.find(assetPath); it != s.overrides.end()) return it->second;
    if (auto it = s.cache.find(assetPath); it != s.cache.end()) return it->second;
    auto t = LoadTemplateFile(FileOf(assetPath));
    // An empty result from the check means the template is accepted. A refused one is not cached,
    // and nothing is logged here.
    if (t && s.check && !s.check(assetPath, *t).empty()) return nullptr;
    if (t) s.cache[assetPath] = t;
    return t;
}

// A missing asset gives null without an error line, while a file that exists but is broken is
// still logged.
std::shared_ptr<const Template> Assets::TryLoadTemplate(const std::string& assetPath) {
    if (!Exists(assetPath)) return nullptr;
    return LoadTemplate(assetPath);
}

// Reads the file and its includes on each call; neither the cache nor the overrides apply to
// scenes.
std::shared_ptr<const Template> Assets::LoadScene(const std::string& assetPath) {
    std::string file = FileOf(assetPath);
    nlohmann::json j;
    std::string error;
    if (!ReadJsonFile(file, j, error)) {
        Log::EngineError(error);
        return nullptr;
    }
    auto t = Template::ParseScene(j, file, error);
    if (!t) Log::EngineError(error);
    return t;
}

// Returns null without logging when there is no template or no current scene, so the result of a
// failed load can be passed straight in.
GameObject* Instantiate(const Template* t, Transform* parent) {
    Scene* s = Scene::Current();
    if (!t || !s) return nullptr;
    return t->Instantiate(*s, parent);
}
GameObject* Instantiate(const Template* t, const Vec3& position, const Quat& rotation, Transform* parent) {
    Scene* s = Scene::Current();
    if (!t || !s) return nullptr;
    return t->Instantiate(*s, parent, position, rotation);
}

} // namespace dr
