#include "platform/physics/bullet/CoinContactAlgorithm.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>
#include <new>

namespace dr::physics {

// The dispatcher's pool hands out blocks sized for the largest built-in
// algorithm; ours must fit in one.
static_assert(sizeof(CoinContactAlgorithm) <= sizeof(btConvexConvexAlgorithm));

namespace {

// Axes within about 11 degrees count as parallel (stacked or side by side);
// a coin axis within that of a box face's plane stands on its rim.
constexpr btScalar kParallelCos = btScalar(0.98);
constexpr btScalar kEdgeSin = btScalar(0.05);

// The rim-on-rim search: Newton steps at most, how far one step may turn the
// direction (radians), when its slope counts as settled (the shortfall in
// distance is then far below a micrometre), and how far from a coin's axis the
// direction must stay for the nearest point to be on the rim.
constexpr int kRimSteps = 10;
constexpr btScalar kRimMaxTurn = btScalar(0.3);
constexpr btScalar kRimSettled = btScalar(2e-5);
constexpr btScalar kRimMinAcross = btScalar(1e-2);
constexpr btScalar kRimMinRound = btScalar(1e-3);
constexpr btScalar kRimLean = btScalar(0.2);

bool g_rimContact = true;

struct Cylinder {
    btVector3 center, axis, u, v; // u, v: across the axis
    btScalar half = 0, radius = 0;
    // The engine's cylinder is a smaller one grown by this margin all round:
    // flat faces and side at half / radius, rims rounded with this radius.
    btScalar margin = 0;
};

Cylinder CylinderOf(const btCollisionObjectWrapper* w) {
    const auto* shape = static_cast<const btCylinderShape*>(w->getCollisionShape());
    const btTransform& t = w->getWorldTransform();
    const int up = shape->getUpAxis();
    Cylinder c;
    c.center = t.getOrigin();
    c.axis = t.getBasis().getColumn(up);
    c.u = t.getBasis().getColumn((up + 1) % 3);
    c.v = t.getBasis().getColumn((up + 2) % 3);
    // The shape's own sums (getHalfExtentsWithMargin, getRadius), without
    // their virtual calls: the radius is the first of the other two axes.
    const btScalar margin = shape->getMarginNV();
    const btVector3& dims = shape->getImplicitShapeDimensions();
    c.half = dims[up] + margin;
    c.radius = dims[up == 0 ? 1 : 0] + margin;
    c.margin = std::min({margin, c.half, c.radius});
    return c;
}

btScalar Sign(btScalar x) { return x >= 0 ? btScalar(1) : btScalar(-1); }

/// Half the extent of the cylinder along the unit direction n.
btScalar Extent(const Cylinder& c, const btVector3& n) {
    const btScalar along = c.axis.dot(n);
    return c.half * btFabs(along) + c.radius * btSqrt(std::max(btScalar(0), 1 - along * along));
}

/// Half the extent along the unit direction n of the cylinder with rounded
/// rims the engine collides.
btScalar RoundedExtent(const Cylinder& c, const btVector3& n) {
    const btScalar along = c.axis.dot(n);
    return (c.half - c.margin) * btFabs(along) +
           (c.radius - c.margin) * btSqrt(std::max(btScalar(0), 1 - along * along)) + c.margin;
}

/// The point of the rounded cylinder furthest along -n (n a unit direction
/// not along its axis): the lowest point of its rim when n points up.
btVector3 LowestRimPoint(const Cylinder& c, const btVector3& n) {
    const btScalar along = c.axis.dot(n);
    const btVector3 across = (n - c.axis * along).normalized();
    return c.center - c.axis * ((c.half - c.margin) * Sign(along)) - across * (c.radius - c.margin) - n * c.margin;
}

/// A contact between a first and a second shape: normal from the first toward
/// the second, point on the second's surface, signed distance (negative when
/// they overlap).
struct Contact {
    btVector3 normal, point;
    btScalar depth;
};

struct Contacts {
    Contact items[4];
    int count = 0;
    void Add(const btVector3& n, const btVector3& p, btScalar d) {
        if (count < 4) items[count++] = {n, p, d};
    }
    /// The same contacts seen from the second shape.
    void Flip() {
        for (int i = 0; i < count; ++i) {
            Contact& c = items[i];
            c.point -= c.normal * c.depth;
            c.normal = -c.normal;
        }
    }
};

/// Points: the contacts replace the manifold's. Point: one contact, merged
/// into the manifold as the general solver's would be.
enum class Outcome { Apart, Points, Point, General };

/// Face of `ref` (toward `inc`, along n) against the facing face of `inc`.
/// Points on `inc`, normal n from `ref` toward `inc`.
Outcome FaceOnFace(const Cylinder& ref, const Cylinder& inc, const btVector3& n, Contacts& out) {
    const btVector3 faceRef = ref.center + n * ref.half;
    const btScalar facing = Sign(inc.axis.dot(n));
    const btVector3 faceInc = inc.center - inc.axis * (inc.half * facing);
    const btScalar slope = inc.axis.dot(n);
    // A point on ref's face carried along n onto inc's face plane.
    auto ontoInc = [&](const btVector3& p) {
        const btScalar t = (faceInc - p).dot(inc.axis) / slope;
        out.Add(n, p + n * t, t);
    };
    auto ofInc = [&](const btVector3& p) { out.Add(n, p, (p - faceRef).dot(n)); };

    const btVector3 offset3 = faceInc - faceRef;
    const btVector3 offset = offset3 - n * offset3.dot(n);
    const btScalar dist = offset.length();
    if (dist + inc.radius <= ref.radius) {
        for (const btVector3& d : {inc.u, inc.v, -inc.u, -inc.v}) ofInc(faceInc + d * inc.radius);
        return Outcome::Points;
    }
    if (dist + ref.radius <= inc.radius) {
        // ref's face lies inside inc's: its rim, at ref's own fixed points.
        for (const btVector3& d : {ref.u, ref.v, -ref.u, -ref.v}) ontoInc(faceRef + d * ref.radius);
        return Outcome::Points;
    }
    if (dist >= ref.radius + inc.radius || dist < btScalar(1e-6))
        return Outcome::General; // rim past rim: a corner contact
    // The lens where the two discs overlap: its two tips and the two rim
    // points on the line between the centers.
    const btVector3 e = offset / dist;
    const btVector3 w = n.cross(e);
    const btScalar x = (dist * dist + ref.radius * ref.radius - inc.radius * inc.radius) / (2 * dist);
    const btScalar y2 = ref.radius * ref.radius - x * x;
    ontoInc(faceRef + e * ref.radius);
    btVector3 back = -(offset - inc.axis * offset.dot(inc.axis));
    back.normalize();
    ofInc(faceInc + back * inc.radius);
    if (y2 > 0) {
        const btScalar y = btSqrt(y2);
        ontoInc(faceRef + e * x + w * y);
        ontoInc(faceRef + e * x - w * y);
    }
    return Outcome::Points;
}

/// Side of `a` against the side of `b`, n across a's axis from a toward b.
Outcome SideBySide(const Cylinder& a, const Cylinder& b, const btVector3& n, Contacts& out) {
    btVector3 m = -n - b.axis * (-n).dot(b.axis);
    if (m.length2() < btScalar(1e-8)) return Outcome::General;
    m.normalize();
    const btVector3 base = b.center + m * b.radius; // b's side line: base + s * b.axis
    const btScalar k = b.axis.dot(a.axis);
    const btScalar t0 = (base - a.center).dot(a.axis);
    const btScalar e0 = t0 - k * b.half, e1 = t0 + k * b.half;
    const btScalar lo = std::max(-a.half, std::min(e0, e1));
    const btScalar hi = std::min(a.half, std::max(e0, e1));
    if (lo > hi) return Outcome::General; // the ends only: a corner contact
    auto at = [&](btScalar t) {
        const btVector3 q = base + b.axis * ((t - t0) / k);
        out.Add(n, q, (q - a.center).dot(n) - a.radius);
    };
    at(lo);
    if (hi - lo > btScalar(1e-3)) at(hi);
    return Outcome::Points;
}

/// Whether some axis separates the two cylinders by more than `reach`: their
/// axes, the line between their centers, that line across each axis and the
/// cross of the axes. Any axis that separates proves them apart; the test
/// never claims a touching pair apart.
bool ApartTilted(const Cylinder& p, const Cylinder& q, const btVector3& d, btScalar reach) {
    auto apartAlong = [&](const btVector3& n) { return btFabs(d.dot(n)) - Extent(p, n) - Extent(q, n) > reach; };
    auto apartAlongRaw = [&](btVector3 n) {
        const btScalar len2 = n.length2();
        if (len2 < btScalar(1e-10)) return false;
        return apartAlong(n / btSqrt(len2));
    };
    return apartAlong(p.axis) || apartAlong(q.axis) || apartAlongRaw(d) || apartAlongRaw(d - p.axis * d.dot(p.axis)) ||
           apartAlongRaw(d - q.axis * d.dot(q.axis)) || apartAlongRaw(p.axis.cross(q.axis));
}

/// A tilted coin leaning on another's face: the lowest point of `rim`'s
/// rounded rim toward `face` lies over the flat of that face. Then the face's
/// normal is the contact normal and the point's height over the face the
/// distance, exactly as the general solver finds them. Normal from `face`
/// toward `rim`, point on `rim`; false when the pose is not of that kind.
bool RimOnFace(const Cylinder& face, const Cylinder& rim, Contact& out) {
    const btVector3 d = rim.center - face.center;
    const btVector3 n = face.axis * Sign(d.dot(face.axis));
    // Nearly parallel: not a single lowest point.
    if ((n - rim.axis * rim.axis.dot(n)).length2() < btScalar(0.01)) return false;
    const btVector3 lowest = LowestRimPoint(rim, n);
    const btVector3 rel = lowest - face.center;
    const btScalar dist = rel.dot(n) - face.half;
    // Sunk deeper than the roundings, the shortest way out may lie along an
    // axis not tested here.
    if (dist < -(face.margin + rim.margin)) return false;
    // Well inside the flat of the face: at the rounded edge, or with the face
    // nearer than the point's depth, another direction may part them sooner.
    const btScalar off = (rel - n * rel.dot(n)).length();
    if (off > face.radius - face.margin - std::max(btScalar(0), -dist) - btScalar(1e-3)) return false;
    out = {n, lowest, dist};
    return true;
}

/// The contact of two coins tilted against each other when one leans with
/// its rim on the other's face (the usual pose in a heap), found by the
/// separating axes: the face's axis must part them at least as far as every
/// other axis tested. Normal from p toward q, point on q.
bool TiltedOnFace(const Cylinder& p, const Cylinder& q, const btVector3& d, Contact& out) {
    Contact onQ, onP;
    const bool qOnP = RimOnFace(p, q, onQ); // q's rim on p's face
    const bool pOnQ = RimOnFace(q, p, onP); // p's rim on q's face
    if (!qOnP && !pOnQ) return false;
    auto sepAlong = [&](btVector3 n) {
        const btScalar len2 = n.length2();
        if (len2 < btScalar(1e-10)) return -BT_LARGE_FLOAT;
        n /= btSqrt(len2);
        return btFabs(d.dot(n)) - RoundedExtent(p, n) - RoundedExtent(q, n);
    };
    const btScalar sepP = sepAlong(p.axis), sepQ = sepAlong(q.axis);
    const btScalar other = std::max({sepAlong(d), sepAlong(d - p.axis * d.dot(p.axis)),
                                     sepAlong(d - q.axis * d.dot(q.axis)), sepAlong(p.axis.cross(q.axis))});
    constexpr btScalar kTie = btScalar(1e-5);
    if (qOnP && sepP >= sepQ - kTie && sepP >= other - kTie) {
        out = onQ;
        return true;
    }
    if (pOnQ && sepQ >= sepP - kTie && sepQ >= other - kTie) {
        // Seen from p: normal from p toward q, the point on q's face.
        out = {-onP.normal, onP.point - onP.normal * onP.depth, onP.depth};
        return true;
    }
    return false;
}

/// Where a rounded cylinder reaches furthest along a unit direction, for the
/// search below: the point (from the centre), the rim's direction there, and
/// how sharply the point moves along the rim as the direction turns (the core
/// radius over the sine of the direction's angle to the axis).
struct RimReach {
    btVector3 point, tangent;
    btScalar bend = 0;
};

/// False when n lies too close to the axis (the face: the point is not on
/// the rim) for the search to follow.
bool ReachAlong(const Cylinder& c, const btVector3& n, RimReach& out) {
    const btScalar along = c.axis.dot(n);
    const btVector3 outward = n - c.axis * along;
    const btScalar across2 = outward.length2();
    if (across2 < kRimMinAcross * kRimMinAcross) return false;
    const btScalar across = btSqrt(across2);
    const btVector3 e = outward / across;
    out.point = c.axis * ((c.half - c.margin) * Sign(along)) + e * (c.radius - c.margin) + n * c.margin;
    out.tangent = c.axis.cross(e);
    out.bend = (c.radius - c.margin) / across;
    return true;
}

/// The signed distance of two rounded cylinders along the unit direction n
/// (p's centre at the origin, q's at d).
btScalar GapAlong(const Cylinder& p, const Cylinder& q, const btVector3& d, const btVector3& n) {
    // The part across each axis from the cross product: near an axis,
    // 1 - along^2 in float is rounding noise worth a quarter millimetre here.
    auto extent = [&](const Cylinder& c) {
        return (c.half - c.margin) * btFabs(c.axis.dot(n)) + (c.radius - c.margin) * c.axis.cross(n).length() +
               c.margin;
    };
    return d.dot(n) - extent(p) - extent(q);
}

/// Two tilted coins crossing with their sides, between the rims of each: the
/// direction across both axes, and the points where the two side lines facing
/// each other pass closest. False when either point lies past a rim.
bool SideOnSide(const Cylinder& p, const Cylinder& q, const btVector3& d, Contact& out) {
    btVector3 n = p.axis.cross(q.axis);
    const btScalar len2 = n.length2();
    if (len2 < btScalar(1e-6)) return false;
    n /= btSqrt(len2);
    if (n.dot(d) < 0) n = -n;
    const btScalar k = p.axis.dot(q.axis), dp = d.dot(p.axis), dq = d.dot(q.axis);
    const btScalar s = (dp - k * dq) / (1 - k * k), t = k * s - dq;
    if (btFabs(s) > p.half - p.margin || btFabs(t) > q.half - q.margin) return false;
    out = {n, q.center - n * q.radius + q.axis * t, d.dot(n) - p.radius - q.radius};
    return true;
}

/// Two tilted coins touching rim on rim, a rim near the edge of a face, a rim
/// against the other's side, or sunk into each other: the contact normal is
/// the direction along which the two shapes are parted furthest (for convex
/// shapes that gap is their signed distance). A rim's nearest point just over
/// a face is checked first; otherwise Newton steps on the sphere of directions
/// climb from the best of a few candidates. Where both nearest points lie on
/// the rounded rims the gap is smooth in the direction, its slope and
/// curvature following from the two rims' tangents; once a step crosses a
/// coin's axis, the search stays on the directions across it (that coin's
/// side). Gives up (false) when the steps do not settle within a few, cannot
/// climb, reach a face, or end below a candidate (another, deeper way out of a
/// sunk pair). Normal from p toward q, point on q.
bool RimOnRim(const Cylinder& p, const Cylinder& q, const btVector3& d, Contact& out) {
    btVector3 start(0, 0, 0);
    btScalar startGap = -BT_LARGE_FLOAT;
    const btVector3 acrossP = d - p.axis * d.dot(p.axis), acrossQ = d - q.axis * d.dot(q.axis);
    const btVector3 faceP = p.axis * Sign(d.dot(p.axis)), faceQ = q.axis * Sign(d.dot(q.axis));
    // Besides the usual axes, each face's normal leant a little toward the
    // other coin: the start for a rim just past the edge of that face.
    auto leant = [](const btVector3& face, const btVector3& across) {
        return across.length2() > btScalar(1e-12) ? face + across.normalized() * kRimLean : face;
    };
    for (btVector3 n : {d, acrossP, acrossQ, p.axis.cross(q.axis), leant(faceP, acrossP), leant(faceQ, acrossQ)}) {
        const btScalar len2 = n.length2();
        if (len2 < btScalar(1e-10)) continue;
        n /= btSqrt(len2);
        if (n.dot(d) < 0) n = -n;
        if (const btScalar g = GapAlong(p, q, d, n); g > startGap) startGap = g, start = n;
    }
    const btScalar gapP = GapAlong(p, q, d, faceP), gapQ = GapAlong(p, q, d, faceQ);
    const btScalar faceGap = std::max(gapP, gapQ);
    if (startGap == -BT_LARGE_FLOAT) return false;
    // The answer is no worse than any way out tried; sunk deeper than half a
    // coin, the climb may end on one that is not the shortest: those go to
    // the general solver.
    const btScalar best = std::max({startGap, faceGap, -btScalar(0.5) * std::min(p.half, q.half)}) - btScalar(1e-5);
    // A rim over a face, close to its edge (nearer than the measure of a rim
    // on a face allows): the face's normal is the answer when the rim's
    // nearest point lies over the flat core of the face.
    RimReach rim;
    if (gapP >= best && ReachAlong(q, -faceP, rim)) {
        const btVector3 w = d + rim.point;
        if ((w - p.axis * w.dot(p.axis)).length2() <= (p.radius - p.margin) * (p.radius - p.margin)) {
            out = {faceP, q.center + rim.point, gapP};
            return true;
        }
    }
    if (gapQ >= best && ReachAlong(p, faceQ, rim)) {
        const btVector3 w = rim.point - d, across = w - q.axis * w.dot(q.axis);
        if (across.length2() <= (q.radius - q.margin) * (q.radius - q.margin)) {
            out = {faceQ, q.center + across - faceQ * q.half, gapQ};
            return true;
        }
    }
    btVector3 n = start;
    // Across a coin's axis, that coin's nearest point is on its side between
    // the rims: the direction then stays across that axis.
    const Cylinder* side = nullptr;
    const bool acrossOfP = btFabs(p.axis.dot(n)) < btScalar(1e-4), acrossOfQ = btFabs(q.axis.dot(n)) < btScalar(1e-4);
    if (acrossOfP && acrossOfQ) return SideOnSide(p, q, d, out) && out.depth >= best;
    if (acrossOfP) side = &p;
    if (acrossOfQ) side = &q;
    for (int step = 0; step < kRimSteps; ++step) {
        if (side) n = (n - side->axis * side->axis.dot(n)).normalized();
        RimReach rp, rq;
        if (!ReachAlong(p, n, rp) || !ReachAlong(q, -n, rq)) return false;
        const btVector3 span = d + rq.point - rp.point; // from p's point to q's
        const btScalar gap = span.dot(n);
        const btVector3 slope = span - n * gap;
        // The curvature on the plane across n, in the frame of p's rim
        // tangent: each rim bends the gap down along its own tangent, the
        // rounding and the gap itself all round.
        const btVector3 t1 = rp.tangent, t2 = n.cross(t1);
        const btScalar b1 = rq.tangent.dot(t1), b2 = rq.tangent.dot(t2);
        const btScalar bend11 = -rp.bend - rq.bend * b1 * b1, bend22 = -rq.bend * b2 * b2, h12 = -rq.bend * b1 * b2;
        const btScalar round = p.margin + q.margin + gap;
        // Far from the answer the gap (when deeply negative) can bend the
        // surface up; the steps then take it as no less than a small rounding,
        // which keeps them uphill.
        const btScalar r = std::max(round, kRimMinRound);
        btScalar x1, x2;
        if (!side) {
            if (slope.length2() < kRimSettled * kRimSettled) {
                // Settled: a true maximum (the curvature bends down every way),
                // and no worse than the ways out that were tried first.
                const btScalar h11 = bend11 - round, h22 = bend22 - round;
                if (h11 >= 0 || h11 * h22 - h12 * h12 <= 0) return false;
                if (gap < best) return false;
                out = {n, q.center + rq.point, gap};
                return true;
            }
            const btScalar h11 = bend11 - r, h22 = bend22 - r;
            const btScalar det = h11 * h22 - h12 * h12;
            const btScalar g1 = slope.dot(t1), g2 = slope.dot(t2);
            x1 = (h12 * g2 - h22 * g1) / det;
            x2 = (h12 * g1 - h11 * g2) / det;
        } else {
            // Along the circle of directions across the side's axis only.
            const btVector3 t = side->axis.cross(n);
            const btScalar a1 = t.dot(t1), a2 = t.dot(t2);
            const btScalar bend = a1 * a1 * bend11 + 2 * a1 * a2 * h12 + a2 * a2 * bend22;
            const btScalar along = slope.dot(t);
            if (along * along < kRimSettled * kRimSettled) {
                // The other coin's nearest point must lie beside the side,
                // between its rims, for this to be the nearest approach.
                const btScalar coreHalf = side->half - side->margin;
                const bool sideOfP = side == &p;
                const btVector3 other = sideOfP ? d + rq.point : rp.point - d;
                const btScalar height = other.dot(side->axis);
                if (bend - round >= 0 || btFabs(height) > coreHalf) return false;
                if (gap < best) return false;
                const btVector3 onQ =
                    sideOfP ? rq.point : rq.point - q.axis * (rq.point.dot(q.axis) - height);
                out = {n, q.center + onQ, gap};
                return true;
            }
            const btScalar x = -along / (bend - r);
            x1 = x * a1;
            x2 = x * a2;
        }
        const btScalar turn2 = x1 * x1 + x2 * x2;
        if (turn2 > kRimMaxTurn * kRimMaxTurn) {
            const btScalar scale = kRimMaxTurn / btSqrt(turn2);
            x1 *= scale;
            x2 *= scale;
        }
        // Never downhill: a step that lowers the gap is halved (near a face,
        // where the gap bends sharply, a full step can overshoot).
        btVector3 next = (n + t1 * x1 + t2 * x2).normalized();
        const bool crossesP = p.axis.dot(next) * p.axis.dot(n) < 0, crossesQ = q.axis.dot(next) * q.axis.dot(n) < 0;
        if (crossesP || crossesQ) {
            const Cylinder* crossed = crossesP ? &p : &q;
            if ((crossesP && crossesQ) || (side && side != crossed)) {
                return SideOnSide(p, q, d, out) && out.depth >= best;
            }
            side = crossed;
        }
        const auto onSide = [&](const btVector3& m) {
            return side ? (m - side->axis * side->axis.dot(m)).normalized() : m;
        };
        next = onSide(next);
        for (int halving = 0; GapAlong(p, q, d, next) < gap - btScalar(1e-6); ++halving) {
            if (halving == 3) return false;
            x1 *= btScalar(0.5);
            x2 *= btScalar(0.5);
            next = onSide((n + t1 * x1 + t2 * x2).normalized());
        }
        n = next;
    }
    return false;
}

Outcome CoinOnCoin(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, btScalar reach,
                   Contacts& out) {
    const Cylinder p = CylinderOf(w0), q = CylinderOf(w1);
    const btVector3 d = q.center - p.center;
    if (btFabs(p.axis.dot(q.axis)) < kParallelCos) {
        // Tilted against each other: the general solver makes the contact,
        // but first a few separating axes rule out the pairs whose bounds
        // overlap while the coins are apart (most of them in a heap, where
        // coins lie at every angle).
        if (ApartTilted(p, q, d, reach)) return Outcome::Apart;
        Contact c;
        if (!TiltedOnFace(p, q, d, c) && (!g_rimContact || !RimOnRim(p, q, d, c))) return Outcome::General;
        if (c.depth > reach) return Outcome::Apart;
        out.Add(c.normal, c.point, c.depth);
        return Outcome::Point;
    }
    // Separating axis test over both axes and the direction across p's axis;
    // for parallel cylinders these are the only faces of their difference.
    const btVector3 np = p.axis * Sign(d.dot(p.axis));
    const btScalar sepP = d.dot(np) - p.half - Extent(q, np);
    const btVector3 nq = q.axis * Sign(d.dot(q.axis));
    const btScalar sepQ = d.dot(nq) - q.half - Extent(p, nq);
    const btVector3 across = d - p.axis * d.dot(p.axis);
    const btScalar len = across.length();
    btScalar sepR = -BT_LARGE_FLOAT;
    btVector3 nr(0, 0, 0);
    if (len > btScalar(1e-6)) {
        nr = across / len;
        sepR = d.dot(nr) - p.radius - Extent(q, nr);
    }
    const btScalar best = std::max({sepP, sepQ, sepR});
    if (best > reach) return Outcome::Apart;
    if (best == sepR) return SideBySide(p, q, nr, out);
    if (best == sepP) return FaceOnFace(p, q, np, out);
    const Outcome r = FaceOnFace(q, p, -nq, out);
    out.Flip();
    return r;
}

/// A coin against a box; normal from the box toward the coin, points on the coin.
Outcome CoinOnBox(const btCollisionObjectWrapper* boxWrap, const btCollisionObjectWrapper* coinWrap, btScalar reach,
                  Contacts& out) {
    const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());
    const btTransform& bt = boxWrap->getWorldTransform();
    const btMatrix3x3& basis = bt.getBasis();
    const btVector3 half = box->getHalfExtentsWithMargin();
    const Cylinder wc = CylinderOf(coinWrap);
    // The coin in the box's frame.
    Cylinder c = wc;
    c.center = bt.invXform(wc.center);
    c.axis = wc.axis * basis;
    c.u = wc.u * basis;
    c.v = wc.v * basis;

    int face = 0;
    btScalar best = -BT_LARGE_FLOAT;
    for (int k = 0; k < 3; ++k) {
        btVector3 n(0, 0, 0);
        n[k] = 1;
        const btScalar sep = btFabs(c.center[k]) - half[k] - Extent(c, n);
        if (sep > best) {
            best = sep;
            face = k;
        }
    }
    const btScalar sepAxis =
        btFabs(c.center.dot(c.axis)) - c.half -
        (half.x() * btFabs(c.axis.x()) + half.y() * btFabs(c.axis.y()) + half.z() * btFabs(c.axis.z()));
    if (std::max(best, sepAxis) > reach) return Outcome::Apart;
    if (sepAxis > best) return Outcome::General; // the coin's face on a box edge or corner
    const btScalar side = Sign(c.center[face]);
    btVector3 n(0, 0, 0);
    n[face] = side;
    const int j0 = (face + 1) % 3, j1 = (face + 2) % 3;
    btVector3 local[4];
    int count = 0;
    const btScalar along = c.axis.dot(n);
    if (btFabs(along) >= kParallelCos) {
        const btVector3 f = c.center - c.axis * (c.half * Sign(along));
        for (const btVector3& d : {c.u, c.v, -c.u, -c.v}) local[count++] = f + d * c.radius;
    } else if (btFabs(along) <= kEdgeSin) {
        btVector3 m = -n - c.axis * (-n).dot(c.axis);
        m.normalize();
        local[count++] = c.center + m * c.radius + c.axis * c.half;
        local[count++] = c.center + m * c.radius - c.axis * c.half;
    } else {
        // Leaning: the single lowest point of the rounded rim, when it lies
        // over the flat of the face and no other axis parts them further.
        const btScalar boxMargin = std::min({box->getMargin(), half.x(), half.y(), half.z()});
        const btVector3 lowest = LowestRimPoint(c, n);
        const btScalar dist = lowest[face] * side - half[face];
        // Sunk deeper than the rounding, the shortest way out may lie along
        // an axis not tested here.
        if (dist < -(boxMargin + c.margin)) return Outcome::General;
        const btScalar inset = boxMargin + std::max(btScalar(0), -dist) + btScalar(1e-3);
        if (btFabs(lowest[j0]) > half[j0] - inset || btFabs(lowest[j1]) > half[j1] - inset)
            return Outcome::General; // at the face's rounded edge or over it
        const btVector3 core = half - btVector3(boxMargin, boxMargin, boxMargin);
        const btScalar boxAlongAxis =
            core.x() * btFabs(c.axis.x()) + core.y() * btFabs(c.axis.y()) + core.z() * btFabs(c.axis.z()) + boxMargin;
        const btScalar sepCoinAxis = btFabs(c.center.dot(c.axis)) - c.half - boxAlongAxis;
        btScalar sepOther = sepCoinAxis;
        for (int k = 0; k < 3; ++k) {
            if (k == face) continue;
            btVector3 e(0, 0, 0);
            e[k] = 1;
            sepOther = std::max(sepOther, btFabs(c.center[k]) - half[k] - RoundedExtent(c, e));
        }
        if (sepOther > dist + btScalar(1e-5)) return Outcome::General;
        if (dist > reach) return Outcome::Apart;
        out.Add(basis * n, bt(lowest), dist);
        return Outcome::Point;
    }
    for (int i = 0; i < count; ++i)
        if (btFabs(local[i][j0]) > half[j0] || btFabs(local[i][j1]) > half[j1])
            return Outcome::General; // over the face's edge
    const btVector3 wn = basis * n;
    for (int i = 0; i < count; ++i) out.Add(wn, bt(local[i]), local[i][face] * side - half[face]);
    return Outcome::Points;
}

Outcome Generate(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, btScalar reach,
                 Contacts& out) {
    const int t0 = w0->getCollisionShape()->getShapeType();
    const int t1 = w1->getCollisionShape()->getShapeType();
    if (t0 == CYLINDER_SHAPE_PROXYTYPE && t1 == CYLINDER_SHAPE_PROXYTYPE) return CoinOnCoin(w0, w1, reach, out);
    if (t0 == BOX_SHAPE_PROXYTYPE && t1 == CYLINDER_SHAPE_PROXYTYPE) return CoinOnBox(w0, w1, reach, out);
    if (t0 == CYLINDER_SHAPE_PROXYTYPE && t1 == BOX_SHAPE_PROXYTYPE) {
        const Outcome r = CoinOnBox(w1, w0, reach, out);
        out.Flip();
        return r;
    }
    return Outcome::General;
}

bool IsCoinOnCoin(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1) {
    return w0->getCollisionShape()->getShapeType() == CYLINDER_SHAPE_PROXYTYPE &&
           w1->getCollisionShape()->getShapeType() == CYLINDER_SHAPE_PROXYTYPE;
}

/// No rolling or spinning resistance rows for the manifold's points.
void DropRollingResistance(btPersistentManifold* manifold) {
    for (int i = 0; i < manifold->getNumContacts(); ++i) {
        btManifoldPoint& pt = manifold->getContactPoint(i);
        pt.m_combinedRollingFriction = 0;
        pt.m_combinedSpinningFriction = 0;
    }
}

struct KeptImpulse {
    btVector3 localA;
    btScalar normal, lateral1, lateral2, prevRhs;
    int lifeTime;
};

} // namespace

void CoinContactAlgorithm::SetRimContactForTests(bool enabled) { g_rimContact = enabled; }

btCollisionAlgorithm* CoinContactAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper*, const btCollisionObjectWrapper*) {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CoinContactAlgorithm));
    return new (mem) CoinContactAlgorithm(ci, m_configuration);
}

void CoinContactAlgorithm::Register(btCollisionDispatcher& dispatcher, CreateFunc& func) {
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &func);
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &func);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE, &func);
}

CoinContactAlgorithm::CoinContactAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                           btCollisionConfiguration* configuration)
    : btActivatingCollisionAlgorithm(ci), m_configuration(configuration) {}

CoinContactAlgorithm::~CoinContactAlgorithm() {
    if (m_general) {
        m_general->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(m_general);
    }
    if (m_manifold) m_dispatcher->releaseManifold(m_manifold);
}

btCollisionAlgorithm* CoinContactAlgorithm::General(const btCollisionObjectWrapper* body0,
                                                    const btCollisionObjectWrapper* body1) {
    if (!m_general) {
        btCollisionAlgorithmConstructionInfo ci(m_dispatcher, 0);
        ci.m_manifold = m_manifold;
        btCollisionAlgorithmCreateFunc* func = m_configuration->getCollisionAlgorithmCreateFunc(
            body0->getCollisionShape()->getShapeType(), body1->getCollisionShape()->getShapeType());
        m_general = func->CreateCollisionAlgorithm(ci, body0, body1);
    }
    return m_general;
}

void CoinContactAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                            const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                                            btManifoldResult* result) {
    if (!m_manifold)
        m_manifold = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
    result->setPersistentManifold(m_manifold);

    Contacts contacts;
    const Outcome outcome = Generate(body0, body1, m_manifold->getContactBreakingThreshold(), contacts);
    if (outcome == Outcome::Apart) {
        if (m_manifold->getNumContacts() > 0) m_manifold->clearManifold();
        return;
    }
    if (outcome != Outcome::Points) {
        if (outcome == Outcome::General)
            General(body0, body1)->processCollision(body0, body1, info, result);
        else // one point, merged into the manifold like the general solver's
            result->addContactPoint(-contacts.items[0].normal, contacts.items[0].point, contacts.items[0].depth);
        result->refreshContactPoints();
        // Coins tilted against each other (a heap) roll and spin on each
        // other only as far as the rest of the heap lets them: their friction
        // stops that, and the resistance rows cost about a quarter of a heap's
        // solve.
        if (IsCoinOnCoin(body0, body1)) DropRollingResistance(m_manifold);
        return;
    }
    // A fresh set of points, each taking over the impulses of the old point it
    // continues (as the manifold's own cache matching does), so the solver
    // keeps warm starting.
    KeptImpulse kept[4];
    const int keptCount = m_manifold->getNumContacts();
    for (int i = 0; i < keptCount; ++i) {
        const btManifoldPoint& pt = m_manifold->getContactPoint(i);
        kept[i] = {pt.m_localPointA, pt.m_appliedImpulse, pt.m_appliedImpulseLateral1, pt.m_appliedImpulseLateral2,
                   pt.m_prevRHS,     pt.getLifeTime()};
    }
    if (keptCount > 0) m_manifold->clearManifold();
    for (int i = 0; i < contacts.count; ++i) {
        // Bullet's convention: normal on body 1 pointing at body 0, point on body 1.
        const Contact& c = contacts.items[i];
        result->addContactPoint(-c.normal, c.point, c.depth);
    }
    if (contacts.count >= 3 || IsCoinOnCoin(body0, body1)) {
        // Face on face, friction at points spread over the face already holds
        // against rolling and spinning; between parallel coins side by side
        // there is no rolling to stop. The extra resistance rows would only
        // cost solver time. (A coin standing on its rim on a box keeps them:
        // that is what stops it rolling.)
        DropRollingResistance(m_manifold);
    }
    if (keptCount == 0) return;
    const btScalar reach2 = m_manifold->getContactBreakingThreshold() * m_manifold->getContactBreakingThreshold();
    for (int i = 0; i < m_manifold->getNumContacts(); ++i) {
        btManifoldPoint& pt = m_manifold->getContactPoint(i);
        int nearest = -1;
        btScalar nearest2 = reach2;
        for (int k = 0; k < keptCount; ++k) {
            const btScalar d2 = (kept[k].localA - pt.m_localPointA).length2();
            if (d2 < nearest2) {
                nearest2 = d2;
                nearest = k;
            }
        }
        if (nearest < 0) continue;
        pt.m_appliedImpulse = kept[nearest].normal;
        pt.m_appliedImpulseLateral1 = kept[nearest].lateral1;
        pt.m_appliedImpulseLateral2 = kept[nearest].lateral2;
        pt.m_prevRHS = kept[nearest].prevRhs;
        pt.m_lifeTime = kept[nearest].lifeTime + 1;
    }
}

btScalar CoinContactAlgorithm::calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                                     const btDispatcherInfo& info, btManifoldResult* result) {
    if (!m_general) {
        const btCollisionObjectWrapper w0(nullptr, body0->getCollisionShape(), body0, body0->getWorldTransform(), -1,
                                          -1);
        const btCollisionObjectWrapper w1(nullptr, body1->getCollisionShape(), body1, body1->getWorldTransform(), -1,
                                          -1);
        General(&w0, &w1);
    }
    return m_general->calculateTimeOfImpact(body0, body1, info, result);
}

void CoinContactAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
    if (m_manifold) manifolds.push_back(m_manifold);
}

} // namespace dr::physics
