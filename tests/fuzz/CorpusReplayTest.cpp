// Replays the seed corpus of every fuzz target (tests/fuzz/corpus/<target>/)
// through the targets' entry points, so each run of the test suite checks
// that no input the fuzzers keep crashes, hangs or breaks a round trip.
#include "fuzz/FuzzHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace dr::test {
namespace {

namespace fs = std::filesystem;

struct Target {
    const char* folder;
    std::function<std::string(const std::uint8_t*, std::size_t)> run;
};

std::vector<fs::path> CorpusFiles(const std::string& folder) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(DR_TEST_FIXTURES).parent_path() / "fuzz" / "corpus" / folder;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzCorpusTest, EverySeedIsHandledSoundly) {
    fuzz::Init(DR_TEST_ASSETS);
    const Target targets[] = {
        {"template", fuzz::TemplateLoader}, {"replay", fuzz::ReplayParser}, {"cointable", fuzz::CoinTable}};
    for (const Target& target : targets) {
        const auto files = CorpusFiles(target.folder);
        EXPECT_FALSE(files.empty()) << target.folder;
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            const std::string bytes = ss.str();
            EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
                << target.folder << "/" << file.filename().string();
        }
    }
}

} // namespace
} // namespace dr::test
