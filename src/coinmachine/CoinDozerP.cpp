#include "coinmachine/CoinDozerP.h"
#include "coinmachine/CoinTableFormat.h"

#include "coinmachine/Coinvalue.h"
#include "coinmachine/ScoreManager.h"
#include "match/BodyCaps.h"
#include "match/TagHandler.h"
#include "platform/core/Log.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Template.h"
#include "platform/scene/Transform.h"
#include "platform/store/Prefs.h"
#include "presentation/UiManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace dr {

DR_COMPONENT(CoinDozerP) {
    t.Field("coinParent", &CoinDozerP::coinParent);
    t.Field("coinPos", &CoinDozerP::coinPos);
    t.Field("KillHeight", &CoinDozerP::KillHeight);
    t.Field("startHeap", &CoinDozerP::startHeap);
    t.Method("Setup", &CoinDozerP::Setup);
    t.Method("LoadCoins", &CoinDozerP::LoadCoins);
    t.Method("SaveData", &CoinDozerP::SaveData);
}

namespace {

/// Coins counted up for a refund, held to the 32-bit range (the wallet reports what it cannot take).
int Sum(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/// The live component of exactly that type on the object, if any.
Component* FindOfType(const GameObject& object, const TypeInfo* type) {
    if (type)
        for (const auto& c : object.Components())
            if (c->GetTypeInfo() == type && !c->IsDestroyed()) return c.get();
    return nullptr;
}

const char* const kDozerKey = "DozerData";

/// Euler degrees in [0, 360), never -0 (the stored form of a rotation).
Vec3 StoredAngles(const Quat& q) {
    Vec3 e = math::EulerAngles(q);
    for (int a = 0; a < 3; ++a) {
        if (e[a] >= 360.0f) e[a] -= 360.0f;
        if (e[a] < 0.0f) e[a] += 360.0f;
        if (e[a] >= 360.0f) e[a] = 0.0f; // a tiny negative angle rounds up to 360
        e[a] += 0.0f;                    // -0 becomes 0
    }
    return e;
}

/// The first live component of exactly type `type` (T's registered type), found
/// by comparing type records instead of casting every component; an object
/// without one is searched the usual way.
template <class T> T* FindComponent(const GameObject& object, const TypeInfo* type) {
    if (type)
        for (const auto& c : object.Components())
            if (c->GetTypeInfo() == type && !c->IsDestroyed()) return static_cast<T*>(c.get());
    return object.GetComponent<T>();
}

} // namespace

std::string CoinDozerP::DozerData() { return Prefs::GetString(kDozerKey, ""); }

void CoinDozerP::SetDozerData(const std::string& text) { Prefs::SetString(kDozerKey, text); }

void CoinDozerP::Awake() {
    GetTransform()->SetParent(nullptr, true);
    if (CoinDozerP* live = Instance.Get(); live && live != this) {
        Destroy(GetGameObject());
        return;
    }
    Instance = this;
}

void CoinDozerP::Setup() {
    if (BeginRestore())
        RestoreSome(kReadPerFrame, kRestorePerFrame);
    else
        LoadCoins();
}

void CoinDozerP::Update() {
    if (Restoring()) RestoreSome(kReadPerFrame, kRestorePerFrame);
    if (Saving()) SaveSome(kSavePerFrame);
    Transform* parent = coinParent.Get();
    if (!parent) return;
    for (Transform* child : parent->Children())
        if (!child->IsDestroyed() && child->GetPosition().y < KillHeight) Destroy(child->GetGameObject());
}

void CoinDozerP::OnDestroy() { FinishSave(); }

void CoinDozerP::LoadCoins() {
    if (BeginRestore()) {
        FinishRestore();
        FinishSave(); // a refund of coins it could not place
        return;
    }
    // No stored table (or one that was refused): the coins the scene lists.
    Transform* parent = coinParent.Get();
    if (!parent || !DozerData().empty()) return;
    PlaceStartHeap();
    m_restoreQueue.clear();
    m_restoreNext = 0;
    m_placed = 0;
    m_overCap = 0;
    const std::vector<Gtransform> listed = coinPos;
    PlaceCoins(listed, nullptr);
    ReportOverCap(false);
}

void CoinDozerP::PlaceStartHeap() {
    Transform* heap = startHeap.Get();
    Transform* parent = coinParent.Get();
    if (!heap || !parent) return;
    for (Transform* coin : std::vector<Transform*>(heap->Children())) {
        if (coin->IsDestroyed()) continue;
        const Vec3 local = coin->GetLocalPosition();
        const Quat rotation = coin->GetLocalRotation();
        coin->SetParent(parent, false);
        coin->SetLocalPosition(local);
        coin->SetLocalRotation(rotation);
    }
}

bool CoinDozerP::BeginRestore() {
    if (!coinParent) return false;
    FinishRestore(); // a restore begun before ends first: its coins are then destroyed with the rest
    FinishSave();    // and a payout still being written is stored: the restore reads what it stored
    std::string text = DozerData();
    if (text.empty()) return false;
    m_reading.emplace(std::move(text));
    return true;
}

bool CoinDozerP::AcceptTable(std::vector<Gtransform>&& records) {
    Transform* parent = coinParent.Get();
    if (!parent) return false;
    if (!Coins.present || !Coins.present() || !Coins.kind(0)) {
        Log::EngineError("DozerData cannot be restored: no coin template; the table keeps the coins the scene placed");
        PlaceStartHeap();
        return false;
    }
    for (Transform* child : std::vector<Transform*>(parent->Children())) Destroy(child->GetGameObject());
    coinPos = std::move(records);
    m_restoreQueue = coinPos;
    m_restoreNext = 0;
    m_placed = 0;
    m_overCap = 0;
    m_misfits = 0;
    m_refund = 0;
    m_kept.clear();
    m_kept.reserve(m_restoreQueue.size());
    m_restored.clear();
    m_restored.reserve(m_restoreQueue.size());
    return true;
}

void CoinDozerP::RestoreSome(size_t read, size_t place) {
    if (m_reading) {
        const bool readBefore = !m_reading->Records().empty();
        const CoinTableFormat::Reader::Status status = m_reading->Read(read);
        if (status == CoinTableFormat::Reader::Status::Reading) return;
        std::optional<CoinTableFormat::Reader> reader = std::move(m_reading);
        m_reading.reset();
        if (status == CoinTableFormat::Reader::Status::Refused) {
            Log::EngineError("DozerData cannot be read (" + reader->Error() +
                             "); the table keeps the coins the scene placed and the stored text is left as it is");
            PlaceStartHeap();
            return;
        }
        if (!AcceptTable(std::move(reader->Records()))) return;
        // A text read over several frames has used this one: its coins are placed from the next.
        if (readBefore && place != kAll) return;
    }
    if (!Restoring()) return;
    const size_t end = m_restoreNext + std::min(place, m_restoreQueue.size() - m_restoreNext);
    const std::vector<Gtransform> batch(m_restoreQueue.begin() + static_cast<std::ptrdiff_t>(m_restoreNext),
                                        m_restoreQueue.begin() + static_cast<std::ptrdiff_t>(end));
    m_restoreNext = end;
    PlaceCoins(batch, &m_restored);
    if (Restoring()) return;
    // A stored table lay still when it was saved: its coins that lie on
    // something stay asleep, and wake when the pusher or a landing coin
    // reaches them, instead of all settling again at once in the level's
    // first frames. One stored in the air falls. A coin without support
    // when placed is tested again once every coin is in place, so it finds
    // the ones restored after it.
    for (const Ref<Rigidbody>& rb : m_restored)
        if (rb && rb->IsSleeping() && !rb->RestsOnSomething()) rb->WakeUp();
    m_restored.clear();
    m_restoreQueue.clear();
    m_restoreNext = 0;
    ReportOverCap(true);
    RefundMisfits();
}

bool CoinDozerP::FixedUnder(const Vec3& p) const {
    // Looked for from a little above the point, down to KillHeight; the
    // collector counts.
    RaycastHit hit;
    const Vec3 from = p + Vec3{0, kLookFrom, 0};
    return Physics::Raycast(from, {0, -1, 0}, hit, from.y - KillHeight, Physics::kAllLayers, true,
                            Physics::kRayStatic | Physics::kRayKinematic);
}

bool CoinDozerP::Misfits(const Transform& coin, std::optional<bool>& middleSupported) const {
    const Vec3 at = coin.GetPosition();
    // Sunk into the top of a part it is pushed up onto it; deeper, or
    // nearer another face, it would be pushed through the part or out of it.
    Vec3 exit{0, 1, 0};
    const float depth = Physics::FixedDepthAt(at, &exit);
    if (depth > kMisfitDepth && (exit.y < kUpward || depth > kSunkOnTop)) return true;
    // Below the table's top it is a coin stored while it fell off the table:
    // it falls on (into the collector, or to KillHeight).
    if (coin.GetLocalPosition().y < 0) return false;
    // Nothing of the machine under it: it would fall past everything. Only on
    // a machine with a table under its middle.
    if (!FixedUnder(at)) {
        if (!middleSupported) middleSupported = FixedUnder(coinParent->GetPosition());
        if (*middleSupported) return true;
    }
    const Vec3 middle = coinParent->GetPosition() + Vec3{0, at.y - coinParent->GetPosition().y, 0};
    RaycastHit hit;
    // A wall (a static face that stands upright) between it and the middle of
    // the table, at its height: it lies outside the walls. The pusher, which
    // moves, is no wall.
    const Vec3 out = at - middle;
    const float reach = math::Magnitude(out);
    return reach > 1e-3f &&
           Physics::Raycast(middle, out, hit, reach, Physics::kAllLayers, false, Physics::kRayStatic) &&
           std::fabs(hit.normal.y) < 0.5f;
}

int CoinDozerP::ValueOfKind(const Template& prefab) {
    auto known = m_kindValues.find(&prefab);
    if (known != m_kindValues.end()) return known->second;
    // One coin of the kind, made only to read its value, is gone again at once.
    int value = 0;
    if (GameObject* probe = Instantiate(&prefab, coinParent.Get())) {
        probe->SetActive(false);
        if (const Coinvalue* v = probe->GetComponent<Coinvalue>()) value = v->cValue;
        Destroy(probe);
    }
    m_kindValues.emplace(&prefab, value);
    return value;
}

void CoinDozerP::RefundMisfits() {
    m_kindValues.clear();
    if (m_misfits == 0 && m_overCapPaid == 0) {
        m_kept.clear();
        return;
    }
    if (m_misfits > 0)
        Log::EngineError("DozerData: " + std::to_string(m_misfits) +
                         " coin(s) that the machine cannot hold (sunk into its walls or pusher, or outside it) paid "
                         "into the wallet: +" +
                         std::to_string(m_refund));
    m_refund = Sum(m_refund, m_overCapRefund);
    m_overCapPaid = 0;
    m_overCapRefund = 0;
    coinPos = std::move(m_kept);
    m_kept.clear();
    // Stored as a payout is: the table's text and the wallet in one
    // transaction, spread over frames for a long table.
    PendingSave save;
    save.table = true;
    save.due = m_refund;
    save.refund = true;
    save.records = coinPos;
    m_misfits = 0;
    m_refund = 0;
    m_save = std::move(save); // from the next frame on (LoadCoins stores it at once)
}

void CoinDozerP::ReportOverCap(bool stored) {
    if (m_overCap > 0)
        Log::EngineError("DozerData: " + std::to_string(m_overCap) + " coin(s) beyond the table's cap of " +
                         std::to_string(BodyCaps::kCoinsOnTable) +
                         (stored ? " paid into the wallet: +" + std::to_string(m_overCapValue) : " left out"));
    if (stored) {
        m_overCapPaid = static_cast<int>(m_overCap);
        m_overCapRefund = m_overCapValue;
    }
    m_overCap = 0;
    m_overCapValue = 0;
}

void CoinDozerP::PlaceCoins(const std::vector<Gtransform>& records, std::vector<Ref<Rigidbody>>* held) {
    Transform* parent = coinParent.Get();
    const bool source = Coins.present && Coins.present();
    Scene* scene = Scene::Current();
    if (!parent || !source || !scene) return;
    const std::shared_ptr<const Template> kinds[3] = {Coins.kind(0), Coins.kind(1), Coins.kind(2)};
    const TypeInfo* const rigidbodyType = ComponentRegistry::FindType<Rigidbody>();
    const TypeInfo* const projectileType = Coins.projectileType ? Coins.projectileType() : nullptr;
    const TypeInfo* const coinvalueType = ComponentRegistry::FindType<Coinvalue>();
    const Gtransform* record = nullptr;
    std::optional<bool> middleSupported;
    // Each coin is placed, made dynamic and stripped of its FireBall before its
    // load steps run: its physics body is then made once, where the coin lies
    // and already dynamic, instead of kinematic and changed afterwards. The
    // local position is set exactly.
    const std::function<void(GameObject&)> prepare = [&](GameObject& coin) {
        coin.SetTag(TagHandler::CoinTag);
        Transform* t = coin.GetTransform();
        t->SetLocalPosition(record->position);
        t->SetRotation(math::Euler(record->rotation));
        if (Rigidbody* rb = FindComponent<Rigidbody>(coin, rigidbodyType)) rb->isKinematic = false;
        if (Component* projectile = FindOfType(coin, projectileType)) Destroy(projectile);
    };
    for (const Gtransform& r : records) {
        const Template* prefab = kinds[r.coinType == 1 ? 1 : r.coinType == 2 ? 2 : 0].get();
        if (!prefab) continue;
        // A coin stored below the machine could never be reached: dropped.
        if (parent->TransformPoint(r.position).y < KillHeight) continue;
        if (!BodyCaps::Room(m_placed, BodyCaps::kCoinsOnTable)) {
            ++m_overCap;
            // A stored coin beyond the cap is paid into the wallet like one the
            // machine cannot hold, and leaves the stored table with it.
            if (held) m_overCapValue = Sum(m_overCapValue, ValueOfKind(*prefab));
            continue;
        }
        ++m_placed;
        record = &r;
        GameObject* coin = prefab->Instantiate(*scene, parent, prepare);
        if (!held || !coin) continue;
        // A stored coin the machine cannot hold where it lay (a table stored
        // by a machine of another shape) would be thrown out of the walls or
        // the pusher, or fall past everything: its value goes to the wallet
        // instead.
        if (Misfits(*coin->GetTransform(), middleSupported)) {
            const Coinvalue* value = FindComponent<Coinvalue>(*coin, coinvalueType);
            m_refund = Sum(m_refund, value ? value->cValue : 0);
            ++m_misfits;
            --m_placed;
            Destroy(coin);
            continue;
        }
        m_kept.push_back(r);
        Rigidbody* rb = FindComponent<Rigidbody>(*coin, rigidbodyType);
        if (!rb) continue;
        // Held asleep where it was stored until the whole table is in place;
        // one with nothing under it yet is listed to be tested again then
        // (a coin placed later may carry it; support only grows meanwhile).
        rb->Hold();
        if (!rb->RestsOnSomething()) held->emplace_back(rb);
    }
}

std::vector<Gtransform> CoinDozerP::CollectTable() const {
    std::vector<Gtransform> records;
    Transform* parent = coinParent.Get();
    if (!parent) return records;
    records.reserve(parent->Children().size());
    const TypeInfo* const coinvalueType = ComponentRegistry::FindType<Coinvalue>();
    int skipped = 0;
    for (Transform* child : parent->Children()) {
        if (child->IsDestroyed() || child->GetGameObject()->IsDestroyed()) continue;
        if (child->GetPosition().y < KillHeight) continue;
        Gtransform r;
        r.position = child->GetLocalPosition();
        r.rotation = StoredAngles(child->GetRotation());
        r.scale = child->GetLocalScale();
        const Coinvalue* value = FindComponent<Coinvalue>(*child->GetGameObject(), coinvalueType);
        r.coinType = value ? value->index : 0;
        if (!math::IsFinite(r.position) || !math::IsFinite(r.rotation) || !math::IsFinite(r.scale)) {
            ++skipped;
            continue;
        }
        records.push_back(r);
    }
    if (skipped > 0)
        Log::EngineError("DozerData: " + std::to_string(skipped) +
                         " coin(s) with a non-finite placement left out of the save");
    return records;
}

void CoinDozerP::SaveData() {
    if (!coinParent) return;
    FinishRestore();
    FinishSave(); // an earlier payout is stored before this later table
    coinPos = CollectTable();
    SetDozerData(CoinTableFormat::Write(coinPos));
}

int CoinDozerP::SaveTableAndPay() {
    FinishSave(); // a payout still being written is stored first, whole and in order
    int collected = 0;
    const int due = DueNow(collected);
    PendingSave save = TableSave(due);
    m_paidCoins = collected;
    m_paid = true;
    const bool small = save.records.size() <= kSavePerFrame;
    m_save = std::move(save);
    if (small) return *SaveSome(kAll);
    // What the commit will store, unless the wallet is written meanwhile.
    return ScoreManager::Plus(ScoreManager::TotalCoins(), due);
}

CoinDozerP::PendingSave CoinDozerP::TableSave(int due) {
    PendingSave save;
    save.table = static_cast<bool>(coinParent);
    save.due = due;
    FinishRestore();
    if (save.table) {
        // The table as it lies now; its text is written from this copy.
        coinPos = CollectTable();
        save.records = coinPos;
    }
    return save;
}

int CoinDozerP::DueNow(int& payout) const {
    // The level's coins under the multiplier of the wall hit last.
    const ScoreManager* wallet = ScoreManager::Instance.Get();
    payout = wallet ? wallet->LevelPayout() : 0;
    return static_cast<int>(static_cast<uint32_t>(payout) - static_cast<uint32_t>(m_paidCoins));
}

void CoinDozerP::SaveTableAtWin(std::function<void()> alsoWrite) {
    FinishSave();
    int payout = 0;
    PendingSave save = TableSave(DueNow(payout)); // what the restart would pay now
    save.atWin = true;
    save.alsoWrite = std::move(alsoWrite);
    const bool small = save.records.size() <= kSavePerFrame;
    m_save = std::move(save);
    if (small) SaveSome(kAll);
}

void CoinDozerP::FinishSave() {
    if (Saving()) SaveSome(kAll);
}

std::optional<int> CoinDozerP::SaveSome(size_t count) {
    if (!m_save) return std::nullopt;
    PendingSave& save = *m_save;
    const bool spread = count != kAll;
    if (save.table && !save.complete) {
        const size_t n = save.records.size();
        if (save.text.empty()) save.text.reserve(n * 176 + 2); // a typical record is 150 to 170 characters
        const size_t end = save.written + std::min(count, n - save.written);
        CoinTableFormat::Append(save.text, save.records, save.written, end);
        save.written = end;
        save.complete = end == n;
        if (spread) return std::nullopt; // the store's work comes in frames of its own
    }
    if (spread && save.table && !save.roomFreed) {
        // The old text's pages freed in the transaction the write continues.
        Prefs::Store().FreeRoomPending(kDozerKey);
        save.roomFreed = true;
        return std::nullopt;
    }
    if (!save.staged) {
        // The one transaction: the table's text and the payment, all or none.
        const auto writes = [&save] {
            if (save.table) Prefs::Store().SetString(kDozerKey, std::move(save.text));
            if (save.atWin) {
                // Won, not yet paid: the reward waits beside the counter.
                ScoreManager::StorePending(save.due);
                if (save.alsoWrite) save.alsoWrite();
                save.total = ScoreManager::TotalCoins();
                return;
            }
            save.total = ScoreManager::Plus(ScoreManager::TotalCoins(), save.due);
            ScoreManager::SetTotalCoins(save.total);
            // The restart pays the won level's coins itself.
            if (!save.refund && Prefs::HasKey(ScoreManager::kPendingKey)) Prefs::DeleteKey(ScoreManager::kPendingKey);
        };
        if (spread) {
            // Written now; its pages go out to the journal in the next frame
            // and the commit in the one after.
            Prefs::Store().TransactionPending(writes);
            save.staged = true;
            return std::nullopt;
        }
        Prefs::Transaction(writes);
    } else {
        if (spread && !save.flushed) {
            Prefs::Store().FlushPending();
            save.flushed = true;
            return std::nullopt;
        }
        Prefs::Store().CommitPending();
    }
    const int total = save.total;
    const bool refund = save.refund;
    m_save.reset();
    // A refund at level start: the header shows the wallet with it.
    if (refund) {
        if (ScoreManager* wallet = ScoreManager::Instance.Get()) wallet->UpdateCurrentCoins();
        if (UiManager* ui = UiManager::Instance.Get()) ui->UpdateCointxtHeader(total);
    }
    return total;
}

} // namespace dr
