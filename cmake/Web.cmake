# The browser build: WebAssembly + WebGL2 through Emscripten (the `web` preset).
# Bullet, SDL2 and SQLite come from the sysroot scripts/web-deps.sh builds;
# nlohmann-json, glm, fmt, spdlog and stb are Debian's headers, reached through
# a folder of links so that /usr/include itself never joins the search path.

if(DEFINED ENV{DR_WEB_CACHE})
  set(_cache "$ENV{DR_WEB_CACHE}")
else()
  set(_cache "$ENV{HOME}/.cache/discrelay-web")
endif()
set(DR_WEB_SYSROOT "${_cache}/sysroot" CACHE PATH
    "Sysroot with the web build's libraries (scripts/web-deps.sh)")
if(NOT EXISTS "${DR_WEB_SYSROOT}/lib/libSDL2.a")
  message(FATAL_ERROR "No web sysroot at ${DR_WEB_SYSROOT}: run scripts/web-deps.sh first")
endif()
set(DR_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(DR_BUILD_BENCH OFF CACHE BOOL "" FORCE)

set(_hdr "${CMAKE_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${_hdr}")
foreach(_h nlohmann glm fmt spdlog stb/stb_truetype.h stb/stb_image_write.h stb/stb_rect_pack.h)
  get_filename_component(_name "${_h}" NAME)
  if(NOT EXISTS "/usr/include/${_h}")
    message(FATAL_ERROR "/usr/include/${_h} is missing: run scripts/web-deps.sh")
  endif()
  file(CREATE_LINK "/usr/include/${_h}" "${_hdr}/${_name}" SYMBOLIC)
endforeach()

function(_dr_interface name)
  add_library(${name} INTERFACE IMPORTED)
  target_include_directories(${name} SYSTEM INTERFACE ${ARGN})
endfunction()
_dr_interface(nlohmann_json::nlohmann_json "${_hdr}")
_dr_interface(glm::glm "${_hdr}")
_dr_interface(spdlog::spdlog "${_hdr}")
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
_dr_interface(PkgConfig::STB "${_hdr}")
_dr_interface(SDL2::SDL2 "${DR_WEB_SYSROOT}/include/SDL2")
target_link_libraries(SDL2::SDL2 INTERFACE "${DR_WEB_SYSROOT}/lib/libSDL2.a")
_dr_interface(SQLite::SQLite3 "${DR_WEB_SYSROOT}/include")
target_link_libraries(SQLite::SQLite3 INTERFACE "${DR_WEB_SYSROOT}/lib/libsqlite3.a")
_dr_interface(PkgConfig::BULLET "${DR_WEB_SYSROOT}/include/bullet")
target_link_libraries(PkgConfig::BULLET INTERFACE "${DR_WEB_SYSROOT}/lib/libBulletDynamics.a"
  "${DR_WEB_SYSROOT}/lib/libBulletCollision.a" "${DR_WEB_SYSROOT}/lib/libLinearMath.a")
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)   # GLES3 headers come with Emscripten

# Exceptions are caught by the template loader, the replay reader and the
# sequence scheduler. The coroutine shim includes the TS header, which clang 14
# reports as deprecated; the bot's self-restarting coroutine looks like
# infinite recursion to it.
add_compile_options(-fexceptions)
list(APPEND DR_WARNINGS -Wno-deprecated-experimental-coroutine -Wno-infinite-recursion)
add_link_options(-fexceptions)

macro(dr_web_targets)
  target_sources(dr_platform PRIVATE "${CMAKE_SOURCE_DIR}/cmake/web/StbImplementation.c")
  set_source_files_properties("${CMAKE_SOURCE_DIR}/cmake/web/StbImplementation.c" PROPERTIES COMPILE_OPTIONS "-w")
  add_executable(discrelay src/app/main.cpp ${DR_ENGINE_OBJECTS})
  target_compile_options(discrelay PRIVATE ${DR_WARNINGS})
  target_link_libraries(discrelay PRIVATE dr_app)
  # Assets are packed into index.data at /assets, the font at its Debian path.
  target_compile_definitions(dr_app PRIVATE DR_DEFAULT_ASSETS="/assets")
  # The compiler's output goes to game/; the site (below) is made from it.
  set_target_properties(discrelay PROPERTIES OUTPUT_NAME index SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/game")
  set(_font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
  target_link_options(discrelay PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
    -sTOTAL_STACK=1MB -sFORCE_FILESYSTEM=1 -lidbfs.js -sEXIT_RUNTIME=0
    # SDL's audio backend calls these from its inline JavaScript.
    # (read from a file: a dollar sign does not pass the build tool's quoting)
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web-library-funcs.json"
    "-sEXPORTED_RUNTIME_METHODS=FS,ENV,IDBFS,addRunDependency,removeRunDependency,UTF8ToString"
    "-sEXPORTED_FUNCTIONS=_main,_dr_web_prefs,_dr_web_finish_writes"
    "SHELL:--js-library ${CMAKE_SOURCE_DIR}/cmake/web/pixel-ratio.js"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    "SHELL:--preload-file ${_font}@${_font}")
  set_property(TARGET discrelay APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/assets"
    "${CMAKE_SOURCE_DIR}/cmake/web/pixel-ratio.js")
  # BM_GameFrame's scene, timed in the browser (tests/web/bench_frame.mjs).
  add_executable(gameframe EXCLUDE_FROM_ALL bench/web/GameFrameWeb.cpp ${DR_ENGINE_OBJECTS})
  target_compile_options(gameframe PRIVATE ${DR_WARNINGS})
  target_link_libraries(gameframe PRIVATE dr_game)
  set_target_properties(gameframe PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  target_link_options(gameframe PRIVATE -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB
    -sEXIT_RUNTIME=1 "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets")
  # The static site: the game and the page under content-hashed names, the
  # service worker, manifest and icons, and .gz/.br copies (cmake/web/site.mjs).
  find_program(DR_NODE node REQUIRED)
  set(_page index.html shell.js style.css sw.js manifest.webmanifest)
  list(TRANSFORM _page PREPEND "${CMAKE_SOURCE_DIR}/web/")
  set(_site "${CMAKE_BINARY_DIR}/site")
  add_custom_command(OUTPUT "${_site}/index.html" "${_site}/sw.js"
    COMMAND "${DR_NODE}" "${CMAKE_SOURCE_DIR}/cmake/web/site.mjs" "${CMAKE_BINARY_DIR}/game"
            "${CMAKE_SOURCE_DIR}/web" "${CMAKE_SOURCE_DIR}/assets" "${_site}"
    DEPENDS discrelay ${_page} "${CMAKE_SOURCE_DIR}/cmake/web/site.mjs"
            "${CMAKE_SOURCE_DIR}/assets/Prefabs/Disc.json" "${CMAKE_SOURCE_DIR}/assets/LevelsPrefab/Level1.json"
    COMMENT "Putting the web site together" VERBATIM)
  add_custom_target(web_site ALL DEPENDS "${_site}/index.html")
endmacro()
