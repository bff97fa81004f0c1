/*
 * Converts JSON to numbers, vectors, colours, object references and template references, and turns
 * object references back into paths. The readers share one convention: store the result and return
 * true, or leave a message in the LoadContext and return false. ReadObjectRef reports through `ok`
 * instead, since null is a valid result there. Object paths are resolved by the context's
 * callback, while template paths are only checked for existence and loaded later by
 * TemplateRef::Get.
 */
#include "platform/scene/FieldCodec.h"

#include "platform/scene/Assets.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace dr {

bool ReadFloat(const nlohmann::json& v, float& out, LoadContext& ctx) {
    if (!v.is_number()) return ctx.Fail("expected a number");
    double d = v.get<double>();
    if (!std::isfinite(d)) return ctx.Fail("expected a finite number");
    // Compared as a double, because converting a value outside float's range is undefined; 1e39
    // stops here.
    if (std::abs(d) > static_cast<double>(FLT_MAX)) return ctx.Fail("number out of 32-bit float range");
    out = static_cast<float>(d);
    return true;
}

bool ReadInt(const nlohmann::json& v, int& out, LoadContext& ctx) {
    // is_number_integer is true for unsigned values as well, so these come first:
    // 18446744073709551615 taken as a long long would turn into -1 and pass the range test below.
    if (v.is_number_unsigned()) {
        if (v.get<unsigned long long>() > static_cast<unsigned long long>(INT32_MAX))
            return ctx.Fail("integer out of 32-bit range");
        out = static_cast<int>(v.get<unsigned long long>());
        return true;
    }
    if (v.is_number_integer()) {
        long long x = v.get<long long>();
        if (x < INT32_MIN || x > INT32_MAX) return ctx.Fail("integer out of 32-bit range");
        out = static_cast<int>(x);
        return true;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Accepts 3.0 as 3 and refuses 3.5; the bound keeps the cast within int.
        if (d == std::floor(d) && std::abs(d) < 2147483648.0) {
            out = static_cast<int>(d);
            return true;
        }
    }
    return ctx.Fail("expected a whole number");
}

// `out` must point to n consecutive floats; the vector codecs pass the address of x. When an entry
// is bad, those before it are already written.
bool ReadVec(const nlohmann::json& v, float* out, int n, LoadContext& ctx) {
    if (!v.is_array() || static_cast<int>(v.size()) != n)
        return ctx.Fail("expected a list of " + std::to_string(n) + " numbers");
    for (int i = 0; i < n; ++i)
        if (!ReadFloat(v[static_cast<size_t>(i)], out[i], ctx)) return false;
    return true;
}

bool ReadColor(const nlohmann::json& v, Color& out, LoadContext& ctx) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return ctx.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        if (s[0] != '#') return ctx.Fail("expected a colour \"#rrggbb\"");
        auto hex = [&](size_t at, float& c) {
            char* end = nullptr;
            std::string part = s.substr(at, 2);
            long x = std::strtol(part.c_str(), &end, 16);
            if (!end || *end) return false;
            c = static_cast<float>(x) / 255.0f;
            return true;
        };
        // The six-digit form carries no alpha, so opaque is set first. "#ff8000" gives r = 255/255
        // = 1, g = 128/255, about 0.502, b = 0 and a = 1.
        out.a = 1;
        if (!hex(1, out.r) || !hex(3, out.g) || !hex(5, out.b) || (s.size() == 9 && !hex(7, out.a)))
            return ctx.Fail("bad colour \"" + s + "\"");
        return true;
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // A list of three keeps the preset alpha of 1. Reading into a local array leaves `out`
        // unchanged when an entry is bad.
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < v.size(); ++i)
            if (!ReadFloat(v[i], c[i], ctx)) return false;
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
    return ctx.Fail("expected a colour [r, g, b, a] or \"#rrggbb\"");
}

GameObject* ReadObjectRef(const nlohmann::json& v, LoadContext& ctx, bool& ok) {
    ok = true;
    if (v.is_null()) return nullptr;
    if (!v.is_object() || !v.contains("ref") || !v["ref"].is_string()) {
        ok = ctx.Fail("expected a reference {\"ref\": \"path\"} or null");
        return nullptr;
    }
    std::string path = v["ref"].get<std::string>();
    // Without a resolver, a reference other than null fails as not found.
    GameObject* o = ctx.resolve ? ctx.resolve(path) : nullptr;
    if (!o) ok = ctx.Fail("no object at path \"" + path + "\"");
    return o;
}

Transform* TransformOf(GameObject* o) { return o ? o->GetTransform() : nullptr; }

// A null target gives JSON null. A component target also gets its type name, because the path
// alone only identifies the object.
nlohmann::json WriteRefPath(const Object* target) {
    const GameObject* o = dynamic_cast<const GameObject*>(target);
    if (!o) {
        if (auto* c = dynamic_cast<const Component*>(target)) o = c->GetGameObject();
    }
    if (!o) return nullptr;
    std::string path;
    // Climbs towards the root, putting each name in front. The root has no parent and is left out:
    // for Hand under Arm under the root, the path grows from "Hand" to "Arm/Hand".
    for (const Transform* t = o->GetTransform(); t && t->GetParent(); t = t->GetParent())
        path = t->GetGameObject()->GetName() + (path.empty() ? "" : "/" + path);
    nlohmann::json j = {{"ref", path}};
    if (auto* c = dynamic_cast<const Component*>(target)) j["type"] = ComponentTypeName(c);
    return j;
}

std::string ComponentTypeName(const Component* c) {
    const TypeInfo* t = c ? c->GetTypeInfo() : nullptr;
    return t ? t->name : std::string();
}

// Compares registered names exactly, so the name of a base type does not find a derived component.
Component* FindComponentByTypeName(GameObject* o, const std::string& type) {
    if (!o) return nullptr;
    for (auto& c : o->Components())
        if (!c->IsDestroyed() && c->GetTypeInfo() && c->GetTypeInfo()->name == type) return c.get();
    if (type == "Transform") return o->GetTransform();
    return nullptr;
}

bool FieldCodec<TemplateRef>::Read(const nlohmann::json& v, TemplateRef& out, LoadContext& ctx) {
    if (v.is_null()) {
        out = TemplateRef();
        return true;
    }
    if (!v.is_string()) return ctx.Fail("expected an asset path");
    std::string path = v.get<std::string>();
    if (!Assets::Exists(path)) return ctx.Fail("no asset \"" + path + "\"");
    out = TemplateRef(path);
    return true;
}

std::shared_ptr<const Template> TemplateRef::Get() const {
    if (m_path.empty()) return nullptr;
    // A null result is not remembered, so a failed load is tried again at the next call.
    if (!m_cached) m_cached = Assets::LoadTemplate(m_path);
    return m_cached;
}

} // namespace dr
