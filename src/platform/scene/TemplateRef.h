#pragma once
// A field that names another object template by asset path. The template is
// loaded on first use and cached.
#include <memory>
#include <string>

namespace dr {

class Template;

class TemplateRef {
  public:
    TemplateRef() = default;
    explicit TemplateRef(std::string path) : m_path(std::move(path)) {}
    const std::string& Path() const { return m_path; }
    /// The loaded template, or null when the path is empty or the asset is missing or broken.
    std::shared_ptr<const Template> Get() const;
    explicit operator bool() const { return Get() != nullptr; }

  private:
    std::string m_path;
    mutable std::shared_ptr<const Template> m_cached;
};

} // namespace dr
