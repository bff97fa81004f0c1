#pragma once
// The OpenGL ES 3.0 entry points: through libepoxy on desktop systems, from
// Emscripten's GLES3 headers (WebGL2) in the browser build.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
