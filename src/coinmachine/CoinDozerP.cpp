#include "coinmachine/CoinDozerP.h"

#include "coinmachine/Coinvalue.h"
#include "coinmachine/ScoreManager.h"
#include "launcher/FireBall.h"
#include "launcher/HammerController.h"
#include "match/TagHandler.h"
#include "platform/ComponentRegistry.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Rigidbody.h"
#include "platform/Scene.h"
#include "platform/Template.h"
#include "platform/Transform.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace dr {

DR_COMPONENT(CoinDozerP) {
    t.Field("coinParent", &CoinDozerP::coinParent);
    t.Field("coinPos", &CoinDozerP::coinPos);
    t.Method("Setup", &CoinDozerP::Setup);
    t.Method("LoadCoins", &CoinDozerP::LoadCoins);
    t.Method("SaveData", &CoinDozerP::SaveData);
}

namespace {

const char* const kDozerKey = "DozerData";

void AppendVec(std::string& out, const char* name, const Vec3& v) {
    out += '"';
    out += name;
    out += "\":{\"x\":";
    CoinDozerP::AppendFloat(out, v.x);
    out += ",\"y\":";
    CoinDozerP::AppendFloat(out, v.y);
    out += ",\"z\":";
    CoinDozerP::AppendFloat(out, v.z);
    out += '}';
}

/// A reader of the stored text: strict JSON, members found by name in any
/// order, unknown members skipped, numbers read straight into 32-bit floats.
class TableReader {
public:
    TableReader(const std::string& text, std::string& error)
        : m_p(text.data()), m_end(text.data() + text.size()), m_error(error) {}

    bool Read(std::vector<Gtransform>& out) {
        Ws();
        if (!Take('[')) return Fail("the text is not a JSON array");
        Ws();
        if (Take(']')) return End();
        for (;;) {
            Gtransform r;
            if (!Record(r)) {
                m_error = "coin " + std::to_string(out.size()) + ": " + m_error;
                return false;
            }
            out.push_back(r);
            Ws();
            if (Take(']')) return End();
            if (!Take(',')) return Fail("expected ',' or ']' after coin " + std::to_string(out.size() - 1));
            Ws();
        }
    }

private:
    bool Fail(std::string message) {
        m_error = std::move(message);
        return false;
    }
    void Ws() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }
    bool Take(char c) {
        if (m_p != m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool End() {
        Ws();
        return m_p == m_end || Fail("text after the array");
    }
    /// A string token; `raw` is its text between the quotes, escapes kept.
    bool String(std::string_view& raw) {
        if (!Take('"')) return Fail("expected a string");
        const char* begin = m_p;
        while (m_p != m_end && *m_p != '"') {
            const unsigned char ch = static_cast<unsigned char>(*m_p);
            if (ch < 0x20) return Fail("control character in a string");
            if (ch == '\\') {
                if (++m_p == m_end) break;
                if (*m_p == 'u') {
                    for (int i = 0; i < 4; ++i)
                        if (++m_p == m_end || !std::isxdigit(static_cast<unsigned char>(*m_p)))
                            return Fail("bad escape in a string");
                } else if (!std::strchr("\"\\/bfnrt", *m_p)) {
                    return Fail("bad escape in a string");
                }
            }
            ++m_p;
        }
        if (m_p == m_end) return Fail("unterminated string");
        raw = std::string_view(begin, static_cast<size_t>(m_p - begin));
        ++m_p;
        return true;
    }
    /// A number token by the JSON grammar; `integral` when it has no fraction or exponent.
    bool NumberToken(std::string_view& token, bool& integral) {
        const char* begin = m_p;
        integral = true;
        Take('-');
        if (Take('0')) {
        } else if (m_p != m_end && *m_p >= '1' && *m_p <= '9') {
            while (m_p != m_end && std::isdigit(static_cast<unsigned char>(*m_p))) ++m_p;
        } else {
            return Fail("expected a number");
        }
        if (Take('.')) {
            integral = false;
            if (m_p == m_end || !std::isdigit(static_cast<unsigned char>(*m_p))) return Fail("bad number");
            while (m_p != m_end && std::isdigit(static_cast<unsigned char>(*m_p))) ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (!Take('+')) Take('-');
            if (m_p == m_end || !std::isdigit(static_cast<unsigned char>(*m_p))) return Fail("bad number");
            while (m_p != m_end && std::isdigit(static_cast<unsigned char>(*m_p))) ++m_p;
        }
        token = std::string_view(begin, static_cast<size_t>(m_p - begin));
        return true;
    }
    bool Float(float& out, std::string_view what) {
        std::string_view token;
        bool integral = false;
        if (m_p == m_end || (*m_p != '-' && !std::isdigit(static_cast<unsigned char>(*m_p))))
            return Fail(std::string(what) + " is not a number");
        if (!NumberToken(token, integral)) return false;
        const auto r = std::from_chars(token.data(), token.data() + token.size(), out);
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as the nearest tiny value; overflow is refused below.
            const double d = std::strtod(std::string(token).c_str(), nullptr);
            if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
                return Fail(std::string(what) + " is not a finite 32-bit number");
            out = static_cast<float>(d);
        } else if (r.ec != std::errc() || r.ptr != token.data() + token.size()) {
            return Fail(std::string(what) + " is not a number");
        }
        return std::isfinite(out) || Fail(std::string(what) + " is not a finite 32-bit number");
    }
    bool Integer(int& out) {
        std::string_view token;
        bool integral = false;
        if (m_p == m_end || (*m_p != '-' && !std::isdigit(static_cast<unsigned char>(*m_p))))
            return Fail("\"coinType\" is not a 32-bit integer");
        if (!NumberToken(token, integral)) return false;
        int64_t v = 0;
        const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
        if (!integral || r.ec != std::errc() || v < std::numeric_limits<int32_t>::min() ||
            v > std::numeric_limits<int32_t>::max())
            return Fail("\"coinType\" is not a 32-bit integer");
        out = static_cast<int>(v);
        return true;
    }
    bool SkipValue(int depth) {
        if (depth > 64) return Fail("nested too deeply");
        Ws();
        if (m_p == m_end) return Fail("unexpected end");
        std::string_view s;
        bool integral = false;
        switch (*m_p) {
        case '"': return String(s);
        case '{':
        case '[': {
            const char close = *m_p == '{' ? '}' : ']';
            const bool object = close == '}';
            ++m_p;
            Ws();
            if (Take(close)) return true;
            for (;;) {
                if (object) {
                    Ws();
                    if (!String(s)) return false;
                    Ws();
                    if (!Take(':')) return Fail("expected ':'");
                }
                if (!SkipValue(depth + 1)) return false;
                Ws();
                if (Take(close)) return true;
                if (!Take(',')) return Fail("expected ','");
            }
        }
        case 't': return Word("true");
        case 'f': return Word("false");
        case 'n': return Word("null");
        default: return NumberToken(s, integral);
        }
    }
    bool Word(const char* w) {
        const size_t n = std::strlen(w);
        if (static_cast<size_t>(m_end - m_p) < n || std::strncmp(m_p, w, n) != 0) return Fail("unexpected text");
        m_p += n;
        return true;
    }
    /// Calls `member(key)` for each member of an object; it reads the value.
    template <class F>
    bool Object(F&& member) {
        Ws();
        if (!Take('{')) return Fail("expected an object");
        Ws();
        if (Take('}')) return true;
        for (;;) {
            Ws();
            std::string_view key;
            if (!String(key)) return false;
            Ws();
            if (!Take(':')) return Fail("expected ':'");
            Ws();
            if (!member(key)) return false;
            Ws();
            if (Take('}')) return true;
            if (!Take(',')) return Fail("expected ',' or '}'");
        }
    }
    bool Vec(Vec3& out, std::string_view name) {
        bool seen[3] = {false, false, false};
        const bool ok = Object([&](std::string_view key) {
            const int axis = key == "x" ? 0 : key == "y" ? 1 : key == "z" ? 2 : -1;
            if (axis < 0) return SkipValue(0);
            seen[axis] = true;
            return Float(out[axis], "\"" + std::string(name) + "." + std::string(key) + "\"");
        });
        if (!ok) return false;
        for (int a = 0; a < 3; ++a)
            if (!seen[a]) return Fail("\"" + std::string(name) + "\" lacks \"" + "xyz"[a] + "\"");
        return true;
    }
    bool Record(Gtransform& r) {
        bool position = false, rotation = false, type = false;
        const bool ok = Object([&](std::string_view key) {
            if (key == "position") return position = true, Vec(r.position, key);
            if (key == "rotation") return rotation = true, Vec(r.rotation, key);
            if (key == "scale") return Vec(r.scale, key);
            if (key == "coinType") return type = true, Integer(r.coinType);
            return SkipValue(0);
        });
        if (!ok) return false;
        if (!position) return Fail("member \"position\" is missing");
        if (!rotation) return Fail("member \"rotation\" is missing");
        if (!type) return Fail("member \"coinType\" is missing");
        return true;
    }

    const char* m_p;
    const char* m_end;
    std::string& m_error;
};

/// Euler degrees in [0, 360), never -0 (the stored form of a rotation).
Vec3 StoredAngles(const Quat& q) {
    Vec3 e = math::EulerAngles(q);
    for (int a = 0; a < 3; ++a) {
        if (e[a] >= 360.0f) e[a] -= 360.0f;
        if (e[a] < 0.0f) e[a] += 360.0f;
        if (e[a] >= 360.0f) e[a] = 0.0f; // a tiny negative angle rounds up to 360
        e[a] += 0.0f;                     // -0 becomes 0
    }
    return e;
}

} // namespace

std::string CoinDozerP::DozerData() { return Prefs::GetString(kDozerKey, ""); }

void CoinDozerP::SetDozerData(const std::string& text) { Prefs::SetString(kDozerKey, text); }

void CoinDozerP::AppendFloat(std::string& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value); // shortest round trip
    bool plain = true;
    for (char* c = buffer; c != result.ptr; ++c) {
        if (*c == 'e') *c = 'E';
        if (*c == '.' || *c == 'E') plain = false;
    }
    out.append(buffer, result.ptr);
    if (plain) out += ".0";
}

std::string CoinDozerP::ToJson(const std::vector<Gtransform>& records) {
    std::string out;
    out.reserve(records.size() * 160 + 2);
    out += '[';
    bool first = true;
    for (const Gtransform& r : records) {
        if (!first) out += ',';
        first = false;
        out += '{';
        AppendVec(out, "position", r.position);
        out += ',';
        AppendVec(out, "rotation", r.rotation);
        out += ',';
        AppendVec(out, "scale", r.scale);
        out += ",\"coinType\":";
        out += std::to_string(r.coinType);
        out += '}';
    }
    out += ']';
    return out;
}

std::optional<std::vector<Gtransform>> CoinDozerP::FromJson(const std::string& text, std::string& error) {
    std::vector<Gtransform> records;
    TableReader reader(text, error);
    if (!reader.Read(records)) return std::nullopt;
    return records;
}

void CoinDozerP::Awake() {
    GetTransform()->SetParent(nullptr, true);
    if (CoinDozerP* live = Instance.Get(); live && live != this) {
        Destroy(GetGameObject());
        return;
    }
    Instance = this;
}

void CoinDozerP::Setup() { LoadCoins(); }

void CoinDozerP::LoadCoins() {
    Transform* parent = coinParent.Get();
    if (!parent) return;
    const std::string text = DozerData();
    if (!text.empty()) {
        std::string error;
        std::optional<std::vector<Gtransform>> records = FromJson(text, error);
        if (!records) {
            Log::EngineError("DozerData cannot be read (" + error +
                             "); the table keeps the coins the scene placed and the stored text is left as it is");
            return;
        }
        if (!HammerController::Instance || !HammerController::Instance->FireCoinPrefab) {
            Log::EngineError("DozerData cannot be restored: no coin template; the table keeps the coins the scene placed");
            return;
        }
        for (Transform* child : std::vector<Transform*>(parent->Children())) Destroy(child->GetGameObject());
        coinPos = std::move(*records);
    }

    HammerController* launcher = HammerController::Instance.Get();
    if (!launcher) return;
    for (const Gtransform& record : coinPos) {
        const TemplateRef& kind = record.coinType == 1   ? launcher->FireCoinMediumPrefab
                                  : record.coinType == 2 ? launcher->FireCoinLargePrefab
                                                         : launcher->FireCoinPrefab;
        auto prefab = kind.Get();
        if (!prefab) continue;
        // Cloned straight at its place: the physics body then starts where the coin
        // lies instead of a thousand bodies on one point (which the broadphase
        // pays for dearly); the local position is set exactly afterwards.
        const Quat rotation = math::Euler(record.rotation);
        GameObject* coin = Instantiate(prefab.get(), parent->TransformPoint(record.position), rotation, parent);
        if (!coin) continue;
        coin->SetTag(TagHandler::CoinTag);
        Transform* t = coin->GetTransform();
        t->SetLocalPosition(record.position);
        t->SetRotation(rotation);
        if (Rigidbody* rb = coin->GetComponent<Rigidbody>()) rb->SetKinematic(false);
        if (FireBall* projectile = coin->GetComponent<FireBall>()) Destroy(projectile);
    }
}

std::vector<Gtransform> CoinDozerP::CollectTable() const {
    std::vector<Gtransform> records;
    Transform* parent = coinParent.Get();
    if (!parent) return records;
    records.reserve(parent->Children().size());
    int skipped = 0;
    for (Transform* child : parent->Children()) {
        if (child->IsDestroyed() || child->GetGameObject()->IsDestroyed()) continue;
        Gtransform r;
        r.position = child->GetLocalPosition();
        r.rotation = StoredAngles(child->GetRotation());
        r.scale = child->GetLocalScale();
        const Coinvalue* value = child->GetGameObject()->GetComponent<Coinvalue>();
        r.coinType = value ? value->index : 0;
        if (!math::IsFinite(r.position) || !math::IsFinite(r.rotation) || !math::IsFinite(r.scale)) {
            ++skipped;
            continue;
        }
        records.push_back(r);
    }
    if (skipped > 0)
        Log::EngineError("DozerData: " + std::to_string(skipped) + " coin(s) with a non-finite placement left out of the save");
    return records;
}

void CoinDozerP::SaveData() {
    if (!coinParent) return;
    coinPos = CollectTable();
    SetDozerData(ToJson(coinPos));
}

int CoinDozerP::SaveTableAndPay() {
    ScoreManager* wallet = ScoreManager::Instance.Get();
    const int collected = wallet ? wallet->DisplayCoinScreens : 0;
    const int due = static_cast<int>(static_cast<uint32_t>(collected) - static_cast<uint32_t>(m_paidCoins));
    int total = ScoreManager::TotalCoins();
    const bool live = static_cast<bool>(coinParent);
    if (live) coinPos = CollectTable();
    const std::string text = live ? ToJson(coinPos) : std::string();
    Prefs::Transaction([&] {
        if (live) SetDozerData(text);
        total = static_cast<int>(static_cast<uint32_t>(ScoreManager::TotalCoins()) + static_cast<uint32_t>(due));
        ScoreManager::SetTotalCoins(total);
    });
    m_paidCoins = collected;
    return total;
}

} // namespace dr
