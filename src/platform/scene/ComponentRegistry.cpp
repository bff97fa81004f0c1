/*
 * Keeps the table of component types, owned by name and also indexed by C++ type. Add stores a
 * bare entry; the first lookup that returns it goes through Built, which runs its describe step to
 * fill in the fields and methods.
 */
#include "platform/scene/ComponentRegistry.h"

#include "platform/scene/Component.h"

#include <algorithm>
#include <map>

namespace dr {

namespace {
struct RegistryData {
    std::map<std::string, std::unique_ptr<TypeInfo>> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
};
// A function-local static, so it exists as soon as the first static registration in another file
// calls Add.
RegistryData& Data() {
    static RegistryData d;
    return d;
}
TypeInfo* Built(TypeInfo* t) {
    if (t && !t->built) {
        // Set before describe runs, so a lookup of the same type from inside it returns instead of
        // recursing.
        t->built = true;
        if (t->describe) t->describe(*t);
    }
    return t;
}
} // namespace

const FieldInfo* TypeInfo::FindField(const std::string& field) const {
    for (const FieldInfo& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

TypeInfo& ComponentRegistry::Add(const char* name, std::type_index t) {
    auto& d = Data();
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    TypeInfo* raw = info.get();
    d.byName[name] = std::move(info);
    d.byType[t] = raw;
    return *raw;
}

const TypeInfo* ComponentRegistry::Find(const std::string& name) {
    auto& d = Data();
    auto it = d.byName.find(name);
    return it == d.byName.end() ? nullptr : Built(it->second.get());
}

const TypeInfo* ComponentRegistry::FindByTypeIndex(std::type_index t) {
    auto& d = Data();
    auto it = d.byType.find(t);
    return it == d.byType.end() ? nullptr : Built(it->second);
}

// typeid on a polymorphic reference yields the most derived type, so a plain Component& finds the
// entry of its real type.
const TypeInfo* ComponentRegistry::FindByInstance(const Component& c) {
    return FindByTypeIndex(std::type_index(typeid(c)));
}

std::vector<const TypeInfo*> ComponentRegistry::All() {
    std::vector<const TypeInfo*> out;
    for (auto& [name, info] : Data().byName) out.push_back(Built(info.get()));
    return out;
}

} // namespace dr
