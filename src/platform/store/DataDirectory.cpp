/*
 * Picks the per-user data directory and creates it. Resolve runs Locate, which only works out a
 * path, then Create, which makes the missing levels; problems come back as text, not exceptions
 * thrown here. Sync acts only in the browser build.
 */
#include "platform/store/DataDirectory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// Module.drSync comes with the page (web/shell.js).
EM_JS(void, dr_web_sync, (), {
    if (Module.drSync) Module.drSync();
});
#endif

namespace dr {
namespace {

constexpr const char* kAppFolder = "discrelay";

const char* Lookup(const DataDirectory::EnvLookup& env, const char* name) {
    const char* v = env ? env(name) : std::getenv(name);
    // A variable set to an empty string counts as unset.
    return (v && *v) ? v : nullptr;
}

std::string HomeDirectory(const DataDirectory::EnvLookup& env) {
    if (const char* home = Lookup(env, "HOME")) return home;
    // Reached only when HOME is unset or empty.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return {};
}

} // namespace

std::string DataDirectory::Locate(const std::string& explicitDir, const EnvLookup& env) {
    namespace fs = std::filesystem;
    // Taken as given, even when relative.
    if (!explicitDir.empty()) return explicitDir;
    // The base directory rules ignore relative values of XDG_DATA_HOME.
    if (const char* xdg = Lookup(env, "XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        return (fs::path(xdg) / kAppFolder).string();
    const std::string home = HomeDirectory(env);
    if (home.empty()) return {};
    // HOME=/home/u gives /home/u/.local/share/discrelay.
    return (fs::path(home) / ".local" / "share" / kAppFolder).string();
}

// Stops at the first failure; levels already created stay.
std::string DataDirectory::Create(const std::string& dir) {
    namespace fs = std::filesystem;
    if (dir.empty()) return "empty data directory path";
    // Walk down from the root, creating each missing level privately.
    fs::path current;
    for (const fs::path& part : fs::path(dir).lexically_normal()) {
        // A trailing slash yields an empty last part: "/a/../b/" is walked as "/", "b", "".
        if (part.empty()) continue;
        current /= part;
        struct stat st {};
        // stat follows symbolic links, so a link to a directory is accepted.
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return "data directory " + dir + ": " + current.string() + " is not a directory";
            continue;
        }
        if (errno != ENOENT)
            return "data directory " + dir + ": cannot examine " + current.string() + ": " + std::strerror(errno);
        // EEXIST means something created this level after the stat above, which is no failure.
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            return "data directory " + dir + ": cannot create " + current.string() + ": " + std::strerror(errno);
    }
    return {};
}

DataDirectory::Result DataDirectory::Resolve(const std::string& explicitDir, const EnvLookup& env) {
    Result r;
    const std::string dir = Locate(explicitDir, env);
    if (dir.empty()) {
        r.error = "no data directory: HOME is not set and no --data-dir was given";
        return r;
    }
    r.error = Create(dir);
    // The path stays empty on failure, so callers can't pick up an unusable directory.
    if (r.Ok()) r.path = dir;
    return r;
}

void DataDirectory::Sync() {
#ifdef __EMSCRIPTEN__
    dr_web_sync();
#endif
}

} // namespace dr
