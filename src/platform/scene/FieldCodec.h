/*
 * Maps a field's C++ type at compile time to a pair of static functions, Read and Write, that
 * convert between the member and JSON. Specialisations cover basic types, vectors, enums,
 * references and lists; other types fall through to the record functions. Lists and records
 * recurse into the codecs of their elements. A Read that fails puts a message in the LoadContext
 * and returns false, and the outer codecs pass that up. The LoadContext also carries the callback
 * that turns paths into objects, so the targets have to be findable when references are read.
 */
#pragma once
// How a field's value is read from and written to template JSON.
//
//   numbers, bools, strings       as JSON values
//   Vec2/Vec3/Vec4                [x, y, z]
//   Quat                          Euler degrees [x, y, z]
//   Color                         [r, g, b, a] (a optional) or "#rrggbb[aa]"
//   enums                         their integer value, or a name where EnumNames<T> gives names
//   Ref<GameObject>/Ref<Transform>/Ref<SomeComponent>
//                                 {"ref": "Child/Grandchild"} — a path from the template root
//                                 ("" is the root); null for none
//   Ref<Component>                {"ref": "path", "type": "TypeName"}
//   TemplateRef                   "LevelsPrefab/Level3" (an asset path under assets/), or null
//   std::vector<T>                [ ... ]
//   records                       {"field": value, ...} (DR_RECORD)
#include "platform/core/EnumNames.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/TemplateRef.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace dr {

class GameObject;
class Transform;
class Component;

/// What a codec may ask while a template is being instantiated.
struct LoadContext {
    /// Object at a path from the template root, or null.
    std::function<GameObject*(const std::string& path)> resolve;
    // Message of the latest failure; a later success does not clear it.
    std::string error;
    // Returns false so that a reader can record the error and fail in one statement.
    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }
};

// Declared ahead because the definitions are in ComponentRegistry.h, which itself includes this
// header. Code that uses the record codec needs that header too.
template <class R> bool ReadRecord(const nlohmann::json& v, R& out, LoadContext& ctx);
template <class R> nlohmann::json WriteRecord(const R& r);

/// Types without a codec of their own are plain records registered with DR_RECORD.
template <class T, class Enable = void> struct FieldCodec {
    // A type that was never registered still compiles, but its field list is empty: it reads only
    // from an empty object, and any key is reported as unknown.
    static bool Read(const nlohmann::json& v, T& out, LoadContext& ctx) { return ReadRecord(v, out, ctx); }
    static nlohmann::json Write(const T& r) { return WriteRecord(r); }
};

// Helpers implemented in FieldCodec.cpp
bool ReadFloat(const nlohmann::json& v, float& out, LoadContext& ctx);
bool ReadInt(const nlohmann::json& v, int& out, LoadContext& ctx);
bool ReadVec(const nlohmann::json& v, float* out, int n, LoadContext& ctx);
bool ReadColor(const nlohmann::json& v, Color& out, LoadContext& ctx);
// A null result is an error only when `ok` is false; with `ok` true the JSON held null.
GameObject* ReadObjectRef(const nlohmann::json& v, LoadContext& ctx, bool& ok);
Transform* TransformOf(GameObject* o);
nlohmann::json WriteRefPath(const Object* target);
// Empty when c is null or has no TypeInfo.
std::string ComponentTypeName(const Component* c);
Component* FindComponentByTypeName(GameObject* o, const std::string& type);

template <> struct FieldCodec<bool> {
    static bool Read(const nlohmann::json& v, bool& out, LoadContext& ctx) {
        if (v.is_boolean()) {
            out = v.get<bool>();
            return true;
        }
        // Whole numbers count as booleans, non-zero being true: 2 reads as true and is written
        // back as true. A decimal such as 1.0 is not an integer in JSON and is refused.
        if (v.is_number_integer()) {
            int i = 0;
            if (!ReadInt(v, i, ctx)) return false;
            out = i != 0;
            return true;
        }
        return ctx.Fail("expected true or false");
    }
    static nlohmann::json Write(bool v) { return v; }
};
template <> struct FieldCodec<int> {
    static bool Read(const nlohmann::json& v, int& out, LoadContext& ctx) { return ReadInt(v, out, ctx); }
    static nlohmann::json Write(int v) { return v; }
};
template <> struct FieldCodec<float> {
    static bool Read(const nlohmann::json& v, float& out, LoadContext& ctx) { return ReadFloat(v, out, ctx); }
    static nlohmann::json Write(float v) { return v; }
};
template <> struct FieldCodec<std::string> {
    static bool Read(const nlohmann::json& v, std::string& out, LoadContext& ctx) {
        if (!v.is_string()) return ctx.Fail("expected a text");
        out = v.get<std::string>();
        return true;
    }
    static nlohmann::json Write(const std::string& v) { return v; }
};
template <> struct FieldCodec<Vec2> {
    static bool Read(const nlohmann::json& v, Vec2& out, LoadContext& ctx) { return ReadVec(v, &out.x, 2, ctx); }
    // A braced list of plain numbers becomes a JSON array in nlohmann's library, which is the form
    // ReadVec expects.
    static nlohmann::json Write(const Vec2& v) { return {v.x, v.y}; }
};
template <> struct FieldCodec<Vec3> {
    static bool Read(const nlohmann::json& v, Vec3& out, LoadContext& ctx) { return ReadVec(v, &out.x, 3, ctx); }
    static nlohmann::json Write(const Vec3& v) { return {v.x, v.y, v.z}; }
};
template <> struct FieldCodec<Vec4> {
    static bool Read(const nlohmann::json& v, Vec4& out, LoadContext& ctx) { return ReadVec(v, &out.x, 4, ctx); }
    static nlohmann::json Write(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }
};
template <> struct FieldCodec<Quat> {
    static bool Read(const nlohmann::json& v, Quat& out, LoadContext& ctx) {
        // Read into a temporary, so a bad entry leaves `out` unchanged.
        Vec3 e;
        if (!ReadVec(v, &e.x, 3, ctx)) return false;
        out = math::Euler(e);
        return true;
    }
    static nlohmann::json Write(const Quat& q) {
        // The angles are recomputed from the quaternion, so they may differ from the ones loaded
        // while describing the same rotation.
        Vec3 e = math::EulerAngles(q);
        return {e.x, e.y, e.z};
    }
};
template <> struct FieldCodec<Color> {
    static bool Read(const nlohmann::json& v, Color& out, LoadContext& ctx) { return ReadColor(v, out, ctx); }
    // Written as four numbers even when the colour was read from a hex string.
    static nlohmann::json Write(const Color& c) { return {c.r, c.g, c.b, c.a}; }
};
template <> struct FieldCodec<TemplateRef> {
    static bool Read(const nlohmann::json& v, TemplateRef& out, LoadContext& ctx);
    static nlohmann::json Write(const TemplateRef& t) {
        // An empty path becomes null, which Read turns back into a default TemplateRef.
        return t.Path().empty() ? nlohmann::json(nullptr) : nlohmann::json(t.Path());
    }
};

// The Enable parameter selects this codec for enums, which would otherwise be taken for records.
template <class E> struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool Read(const nlohmann::json& v, E& out, LoadContext& ctx) {
        // Dropped at compile time for enums without names, which therefore need no Names(); a text
        // value for those fails in ReadInt.
        if constexpr (EnumNames<E>::available) {
            if (v.is_string()) {
                const auto& names = EnumNames<E>::Names();
                for (size_t i = 0; i < names.size(); ++i)
                    if (names[i] == v.get<std::string>()) {
                        // The position in the name list is the value: with the names Idle and Run,
                        // the text "Run" gives 1.
                        out = static_cast<E>(i);
                        return true;
                    }
                return ctx.Fail("unknown value \"" + v.get<std::string>() + "\"");
            }
        }
        int i = 0;
        if (!ReadInt(v, i, ctx)) return false;
        if constexpr (EnumNames<E>::available) {
            // Values are numbered from 0 in the order of their names; any
            // other number names no member and would index past tables.
            if (i < 0 || static_cast<size_t>(i) >= EnumNames<E>::Names().size())
                return ctx.Fail("value " + std::to_string(i) + " names no member (0-" +
                                std::to_string(EnumNames<E>::Names().size() - 1) + ")");
        }
        out = static_cast<E>(i);
        return true;
    }
    // The number is written even where names exist; Read takes either form.
    static nlohmann::json Write(E e) { return static_cast<int>(e); }
};

template <class T> struct FieldCodec<Ref<T>> {
    static bool Read(const nlohmann::json& v, Ref<T>& out, LoadContext& ctx) {
        bool ok = true;
        GameObject* o = ReadObjectRef(v, ctx, ok);
        if (!ok) return false;
        // Errors have returned above, so null here is an intended empty reference.
        if (!o) {
            out = nullptr;
            return true;
        }
        // T decides what is taken from the object. Ref<Component> is the one case that needs
        // "type", because its static type does not say which component is meant.
        if constexpr (std::is_same_v<T, GameObject>) {
            out = o;
        } else if constexpr (std::is_same_v<T, Transform>) {
            out = TransformOf(o);
        } else if constexpr (std::is_same_v<T, Component>) {
            if (!v.contains("type") || !v["type"].is_string()) return ctx.Fail("a component reference needs \"type\"");
            Component* c = FindComponentByTypeName(o, v["type"].get<std::string>());
            if (!c)
                return ctx.Fail("object \"" + v["ref"].get<std::string>() + "\" has no " +
                                v["type"].get<std::string>());
            out = c;
        } else {
            // T alone selects the component here; a "type" key in the JSON is not consulted.
            T* c = GetComponentOf<T>(o);
            if (!c)
                return ctx.Fail("object \"" + v["ref"].get<std::string>() + "\" has no component of the field's type");
            out = c;
        }
        return true;
    }
    // WriteRefPath adds "type" for a component, the key that Read asks for in a Ref<Component>.
    static nlohmann::json Write(const Ref<T>& r) { return WriteRefPath(r.Get()); }

  private:
    // Only declared here: the body calls a member of GameObject, which is an incomplete type until
    // the include at the end of this header.
    template <class C> static C* GetComponentOf(GameObject* o);
};

template <class T> struct FieldCodec<std::vector<T>> {
    static bool Read(const nlohmann::json& v, std::vector<T>& out, LoadContext& ctx) {
        if (!v.is_array()) return ctx.Fail("expected a list");
        // Clearing first makes resize build fresh elements. Otherwise old entries would keep their
        // values for members that a record's JSON leaves out.
        out.clear();
        out.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            if (!FieldCodec<T>::Read(v[i], out[i], ctx)) {
                // Each list level puts its index, counted from 0, in front. In a list of lists, a
                // bad third number in the second list reads "entry 1: entry 2: expected a number".
                ctx.error = "entry " + std::to_string(i) + ": " + ctx.error;
                return false;
            }
        }
        return true;
    }
    static nlohmann::json Write(const std::vector<T>& v) {
        nlohmann::json j = nlohmann::json::array();
        for (auto& e : v) j.push_back(FieldCodec<T>::Write(e));
        return j;
    }
};

} // namespace dr

#include "platform/scene/GameObject.h"

namespace dr {
// `o` must not be null; Read has already returned by then if it is.
template <class T> template <class C> C* FieldCodec<Ref<T>>::GetComponentOf(GameObject* o) {
    return o->GetComponent<C>();
}
} // namespace dr
