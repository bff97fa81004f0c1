/* Debian's libstb is a native shared library; the browser build compiles the
   two parts of stb the engine uses from its headers instead. */
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_truetype.h>
#include <stb_image_write.h>
