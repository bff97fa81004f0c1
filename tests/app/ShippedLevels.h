/*
 * Lists the level folder and returns the number in each file name made of Level, digits and .json,
 * sorted.
 */
#pragma once
// The level numbers the game ships (assets/LevelsPrefab/LevelN.json), in order.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace dr::test {

inline std::vector<int> ShippedLevels() {
    std::vector<int> out;
    const std::regex name("Level([0-9]+)\\.json");
    for (const auto& e : std::filesystem::directory_iterator(std::string(DR_TEST_ASSETS) + "/LevelsPrefab")) {
        std::smatch m;
        const std::string file = e.path().filename().string();
        if (std::regex_match(file, m, name)) out.push_back(std::stoi(m[1]));
    }
    // The directory is read in no set order; sorting numbers puts 9 before 10.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace dr::test
