/*
 * Checks a level or object template against the game's rules and gathers one text line per
 * problem. Checker first flattens the object tree into a list with world matrices and a path
 * index, and its Run then goes through that list. A template with a LevelDetails gets the level
 * rules, where a PlayerMain swaps the throw rules for the runner rules. Faults that stop a level
 * from being finished go into a second list as well, so one pass serves both the full report and
 * the game's own refusal. Check also does the reading and parsing, and turns failures there into
 * problem lines.
 */
#include "app/LevelChecker.h"

#include "match/BodyCaps.h"

#include "platform/anim/CatmullRomPath.h"
#include "platform/core/Math.h"
#include "platform/scene/Template.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace dr {

namespace {

// One object of the flattened tree. `json` points into the document handed to Checker, so that
// document must outlive the list. `parentWorld` is kept because a runner's path points are given
// in the space of the follower's parent, not in its own.
struct Object {
    std::string path;
    const nlohmann::json* json = nullptr;
    Mat4 world{1.0f};
    Mat4 parentWorld{1.0f};
    Vec3 Position() const { return Vec3(world[3]); }
};

// A missing field or one without exactly three entries gives the whole fallback, but a single
// entry that is not a number becomes 0: a scale of [2, "x", 1] reads as (2, 0, 1).
Vec3 ReadVec(const nlohmann::json& j, const char* key, Vec3 fallback) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array() || it->size() != 3) return fallback;
    Vec3 v;
    for (int k = 0; k < 3; ++k)
        v[k] = (*it)[static_cast<size_t>(k)].is_number() ? (*it)[static_cast<size_t>(k)].get<float>() : 0.0f;
    return v;
}

// Adds the object, then its children, so a parent stands before what is below it. The root's path
// is empty, its children go by their bare names, and deeper ones read like "Course/Gate".
void Walk(const nlohmann::json& j, const std::string& path, const Mat4& parent, std::vector<Object>& out) {
    const Vec3 p = ReadVec(j, "position", {0, 0, 0});
    const Vec3 r = ReadVec(j, "rotation", {0, 0, 0});
    const Vec3 s = ReadVec(j, "scale", {1, 1, 1});
    // Scale applies first, then rotation, then translation. A child at z 5 under an unrotated
    // parent at z 10 with scale 2 therefore ends up at z 20.
    Mat4 local = glm::translate(Mat4{1.0f}, p) * glm::mat4_cast(math::Euler(r)) * glm::scale(Mat4{1.0f}, s);
    const Mat4 world = parent * local;
    // `world` is a local copy handed on to the children. A reference into `out` would dangle once
    // the list grows in the calls below.
    out.push_back(Object{path, &j, world, parent});
    auto ch = j.find("children");
    if (ch == j.end() || !ch->is_array()) return;
    for (const auto& c : *ch) {
        const std::string name = c.value("name", std::string());
        Walk(c, path.empty() ? name : path + "/" + name, world, out);
    }
}

class Checker {
  public:
    Checker(const std::string& file, const nlohmann::json& root) : m_file(file) {
        Walk(root, "", Mat4{1.0f}, m_objects);
        // The index is built after the walk is complete, and holds positions in the list. When two
        // objects share a path, the later one is found.
        for (size_t i = 0; i < m_objects.size(); ++i) m_byPath[m_objects[i].path] = i;
    }

    void Problem(const std::string& path, const std::string& field, const std::string& what) {
        m_problems.push_back(m_file + ": " + (path.empty() ? std::string("(root)") : path) + ": " + field + ": " +
                             what);
    }
    /// A problem with which the level cannot be played to its end: the game refuses it too.
    void Unplayable(const std::string& path, const std::string& field, const std::string& what) {
        Problem(path, field, what);
        // Copies the line Problem has just added, so the unplayable list is a subset of the full
        // one with the same wording.
        m_unplayable.push_back(m_problems.back());
    }

    static long long Cap() { return static_cast<long long>(BodyCaps::kDiscsInFlight); }

    /// A gate that adds or multiplies past the body cap makes discs that never fly.
    void GateWithinCaps(const Object& o, const nlohmann::json& c) {
        auto op = c.find("opertaion");
        auto amount = c.find("Amount");
        // A gate without an operator or a whole-number amount is passed over here without a
        // problem line.
        if (op == c.end() || amount == c.end() || !amount->is_number_integer()) return;
        // The operator may be stored as text or as a number; ADD, MUL, 0 and 2 count as growing.
        // For MUL the factor itself is held against the cap, not the product, since the pile that
        // will cross the gate is not known here.
        const bool grows =
            (op->is_string() && (*op == "ADD" || *op == "MUL")) || (op->is_number_integer() && (*op == 0 || *op == 2));
        if (grows && amount->get<long long>() > Cap())
            Problem(o.path, "ItemPartData.Amount",
                    std::to_string(amount->get<long long>()) + ": a volley makes at most " + std::to_string(Cap()) +
                        " disc bodies, the rest only count");
    }

    // Follows a reference of the form {"ref": "path"}. Other shapes and unknown paths give null.
    // The pointer stays valid for the Checker's life, because the object list does not change
    // after the constructor.
    const Object* Resolve(const nlohmann::json& ref) const {
        if (!ref.is_object()) return nullptr;
        auto it = ref.find("ref");
        if (it == ref.end() || !it->is_string()) return nullptr;
        auto f = m_byPath.find(it->get<std::string>());
        return f == m_byPath.end() ? nullptr : &m_objects[f->second];
    }

    // Gives the first component of that type, or null when the object has none.
    static const nlohmann::json* Component(const Object& o, const std::string& type) {
        auto comps = o.json->find("components");
        if (comps == o.json->end() || !comps->is_array()) return nullptr;
        for (const auto& c : *comps)
            if (c.value("type", std::string()) == type) return &c;
        return nullptr;
    }

    /// The field is a reference to an object of this template (with `needs` on it, when given).
    const Object* NeedRef(const Object& o, const nlohmann::json& comp, const std::string& type, const char* field,
                          const char* needs = nullptr) {
        auto it = comp.find(field);
        const std::string name = type + "." + field;
        // A field that is absent and one that is null are the same fault, "not set"; a value that
        // leads nowhere gets its own message below.
        if (it == comp.end() || it->is_null()) {
            Problem(o.path, name, "not set");
            return nullptr;
        }
        const Object* target = Resolve(*it);
        if (!target) {
            Problem(o.path, name, "does not name an object of this template");
            return nullptr;
        }
        if (needs && !Component(*target, needs)) {
            Problem(o.path, name, std::string("\"") + target->path + "\" carries no " + needs);
            return nullptr;
        }
        // Reached only when the target exists and carries the needed component, so RunnerRules can
        // dereference the follower's component without testing again.
        return target;
    }

    // One pass over the objects checks label and block references in whatever template this is and
    // collects the parts the level rules need. The rules after it apply only to levels and lean on
    // these lists.
    void Run() {
        std::vector<const Object*> details, data, gates, blocks;
        for (const Object& o : m_objects) {
            if (Component(o, "LevelDetails")) details.push_back(&o);
            if (Component(o, "LevelData")) data.push_back(&o);
            if (const auto* c = Component(o, "ItemPartData")) {
                gates.push_back(&o);
                NeedRef(o, *c, "ItemPartData", "Mainblock", "SpinnerBlock");
                NeedRef(o, *c, "ItemPartData", "Amounttxt", "TextLabel");
                GateWithinCaps(o, *c);
            }
            if (const auto* c = Component(o, "SpinnerBlock")) {
                blocks.push_back(&o);
                NeedRef(o, *c, "SpinnerBlock", "StackCountText", "TextLabel");
            }
            if (const auto* c = Component(o, "ItemObstacle")) NeedRef(o, *c, "ItemObstacle", "Amounttxt", "TextLabel");
            if (const auto* c = Component(o, "ItemFinalData"))
                NeedRef(o, *c, "ItemFinalData", "Amounttxt", "TextLabel");
            if (const auto* c = Component(o, "ItemWall")) NeedRef(o, *c, "ItemWall", "MultiplierText", "TextLabel");
        }
        // Without a LevelDetails this is an object template, and the reference checks above were
        // all it needed. A LevelData alone is still reported, as it marks a level that lacks its
        // other half.
        if (details.empty()) {
            if (!data.empty()) Problem(data[0]->path, "LevelDetails", "a level's LevelData without a LevelDetails");
            return;
        }
        // Surplus components are reported once, and the checks go on with the first one found.
        if (details.size() > 1) Problem(details[1]->path, "LevelDetails", "a level holds one LevelDetails");
        if (data.empty()) Problem(details[0]->path, "LevelData", "missing: a level holds one LevelData");

        // A level with a runner (PlayerMain) is played from a slide start along its path; the
        // throw rules (spots, machine anchors, gates between throwers) do not apply to it.
        std::vector<const Object*> runners;
        for (const Object& o : m_objects)
            if (Component(o, "PlayerMain")) runners.push_back(&o);
        if (!runners.empty()) {
            RunnerRules(runners);
            return;
        }

        const Object& d = *details[0];
        // The dereference holds because `details` contains only objects on which this component
        // was found.
        const nlohmann::json& c = *Component(d, "LevelDetails");
        if (auto n = c.find("StartingDiscCount"); n != c.end() && n->is_number_integer() && n->get<long long>() > Cap())
            Problem(d.path, "LevelDetails.StartingDiscCount",
                    std::to_string(n->get<long long>()) + " discs: only " + std::to_string(Cap()) +
                        " of them become bodies (the label keeps the true number)");
        std::vector<const Object*> spots;
        auto list = c.find("playerList");
        // With a missing or short list `spots` stays empty, which also skips the gate checks
        // further down instead of adding follow-on problems.
        if (list == c.end() || !list->is_array() || list->size() < 2) {
            Problem(d.path, "LevelDetails.playerList", "a level needs at least two player spots");
        } else {
            for (size_t i = 0; i < list->size(); ++i) {
                const Object* s = Resolve((*list)[i]);
                if (!s) {
                    Problem(d.path, "LevelDetails.playerList[" + std::to_string(i) + "]",
                            "does not name an object of this template");
                    // An entry that cannot be resolved is left out, so the next one is compared
                    // with the last spot that was found.
                    continue;
                }
                // Equal z counts as out of order too. The spot is added even then, and the next
                // one is measured from it: z 0, 30, 20, 25 reports only the 20.
                if (!spots.empty() && s->Position().z <= spots.back()->Position().z)
                    Problem(s->path, "LevelDetails.playerList[" + std::to_string(i) + "]",
                            "spots go in throwing order along the course: z " + Num(s->Position().z) +
                                " does not lie beyond the spot before it (" + Num(spots.back()->Position().z) + ")");
                spots.push_back(s);
            }
        }
        for (const char* f : {"LastWall", "LastCoinFirePosition", "coinInstPosMachine", "coinCollectPosMachine"})
            NeedRef(d, c, "LevelDetails", f);
        // May be null when the reference is bad; the list of throws below allows for that.
        const Object* machine = NeedRef(d, c, "LevelDetails", "MachineTrans");
        for (const char* f : {"DiscCount", "LargeCoinCount", "MedCoinCount", "SmmalCoinCount", "DiscCount2"})
            NeedRef(d, c, "LevelDetails", f, "TextLabel");
        auto objs = c.find("MachineObjects");
        if (objs == c.end() || !objs->is_array() || objs->size() < 2) {
            Problem(d.path, "LevelDetails.MachineObjects", "needs two entries (before and after the exchange)");
        } else {
            // Only the first two entries are looked at; further ones are accepted unread.
            for (size_t i = 0; i < 2; ++i)
                if (!Resolve((*objs)[i]))
                    Problem(d.path, "LevelDetails.MachineObjects[" + std::to_string(i) + "]",
                            "does not name an object of this template");
        }

        // Gates between throwers; none on a spot.
        std::vector<float> gateZ;
        for (const Object* g : gates) gateZ.push_back(g->Position().z);
        // The spot's zone reaches 2 units along the course and 5 across, both limits excluded.
        // With a spot at x 0, z 20, a gate at x 4, z 21.5 is reported and one at x 5, z 21.5 is
        // not.
        for (size_t gi = 0; gi < gates.size(); ++gi)
            for (const Object* s : spots)
                if (std::abs(gateZ[gi] - s->Position().z) < 2.0f &&
                    std::abs(gates[gi]->Position().x - s->Position().x) < 5.0f)
                    Problem(gates[gi]->path, "position",
                            "a gate stands on the player spot \"" + s->path + "\" and would take its pile at once");
        if (spots.size() >= 2) {
            std::vector<std::pair<const Object*, const Object*>> throws;
            // Pairs each thrower with its receiver, except for the final throw, which is added
            // separately. Four spots give 0 to 1 and 1 to 2 here, then 2 to the machine. Writing
            // `i + 2 <` avoids subtracting from an unsigned size.
            for (size_t i = 0; i + 2 < spots.size(); ++i) throws.push_back({spots[i], spots[i + 1]});
            // The final throw aims at the exchange machine, not at the last spot. If the machine
            // could not be resolved, the last spot takes its place, so this stretch is still
            // checked for a gate.
            if (machine)
                throws.push_back({spots[spots.size() - 2], machine});
            else
                throws.push_back({spots[spots.size() - 2], spots.back()});
            for (const auto& [from, to] : throws) {
                const float z0 = from->Position().z, z1 = to->Position().z;
                bool any = false;
                // The gate must lie more than 1 unit inside both ends: for a throw from z 0 to z
                // 20 that means between 1 and 19, so a gate at 19.5 does not count. Its x is not
                // considered.
                for (float z : gateZ) any = any || (z > z0 + 1.0f && z < z1 - 1.0f);
                if (!any)
                    Problem(to->path, "position",
                            "no gate between \"" + from->path + "\" (z " + Num(z0) + ") and \"" + to->path + "\" (z " +
                                Num(z1) + "): no disc can reach it");
            }
        }
    }

    /// Distance along the path of the path point nearest to `p` (in the xz plane),
    /// sampled every quarter unit, or at most kPathSamples times along a longer path.
    static float DistanceAlong(const CatmullRomPath& path, const Vec3& p, float& off) {
        constexpr double kPathSamples = 400000;
        const double length = path.Length();
        // A path 10 long gets 40 steps, and one of 100000, the longest RunnerRules passes in, gets
        // exactly 400000, still a quarter unit each. The lower limit of 1 keeps the division below
        // from being by zero.
        const auto steps = static_cast<long>(std::clamp(std::ceil(length / 0.25), 1.0, kPathSamples));
        float best = 0.0f;
        off = 1e30f;
        for (long i = 0; i <= steps; ++i) {
            // Each distance is worked out from the index in double rather than summed up, so no
            // rounding error builds up and the last sample falls on the path's end.
            const auto d = static_cast<float>(length * static_cast<double>(i) / static_cast<double>(steps));
            const Vec3 q = path.PositionAt(d);
            const float e = std::hypot(q.x - p.x, q.z - p.z);
            // The strict comparison keeps the earlier point on a tie, for instance where a path
            // crosses itself. `off` ends as the sideways distance that callers hold against their
            // limit.
            if (e < off) {
                off = e;
                best = d;
            }
        }
        return best;
    }

    /// The object at `o` or below it.
    bool Within(const Object* o, const Object* root) const {
        // The added slash makes the prefix test stop at whole names, so "A/Run" is not taken for a
        // parent of "A/Runner". The root has an empty path and needs its own case, and a null on
        // either side gives false.
        return o && root && (o == root || o->path.rfind(root->path + "/", 0) == 0 || root->path.empty());
    }

    /// A path event that destroys the runner: a spinner block's ClearStack (also
    /// through CollectCoin) destroys the block's pile parents with all below them.
    void EventsKeepTheRunner(const Object& sf, const nlohmann::json& events, const Object& runner) {
        for (size_t i = 0; i < events.size(); ++i) {
            const auto& e = events[i];
            if (!e.is_object()) continue;
            const std::string method = e.value("method", std::string());
            const Object* block = nullptr;
            // The two methods name their block in different places: ClearStack in the event's
            // target, CollectCoin in its argument. With other methods `block` stays null and the
            // event is skipped.
            if (method == "ClearStack" && e.contains("target")) block = Resolve(e["target"]);
            if (method == "CollectCoin" && e.contains("argument")) block = Resolve(e["argument"]);
            const nlohmann::json* c = block ? Component(*block, "SpinnerBlock") : nullptr;
            if (!c || !c->contains("StackObjectParent") || !(*c)["StackObjectParent"].is_array()) continue;
            for (const auto& parentRef : (*c)["StackObjectParent"]) {
                const Object* parent = Resolve(parentRef);
                // PlayerMain and its SplineFollower may sit on different objects, and losing
                // either one counts as losing the runner.
                if (Within(&runner, parent) || Within(&sf, parent)) {
                    Unplayable(sf.path, "SplineFollower.events[" + std::to_string(i) + "]",
                               method + " destroys \"" + parent->path + "\", and the runner with it");
                    // One line per event is enough, even if several of the block's parents hold
                    // the runner.
                    break;
                }
            }
        }
    }

    /// Shots per second of the runner: its own rate, or each of its fire settings.
    void FireRates(const Object& r, const nlohmann::json& rc) {
        // Gives the fallback for a missing or non-numeric rate, so only a rate written as 0 or
        // less is reported. The fallback differs by place: 10 inside a fire setting, 15 for the
        // runner's own.
        auto number = [](const nlohmann::json& j, const char* key, double fallback) {
            auto it = j.find(key);
            return it != j.end() && it->is_number() ? it->get<double>() : fallback;
        };
        auto settings = rc.find("fireSettings");
        // Fire settings replace the runner's own rate: once the list has entries, a `fireRate` of
        // 0 on PlayerMain itself is not looked at, while a single setting at 0 makes the level
        // unplayable.
        if (settings != rc.end() && settings->is_array() && !settings->empty()) {
            for (size_t i = 0; i < settings->size(); ++i)
                if ((*settings)[i].is_object() && number((*settings)[i], "fireRate", 10) <= 0)
                    Unplayable(r.path, "PlayerMain.fireSettings[" + std::to_string(i) + "].fireRate",
                               Num(static_cast<float>(number((*settings)[i], "fireRate", 10))) +
                                   " shots per second: the runner never fires its stack at a firing point");
        } else if (number(rc, "fireRate", 15) <= 0) {
            Unplayable(r.path, "PlayerMain.fireRate",
                       Num(static_cast<float>(number(rc, "fireRate", 15))) +
                           " shots per second: the runner never fires its stack at a firing point");
        }
    }

    // Works in three stages: the runner and its references, the path it walks, then where the slot
    // machine and the doors stand along that path. The last stage needs a usable path and a slot
    // machine and is left out without them.
    void RunnerRules(const std::vector<const Object*>& runners) {
        if (runners.size() > 1) Problem(runners[1]->path, "PlayerMain", "a runner level holds one runner");
        const Object& r = *runners[0];
        const nlohmann::json& rc = *Component(r, "PlayerMain");
        const Object* sf = NeedRef(r, rc, "PlayerMain", "SF", "SplineFollower");
        NeedRef(r, rc, "PlayerMain", "StackObjectParent");
        NeedRef(r, rc, "PlayerMain", "FirePoint");
        if (!rc.contains("StackObjectPrefab") || !rc["StackObjectPrefab"].is_string() ||
            rc["StackObjectPrefab"].get<std::string>().empty())
            Problem(r.path, "PlayerMain.StackObjectPrefab", "not set: nothing to stack");
        FireRates(r, rc);

        // Declared outside the block because the slot and door checks at the end measure along it.
        CatmullRomPath path;
        if (sf) {
            const nlohmann::json& f = *Component(*sf, "SplineFollower");
            std::vector<Vec3> pts;
            // Points are moved into world space with the parent's matrix, so they compare with
            // object positions: under a parent moved to z 10, the point (0, 0, 5) lies at z 15.
            // Entries that are not arrays of three are skipped.
            if (auto it = f.find("points"); it != f.end() && it->is_array())
                for (const auto& q : *it)
                    if (q.is_array() && q.size() == 3)
                        pts.push_back(Vec3(sf->parentWorld *
                                           glm::vec4(q[0].get<float>(), q[1].get<float>(), q[2].get<float>(), 1.0f)));
            path.SetPoints(pts);
            // Only a speed that is present and numeric is judged; a missing one is no problem.
            if (auto sp = f.find("speed"); sp != f.end() && sp->is_number() && sp->get<double>() <= 0)
                Unplayable(sf->path, "SplineFollower.speed",
                           Num(sp->get<float>()) + ": the runner never walks its path");
            // Tests the length, not the number of points, so several points at the same place are
            // refused as well.
            if (path.Length() <= 0.0f) {
                Unplayable(sf->path, "SplineFollower.points", "the runner's path needs two distinct points");
            } else if (path.Length() > kMaxPathLength) {
                // Near 100000 neighbouring floats lie 1/128 apart, about 0.0078. Adding a step of
                // 0.003 to such a distance leaves it unchanged, and the runner would stand still.
                Unplayable(sf->path, "SplineFollower.points",
                           "the path is " + Num(path.Length()) + " long: a runner's path is at most " +
                               Num(kMaxPathLength) + " (far along a longer one a frame's step is lost)");
            } else {
                // Events before the start fire as the walk begins, events beyond the end
                // on reaching it; each fires once, in the order of its distance.
                bool win = false;
                auto ev = f.find("events");
                // Guards the loop below, whose condition tests it before touching `ev`, which may
                // be the end iterator.
                const bool any = ev != f.end() && ev->is_array();
                for (size_t i = 0; any && i < ev->size(); ++i)
                    win = win || ((*ev)[i].is_object() && (*ev)[i].value("method", std::string()) == "WinTheGame");
                // Only the event's presence is checked, since its distance does not decide whether
                // it fires. This goes into the full report but not among the faults the game
                // refuses.
                if (!win) Problem(sf->path, "SplineFollower.events", "no WinTheGame event: the path has no end");
                if (any) EventsKeepTheRunner(*sf, *ev, r);
            }
        }

        std::vector<const Object*> doors, slots;
        for (const Object& o : m_objects) {
            if (const auto* c = Component(o, "Door")) {
                doors.push_back(&o);
                for (const char* f : {"LeftDoor", "RightDoor", "CoinDestinationPos", "RequireAmountBoardObject"})
                    NeedRef(o, *c, "Door", f);
                NeedRef(o, *c, "Door", "RequiredAmounttxt", "TextLabel");
            }
            if (const auto* c = Component(o, "Slot")) {
                slots.push_back(&o);
                NeedRef(o, *c, "Slot", "CoinDestinationPos");
                for (const char* f : {"Slot1txt", "Slot2txt", "Slot3txt"}) NeedRef(o, *c, "Slot", f, "TextLabel");
            }
        }
        // The door checks compare with the slot machine's place, so nothing more can be said
        // without one.
        if (slots.empty()) {
            Problem(r.path, "Slot", "missing: a runner level ends at a slot machine");
            return;
        }
        if (slots.size() > 1) Problem(slots[1]->path, "Slot", "a runner level ends at one slot machine");
        // The same limits as above: a path already reported is not measured against, which also
        // bounds the sampling in DistanceAlong.
        if (path.Length() <= 0.0f || path.Length() > kMaxPathLength) return;
        float off = 0.0f;
        const float slotAt = DistanceAlong(path, slots[0]->Position(), off);
        // The slot machine must stand within 8 units of the path and in its last quarter. On a
        // path 200 long, one nearest to distance 140 is reported, since the limit is 150.
        if (off > 8.0f || slotAt < path.Length() * 0.75f) {
            Problem(slots[0]->path, "position",
                    "the slot machine does not stand at the path's end (nearest path point at " + Num(slotAt) + " of " +
                        Num(path.Length()) + ", " + Num(off) + " aside)");
            return;
        }
        for (const Object* d : doors) {
            // `off` is overwritten for each door. A door level with the slot machine counts as
            // beyond it.
            const float at = DistanceAlong(path, d->Position(), off);
            if (off > 8.0f)
                Problem(d->path, "position",
                        "the door stands " + Num(off) + " off the path: the runner never reaches it");
            else if (at >= slotAt)
                Problem(d->path, "position", "the door stands beyond the slot machine");
        }
    }

    // Default stream output drops trailing zeros: 12.5 prints as "12.5", where std::to_string
    // would give "12.500000".
    static std::string Num(float v) {
        std::ostringstream o;
        o << v;
        return o.str();
    }

    /// Past this a frame's step along the path falls below a float's resolution.
    static constexpr float kMaxPathLength = 100000.0f;

    // Both lists are filled by Run, in the order the rules are checked, and are empty before it.
    std::vector<std::string> m_problems;
    std::vector<std::string> m_unplayable;

  private:
    std::string m_file;
    std::vector<Object> m_objects;
    std::map<std::string, size_t> m_byPath;
};

} // namespace

namespace {

/// The game's rules for a loaded template; `unplayable` keeps only what the game refuses to play.
std::vector<std::string> CheckTemplate(const Template& t, bool unplayable) {
    Checker c(t.File(), t.Source());
    c.Run();
    // Both lists come from the same full run, so asking for the unplayable faults costs as much as
    // a complete check.
    return unplayable ? c.m_unplayable : c.m_problems;
}

} // namespace

std::vector<std::string> LevelChecker::Check(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {file + ": cannot be read"};
    nlohmann::json json;
    // A parse failure becomes an ordinary problem line, so Run can carry on with the remaining
    // files.
    try {
        json = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        return {file + ": not valid JSON: " + e.what()};
    }
    std::string error;
    // Must be worked out before the next statement, which may move `json` away.
    const bool scene = json.is_object() && json.contains("objects");
    auto t = scene ? Template::ParseScene(json, file, error) : Template::Parse(std::move(json), file, error);
    if (!t) return {error};
    // A scene is held only to what the loader demands; the level rules are for templates.
    if (scene) return {};
    return CheckTemplate(*t, false);
}

std::vector<std::string> LevelChecker::Unplayable(const Template& level) { return CheckTemplate(level, true); }

int LevelChecker::Run(const std::vector<std::string>& files, std::ostream& out) {
    size_t problems = 0;
    for (const std::string& f : files) {
        // Files that cannot be read or parsed come back as one line too, so they count as problems
        // and affect the exit code.
        for (const std::string& line : Check(f)) {
            out << line << "\n";
            ++problems;
        }
    }
    out << "checked " << files.size() << (files.size() == 1 ? " file: " : " files: ") << problems
        << (problems == 1 ? " problem" : " problems") << "\n";
    return problems ? 2 : 0;
}

} // namespace dr
