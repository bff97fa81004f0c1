/*
 * Turns control points into a table of curve samples with their running chord length, then answers
 * distance queries from that table alone. SetPoints cleans the points and fills the table through
 * Evaluate; PositionAt and TangentAt both go through Locate to find the sample interval. The
 * sample and length vectors stay parallel, entry for entry, and lengths never decrease, which the
 * binary search relies on.
 */
#include "platform/anim/CatmullRomPath.h"

#include <algorithm>
#include <cmath>

namespace dr {

void CatmullRomPath::SetPoints(const std::vector<Vec3>& points) {
    m_points.clear();
    // Each point is compared with the last one kept, not with its neighbour in the input, so a run
    // of tiny steps is dropped until it has moved far enough in total.
    for (const Vec3& p : points)
        if (m_points.empty() || math::Distance(m_points.back(), p) > 1e-5f) m_points.push_back(p);
    m_samples.clear();
    m_lengths.clear();
    if (m_points.size() < 2) {
        // One sample with length 0 keeps the two tables parallel and gives PositionAt a point to
        // return.
        m_samples.push_back(m_points.empty() ? Vec3{0, 0, 0} : m_points.front());
        m_lengths.push_back(0);
        return;
    }
    const int segments = static_cast<int>(m_points.size()) - 1;
    // Neighbouring segments share a sample: 3 points make 2 segments and 2 * 24 + 1 = 49 entries.
    m_samples.reserve(static_cast<size_t>(segments * kSamplesPerSegment + 1));
    m_samples.push_back(m_points.front());
    m_lengths.push_back(0);
    for (int s = 0; s < segments; ++s) {
        // Starts at 1 because u = 0 is the end of the segment before, or the first point pushed
        // above.
        for (int k = 1; k <= kSamplesPerSegment; ++k) {
            const Vec3 p = Evaluate(s, static_cast<float>(k) / kSamplesPerSegment);
            m_lengths.push_back(m_lengths.back() + math::Distance(m_samples.back(), p));
            m_samples.push_back(p);
        }
    }
}

Vec3 CatmullRomPath::Evaluate(int segment, float u) const {
    const int n = static_cast<int>(m_points.size());
    if (n == 0) return Vec3{0, 0, 0};
    if (n == 1) return m_points.front();
    segment = std::clamp(segment, 0, n - 2);
    const Vec3 p1 = m_points[static_cast<size_t>(segment)];
    const Vec3 p2 = m_points[static_cast<size_t>(segment + 1)];
    // Phantom end points continue the end segments straight on.
    const Vec3 p0 = segment > 0 ? m_points[static_cast<size_t>(segment - 1)] : p1 + (p1 - p2);
    const Vec3 p3 = segment + 2 < n ? m_points[static_cast<size_t>(segment + 2)] : p2 + (p2 - p1);

    // Centripetal knots: t(i+1) = t(i) + |p(i+1) - p(i)|^0.5.
    auto knot = [](const Vec3& a, const Vec3& b) { return std::max(std::sqrt(math::Distance(a, b)), 1e-4f); };
    // The knots must strictly increase, since their differences are divisors below; the floor of
    // 1e-4 in knot sees to that even for coinciding points.
    const float t0 = 0;
    const float t1 = t0 + knot(p0, p1);
    const float t2 = t1 + knot(p1, p2);
    const float t3 = t2 + knot(p2, p3);
    const float t = t1 + (t2 - t1) * std::clamp(u, 0.0f, 1.0f);

    // Three rounds of linear blends narrow four points to one. At t = t1 both a1 and a2 equal p1,
    // so the result is p1; at t = t2 it is p2 in the same way, which joins the segments without
    // gaps.
    const Vec3 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
    const Vec3 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
    const Vec3 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
    const Vec3 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
    const Vec3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
    return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

size_t CatmullRomPath::Locate(float distance, float& fraction) const {
    fraction = 0;
    if (m_lengths.size() < 2) return 0;
    distance = std::clamp(distance, 0.0f, Length());
    // Finds the first entry beyond the distance and steps back one. With lengths 0, 2, 5 a
    // distance of 3 gives entry 1 and fraction 1/3.
    auto it = std::upper_bound(m_lengths.begin(), m_lengths.end(), distance);
    size_t i = it == m_lengths.begin() ? 0 : static_cast<size_t>(it - m_lengths.begin()) - 1;
    // At the full length the search runs off the end; the cap selects the last interval, where the
    // fraction becomes 1.
    i = std::min(i, m_lengths.size() - 2);
    const float span = m_lengths[i + 1] - m_lengths[i];
    fraction = span > 0 ? std::clamp((distance - m_lengths[i]) / span, 0.0f, 1.0f) : 0.0f;
    return i;
}

Vec3 CatmullRomPath::PositionAt(float distance) const {
    float f = 0;
    const size_t i = Locate(distance, f);
    if (i + 1 >= m_samples.size()) return m_samples.front();
    return m_samples[i] + (m_samples[i + 1] - m_samples[i]) * f;
}

// The direction is that of the chord between two samples, so it is constant within a table
// interval and changes in small steps from one to the next.
Vec3 CatmullRomPath::TangentAt(float distance) const {
    float f = 0;
    const size_t i = Locate(distance, f);
    if (i + 1 >= m_samples.size()) return Vec3{0, 0, 1};
    const Vec3 d = m_samples[i + 1] - m_samples[i];
    const float len = math::Magnitude(d);
    return len > 0 ? d / len : Vec3{0, 0, 1};
}

} // namespace dr
