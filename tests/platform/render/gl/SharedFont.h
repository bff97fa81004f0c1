#pragma once
// The default font, loaded once for the whole test run (Loaded() is false when
// DejaVu is not installed).
#include "platform/render/gl/FontAtlas.h"

#include <string>

namespace dr::test {

inline FontAtlas& SharedFont() {
    static FontAtlas font = [] {
        FontAtlas f;
        const std::string path = FontAtlas::DefaultFontPath();
        if (!path.empty()) f.Load(path);
        return f;
    }();
    return font;
}

} // namespace dr::test
