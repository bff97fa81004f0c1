// Hostile template, scene and level texts: each is refused with one error line
// naming the file, and nothing is built from it.
#include "platform/core/Log.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dr::test {
namespace {

// Collects error lines in memory, so a test can check both their number and their text.
class TemplateLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Assets::SetRoot(DR_TEST_ASSETS);
        Log::SetConsole(false);
        Log::SetSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
    }
    // The sink holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { Log::SetSink({}); }
    std::vector<std::string> errors;
};

// Builds depth objects around one leaf. Nested(1) gives {"name":"n","children":[{"name":"leaf"}]},
// so each level opens two brackets, one for the object and one for its child array.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += R"({"name":"n","children":[)";
    s += R"({"name":"leaf"})";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s;
}

TEST_F(TemplateLimitsTest, RefusesWhatWouldCrashOrWrap) {
    struct Case {
        const char* what;
        std::string text;
        const char* error; // part of the one error line
    };
    // Several numbers would look valid if cut to a smaller type: 4294967298 is 2^32 + 2 and would
    // become layer 2, and 2^64-1 would become -1. 1e39 fits a double but not a float, whose
    // largest value is about 3.4e38, while 1e400 does not even fit a double.
    const std::vector<Case> cases = {
        {"number beyond a double", R"({"name":"A","position":[1e400,0,0]})", "not valid JSON"},
        {"exponent beyond a double", R"({"name":"A","comment":2E2272})", "not valid JSON"},
        {"100,000 nested children", Nested(100000), "nested deeper than 256"},
        {"a million brackets in a comment",
         R"({"name":"A","comment":)" + std::string(1000000, '[') + std::string(1000000, ']') + "}",
         "nested deeper than 256"},
        {"layer beyond 32 bits", R"({"name":"A","layer":4294967298})", "expected a whole number 0-31"},
        {"layer of 2^64-1", R"({"name":"A","layer":18446744073709551615})", "expected a whole number 0-31"},
        {"mesh 99", R"({"name":"A","components":[{"type":"MeshRenderer","mesh":99}]})", "names no member"},
        {"negative mesh", R"({"name":"A","components":[{"type":"MeshRenderer","mesh":-1}]})", "names no member"},
        {"operation 99", R"({"name":"A","components":[{"type":"ItemPartData","opertaion":99}]})", "names no member"},
        {"Amount of 2^64-1", R"({"name":"A","components":[{"type":"ItemPartData","Amount":18446744073709551615}]})",
         "out of 32-bit range"},
        {"float beyond 32 bits", R"({"name":"A","components":[{"type":"Rigidbody","mass":1e39}]})",
         "out of 32-bit float range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must give exactly one error, so lines from the case before are dropped.
        errors.clear();
        EXPECT_EQ(Assets::LoadTemplateText(c.text, "hostile.json"), nullptr);
        // Stops the test on a wrong count, because the checks below read errors[0].
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("hostile.json"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
}

TEST_F(TemplateLimitsTest, KeepsWhatLiesWithinTheLimits) {
    // 100 levels plus the leaf open 201 brackets, which is still below 256.
    EXPECT_NE(Assets::LoadTemplateText(Nested(100), "deep.json"), nullptr);
    // Layer 31 and Amount 2147483647 are the largest values accepted, and a mesh may be given by
    // name.
    EXPECT_NE(Assets::LoadTemplateText(
                  R"({"name":"A","layer":31,"components":[{"type":"MeshRenderer","mesh":"Quad"},
                      {"type":"ItemPartData","opertaion":3,"Amount":2147483647}]})",
                  "edge.json"),
              nullptr);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(TemplateLimitsTest, AnAlreadyParsedTreeIsMeasuredToo) {
    nlohmann::json j = {{"name", "leaf"}};
    // Moves the tree so far into its new parent, so the growing tree is not copied on each of the
    // 5000 steps.
    for (int i = 0; i < 5000; ++i) j = {{"name", "n"}, {"children", nlohmann::json::array({std::move(j)})}};
    std::string error;
    // Parse gets a finished tree here, so a depth check made while reading text cannot help. The
    // error comes back through the string argument instead of the log.
    EXPECT_EQ(Template::Parse(j, "tree.json", error), nullptr);
    EXPECT_NE(error.find("nested deeper than"), std::string::npos) << error;
}

} // namespace
} // namespace dr::test
