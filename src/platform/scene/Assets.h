#pragma once
// Loading of templates and scenes by asset path, with a cache.
#include <functional>
#include <memory>
#include <string>

namespace dr {

class Template;

/// Asset access by path under the assets folder ("LevelsPrefab/Level3" is
/// assets/LevelsPrefab/Level3.json). Loaded templates are cached.
class Assets {
  public:
    static void SetRoot(const std::string& dir);
    static const std::string& Root();
    /// Null (and one error line) when the asset is missing or broken.
    static std::shared_ptr<const Template> LoadTemplate(const std::string& assetPath);
    /// Quietly null when the file does not exist (one error line only for broken files).
    static std::shared_ptr<const Template> TryLoadTemplate(const std::string& assetPath);
    /// Loads a template from a file path (not cached).
    static std::shared_ptr<const Template> LoadTemplateFile(const std::string& file);
    /// Loads a template from JSON text; `file` names it in the error line.
    static std::shared_ptr<const Template> LoadTemplateText(const std::string& text, const std::string& file);
    /// Registers a template under an asset path (tests; --level-file).
    static void Override(const std::string& assetPath, std::shared_ptr<const Template> t);
    static bool Exists(const std::string& assetPath);
    static std::shared_ptr<const Template> LoadScene(const std::string& assetPath);
    static void ClearCache();
    /// Drops every registered override (the engine's reset between tests).
    static void ClearOverrides();
    /// Looks at a template loaded from the assets folder by asset path (not
    /// at an override) and returns what is wrong with it, or nothing.
    using LoadCheck = std::function<std::string(const std::string& assetPath, const Template& loaded)>;
    /// A template the check finds fault with is not loaded: LoadTemplate
    /// returns null and keeps nothing (each load checks again). The check
    /// reports the fault itself. An empty check (the default) takes all.
    static void SetLoadCheck(LoadCheck check);
};

} // namespace dr
