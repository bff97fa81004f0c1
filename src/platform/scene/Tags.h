#pragma once
// The tags scene objects and templates may carry. An unknown tag is an error.
#include <string>
#include <vector>

namespace dr {

class Tags {
  public:
    static bool IsKnown(const std::string& tag);
    /// Adds a tag to the known set (engine start-up; tests).
    static void Register(const std::string& tag);
    static const std::vector<std::string>& All();
};

} // namespace dr
