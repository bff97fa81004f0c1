#pragma once
// PNG output of a read-back frame.
#include <cstdint>
#include <string>
#include <vector>

namespace dr {

class Screenshot {
  public:
    /// Writes RGBA pixels as read back from GL (first row = bottom of the picture)
    /// as a PNG whose first row is the top. False when the file cannot be written
    /// whole (then no part of it is left at `path`) or the buffer is smaller than
    /// width * height * 4.
    static bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height);
};

} // namespace dr
