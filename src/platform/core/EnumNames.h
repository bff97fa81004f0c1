#pragma once
// Names for enumeration values, used wherever an enum is read from or written
// to text (templates, traces, dumps).

namespace dr {

/// Optional names for enum values in templates: specialise with a static
/// `const std::vector<std::string>& Names()` listing names by value.
template <class E> struct EnumNames { static constexpr bool available = false; };

} // namespace dr
