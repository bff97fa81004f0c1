// The level checker's rules, each on a small broken level.
#include "app/LevelChecker.h"
#include "app/RunnerHarness.h"
#include "platform/scene/Assets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

using dr::LevelChecker;
using nlohmann::json;

namespace {

/// A clean two-throw level: three spots, a gate block between each thrower
/// and the one it throws to, machine anchors and exchange labels.
json CleanLevel() {
    // A reference is an object with the single key "ref". Its path starts at the root's children,
    // so the root's own name, "Tiny", does not appear in it.
    auto ref = [](const char* p) { return json{{"ref", p}}; };
    // An object that carries a TextLabel. Fields that bind a label need their path to end at such
    // a component; an object without one is refused, as the case "exchange label not a label"
    // shows.
    auto text = [](const char* name) {
        return json{{"name", name}, {"components", json::array({{{"type", "TextLabel"}, {"text", ""}}})}};
    };
    // Builds one gate block at depth z. The gate's ItemPartData must stay its first component,
    // because the cases below reach it as components[0]. The references are built from the block's
    // name under "Course/", so a block has to be hung there for them to resolve.
    auto block = [&](const char* name, double z) {
        const std::string b = std::string("Course/") + name;
        return json{
            {"name", name},
            {"position", {0, 0, z}},
            {"components", json::array({{{"type", "SpinnerBlock"}, {"StackCountText", {{"ref", b + "/Count"}}}}})},
            {"children",
             json::array(
                 {{{"name", "Gate0"},
                   {"components", json::array({{{"type", "ItemPartData"},
                                                {"Mainblock", {{"ref", b}}},
                                                {"opertaion", "ADD"},
                                                {"Amount", 2},
                                                {"Amounttxt", {{"ref", b + "/Gate0/Label"}}}},
                                               {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {6, 6, 0.6}}}})},
                   {"children", json::array({text("Label")})}},
                  text("Count")})}};
    };
    // The spots stand at z 0, 20 and 70. With the blocks at 10 and 30 and the machine at 40, one
    // gate lies between Spot0 and Spot1 and one between Spot1 and the machine. The cases that move
    // things count on these numbers.
    json spots = json::array();
    for (int i = 0; i < 3; ++i)
        spots.push_back({{"name", "Spot" + std::to_string(i)}, {"position", {0, 0, i == 2 ? 70 : 20 * i}}});
    // LevelDetails must stay components[0] and LevelData components[1], since the cases edit and
    // erase them by index. One label, Machine/DiscCount, serves all five count fields, and the
    // Machine object serves as all three anchors, which keeps the level small and still clean.
    return json{
        {"name", "Tiny"},
        {"components",
         json::array({{{"type", "LevelDetails"},
                       {"playerList", json::array({ref("Spots/Spot0"), ref("Spots/Spot1"), ref("Spots/Spot2")})},
                       {"LastWall", ref("LastWall")},
                       {"LastCoinFirePosition", ref("Spots/Spot2")},
                       {"MachineObjects", json::array({ref("Machine/Before"), ref("Machine/After")})},
                       {"DiscCount", ref("Machine/DiscCount")},
                       {"LargeCoinCount", ref("Machine/DiscCount")},
                       {"MedCoinCount", ref("Machine/DiscCount")},
                       {"SmmalCoinCount", ref("Machine/DiscCount")},
                       {"DiscCount2", ref("Machine/DiscCount")},
                       {"coinInstPosMachine", ref("Machine")},
                       {"coinCollectPosMachine", ref("Machine")},
                       {"MachineTrans", ref("Machine")}},
                      {{"type", "LevelData"}}})},
        {"children",
         json::array({{{"name", "Spots"}, {"children", spots}},
                      {{"name", "LastWall"}, {"position", {0, 2, 135}}},
                      {{"name", "Machine"},
                       {"position", {0, 0, 40}},
                       {"children", json::array({{{"name", "Before"}}, {{"name", "After"}}, text("DiscCount")})}},
                      {{"name", "Course"}, {"children", json::array({block("BlockA", 10), block("BlockB", 30)})}}})}};
}

// Returns a reference into the document, so callers edit the level in place. It stays good until
// the array that holds the child grows or shrinks. A missing child throws, which fails the test at
// once when a path in a case no longer matches the level.
json& Child(json& o, const std::string& name) {
    for (json& c : o["children"])
        if (c["name"] == name) return c;
    // An object without children ends up here too: the non-const operator[] above adds a null
    // "children", and looping over null visits nothing.
    throw std::runtime_error("no child " + name);
}

// Gives each test its own temporary folder for the levels it writes, and sets the assets root
// before the first check runs.
class LevelCheckerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dr::Assets::SetRoot(DR_TEST_ASSETS);
        // The test's name in the path keeps tests that run side by side out of each other's
        // folders, which matters because they write files of the same name and TearDown deletes
        // the whole folder.
        dir = std::filesystem::temp_directory_path() /
              ("discrelay-check-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // Runs after a failed ASSERT as well, so a test that stops early still leaves no folder
    // behind.
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Writing under a name already used replaces the file, which is how the loops below reuse
    // level.json for case after case. The returned path is also the prefix the checker puts before
    // each problem.
    std::string Write(const json& level, const std::string& name = "level.json") {
        const std::string file = (dir / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before its path is handed out.
        std::ofstream(file) << level.dump(1);
        return file;
    }
    std::filesystem::path dir;
};

} // namespace

TEST_F(LevelCheckerTest, ACleanLevelHasNoProblems) {
    const auto problems = LevelChecker::Check(Write(CleanLevel()));
    // The message is evaluated only when the expectation fails, and then the list has a first
    // entry; front() is never called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// Each case makes one change to a clean level and expects exactly one line back. A rule that also
// sets off a second rule fails here, so a case has to break its own rule and leave the others
// satisfied.
TEST_F(LevelCheckerTest, EachBrokenRuleGivesOneLineWithFileObjectAndField) {
    struct Case {
        const char* what;
        std::function<void(json&)> breakIt;
        const char* expected; // part of the line: object path and field
    };
    const std::vector<Case> cases = {
        {"one spot",
         [](json& l) {
             l["components"][0]["playerList"] = json::array({json{{"ref", "Spots/Spot0"}}});
         },
         "(root): LevelDetails.playerList: a level needs at least two player spots"},
        {"spots out of order",
         [](json& l) {
             // Spot2 moves from 70 to 15, in front of Spot1 at 20, so the third entry is the one
             // out of order and the line names index 2.
             Child(Child(l, "Spots"), "Spot2")["position"] = {0, 0, 15};
         },
         "Spots/Spot2: LevelDetails.playerList[2]: spots go in throwing order"},
        {"no gate before the machine",
         [](json& l) {
             // BlockB moves from 30 to 60, beyond the machine at 40. Nothing is left between Spot1
             // at 20 and the machine, while BlockA at 10 still serves the first throw.
             Child(Child(l, "Course"), "BlockB")["position"] = {0, 0, 60};
         },
         "Machine: position: no gate between \"Spots/Spot1\""},
        {"gate on a spot",
         [](json& l) {
             // This is a copy, so BlockA stays where it is. The copy's references still lead to
             // BlockA's labels and therefore resolve, which leaves its place, 20.5 against Spot1
             // at 20, as the one thing wrong.
             json extra = Child(Child(l, "Course"), "BlockA");
             extra["name"] = "BlockX";
             extra["position"] = {0, 0, 20.5};
             Child(l, "Course")["children"].push_back(extra);
         },
         "Course/BlockX/Gate0: position: a gate stands on the player spot \"Spots/Spot1\""},
        {"machine anchor unset", [](json& l) { l["components"][0]["MachineTrans"] = nullptr; },
         "(root): LevelDetails.MachineTrans: not set"},
        {"anchor names nothing",
         [](json& l) {
             l["components"][0]["LastWall"] = {{"ref", "Nowhere"}};
         },
         "component LevelDetails, field \"LastWall\": no object at path \"Nowhere\""}, // the loader's words
        {"exchange label not a label",
         [](json& l) {
             // Machine/Before exists but has no components, so the path resolves and the complaint
             // is about the kind of object. The case above covers a path that leads nowhere.
             l["components"][0]["DiscCount2"] = {{"ref", "Machine/Before"}};
         },
         "field \"DiscCount2\": object \"Machine/Before\" has no component"},
        {"gate label unbound",
         [](json& l) { Child(Child(Child(l, "Course"), "BlockA"), "Gate0")["components"][0].erase("Amounttxt"); },
         "Course/BlockA/Gate0: ItemPartData.Amounttxt: not set"},
        {"one machine object", [](json& l) { l["components"][0]["MachineObjects"].erase(1); },
         "(root): LevelDetails.MachineObjects: needs two entries"},
        {"no level data", [](json& l) { l["components"].erase(1); }, "(root): LevelData: missing"},
        {"a pile past the body cap", [](json& l) { l["components"][0]["StartingDiscCount"] = 100000; },
         "(root): LevelDetails.StartingDiscCount: 100000 discs: only 500"},
        {"a gate past the body cap",
         [](json& l) {
             // The gate starts as ADD 2. Turned into a multiplier of 1000000, even a single disc
             // would come out far above the cap of 500.
             json& gate = Child(Child(Child(l, "Course"), "BlockA"), "Gate0")["components"][0];
             gate["opertaion"] = "MUL";
             gate["Amount"] = 1000000;
         },
         "Course/BlockA/Gate0: ItemPartData.Amount: 1000000: a volley makes at most 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json level = CleanLevel();
        c.breakIt(level);
        const std::string file = Write(level);
        const auto problems = LevelChecker::Check(file);
        // Stops the test here unless there is exactly one line, because the checks below read
        // problems[0]. The message shows the first and last problem when there are several.
        ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "none" : problems[0] + " / " + problems.back());
        // rfind with position 0 looks at the start of the string alone, so this asks whether the
        // line begins with the file's path and a colon.
        EXPECT_EQ(problems[0].rfind(file + ": ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.expected), std::string::npos) << problems[0];
    }
}

TEST_F(LevelCheckerTest, WhatTheLoaderRefusesIsReportedInItsOwnWords) {
    json level = CleanLevel();
    // Amount is a number in a clean level; a word in its place is refused while the level loads,
    // before the checker's own rules matter. The test asks for the object's path and the field's
    // name and leaves the rest of the wording free.
    Child(Child(Child(level, "Course"), "BlockA"), "Gate0")["components"][0]["Amount"] = "three";
    const auto problems = LevelChecker::Check(Write(level));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Course/BlockA/Gate0"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("Amount"), std::string::npos) << problems[0];

    std::ofstream(dir / "torn.json") << "{\"name\": ";
    // at(0) throws when the list is empty, so a checker that finds nothing wrong fails the test
    // rather than reading past the end. The same holds for none.json, which is never written.
    EXPECT_NE(LevelChecker::Check((dir / "torn.json").string()).at(0).find("not valid JSON"), std::string::npos);
    EXPECT_NE(LevelChecker::Check((dir / "none.json").string()).at(0).find("cannot be read"), std::string::npos);
}

TEST_F(LevelCheckerTest, TheCommandExitsZeroWhenCleanAndTwoOtherwise) {
    dr::test::RunnerHarness h;
    const std::string clean = Write(CleanLevel(), "clean.json");
    json broken = CleanLevel();
    broken["components"][0]["MachineTrans"] = nullptr;
    const std::string bad = Write(broken, "bad.json");
    auto ok = h.Run({"--check", clean});
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_NE(ok.output.find("checked 1 file: 0 problems"), std::string::npos) << ok.output;
    // The clean file comes first, so this also shows that one bad file among several is enough for
    // exit code 2.
    auto fail = h.Run({"--check", clean, bad});
    EXPECT_EQ(fail.exitCode, 2) << fail.output;
    EXPECT_NE(fail.output.find(bad + ": (root): LevelDetails.MachineTrans: not set"), std::string::npos) << fail.output;
}

TEST_F(LevelCheckerTest, EveryShippedLevelAndTemplateIsClean) {
    std::vector<std::string> files;
    // Takes in every .json file at any depth, not just the level folder. A JSON file added to the
    // assets for another purpose would be checked as a level here.
    for (const auto& e : std::filesystem::recursive_directory_iterator(DR_TEST_ASSETS))
        if (e.path().extension() == ".json") files.push_back(e.path().string());
    // Without this, a wrong or empty assets folder would let the loop below pass without checking
    // anything.
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        const auto problems = LevelChecker::Check(f);
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
}

namespace {

/// The one problem the checker finds in `file`, which must name `expected`
/// (empty, and the test fails, when it finds none or more).
std::string OneProblem(const std::string& file, const char* expected) {
    const auto problems = LevelChecker::Check(file);
    if (problems.size() != 1u) {
        // ASSERT macros return void and cannot be used in a function that returns a string, so the
        // failure is recorded here and an empty string tells the caller to stop.
        ADD_FAILURE() << problems.size() << " problems" << (problems.empty() ? "" : ": " + problems[0]);
        return {};
    }
    // A line with the wrong words fails the test but is still returned, so a caller can go on to
    // compare it with what the game prints.
    EXPECT_NE(problems[0].find(expected), std::string::npos) << problems[0];
    return problems[0];
}

// Reads the file anew on each call, so a case may break its copy freely. A missing file makes the
// parser throw.
json ShippedRunnerLevel() {
    std::ifstream in(std::string(DR_TEST_ASSETS) + "/LevelsPrefab/Level4.json");
    return json::parse(in);
}

/// The object at a slash-separated path of child names.
json& At(json& root, const std::string& path) {
    // A pointer, because each step moves on to another object and a reference cannot be rebound.
    json* o = &root;
    size_t start = 0;
    while (start <= path.size()) {
        // For "World/Runner" the first slash is at 5, which gives "World" and start 6. The next
        // search finds none, so end becomes the length 12, which gives "Runner" and start 13, and
        // the loop ends. An empty path still takes one step, looks for a child with an empty name
        // and normally throws.
        const size_t end = std::min(path.find('/', start), path.size());
        o = &Child(*o, path.substr(start, end - start));
        start = end + 1;
    }
    return *o;
}

// Finds a component by type, so these cases do not depend on the order of components in the
// shipped file. With several of one type the first is returned; with none it throws.
json& ComponentOf(json& o, const std::string& type) {
    for (json& c : o["components"])
        if (c["type"] == type) return c;
    throw std::runtime_error("no component " + type);
}

} // namespace

TEST_F(LevelCheckerTest, ARunnerLevelKeepsItsOwnRules) {
    // A runner level has no player spots or coin machine; its rules are the path, the doors and the slot.
    ASSERT_TRUE(LevelChecker::Check(Write(ShippedRunnerLevel())).empty());
    struct Case {
        const char* what;
        std::function<void(json&)> breakIt;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"no end event",
         [](json& l) {
             // Relies on WinTheGame being the last event of the shipped path.
             auto& ev = ComponentOf(At(l, "World/Runner"), "SplineFollower")["events"];
             ev.erase(ev.size() - 1);
         },
         "World/Runner: SplineFollower.events: no WinTheGame event"},
        {"no slot machine",
         [](json& l) {
             // Removes the component and keeps the object, so references to it still resolve. With
             // no slot machine to point at, the checker reports the problem on the runner's own
             // object, World/Runner/Steer.
             auto& comps = At(l, "World/Course/Slot")["components"];
             for (size_t i = 0; i < comps.size(); ++i)
                 if (comps[i]["type"] == "Slot") comps.erase(i);
         },
         "World/Runner/Steer: Slot: missing: a runner level ends at a slot machine"},
        {"slot midway", [](json& l) { At(l, "World/Course/Slot")["position"][2] = 40; },
         "World/Course/Slot: position: the slot machine does not stand at the path's end"},
        {"door board unbound",
         [](json& l) { ComponentOf(At(l, "World/Course/Door1"), "Door").erase("RequiredAmounttxt"); },
         "World/Course/Door1: Door.RequiredAmounttxt: not set"},
        {"door off the path", [](json& l) { At(l, "World/Course/Door1")["position"][0] = 30; },
         "World/Course/Door1: position: the door stands"},
        {"reel not a label",
         [](json& l) {
             // The path leads to an existing object, the slot machine itself, so what is wrong is
             // its kind and not its path.
             ComponentOf(At(l, "World/Course/Slot"), "Slot")["Slot2txt"] = {{"ref", "World/Course/Slot"}};
         },
         "Slot2txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json level = ShippedRunnerLevel();
        c.breakIt(level);
        // The returned line is not needed here; OneProblem has already recorded any mismatch as a
        // failure.
        OneProblem(Write(level), c.expected);
    }
}

namespace {

// The runner is split over two objects: World/Runner walks the path, and its child Steer carries
// PlayerMain with the fire settings. Both helpers return references, so a case changes the level
// through them.
json& RunnerPath(json& l) { return ComponentOf(At(l, "World/Runner"), "SplineFollower"); }
json& Runner(json& l) { return ComponentOf(At(l, "World/Runner/Steer"), "PlayerMain"); }

/// Runner levels that would play for ever: the checker reports each, and the
/// game refuses to play it with the same line and exit code 2.
struct SoftLock {
    const char* what;
    std::function<void(json&)> breakIt;
    const char* expected;
};

// One list for the two tests below, so a level given by --level-file and one found in the assets
// folder are held to the same refusals. It is built on the first call and must not be changed, as
// both tests share it.
const std::vector<SoftLock>& SoftLocks() {
    static const std::vector<SoftLock> cases = {
        {"standing still", [](json& l) { RunnerPath(l)["speed"] = 0; },
         "World/Runner: SplineFollower.speed: 0: the runner never walks its path"},
        {"walking backwards", [](json& l) { RunnerPath(l)["speed"] = -3; },
         "World/Runner: SplineFollower.speed: -3: the runner never walks its path"},
        {"a path of one point", [](json& l) { RunnerPath(l)["points"] = json::array({{0, 0, 0}}); },
         "World/Runner: SplineFollower.points: the runner's path needs two distinct points"},
        {"a path of no point", [](json& l) { RunnerPath(l)["points"] = json::array(); },
         "World/Runner: SplineFollower.points: the runner's path needs two distinct points"},
        {"a path of 10^8",
         [](json& l) {
             // Two distinct points, so the rule about the number of points is met and the length
             // alone is at fault: 1e8 against a limit of 100000.
             RunnerPath(l)["points"] = json::array({{0, 0, 0}, {0, 0, 1e8}});
         },
         "World/Runner: SplineFollower.points: the path is 1e+08 long: a runner's path is at most 100000"},
        {"a fire setting that never fires", [](json& l) { Runner(l)["fireSettings"][1]["fireRate"] = 0; },
         "World/Runner/Steer: PlayerMain.fireSettings[1].fireRate: 0 shots per second"},
        {"its own rate never fires",
         [](json& l) {
             // The list is emptied first so that the runner's own fireRate is the one that counts;
             // the case above breaks a rate inside the list instead.
             Runner(l)["fireSettings"] = json::array();
             Runner(l)["fireRate"] = 0;
         },
         "World/Runner/Steer: PlayerMain.fireRate: 0 shots per second"},
        {"a coin pile that takes the runner with it",
         [](json& l) {
             // Puts the runner among the objects that collecting the coins destroys. Once it is
             // gone nothing walks the path any more, so the end event would never be reached.
             ComponentOf(At(l, "World/Course/BlockA"), "SpinnerBlock")["StackObjectParent"] =
                 json::array({{{"ref", "World/Runner"}}});
         },
         "World/Runner: SplineFollower.events[2]: CollectCoin destroys \"World/Runner\", and the runner with it"},
    };
    return cases;
}

} // namespace

TEST_F(LevelCheckerTest, ARunnerLevelThatWouldPlayForEverIsReportedAndRefused) {
    dr::test::RunnerHarness h;
    for (const SoftLock& c : SoftLocks()) {
        SCOPED_TRACE(c.what);
        json level = ShippedRunnerLevel();
        c.breakIt(level);
        const std::string file = Write(level);
        const std::string problem = OneProblem(file, c.expected);
        // An empty string means the checker did not find exactly one problem, and then there is no
        // line to compare the game's output with.
        ASSERT_FALSE(problem.empty());

        const auto r = h.Run({"--level-file", file, "--seconds", "5"});
        EXPECT_EQ(r.exitCode, 2) << r.output;
        // Compares the whole output, so the refusal has to be the single line printed, and its
        // wording has to match the checker's exactly, file path included.
        EXPECT_EQ(r.output, "discrelay: the level cannot be played: " + problem + "\n");
    }
}

TEST_F(LevelCheckerTest, ALevelOfTheAssetsFolderThatWouldPlayForEverIsRefusedAsItLoads) {
    // A copy of the assets folder whose first level is broken: the game
    // refuses it as it loads, with the line and exit code of --level-file.
    const std::filesystem::path assets = dir / "assets";
    // The whole folder is copied because the game needs the other assets too, and because the
    // shipped Level1.json must not be overwritten.
    std::filesystem::copy(DR_TEST_ASSETS, assets, std::filesystem::copy_options::recursive);
    // The game builds this path itself from --assets, and the line it prints is compared whole, so
    // both sides have to spell the path alike.
    const std::string first = (assets / "LevelsPrefab" / "Level1.json").string();
    dr::test::RunnerHarness h;
    for (const SoftLock& c : SoftLocks()) {
        SCOPED_TRACE(c.what);
        json level = ShippedRunnerLevel();
        c.breakIt(level);
        std::ofstream(first, std::ios::trunc) << level.dump(1);
        const std::string problem = OneProblem(first, c.expected);
        ASSERT_FALSE(problem.empty());

        // The refusal must not depend on how the level is played. --seconds takes a value, added
        // below, while --autoplay stands alone.
        for (const char* player : {"--seconds", "--autoplay"}) {
            std::vector<std::string> args = {"--assets", assets.string(), player};
            if (std::string(player) == "--seconds") args.push_back("5");
            const auto r = h.Run(args);
            EXPECT_EQ(r.exitCode, 2) << player << "\n" << r.output;
            EXPECT_EQ(r.output, "discrelay: the level cannot be played: " + problem + "\n") << player;
        }
    }
    // The shipped level in its place plays.
    std::filesystem::copy_file(std::string(DR_TEST_ASSETS) + "/LevelsPrefab/Level1.json", first,
                               std::filesystem::copy_options::overwrite_existing);
    // Shows that the refusals above came from the broken level and not from running on a copied
    // folder.
    const auto r = h.Run({"--assets", assets.string(), "--seconds", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("cannot be played"), std::string::npos) << r.output;
}

TEST_F(LevelCheckerTest, EventsBeyondTheEndsOfThePathFireAsTheGameFiresThem) {
    // Before the start an event fires as the walk begins, beyond the end on
    // reaching it: the checker finds nothing wrong with either, and the game
    // calls the end event of a path that stops short of it.
    json level = ShippedRunnerLevel();
    // Both this and the reference to the end event below point into level, so the edits reach the
    // file written further down. No event is added or removed after they are taken, which keeps
    // them good.
    json& path = RunnerPath(level);
    path["points"] = json::array({{0, 0, 0}, {0, 0, 65}, {0, 0, 120}}); // ends before the slot
    path["events"][0]["distance"] = -5;
    json& end = path["events"][path["events"].size() - 1];
    // Makes sure the last event is the one that ends the level before its distance is changed;
    // otherwise the counts below would test something else.
    ASSERT_EQ(end["method"], "WinTheGame");
    end["distance"] = 500;
    const std::string file = Write(level);
    const auto problems = LevelChecker::Check(file);
    EXPECT_TRUE(problems.empty()) << problems.front();

    dr::test::RunnerHarness h;
    const auto r = h.Run({"--level-file", file, "--seconds", "30", "--debug-log", "--replay",
                          std::string(DR_TEST_FIXTURES) + "/replays/runner_level4.json"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int stops = 0, wins = 0;
    // Each comparison adds 1 when the logged text matches and 0 when it does not. The log lines
    // come from the run's --debug-log option.
    for (const json& line : dr::test::RunnerHarness::OfKind(r, "log")) {
        stops += line["text"] == "StopPlayerMovement";
        wins += line["text"] == "Win the Game";
    }
    // Exactly one of each: an event placed outside the path must neither be skipped nor fire again
    // on later frames.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(wins, 1);
    // The points lie at 0, 65 and 120 on one line, so the path is 120 long. The runner stops there
    // although the end event asks for 500, which shows that the event fired at the path's end.
    EXPECT_NEAR(r.dump["runnerDistance"].get<double>(), 120.0, 1e-3);
}
