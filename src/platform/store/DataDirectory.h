#pragma once
// Where the game keeps its per-user files (the preference store, the analytics
// queue): the `--data-dir DIR` value when given, else `$XDG_DATA_HOME/discrelay`
// (only when that variable holds an absolute path), else
// `~/.local/share/discrelay` with `~` from `$HOME` or the password database.
// A missing directory is created, with any missing parents, mode 0700 (private
// to the user); an existing one is used as it is.
#include <functional>
#include <string>

namespace dr {

class DataDirectory {
  public:
    /// Reads an environment variable; null when unset.
    using EnvLookup = std::function<const char*(const char*)>;

    struct Result {
        std::string path;  ///< the directory, when resolved and present
        std::string error; ///< why not, in one line; empty on success
        bool Ok() const { return error.empty(); }
    };

    /// Resolves and creates the directory. `explicitDir` is the `--data-dir`
    /// value, empty when not given. `env` defaults to the process environment.
    static Result Resolve(const std::string& explicitDir, const EnvLookup& env = {});

    /// The directory Resolve would use, without creating anything; empty when
    /// no home directory can be found.
    static std::string Locate(const std::string& explicitDir, const EnvLookup& env = {});

    /// Creates `dir` and missing parents with mode 0700. Returns the error
    /// text, empty on success (also when it already is a directory).
    static std::string Create(const std::string& dir);

    /// Called after every committed write to a file in the data directory.
    /// In the browser the directory is a memory file system mirrored to
    /// IndexedDB: this starts copying it there (the page merges calls that
    /// come while a copy runs). Elsewhere the file system keeps the write and
    /// this does nothing.
    static void Sync();
};

} // namespace dr
