#pragma once
// One static registration per component type declares its factory, its fields
// and its bindable methods; templates load, clone and save through that table.
//
//   DR_COMPONENT(GameManager) {
//       t.Field("moveSpeed", &GameManager::moveSpeed);
//       t.Field("playerHammer", &GameManager::playerHammer);
//       t.Method("ZoomOut", &GameManager::ZoomOut);
//   }
//
// Plain records configured inside components register the same way:
//   DR_RECORD(Effectclass) { t.Field("EffectPrefab", &Effectclass::EffectPrefab); }
#include "platform/scene/FieldCodec.h"

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace dr {

class Component;

struct FieldInfo {
    std::string name;
    // Returns false on bad input, with the reason in ctx.error. `owner` carries no type and is
    // cast back unchecked, so it has to be the address of an object of the type whose builder made
    // the entry.
    std::function<bool(void* owner, const nlohmann::json& value, LoadContext& ctx)> read;
    std::function<nlohmann::json(const void* owner)> write;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::unordered_map<std::string, std::function<void(Component&)>> methods;
    std::unordered_map<std::string, std::function<void(Component&, Vec2)>> dragMethods;
    /// Methods taking one component argument (path events: "CollectCoin" with a block).
    /// A null or mismatched argument arrives as null.
    std::unordered_map<std::string, std::function<void(Component&, Component*)>> argMethods;
    const FieldInfo* FindField(const std::string& field) const;
    // Filled on first use, so a type may inherit from a base registered in
    // another file whatever the order of static initialisation.
    std::function<void(TypeInfo&)> describe;
    bool built = false;
    /// Whether the type has an Update or LateUpdate of its own (or of a base
    /// between it and Component): one without gets no call each frame.
    bool framely = true;
};

/// Whether C keeps Component's own empty Update and LateUpdate. Where the
/// answer cannot be read (an override out of reach), it has its own.
template <class C>
concept KeepsEmptyFrameSteps = requires {
    { &C::Update } -> std::same_as<void (Component::*)()>;
    { &C::LateUpdate } -> std::same_as<void (Component::*)()>;
};

template <class Owner> class FieldListBuilder {
  public:
    explicit FieldListBuilder(std::vector<FieldInfo>& fields) : m_fields(fields) {}
    // The codec is picked at compile time from the member's type F. Base is deduced separately
    // from Owner, so a member declared in a base class can be registered too. The result is a
    // FieldListBuilder, so Method cannot be chained after Field.
    template <class F, class Base> FieldListBuilder& Field(const char* name, F Base::*member) {
        static_assert(std::is_base_of_v<Base, Owner>);
        m_fields.push_back(FieldInfo{
            name,
            [member](void* owner, const nlohmann::json& v, LoadContext& ctx) {
                return FieldCodec<F>::Read(v, static_cast<Owner*>(owner)->*member, ctx);
            },
            [member](const void* owner) { return FieldCodec<F>::Write(static_cast<const Owner*>(owner)->*member); }});
        return *this;
    }

  private:
    std::vector<FieldInfo>& m_fields;
};

template <class C> class TypeBuilder : public FieldListBuilder<C> {
  public:
    explicit TypeBuilder(TypeInfo& info) : FieldListBuilder<C>(info.fields), m_info(info) {}
    // The cast to C is unchecked: the entry may only be called on a C or a type derived from it. A
    // second entry under the same name replaces the first.
    template <class Base> TypeBuilder& Method(const char* name, void (Base::*method)()) {
        m_info.methods[name] = [method](Component& c) { (static_cast<C&>(c).*method)(); };
        return *this;
    }
    template <class Base> TypeBuilder& DragMethod(const char* name, void (Base::*method)(Vec2)) {
        m_info.dragMethods[name] = [method](Component& c, Vec2 v) { (static_cast<C&>(c).*method)(v); };
        return *this;
    }
    // The argument, unlike the component itself, is cast with a check, because it can be of
    // another type than Arg.
    template <class Base, class Arg> TypeBuilder& ArgMethod(const char* name, void (Base::*method)(Arg*)) {
        static_assert(std::is_base_of_v<Component, Arg>);
        m_info.argMethods[name] = [method](Component& c, Component* arg) {
            (static_cast<C&>(c).*method)(dynamic_cast<Arg*>(arg));
        };
        return *this;
    }
    /// Inherit the fields and methods registered for a base component type.
    template <class Base> TypeBuilder& Inherit();

  private:
    TypeInfo& m_info;
};

class ComponentRegistry {
  public:
    template <class C> static bool Register(const char* name, void (*describe)(TypeBuilder<C>&)) {
        TypeInfo& info = Add(name, std::type_index(typeid(C)));
        info.create = [] { return std::unique_ptr<Component>(new C()); };
        info.framely = !KeepsEmptyFrameSteps<C>;
        info.describe = [describe](TypeInfo& self) {
            TypeBuilder<C> builder(self);
            describe(builder);
        };
        return true;
    }
    static const TypeInfo* Find(const std::string& name);
    static const TypeInfo* FindByInstance(const Component& c);
    template <class C> static const TypeInfo* FindType() { return FindByTypeIndex(std::type_index(typeid(C))); }
    static const TypeInfo* FindByTypeIndex(std::type_index t);
    static std::vector<const TypeInfo*> All();

  private:
    static TypeInfo& Add(const char* name, std::type_index t);
};

// FindType returns the base already described, so entries the base inherited itself come along.
// Copied methods overwrite those of the same name, so an override has to be registered after this
// call. Fields are appended, and FindField returns the first match. An unregistered base adds
// nothing.
template <class C> template <class Base> TypeBuilder<C>& TypeBuilder<C>::Inherit() {
    if (const TypeInfo* base = ComponentRegistry::FindType<Base>()) {
        for (const FieldInfo& f : base->fields) m_info.fields.push_back(f);
        for (auto& [k, v] : base->methods) m_info.methods[k] = v;
        for (auto& [k, v] : base->dragMethods) m_info.dragMethods[k] = v;
        for (auto& [k, v] : base->argMethods) m_info.argMethods[k] = v;
    }
    return *this;
}

/// Field lists of plain records (configured inside components).
template <class R> struct RecordInfo {
    // One list per record type, created at first use and so ready for registrations during static
    // initialisation.
    static std::vector<FieldInfo>& Fields() {
        static std::vector<FieldInfo> fields;
        return fields;
    }
    // Used in error texts; this default stays until RegisterRecord sets the real name.
    static inline const char* name = "record";
};

// describe runs at once and appends, so registering a type twice would list its fields twice.
template <class R> bool RegisterRecord(const char* name, void (*describe)(FieldListBuilder<R>&)) {
    RecordInfo<R>::name = name;
    FieldListBuilder<R> b(RecordInfo<R>::Fields());
    describe(b);
    return true;
}

// Members whose keys are missing from the JSON stay as they were in `out`, so defaults survive. An
// unknown key is an error, which brings misspelt names to light. After a failure part-way, the
// members already read keep their new values.
template <class R> bool ReadRecord(const nlohmann::json& v, R& out, LoadContext& ctx) {
    if (!v.is_object()) return ctx.Fail(std::string("expected an object for ") + RecordInfo<R>::name);
    auto& fields = RecordInfo<R>::Fields();
    for (auto it = v.begin(); it != v.end(); ++it) {
        const FieldInfo* f = nullptr;
        for (auto& fi : fields)
            if (fi.name == it.key()) f = &fi;
        if (!f) return ctx.Fail("unknown field \"" + it.key() + "\" in " + RecordInfo<R>::name);
        if (!f->read(&out, it.value(), ctx)) return false;
    }
    return true;
}
// Writes the registered fields whether or not they differ from their defaults.
template <class R> nlohmann::json WriteRecord(const R& r) {
    nlohmann::json j = nlohmann::json::object();
    for (auto& f : RecordInfo<R>::Fields()) j[f.name] = f.write(&r);
    return j;
}

} // namespace dr

// The macro ends in a function header, so the braces written after it become the body and `t` is
// its builder. The function is declared first because the static bool takes its address before the
// definition. Type is pasted into identifiers, so it has to be a plain name without `::`.
#define DR_COMPONENT(Type)                                                                                             \
    static void DrDescribe_##Type(::dr::TypeBuilder<Type>& t);                                                         \
    [[maybe_unused]] static const bool kDrRegistered_##Type =                                                          \
        ::dr::ComponentRegistry::Register<Type>(#Type, &DrDescribe_##Type);                                            \
    static void DrDescribe_##Type([[maybe_unused]] ::dr::TypeBuilder<Type>& t)

// Same shape as DR_COMPONENT, but the body runs during static initialisation instead of at the
// first lookup.
#define DR_RECORD(Type)                                                                                                \
    static void DrDescribeRecord_##Type(::dr::FieldListBuilder<Type>& t);                                              \
    [[maybe_unused]] static const bool kDrRecord_##Type = ::dr::RegisterRecord<Type>(#Type, &DrDescribeRecord_##Type); \
    static void DrDescribeRecord_##Type([[maybe_unused]] ::dr::FieldListBuilder<Type>& t)
