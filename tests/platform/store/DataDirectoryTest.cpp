/*
 * Checks which folder DataDirectory::Resolve picks, that it creates the folder with private
 * permissions, and what it reports when the path can't be a directory. The environment comes in as
 * a lookup function over a map, so the precedence cases need no change to the process's own
 * variables.
 */
#include "platform/store/DataDirectory.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace dr {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// Gives 0 when stat fails, so a missing path can't pass a comparison with 0700.
unsigned Mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

TEST(DataDirectory, ChoosesByPrecedenceAndCreatesPrivately) {
    TempDir tmp;
    const std::string xdg = tmp.path + "/xdg";
    const std::string home = tmp.path + "/home";
    struct Case {
        const char* name;
        std::string explicitDir;
        std::map<std::string, std::string> env;
        std::string expected;
    };
    // The last case uses home + "2" because earlier cases already made the folder under home; a
    // fresh name tests creation again.
    const Case cases[] = {
        {"flag wins", tmp.path + "/flag/nested", {{"XDG_DATA_HOME", xdg}, {"HOME", home}}, tmp.path + "/flag/nested"},
        {"xdg next", "", {{"XDG_DATA_HOME", xdg}, {"HOME", home}}, xdg + "/discrelay"},
        {"relative xdg is ignored",
         "",
         {{"XDG_DATA_HOME", "rel/xdg"}, {"HOME", home}},
         home + "/.local/share/discrelay"},
        {"empty xdg is ignored", "", {{"XDG_DATA_HOME", ""}, {"HOME", home}}, home + "/.local/share/discrelay"},
        {"home last", "", {{"HOME", home + "2"}}, home + "2/.local/share/discrelay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers like getenv: null for an absent name, "" for one set to nothing. The pointer
        // stays valid because c.env outlives the call.
        const auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        const DataDirectory::Result r = DataDirectory::Resolve(c.explicitDir, env);
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_EQ(r.path, c.expected);
        EXPECT_TRUE(fs::is_directory(r.path));
        EXPECT_EQ(Mode(r.path), 0700u);
        // Resolving again finds it in place.
        EXPECT_TRUE(DataDirectory::Resolve(c.explicitDir, env).Ok());
    }
    // Parents made on the way are private too.
    EXPECT_EQ(Mode(home + "/.local"), 0700u);
    EXPECT_EQ(Mode(tmp.path + "/flag"), 0700u);
}

TEST(DataDirectory, ReportsAPathThatCannotBeADirectory) {
    TempDir tmp;
    const std::string file = tmp.path + "/plain-file";
    std::ofstream(file) << "x";
    // One path is itself a file, the other would need that file as its parent. Both contain the
    // file's path, which the error must name.
    for (const std::string& dir : {file, file + "/below"}) {
        const DataDirectory::Result r = DataDirectory::Resolve(dir);
        EXPECT_FALSE(r.Ok()) << dir;
        EXPECT_TRUE(r.path.empty());
        EXPECT_NE(r.error.find(file), std::string::npos) << r.error;
    }
}

} // namespace
} // namespace dr
