// The machine's table kept across launches: the stored format, save and load,
// refused texts, the duplicate machine and the restart payout.
#include "coinmachine/CoinDozerP.h"
#include "coinmachine/CoinTableFormat.h"
#include "coinmachine/Coinvalue.h"
#include "support/CoinMachineFixture.h"

#include "platform/core/Random.h"
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace dr::test {
namespace {

// Coin kinds 0, 1 and 2 are templates that a load makes coins from, while SceneCoin puts bare
// coins straight on the table. Tests can therefore tell a coin made by a load from one that was
// there before by its name, scale and components.
class CoinDozerPTest : public CoinMachineFixture {
  protected:
    void SetUp() override {
        CoinMachineFixture::SetUp();
        const char* kinds[] = {"Small", "Medium", "Large"};
        // The templates are set up to differ from a coin lying on the table: tagged Player,
        // carrying a FireBall and a kinematic body. A load has to change all three, which
        // SaveThenLoadRestoresPlacesInOrder checks. The values come out as 1, 2 and 10 for k = 0,
        // 1 and 2.
        for (int k = 0; k < 3; ++k)
            CoinKind(k, {{"name", std::string("Coin") + kinds[k]},
                         {"tag", "Player"},
                         {"scale", {1.5, 0.2, 1.5}},
                         {"components",
                          {{{"type", "FireBall"}},
                           {{"type", "Coinvalue"}, {"index", k}, {"cValue", k == 2 ? 10 : k + 1}},
                           {{"type", "CylinderCollider"}, {"radius", 0.5}, {"height", 0.2}},
                           {{"type", "Rigidbody"}, {"isKinematic", true}}}}});
        NewMachine(Vec3{0, 1, 50});
    }
    /// A coin placed by the scene: no FireBall, a Coinvalue.
    Transform* SceneCoin(Vec3 local, int kind = 0) {
        // The coin gets no collider or body, so it stays exactly where it is put, and its scale
        // stays at one unless a test sets it. Its position is relative to the table, the same
        // space in which the tests compare stored and loaded positions.
        GameObject* o = scene.CreateObject("SceneCoin", table);
        o->SetTag("Coin");
        o->GetTransform()->SetLocalPosition(local);
        o->AddComponent<Coinvalue>()->index = kind;
        return o->GetTransform();
    }
};

// Pins the exact text, including member order, the lack of spaces and the ".0" on whole numbers,
// since tables already stored must stay readable and the reader is tested against this same
// layout.
TEST_F(CoinDozerPTest, StoredFormatOfTheExampleCoin) {
    SceneCoin(Vec3{1, 0.5f, -2});
    machine->SaveData();
    EXPECT_EQ(CoinDozerP::DozerData(),
              R"([{"position":{"x":1.0,"y":0.5,"z":-2.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},)"
              R"("scale":{"x":1.0,"y":1.0,"z":1.0},"coinType":0}])");
    // No frame runs between destroying the coins and saving, so the save must already pass over
    // coins destroyed in the same frame. An emptied table is written as an empty array, which a
    // later load treats differently from a missing key.
    for (Transform* c : Children()) Destroy(c->GetGameObject());
    machine->SaveData();
    EXPECT_EQ(CoinDozerP::DozerData(), "[]");
}

// Whole numbers keep a ".0", exponents have a sign and at least two digits, and negative zero
// keeps its sign. 123456789 is not a float: neighbours are 8 apart at that size, so it is held and
// written as 123456792. The last two cases are the smallest normal float and the largest finite
// one.
TEST_F(CoinDozerPTest, FloatsAreShortestRoundTripWithTheNumberForm) {
    const std::pair<float, const char*> cases[] = {{1, "1.0"},
                                                   {0.25f, "0.25"},
                                                   {-2, "-2.0"},
                                                   {1e-5f, "1E-05"},
                                                   {0, "0.0"},
                                                   {-0.0f, "-0.0"},
                                                   {0.1f, "0.1"},
                                                   {123456789.0f, "123456792.0"},
                                                   {1e20f, "1E+20"},
                                                   {100, "100.0"},
                                                   {1.17549435e-38f, "1.1754944E-38"},
                                                   {3.4028235e38f, "3.4028235E+38"}};
    for (auto [value, text] : cases) {
        std::string out;
        CoinTableFormat::AppendFloat(out, value);
        EXPECT_EQ(out, text);
    }
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    Random::Seed(7);
    for (int i = 0; i < 2000; ++i) {
        const float v = Random::Range(-1000.0f, 1000.0f) * std::pow(10.0f, float(Random::Range(-6, 6)));
        std::string out;
        CoinTableFormat::AppendFloat(out, v);
        std::string error;
        // The number goes back through the real reader as the x of a record that is otherwise
        // minimal: "scale" may be left out, and plain integers are accepted for the other
        // coordinates.
        auto back = CoinTableFormat::Read(
            R"([{"position":{"x":)" + out + R"(,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},"coinType":0}])", error);
        ASSERT_TRUE(back) << out << ": " << error;
        // Compared for equality, not nearness: the text must give back the very float it was made
        // from.
        ASSERT_EQ((*back)[0].position.x, v) << out;
        // Counts digits from the first nonzero one and stops at the exponent. "0.0012" counts 2,
        // "1E-05" counts 1, and "100.0" counts 4 because zeros after the first digit count, even
        // the one behind the point. Nine digits are enough to tell any two floats apart, so more
        // would mean the text is not the shortest.
        int significant = 0;
        for (char c : out) {
            if (c == 'E') break;
            if (c >= '0' && c <= '9' && (significant > 0 || c != '0')) ++significant;
        }
        EXPECT_LE(significant, 9) << out;
    }
}

// Positions are kept relative to the table and rotations in world space. Scale is not restored
// from the live coin but taken from the template of its kind.
TEST_F(CoinDozerPTest, SaveThenLoadRestoresPlacesInOrder) {
    Random::Seed(3);
    struct Placed {
        Vec3 local;
        Quat world;
        int kind;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < 40; ++i) {
        Placed p{Vec3{Random::Range(-3.0f, 3.0f), Random::Range(0.0f, 1.0f), Random::Range(-4.0f, 4.0f)},
                 math::Euler(Random::Range(0.0f, 359.0f), Random::Range(0.0f, 359.0f), Random::Range(0.0f, 359.0f)),
                 i % 3};
        Transform* c = SceneCoin(p.local, p.kind);
        c->SetRotation(p.world);
        // Deliberately unlike the templates' scale of 1.5, 0.2, 1.5, so the check after the load
        // can tell which of the two was used.
        c->SetLocalScale(Vec3{2, 2, 2});
        placed.push_back(p);
    }
    machine->SaveData();
    // After a save, coinPos holds one record for each coin saved.
    EXPECT_EQ(machine->coinPos.size(), placed.size());
    // The 40 coins are still on the table here. The load must replace them, so the count below
    // stays at 40 and does not become 80.
    machine->LoadCoins();
    const std::vector<Transform*> coins = Children();
    ASSERT_EQ(coins.size(), placed.size());
    const char* names[] = {"CoinSmall", "CoinMedium", "CoinLarge"};
    for (size_t i = 0; i < coins.size(); ++i) {
        SCOPED_TRACE(i);
        Transform* c = coins[i];
        EXPECT_EQ(c->GetLocalPosition(), placed[i].local); // exact
        // A rotation is stored as three angles and turned back into a quaternion, which loses a
        // little precision, so it is compared by angle within a tolerance while the position must
        // match exactly.
        EXPECT_LT(math::Angle(c->GetRotation(), placed[i].world), 0.05f);
        EXPECT_EQ(c->GetGameObject()->GetName(), names[placed[i].kind]);
        EXPECT_TRUE(math::Approximately(c->GetLocalScale(), Vec3{1.5f, 0.2f, 1.5f})); // the template's scale
        // The template says Player, FireBall and kinematic; a coin on the table must be tagged
        // Coin, have no FireBall and be moved by physics.
        EXPECT_EQ(c->GetGameObject()->GetTag(), "Coin");
        EXPECT_EQ(c->GetGameObject()->GetComponent<FireBall>(), nullptr);
        EXPECT_FALSE(c->GetGameObject()->GetComponent<Rigidbody>()->IsKinematic());
    }
}

// The coins start 6 apart and high up, so neither touches the other. A sideways drift would mean
// that something pushed them as they were created.
TEST_F(CoinDozerPTest, LoadedCoinsAreLooseBodiesWhereTheyLie) {
    CoinDozerP::SetDozerData(
        R"([{"position":{"x":-3.0,"y":5.0,"z":0.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},"scale":{"x":1.0,"y":1.0,"z":1.0},"coinType":0},)"
        R"({"position":{"x":3.0,"y":5.0,"z":0.0},"rotation":{"x":0.0,"y":45.0,"z":0.0},"scale":{"x":1.0,"y":1.0,"z":1.0},"coinType":2}])");
    machine->LoadCoins();
    const std::vector<Transform*> coins = Children();
    ASSERT_EQ(coins.size(), 2u);
    // Checked before any frame runs, while the coin must still be exactly at its stored place.
    EXPECT_EQ(coins[1]->GetLocalPosition(), (Vec3{3, 5, 0}));
    Frames(20);
    for (Transform* c : coins) {
        EXPECT_LT(c->GetLocalPosition().y, 4.5f);                     // falling from the first step: a dynamic body
        EXPECT_NEAR(std::fabs(c->GetLocalPosition().x), 3.0f, 1e-3f); // nothing pushed it aside
    }
}

// Types 5 and -1 lie outside the three kinds and fall back to the small coin, while type 2 in the
// same text still loads as large. The first record also has its members in another order, an
// unknown member and no scale.
TEST_F(CoinDozerPTest, UnknownCoinTypesLoadSmall) {
    CoinDozerP::SetDozerData(
        R"([{"coinType":5,"position":{"z":3,"y":2,"x":1},"rotation":{"x":0,"y":90,"z":0},"extra":[1]},)"
        R"({"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},"scale":{"x":9,"y":9,"z":9},"coinType":-1},)"
        R"({"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},"coinType":2}])");
    // This coin must be gone after the load, which is why three children are expected and not
    // four.
    SceneCoin(Vec3{0, 0, 0});
    machine->LoadCoins();
    const std::vector<Transform*> coins = Children();
    ASSERT_EQ(coins.size(), 3u);
    EXPECT_EQ(coins[0]->GetGameObject()->GetName(), "CoinSmall");
    EXPECT_EQ(coins[0]->GetLocalPosition(), (Vec3{1, 2, 3}));
    EXPECT_EQ(coins[1]->GetGameObject()->GetName(), "CoinSmall");
    EXPECT_EQ(coins[2]->GetGameObject()->GetName(), "CoinLarge");
}

// A missing key means nothing was ever saved, so the scene's own coins stay and the load does not
// create the key. A stored "[]" is a saved table that happened to be empty, so it clears them.
TEST_F(CoinDozerPTest, NoKeyKeepsTheSceneCoinsAndAnEmptyArrayClearsThem) {
    SceneCoin(Vec3{0, 0, 0});
    SceneCoin(Vec3{1, 0, 0});
    machine->LoadCoins();
    EXPECT_EQ(Children().size(), 2u);
    EXPECT_FALSE(Prefs::HasKey("DozerData"));
    CoinDozerP::SetDozerData("[]");
    machine->LoadCoins();
    EXPECT_TRUE(Children().empty());
}

TEST_F(CoinDozerPTest, RefusedTextKeepsTheTableAndTheStoredText) {
    // 1e39 is beyond the float range but fits a double; 1e999 fits neither. 4294967296 is 2 to the
    // 32nd, which would turn into type 0 if cut to 32 bits. In the last text the first record is
    // good and the second is not: the whole text is refused, with no partial load.
    const char* texts[] = {
        "not json",
        "{}",
        "[1]",
        R"([{"rotation":{"x":0,"y":0,"z":0},"coinType":0}])",
        R"([{"position":{"x":0,"y":0},"rotation":{"x":0,"y":0,"z":0},"coinType":0}])",
        R"([{"position":{"x":1e39,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},"coinType":0}])",
        R"([{"position":{"x":1e999,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},"coinType":0}])",
        R"([{"position":{"x":"1","y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},"coinType":0}])",
        R"([{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},"coinType":1.5}])",
        R"([{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},"coinType":4294967296}])",
        R"([{"position":{"x":0,"y":0,"z":0},"rotation":{"x":0,"y":0,"z":0},"coinType":0},{"position":1}])",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Each text gets a fresh scene and machine, so coins and stored text from the previous
        // round cannot affect this one.
        TearDown();
        SetUp();
        Ref<Transform> a = SceneCoin(Vec3{0, 0, 0});
        Ref<Transform> b = SceneCoin(Vec3{1, 0, 0});
        CoinDozerP::SetDozerData(text);
        // Cleared so that the single error expected below belongs to this load alone.
        errors.clear();
        machine->LoadCoins();
        EXPECT_EQ(errors.size(), 1u);
        // The references show that the original coins survived; the count alone would also pass if
        // they had been swapped for two new ones.
        EXPECT_TRUE(a && b);
        EXPECT_EQ(Children().size(), 2u);
        EXPECT_EQ(CoinDozerP::DozerData(), text);
        // Work put off to a later frame must not overwrite the refused text either, so it is
        // compared again after one.
        Frames(1);
        EXPECT_EQ(CoinDozerP::DozerData(), text);
        machine->SaveData(); // a save of the live table replaces it
        std::string error;
        auto saved = CoinTableFormat::Read(CoinDozerP::DozerData(), error);
        ASSERT_TRUE(saved) << error;
        EXPECT_EQ(saved->size(), 2u);
    }
}

/// The text with a space after every ':' and ',' (still valid JSON, no longer
/// the writer's layout).
std::string Spaced(const std::string& text) {
    // Works on raw characters and would also add spaces inside quoted strings. The texts passed to
    // it have no colon or comma within quotes, so their meaning does not change.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == ':' || c == ',') out += ' ';
    }
    return out;
}

// Compares bytes because == treats 0.0 and -0.0 as equal, and the records below contain -0.0 to
// check that the sign survives.
bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CoinDozerPReaderTest, WriterLayoutAndFreeLayoutReadAlike) {
    Random::Seed(5);
    std::vector<Gtransform> records(300);
    for (auto& r : records) {
        r.position = Vec3{Random::Range(-20.0f, 20.0f), Random::Range(-1e-6f, 1e-6f), Random::Range(-1e6f, 1e6f)};
        r.rotation = Vec3{Random::Range(0.0f, 360.0f), -0.0f, 1e-30f * Random::Range(1.0f, 9.0f)};
        r.scale = Vec3{Random::Range(0.1f, 3.0f), 3.4028235e38f, -1.17549435e-38f};
        // Types outside 0 to 2 are included on purpose: the reader hands back the number as
        // written, and the fallback to the small coin happens only when a table is loaded.
        r.coinType = Random::Range(-3, 7);
    }
    const std::string text = CoinTableFormat::Write(records);
    for (const std::string& layout : {text, Spaced(text), " \n" + text + "\t\r\n"}) {
        std::string error;
        auto back = CoinTableFormat::Read(layout, error);
        ASSERT_TRUE(back) << error;
        ASSERT_EQ(back->size(), records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(SameBits((*back)[i].position, records[i].position));
            EXPECT_TRUE(SameBits((*back)[i].rotation, records[i].rotation));
            EXPECT_TRUE(SameBits((*back)[i].scale, records[i].scale));
            EXPECT_EQ((*back)[i].coinType, records[i].coinType);
        }
    }
    // Writer layout with more after it: a repeated member counts last, an
    // unknown one is skipped, a record without "scale" keeps the unit scale.
    const std::string extra =
        R"([{"position":{"x":1.0,"y":2.0,"z":3.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},"scale":{"x":2.0,"y":2.0,"z":2.0},"coinType":1,"coinType":2,"note":[{}]},)"
        R"({"position":{"x":1.0,"y":2.0,"z":3.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},"coinType":1}])";
    std::string error;
    auto back = CoinTableFormat::Read(extra, error);
    ASSERT_TRUE(back) << error;
    // Two records show that skipping the nested "note" value ends at the right bracket and does
    // not swallow the record behind it.
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].coinType, 2);
    EXPECT_EQ((*back)[0].scale, (Vec3{2, 2, 2}));
    EXPECT_EQ((*back)[1].scale, (Vec3{1, 1, 1}));
}

TEST(CoinDozerPReaderTest, FaultsInTheWriterLayoutAreRefusedLikeAnyOther) {
    const std::string good = R"([{"position":{"x":1.5,"y":0.25,"z":-2.0},"rotation":{"x":0.0,"y":90.0,"z":0.0},)"
                             R"("scale":{"x":1.0,"y":1.0,"z":1.0},"coinType":1}])";
    std::string error;
    ASSERT_TRUE(CoinTableFormat::Read(good, error)) << error;
    // Every cut of the text is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(good.substr(0, n));
        EXPECT_FALSE(CoinTableFormat::Read(good.substr(0, n), error));
    }
    // A fault put in place of one piece: refused, and refused in the same words
    // whether the rest is in the writer's layout or not.
    const std::pair<const char*, const char*> faults[] = {{"1.5", "1.5.3"},
                                                          {"1.5", "01.5"},
                                                          {"1.5", "1."},
                                                          {"1.5", ".5"},
                                                          {"1.5", "-"},
                                                          {"1.5", "1e"},
                                                          {"1.5", "1e39"},
                                                          {"1.5", "nan"},
                                                          {"1.5", "+1.5"},
                                                          {"1.5", "1.5 1"},
                                                          {"1.5", "\"1.5\""},
                                                          {"1.5", "true"},
                                                          {"\"coinType\":1", "\"coinType\":1.0"},
                                                          {"\"coinType\":1", "\"coinType\":1e0"},
                                                          {"\"coinType\":1", "\"coinType\":2147483648"},
                                                          {"\"y\":0.25", "\"Y\":0.25"},
                                                          {"\"y\":0.25", "\"y\" 0.25"},
                                                          {"}]", "},]"},
                                                          {"}]", "}"},
                                                          {"}]", "}]]"},
                                                          {"[{", "[{{"},
                                                          {"\"rotation\"", "\"rotation\\u0000\""}};
    // Coin types must be written as integers: 1.0 and 1e0 are refused although their value is
    // whole, and 2147483648 is one more than a 32-bit int can hold.
    for (auto [piece, fault] : faults) {
        std::string text = good;
        // Replaces the first occurrence only. Each piece must occur in the good text, since
        // replace throws when find returns npos.
        text.replace(text.find(piece), std::strlen(piece), fault);
        SCOPED_TRACE(text);
        std::string writerLayout, freeLayout;
        EXPECT_FALSE(CoinTableFormat::Read(text, writerLayout));
        EXPECT_FALSE(CoinTableFormat::Read(Spaced(text), freeLayout));
        EXPECT_FALSE(writerLayout.empty());
        // The added spaces shift the characters behind them, so a message that quoted the fault's
        // offset in the text would differ between the two layouts.
        EXPECT_EQ(writerLayout, freeLayout);
    }
}

// The reader refuses a whole text over one bad number, so a single such coin written out would
// cost the entire table at the next load. The two finite coins are kept, in their order.
TEST_F(CoinDozerPTest, WriterLeavesOutCoinsThatAreNotFinite) {
    SceneCoin(Vec3{1, 0, 0});
    SceneCoin(Vec3{std::numeric_limits<float>::quiet_NaN(), 0, 0});
    SceneCoin(Vec3{0, std::numeric_limits<float>::infinity(), 0});
    SceneCoin(Vec3{2, 0, 0});
    machine->SaveData();
    const std::string text = CoinDozerP::DozerData();
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    std::string error;
    auto saved = CoinTableFormat::Read(text, error);
    ASSERT_TRUE(saved) << error;
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_EQ((*saved)[1].position.x, 2);
}

// All of this is checked with no frame run, so it must happen while the component is being added.
// The first machine stays the Instance.
TEST_F(CoinDozerPTest, SecondMachineDetachesAndRemovesItself) {
    EXPECT_EQ(CoinDozerP::Instance.Get(), machine);
    Transform* holderT = scene.CreateObject("Holder")->GetTransform();
    holderT->SetPosition(Vec3{5, 0, 0});
    GameObject* second = scene.CreateObject("Machine2", holderT);
    second->GetTransform()->SetLocalPosition(Vec3{1, 0, 0});
    second->AddComponent<CoinDozerP>();
    EXPECT_EQ(second->GetTransform()->GetParent(), nullptr);
    EXPECT_TRUE(second->IsDestroyed());
    EXPECT_EQ(CoinDozerP::Instance.Get(), machine);
}

TEST_F(CoinDozerPTest, RestartPayoutSavesAndPaysTogether) {
    ScoreManager::SetTotalCoins(10);
    wallet->DisplayCoinScreens = 7;
    SceneCoin(Vec3{1, 0, 0});
    // The wallet's 10 plus the 7 on the screens makes 17, and the call returns the new total.
    EXPECT_EQ(machine->SaveTableAndPay(), 17);
    EXPECT_EQ(ScoreManager::TotalCoins(), 17);
    std::string error;
    auto saved = CoinTableFormat::Read(CoinDozerP::DozerData(), error);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 1u);
    // A coin collected afterwards is not paid twice; a second call pays only it.
    wallet->DisplayCoinScreens = 8;
    // The screens' count is not reset by a payout; only its growth since the last one is paid.
    // Going from 7 to 8 adds 1, giving 18, and the next call finds nothing new and leaves 18.
    EXPECT_EQ(machine->SaveTableAndPay(), 18);
    EXPECT_EQ(machine->SaveTableAndPay(), 18);
}

} // namespace
} // namespace dr::test
