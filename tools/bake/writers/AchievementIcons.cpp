// Draws the demo's achievement icons from shapes: discs, thick strokes, boxes and polygons in an
// emblem space of -10..10 (y down), each adding ink or cutting it away, sampled 4 x 4 a pixel.
#include "tools/bake/writers/AchievementIcons.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bake {
namespace {

// Turns an achievement's index into a finished RGBA medal and checks a set of such medals.
// DemoAchievementIcon picks the emblem, tier and number, and DrawAchievementIcon has MakeEmblem
// build the shapes, then colours samples of rim, field, shadow, ink and number tab and averages
// them per pixel. EmblemMask repeats the emblem's sampling without colours, so
// CheckAchievementIcons can compare given pictures with where ink belongs, and then the pictures
// with one another. Drawing and mask share EmblemSpace, the sample grid and the inner radius, so a
// change to the placement in only one of them makes the check fail.
struct P {
  float x = 0, y = 0;
};

// One drawing step. Emblem fills it by position in a braced list (kind, ink, a, b, c, d, r,
// points), so reordering these fields would silently change what the numbers mean.
struct Shape {
  enum Kind { kDisc, kStroke, kBox, kPolygon } kind = kDisc;
  bool ink = true;
  float a = 0, b = 0, c = 0, d = 0, r = 0;  // disc: centre a,b; stroke: a,b to c,d; box: a,b to c,d
  std::vector<P> points;

  // Tells whether a point in emblem space lies in the shape, edges included for discs, strokes and
  // boxes. It ignores ink, which Emblem::Inked applies.
  bool Contains(float x, float y) const {
    switch (kind) {
      case kDisc: return (x - a) * (x - a) + (y - b) * (y - b) <= r * r;
      case kStroke: {
        // A stroke holds the points within r of a segment, so its ends are round and reach r
        // beyond the given end points. t is the place of the nearest point along the segment, 0 at
        // a,b and 1 at c,d. A segment of no length gets t = 0 and becomes a disc rather than
        // dividing by zero.
        const float dx = c - a, dy = d - b, len2 = dx * dx + dy * dy;
        float t = len2 > 0 ? ((x - a) * dx + (y - b) * dy) / len2 : 0.0f;
        t = std::min(1.0f, std::max(0.0f, t));
        const float px = a + t * dx - x, py = b + t * dy - y;
        return px * px + py * py <= r * r;
      }
      // The corners must come as smallest x and y first, then largest; a swapped pair contains
      // nothing.
      case kBox: return x >= a && x <= c && y >= b && y <= d;
      case kPolygon: {
        bool in = false;
        // Even-odd rule: count the edges that a ray towards larger x crosses, and an odd count
        // means inside. j trails i by one and starts at the last point, which closes the outline.
        // With no points the size_t subtraction wraps, but the loop never runs and j is not used.
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
          const P& p = points[i];
          const P& q = points[j];
          // The first test holds only when the edge's ends lie on different sides of y, so the
          // division after it never meets a horizontal edge. Counting one end as strictly below
          // and the other as not keeps a ray through a shared corner from counting that corner
          // twice.
          if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
        }
        return in;
      }
    }
    return false;
  }
};

// An ordered list of shapes built by chained calls, each returning the emblem itself. Order is
// part of the picture: a cut removes only what was added before it, and later ink can fill the
// hole again.
class Emblem {
 public:
  Emblem& Disc(float x, float y, float r, bool ink = true) { return Add({Shape::kDisc, ink, x, y, 0, 0, r, {}}); }
  Emblem& Stroke(float x0, float y0, float x1, float y1, float r, bool ink = true) {
    return Add({Shape::kStroke, ink, x0, y0, x1, y1, r, {}});
  }
  Emblem& Box(float x0, float y0, float x1, float y1, bool ink = true) {
    return Add({Shape::kBox, ink, x0, y0, x1, y1, 0, {}});
  }
  Emblem& Polygon(std::vector<P> points, bool ink = true) {
    return Add({Shape::kPolygon, ink, 0, 0, 0, 0, 0, std::move(points)});
  }
  // The polygon and its mirror image across x = 0.
  Emblem& Pair(const std::vector<P>& points, bool ink = true) {
    // Built before Polygon is called, from the caller's points, so both halves get the same ink
    // flag. Mirroring reverses the winding, which the even-odd test does not care about.
    std::vector<P> mirror;
    for (const P& p : points) mirror.push_back({-p.x, p.y});
    Polygon(points, ink);
    return Polygon(mirror, ink);
  }
  // A ring: ink between the radii.
  Emblem& Ring(float x, float y, float outer, float inner) { return Disc(x, y, outer).Disc(x, y, inner, false); }
  // The last shape that contains the point decides, and a point in no shape is not inked. That is
  // why the loop runs to the end instead of stopping at the first hit.
  bool Inked(float x, float y) const {
    bool in = false;
    for (const Shape& s : m_shapes)
      if (s.Contains(x, y)) in = s.ink;
    return in;
  }

 private:
  Emblem& Add(Shape s) {
    m_shapes.push_back(std::move(s));
    return *this;
  }
  std::vector<Shape> m_shapes;
};

// The scale is applied before dy, so dy moves the skull by plain emblem units whatever its size.
// With 0.85 and 1.5 the top of the head goes from -9.5 to 0.85 * -9.5 + 1.5 = -6.575, which leaves
// room for the boss's horns.
Emblem Skull(float scale, float dy) {
  auto s = [scale](float v) { return v * scale; };
  Emblem e;
  e.Disc(0, s(-2) + dy, s(7.5f)).Box(s(-4.5f), s(1) + dy, s(4.5f), s(7.5f) + dy);
  e.Disc(s(-3), s(-1.5f) + dy, s(2.2f), false).Disc(s(3), s(-1.5f) + dy, s(2.2f), false);
  e.Polygon({{0, s(1.2f) + dy}, {s(-1.3f), s(3.6f) + dy}, {s(1.3f), s(3.6f) + dy}}, false);
  // The gaps between the teeth run to 7.6, a little past the jaw's end at 7.5, so they open at the
  // bottom with no thin line of ink left there.
  e.Box(s(-1.9f), s(5.4f) + dy, s(-1.0f), s(7.6f) + dy, false).Box(s(1.0f), s(5.4f) + dy, s(1.9f), s(7.6f) + dy, false);
  return e;
}

// at() scales and moves points only, so a radius has to be multiplied by k by hand, as the boss
// disc in the middle does. The second polygon hollows the first into a border before that disc is
// put back inside.
Emblem Shield(float dx, float dy, float k) {
  Emblem e;
  auto at = [&](float x, float y) { return P{dx + x * k, dy + y * k}; };
  e.Polygon({at(-7, -8), at(7, -8), at(7, 0), at(0, 9), at(-7, 0)});
  e.Polygon({at(-4.6f, -5.6f), at(4.6f, -5.6f), at(4.6f, -0.6f), at(0, 5.8f), at(-4.6f, -0.6f)}, false);
  const P boss = at(0, -1);
  e.Disc(boss.x, boss.y, 2.6f * k);
  return e;
}

// Builds the shapes of one emblem anew at each call. A new emblem should keep to about -10..10,
// because the field is a circle of radius 12.5 pixels that clips the corners, and a number tab
// starts right below. kCount and values without a case give an emblem with no shapes, which inks
// nothing.
Emblem MakeEmblem(IconEmblem kind) {
  Emblem e;
  switch (kind) {
    case IconEmblem::kSkull: return Skull(1.0f, 0.0f);
    case IconEmblem::kBoss:
      e = Skull(0.85f, 1.5f);
      e.Pair({{-4.2f, -5.0f}, {-7.0f, -7.0f}, {-9.5f, -10.0f}, {-9.8f, -5.5f}, {-7.5f, -2.2f}, {-5.0f, -1.8f}});
      return e;
    case IconEmblem::kCrowd:
      for (float x : {-5.8f, 5.8f}) e.Disc(x, -2.5f, 2.7f).Disc(x, 7.5f, 4.6f);
      // Cuts an outline wider than the middle figure (3.6 against 2.9 at the head, 6.0 against 5.0
      // at the body) out of the two at the sides, so a gap remains once the middle one is drawn.
      // Drawn in another order the three would melt together.
      e.Disc(0, -4.0f, 3.6f, false).Disc(0, 6.5f, 6.0f, false);
      e.Disc(0, -4.0f, 2.9f).Disc(0, 6.5f, 5.0f);
      e.Box(-10, 8.8f, 10, 10, false);
      return e;
    case IconEmblem::kHawk:
      e.Stroke(0, -3, 0, 4.5f, 1.9f).Disc(0, -5.2f, 2.3f);
      e.Pair({{-1, -2.5f},
              {-10, -7},
              {-9.2f, -3.8f},
              {-7.2f, -3.6f},
              {-8.2f, -0.8f},
              {-5.6f, -0.9f},
              {-6.0f, 1.6f},
              {-1, 1.8f}});
      e.Polygon({{-1.4f, 4}, {1.4f, 4}, {3.2f, 9}, {0, 7.8f}, {-3.2f, 9}});
      e.Disc(-0.9f, -5.6f, 0.7f, false).Disc(0.9f, -5.6f, 0.7f, false);
      return e;
    case IconEmblem::kChain: {
      // Two open links seen flat and the one between them edge on.
      const float ux = 0.7071f, uy = -0.7071f, d = 2.0f;
      for (const P& c : {P{-4.6f, 4.6f}, P{4.6f, -4.6f}})
        e.Stroke(c.x - ux * d, c.y - uy * d, c.x + ux * d, c.y + uy * d, 3.6f)
            .Stroke(c.x - ux * d, c.y - uy * d, c.x + ux * d, c.y + uy * d, 1.6f, false);
      // The cut of radius 2.6 comes first and the ink of 1.5 second, which leaves 1.1 units of gap
      // around the middle link where it crosses the bands of the other two.
      e.Stroke(-ux * 3.6f, -uy * 3.6f, ux * 3.6f, uy * 3.6f, 2.6f, false)
          .Stroke(-ux * 3.6f, -uy * 3.6f, ux * 3.6f, uy * 3.6f, 1.5f);
      return e;
    }
    case IconEmblem::kBolt:
      e.Polygon({{3, -10}, {-6, 1.5f}, {-0.5f, 1.5f}, {-4, 10}, {6.5f, -2}, {1, -2}, {6, -10}});
      return e;
    case IconEmblem::kMeteors:
      for (const auto& m :
           {std::make_pair(P{-4.5f, -1}, 2.2f), std::make_pair(P{4, -5.5f}, 1.7f), std::make_pair(P{1.5f, 6}, 2.6f)}) {
        const P c = m.first;
        const float r = m.second;
        // The tail's two base corners lie 0.7 r out on both axes, about 0.99 r from the centre, so
        // they sit just inside the disc and the triangle joins it without a notch. The tip is 2.6
        // r to the right and up, so the tail grows with the rock.
        e.Disc(c.x, c.y, r)
            .Polygon(
                {{c.x - r * 0.7f, c.y - r * 0.7f}, {c.x + 2.6f * r, c.y - 2.6f * r}, {c.x + r * 0.7f, c.y + r * 0.7f}});
      }
      return e;
    case IconEmblem::kGreatMeteor:
      e.Disc(-2.5f, 3, 6).Polygon({{-6.7f, -1.2f}, {9.5f, -9.5f}, {1.7f, 7.2f}});
      e.Disc(-4.5f, 4.5f, 1.5f, false).Disc(-0.5f, 5.5f, 1.0f, false).Disc(-1.5f, 1.0f, 1.1f, false);
      return e;
    case IconEmblem::kImplosion:
      e.Disc(0, 0, 2.2f);
      for (const P& dir : {P{1, 0}, P{-1, 0}, P{0, 1}, P{0, -1}}) {
        // The direction turned by a quarter, which gives the two base corners of an arrowhead. Its
        // tip is at 3.6 and its base at 6.6 from the middle, so the four arrows point inward.
        const P side{-dir.y, dir.x};
        e.Stroke(dir.x * 9.5f, dir.y * 9.5f, dir.x * 6, dir.y * 6, 1.0f);
        e.Polygon({{dir.x * 3.6f, dir.y * 3.6f},
                   {dir.x * 6.6f + side.x * 2.8f, dir.y * 6.6f + side.y * 2.8f},
                   {dir.x * 6.6f - side.x * 2.8f, dir.y * 6.6f - side.y * 2.8f}});
      }
      for (const P& dir : {P{0.7071f, 0.7071f}, P{-0.7071f, 0.7071f}, P{0.7071f, -0.7071f}, P{-0.7071f, -0.7071f}})
        e.Disc(dir.x * 7.5f, dir.y * 7.5f, 1.1f);
      return e;
    case IconEmblem::kFinisher:
      e.Polygon({{-1.4f, -4}, {1.4f, -4}, {1.4f, 4}, {0, 6.5f}, {-1.4f, 4}});
      e.Box(-5.5f, -5.8f, 5.5f, -4).Box(-0.9f, -9, 0.9f, -5.8f).Disc(0, -9.4f, 1.6f);
      e.Polygon({{-10, 10}, {-7, 6}, {-2.5f, 6.8f}, {2.5f, 6.8f}, {7, 6}, {10, 10}});
      return e;
    case IconEmblem::kShield: return Shield(0, 0, 1.0f);
    case IconEmblem::kDartShield:
      e = Shield(-1.5f, 1.0f, 0.9f);
      // Clears a channel of radius 2.1 through the shield before the dart's shaft of radius 1.0 is
      // drawn, so the shaft stays visible where ink would otherwise lie on ink.
      e.Stroke(9.5f, -9.5f, -1, 1, 2.1f, false);
      e.Stroke(9.5f, -9.5f, -0.5f, 0.5f, 1.0f);
      e.Polygon({{-2.5f, 2.5f}, {-1.2f, -2.6f}, {2.6f, 1.2f}});
      e.Polygon({{7.2f, -7.2f}, {7.4f, -10}, {9.5f, -9.5f}}).Polygon({{7.2f, -7.2f}, {10, -7.4f}, {9.5f, -9.5f}});
      return e;
    case IconEmblem::kLunge:
      e.Stroke(-9.5f, 0, 3.5f, 0, 1.0f).Polygon({{3, -3}, {9.8f, 0}, {3, 3}});
      e.Stroke(-9, -4.5f, -3, -4.5f, 0.7f).Stroke(-8, 4.5f, -2, 4.5f, 0.7f).Stroke(-6, -8, -1, -8, 0.6f);
      e.Stroke(-6, 8, -1, 8, 0.6f);
      return e;
    case IconEmblem::kArena:
      e.Box(-8, -3, 8, 9.5f).Disc(0, -3, 8);
      // The opening is cut to 9.6, beyond the wall's end at 9.5, so no sill remains. The bars have
      // to follow this cut or it would erase them.
      e.Box(-5.2f, -2, 5.2f, 9.6f, false).Disc(0, -2, 5.2f, false);
      e.Box(-3.4f, -5, -2.4f, 9.5f).Box(-0.5f, -7, 0.5f, 9.5f).Box(2.4f, -5, 3.4f, 9.5f).Box(-5.2f, 1.5f, 5.2f, 2.6f);
      return e;
    case IconEmblem::kFlask:
      e.Disc(0, 3.5f, 6).Box(-2, -6.5f, 2, 0).Box(-3.4f, -8.5f, 3.4f, -6.2f);
      e.Disc(0, 3.5f, 4.4f, false).Box(-0.7f, -6.4f, 0.7f, 0, false);
      // The contents: a disc 0.8 smaller than the hollow, with a box then cutting off its upper
      // part to leave a level surface at y = 3.2.
      e.Disc(0, 3.5f, 3.6f).Box(-4.4f, -1.5f, 4.4f, 3.2f, false);
      e.Disc(-1.5f, 5, 0.8f, false).Disc(1.2f, 6.2f, 0.6f, false);
      return e;
    case IconEmblem::kAnvil:
      e.Polygon({{-10, -1.5f},
                 {-4, -1.5f},
                 {-4, -3.5f},
                 {8, -3.5f},
                 {8, 0.5f},
                 {3.5f, 0.5f},
                 {2, 3.5f},
                 {5, 6.5f},
                 {5, 8.5f},
                 {-5, 8.5f},
                 {-5, 6.5f},
                 {-2, 3.5f},
                 {-3.5f, 0.5f},
                 {-5.5f, 0.5f}});
      e.Box(0.5f, -10, 5.5f, -6).Stroke(-7, -8, 0.5f, -8, 0.9f);
      return e;
    case IconEmblem::kSign:
      e.Ring(0, 0, 9.8f, 6.6f);
      for (int k = 0; k < 8; ++k) {
        // Steps of an eighth of a turn in radians. The notches are centred at 9.9, just outside
        // the ring's outer edge, so each bites in to 8.6 and leaves the band down to 6.6 whole.
        const float a = k * 0.785398f;
        e.Disc(9.9f * std::cos(a), 9.9f * std::sin(a), 1.3f, false);
      }
      e.Polygon({{0, -5.4f}, {4, 0}, {0, 5.4f}, {-4, 0}}).Disc(0, 0, 1.4f, false);
      return e;
    case IconEmblem::kGem:
      e.Polygon({{-8, -3}, {-3.5f, -7.5f}, {3.5f, -7.5f}, {8, -3}, {0, 8.5f}});
      e.Stroke(-8, -3, 8, -3, 0.5f, false).Stroke(-3.5f, -7.5f, -2, -3, 0.45f, false);
      e.Stroke(3.5f, -7.5f, 2, -3, 0.45f, false)
          .Stroke(-2, -3, 0, 8.5f, 0.45f, false)
          .Stroke(2, -3, 0, 8.5f, 0.45f, false);
      return e;
    case IconEmblem::kFlag:
      e.Box(-7, -9.5f, -5.2f, 9).Box(-9, 8, -3, 9.8f);
      e.Box(-5.2f, -9, 8.5f, -1);
      for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 2; ++row)
          if ((col + row) % 2)
            e.Box(-5.2f + col * 3.425f, -9 + row * 4, -5.2f + (col + 1) * 3.425f, -5 + row * 4, false);
      return e;
    case IconEmblem::kFlame:
      e.Disc(0, 3.5f, 6).Polygon({{-5.9f, 2.5f}, {-1, -6}, {1.5f, -3}, {2.5f, -10}, {5.9f, 2.5f}});
      e.Disc(0, 5, 2.8f, false).Polygon({{-2.8f, 5}, {0, -1.5f}, {2.8f, 5}}, false);
      return e;
    case IconEmblem::kCrown:
      e.Polygon({{-9, 5}, {-9, -6}, {-4.5f, -0.5f}, {0, -8.5f}, {4.5f, -0.5f}, {9, -6}, {9, 5}});
      e.Disc(-9, -6.5f, 1.4f).Disc(0, -9, 1.4f).Disc(9, -6.5f, 1.4f);
      e.Disc(-4.5f, 2, 1.3f, false).Disc(0, 2, 1.3f, false).Disc(4.5f, 2, 1.3f, false);
      e.Box(-9, 6.5f, 9, 9);
      return e;
    case IconEmblem::kStormspear:
      e.Stroke(-8.5f, 9.5f, 3.5f, -2.5f, 1.0f).Polygon({{1.2f, -4.8f}, {9.8f, -9.8f}, {4.8f, -1.2f}});
      e.Box(-9.5f, 4, -6.5f, 5.2f).Stroke(-6.5f, 3, -6.5f, 6.5f, 0.1f);
      e.Polygon({{-2, -10}, {-7.5f, -3}, {-4, -3}, {-6.5f, 2.5f}, {0, -5}, {-3.5f, -5}, {-0.5f, -10}});
      return e;
    case IconEmblem::kHourglass:
      e.Box(-7, -10, 7, -8).Box(-7, 8, 7, 10);
      e.Polygon({{-5.5f, -8}, {5.5f, -8}, {1.2f, 0}, {5.5f, 8}, {-5.5f, 8}, {-1.2f, 0}});
      // Hollows the glass, keeping a channel 0.8 wide at the waist. The sand is added after this
      // cut, since before it the sand would vanish.
      e.Polygon({{-3.8f, -6.8f},
                 {3.8f, -6.8f},
                 {0.4f, -0.2f},
                 {0.4f, 0.2f},
                 {3.8f, 6.8f},
                 {-3.8f, 6.8f},
                 {-0.4f, 0.2f},
                 {-0.4f, -0.2f}},
                false);
      e.Polygon({{-2.2f, -4}, {2.2f, -4}, {0, -1}}).Polygon({{-3.6f, 6.8f}, {0, 3}, {3.6f, 6.8f}});
      return e;
    case IconEmblem::kHeart:
      // The triangle's upper corners meet the discs' edges: at y = -1, 1.5 below a disc's centre,
      // its half width is sqrt(4.3 * 4.3 - 1.5 * 1.5) = 4.03, so its edge is at 3.3 + 4.03 = 7.33,
      // beside the corner at 7.35.
      e.Disc(-3.3f, -2.5f, 4.3f).Disc(3.3f, -2.5f, 4.3f).Polygon({{-7.35f, -1}, {7.35f, -1}, {0, 8.5f}});
      e.Disc(-4, -3.5f, 1.3f, false);
      return e;
    case IconEmblem::kLaser:
      // A beam from its emitter and a leap over it.
      e.Box(-10, 3, -5.5f, 9).Disc(-5.5f, 6, 1.6f).Stroke(-5.5f, 6, 10, 6, 0.9f);
      e.Stroke(-5, 1.5f, -2, -5, 1.0f).Stroke(-2, -5, 2, -7, 1.0f).Stroke(2, -7, 5.5f, -3.5f, 1.0f);
      e.Polygon({{3.6f, -2.4f}, {8.4f, -0.4f}, {7.2f, -5.6f}});
      return e;
    case IconEmblem::kDryFeet:
      e.Polygon({{-4.5f, -9.5f}, {1.5f, -9.5f}, {1.5f, -2}, {7.5f, 0}, {7.5f, 3.5f}, {-4.5f, 3.5f}});
      e.Box(-4.5f, -8, 1.5f, -7, false);
      for (float y : {6.5f, 9.5f})
        for (int k = 0; k < 6; ++k) {
          // Six zigzags of 3.3 make a line of waves from -9.5 to 10.3; the end of one is the start
          // of the next, and the round stroke ends close the joints.
          const float x0 = -9.5f + k * 3.3f;
          e.Stroke(x0, y, x0 + 1.65f, y - 1.2f, 0.65f).Stroke(x0 + 1.65f, y - 1.2f, x0 + 3.3f, y, 0.65f);
        }
      return e;
    case IconEmblem::kClimb:
      e.Polygon({{-9.5f, 9.5f}, {-9.5f, 4}, {-4.5f, 4}, {-4.5f, -1}, {0.5f, -1}, {0.5f, 9.5f}});
      e.Stroke(6, 9, 6, -4, 1.1f).Polygon({{2, -3.5f}, {6, -9.8f}, {10, -3.5f}});
      return e;
    case IconEmblem::kWallWalk:
      // Footprints walking up beside a rock face.
      e.Polygon({{-10, -10}, {-5.5f, -10}, {-4, -5}, {-5.5f, 0}, {-4, 5}, {-5.5f, 10}, {-10, 10}});
      for (const P& f : {P{-0.5f, 5.5f}, P{5, -2.5f}}) {
        e.Stroke(f.x, f.y + 1.5f, f.x, f.y - 0.8f, 1.9f).Disc(f.x, f.y + 4.3f, 1.4f);
        // Three toes side by side, the middle one half a unit further up.
        for (int t = -1; t <= 1; ++t) e.Disc(f.x + t * 1.35f, f.y - 3.6f - (t == 0 ? 0.5f : 0.0f), 0.8f);
      }
      return e;
    case IconEmblem::kRide:
      e.Stroke(-6, -0.5f, 4.5f, -0.5f, 2.8f).Stroke(4.5f, -0.5f, 7.5f, -6.5f, 1.5f).Disc(8, -7, 2);
      for (const auto& leg : {std::make_pair(-4.5f, -7.0f), std::make_pair(-2.0f, -3.0f), std::make_pair(1.5f, 2.5f),
                              std::make_pair(4.0f, 6.5f)})
        e.Stroke(leg.first, 1.5f, leg.second, 9.5f, 0.9f);
      e.Disc(-1.5f, -9, 1.9f).Stroke(-1.5f, -7, -1.5f, -3.5f, 1.3f);
      return e;
    case IconEmblem::kClaw:
      e.Ring(0, -8, 2.3f, 1.0f).Stroke(0, -5.8f, 0, 4, 1.0f);
      e.Stroke(0, 4, -6, 1, 1.0f).Stroke(-6, 1, -7, -3, 1.0f).Stroke(0, 4, 6, 1, 1.0f).Stroke(6, 1, 7, -3, 1.0f);
      e.Stroke(0, 4, 0, 9, 1.0f);
      e.Polygon({{-7, -5.5f}, {-8.6f, -2.2f}, {-5.6f, -2.6f}}).Polygon({{7, -5.5f}, {8.6f, -2.2f}, {5.6f, -2.6f}});
      return e;
    case IconEmblem::kCount: break;
  }
  return e;
}

// Channels run from 0 to 255 as floats and may pass 255 while shading; they are clamped only when
// the pixel is written.
struct Colour {
  float r = 0, g = 0, b = 0;
};
Colour Scale(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

struct TierColours {
  Colour rim, field;
};
// The rim also frames the number tab, so a tier shows in both places. A value outside the four
// tiers gives black for rim and field.
TierColours ColoursOf(MedalTier tier) {
  switch (tier) {
    case MedalTier::kBronze: return {{196, 118, 58}, {66, 38, 24}};
    case MedalTier::kSilver: return {{196, 204, 216}, {38, 46, 62}};
    case MedalTier::kGold: return {{246, 196, 56}, {78, 50, 12}};
    case MedalTier::kPlatinum: return {{80, 196, 255}, {12, 44, 104}};
  }
  return {};
}
const Colour kInk{250, 244, 226};
const Colour kTab{24, 22, 30};

// Radii in pixels around the middle of the icon: the field up to 12.5, the rim from there to 15.5.
// The medal is 31 pixels wide, which leaves half a pixel free on each side of 32.
constexpr float kCentre = 16.0f, kOuter = 15.5f, kInner = 12.5f;
constexpr int kSamples = 4;

// Where the emblem sits: scaled down and raised above the tab when there is a number.
P EmblemSpace(float x, float y, bool numbered) {
  const float scale = numbered ? 0.9f : 1.0f, cy = numbered ? 13.5f : 16.0f;
  return {(x - kCentre) / scale, (y - cy) / scale};
}

// 3 x 5 digits, a row of three bits each, top row first.
const uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7292, 0x7BEF, 0x7BCF};
// Bit 14 is the top left dot and bit 0 the bottom right one. There are no range checks: digit must
// be 0..9, col 0..2 and row 0..4, which the caller tests first.
bool DigitBit(int digit, int col, int row) { return (kDigits[digit] >> (14 - (row * 3 + col))) & 1; }

// Whole pixels of the icon. The default ends lie before the starts, so the inclusive test in
// DrawAchievementIcon matches no pixel when there is no number.
struct Tab {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
  std::string digits;
};
Tab TabOf(int number) {
  Tab tab;
  if (number < 0) return tab;
  tab.digits = std::to_string(number);
  // A digit takes 3 columns and a gap of 1, less the gap after the last, plus 2 columns of margin
  // on each side. For 25 that is 2 * 4 - 1 + 4 = 11, from x = 11 to 21; for 100 it is 15, from 9
  // to 23.
  const int width = static_cast<int>(tab.digits.size()) * 4 - 1 + 4;
  tab.x0 = 16 - width / 2, tab.x1 = tab.x0 + width - 1;
  // Nine rows: five for the digits and two of margin above and below, ending on the last row of a
  // 32 pixel icon.
  tab.y0 = 23, tab.y1 = 31;
  return tab;
}

}  // namespace

const char* EmblemName(IconEmblem emblem) {
  // Indexed by the enum's value, so the order must follow its declaration and there must be a name
  // for each value below kCount. The range test sends kCount itself and stray values to the
  // question mark.
  static const char* const kNames[] = {"skull",        "crowd",     "hawk",       "chain",     "bolt",        "meteors",
                                       "great meteor", "implosion", "finisher",   "shield",    "dart shield", "lunge",
                                       "arena",        "flask",     "anvil",      "sign",      "gem",         "flag",
                                       "flame",        "crown",     "stormspear", "hourglass", "heart",       "laser",
                                       "dry feet",     "climb",     "wall walk",  "ride",      "claw",        "boss"};
  const int i = static_cast<int>(emblem);
  return i >= 0 && i < static_cast<int>(IconEmblem::kCount) ? kNames[i] : "?";
}

AchievementIcon DemoAchievementIcon(int index) {
  using E = IconEmblem;
  using T = MedalTier;
  // The position in the table is the achievement's index, so entries cannot be reordered or
  // inserted in the middle without giving other achievements their pictures. A number of -1 means
  // no tab. Two entries may share emblem and tier only if their numbers set them apart, as the
  // bronze flags 1 and 4 do.
  static const AchievementIcon kIcons[kAchievementIconCount] = {
      {E::kSkull, T::kBronze, 1},          // 0 the first foe
      {E::kSkull, T::kGold, 25},           // 1 25 foes
      {E::kChain, T::kBronze, 5},          // 2 a chain of five
      {E::kChain, T::kSilver, 10},         // 3 a chain of ten
      {E::kBolt, T::kSilver, -1},          // 4 the electric chain
      {E::kMeteors, T::kSilver, -1},       // 5 the meteor rain
      {E::kGreatMeteor, T::kGold, -1},     // 6 the great meteor
      {E::kImplosion, T::kSilver, -1},     // 7 the implosion
      {E::kHeart, T::kBronze, -1},         // 8 a level without a hit
      {E::kHourglass, T::kSilver, -1},     // 9 level 1 against the clock
      {E::kGem, T::kSilver, -1},           // 10 the health gem
      {E::kSign, T::kBronze, 1},           // 11 a sign
      {E::kArena, T::kBronze, 1},          // 12 one wave
      {E::kArena, T::kSilver, 2},          // 13 two waves
      {E::kArena, T::kGold, 5},            // 14 five waves
      {E::kFinisher, T::kBronze, -1},      // 15 a finishing move
      {E::kSkull, T::kSilver, 20},         // 16 20 foes
      {E::kShield, T::kBronze, 5},         // 17 5 blocks
      {E::kFinisher, T::kSilver, 5},       // 18 five finishing moves
      {E::kClimb, T::kSilver, -1},         // 19 the top of the block
      {E::kWallWalk, T::kSilver, -1},      // 20 up the rock face
      {E::kRide, T::kGold, -1},            // 21 the strider ridden
      {E::kClaw, T::kSilver, -1},          // 22 the claw
      {E::kBoss, T::kGold, 3},             // 23 level 3's boss
      {E::kHeart, T::kSilver, 3},          // 24 level 3 without a hit
      {E::kBoss, T::kSilver, 2},           // 25 level 2's boss
      {E::kDartShield, T::kBronze, -1},    // 26 a thrown stone blocked
      {E::kLaser, T::kSilver, -1},         // 27 level 4 without a burn
      {E::kDryFeet, T::kSilver, -1},       // 28 level 5 with dry feet
      {E::kCrowd, T::kSilver, -1},         // 29 every foe of a level
      {E::kHawk, T::kSilver, -1},          // 30 a hawk
      {E::kFlask, T::kGold, -1},           // 31 the magic levels
      {E::kLunge, T::kBronze, -1},         // 32 a lunging hit
      {E::kHeart, T::kGold, 4},            // 33 level 4 without a hit
      {E::kAnvil, T::kGold, -1},           // 34 the damage levels
      {E::kChain, T::kGold, 20},           // 35 a chain of twenty
      {E::kShield, T::kSilver, 25},        // 36 25 blocks
      {E::kDartShield, T::kSilver, 5},     // 37 five thrown stones blocked
      {E::kFlag, T::kBronze, 1},           // 38 level 1
      {E::kFlag, T::kSilver, 2},           // 39 level 2
      {E::kFlag, T::kGold, 3},             // 40 level 3
      {E::kFlag, T::kBronze, 4},           // 41 level 4 (its digit far from 1's)
      {E::kFlame, T::kSilver, -1},         // 42 a level on hard
      {E::kFlame, T::kGold, 3},            // 43 level 3 on hard
      {E::kCrown, T::kSilver, 5},          // 44 every level on normal
      {E::kSign, T::kSilver, 2},           // 45 two signs
      {E::kFlag, T::kPlatinum, 5},         // 46 level 5
      {E::kHourglass, T::kGold, -1},       // 47 against the clock on hard
      {E::kSkull, T::kPlatinum, 100},      // 48 100 foes
      {E::kHeart, T::kPlatinum, -1},       // 49 without a hit on hard
      {E::kLunge, T::kGold, 25},           // 50 25 lunging hits
      {E::kStormspear, T::kPlatinum, -1},  // 51 every level on hard
  };
  // An index outside the table gives a default icon instead of reading past the array.
  return index >= 0 && index < kAchievementIconCount ? kIcons[index] : AchievementIcon();
}

// Returns a byte per pixel, row by row, 1 where ink must show. It needs only whether there is a
// number, not which, since the digits change the tab and not the emblem's place.
std::vector<uint8_t> EmblemMask(IconEmblem emblem, bool numbered) {
  const Emblem shape = MakeEmblem(emblem);
  std::vector<uint8_t> mask(kAchievementIconSize * kAchievementIconSize, 0);
  for (int y = 0; y < kAchievementIconSize; ++y)
    for (int x = 0; x < kAchievementIconSize; ++x) {
      int inked = 0;
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
          // Samples sit in the middle of their quarter cells, at 0.125, 0.375, 0.625 and 0.875 of
          // the pixel. DrawAchievementIcon uses the same positions, which is what makes the mask
          // agree with the picture.
          const float sx = x + (i + 0.5f) / kSamples, sy = y + (j + 0.5f) / kSamples;
          const P p = EmblemSpace(sx, sy, numbered);
          // Ink outside the inner radius does not count, because the drawing puts the rim there
          // and never asks the emblem.
          inked += std::hypot(sx - kCentre, sy - kCentre) <= kInner && shape.Inked(p.x, p.y);
        }
      // Wholly inked pixels only: the edges blend into the field.
      mask[static_cast<size_t>(y) * kAchievementIconSize + x] = inked == kSamples * kSamples;
    }
  return mask;
}

// Works on straight alpha: colour is averaged over the covered samples alone and coverage goes to
// the alpha channel, so the medal's edge does not darken towards the transparent black around it.
std::string DrawAchievementIcon(const AchievementIcon& icon) {
  const Emblem shape = MakeEmblem(icon.emblem);
  const TierColours tier = ColoursOf(icon.tier);
  const bool numbered = icon.number >= 0;
  const Tab tab = TabOf(icon.number);
  std::string rgba(kAchievementIconSize * kAchievementIconSize * 4, '\0');
  for (int y = 0; y < kAchievementIconSize; ++y)
    for (int x = 0; x < kAchievementIconSize; ++x) {
      Colour sum;
      float alpha = 0.0f;
      const bool onTab = x >= tab.x0 && x <= tab.x1 && y >= tab.y0 && y <= tab.y1;
      for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
          const float sx = x + (i + 0.5f) / kSamples, sy = y + (j + 0.5f) / kSamples;
          const float dx = sx - kCentre, dy = sy - kCentre, d = std::hypot(dx, dy);
          // Samples outside the medal add neither colour nor coverage. The tab is exempt, as its
          // lower corners stick out of the circle, and so its pixels are fully opaque.
          if (d > kOuter && !onTab) continue;
          Colour c;
          if (onTab) {
            c = kTab;
          } else if (d > kInner) {
            // The rim lit from the upper left.
            const float light = d > 0 ? (-dx - dy) / (d * 1.4142f) : 0.0f;
            c = Scale(tier.rim, 0.82f + 0.3f * light);
            // Darkens the outermost 0.8 and innermost 0.6 pixels of the rim, which gives it an
            // edge on both sides.
            if (d > kOuter - 0.8f || d < kInner + 0.6f) c = Scale(c, 0.7f);
          } else {
            // The field fades from 1.15 of its colour in the middle to 0.85 at the rim.
            c = Scale(tier.field, 1.15f - 0.3f * d / kInner);
            const P p = EmblemSpace(sx, sy, numbered);
            // Looks 0.9 pixels up and to the left for ink, so the shadow falls down and to the
            // right. The shift is made in pixels before the mapping, which keeps the shadow
            // equally wide for the smaller numbered emblems.
            const P shadow = EmblemSpace(sx - 0.9f, sy - 0.9f, numbered);
            if (shape.Inked(p.x, p.y)) {
              c = kInk;
            } else if (shape.Inked(shadow.x, shadow.y)) {
              c = Scale(c, 0.45f);
            }
          }
          sum.r += c.r, sum.g += c.g, sum.b += c.b;
          alpha += 1.0f;
        }
      // Pixels without a covered sample keep the zeros the string was filled with, and the
      // division below never sees a zero.
      if (alpha <= 0.0f) continue;
      Colour c = Scale(sum, 1.0f / alpha);
      if (onTab) {
        // Position within the digits, past the 2 pixel margin. For 25 the tab starts at x = 11, so
        // x = 17 gives col 4: digit 4 / 4 = 1, its column 4 % 4 = 0.
        const int col = x - tab.x0 - 2, row = y - tab.y0 - 2;
        const bool edge = x == tab.x0 || x == tab.x1 || y == tab.y0 || y == tab.y1;
        if (edge) c = tier.rim;
        // The order of the tests matters: negative columns and rows are refused before the
        // divisions, the gap column and the digit count before tab.digits is indexed and DigitBit
        // is called.
        if (col >= 0 && row >= 0 && row < 5 && col % 4 < 3 && col / 4 < static_cast<int>(tab.digits.size()) &&
            DigitBit(tab.digits[static_cast<size_t>(col / 4)] - '0', col % 4, row))
          c = kInk;
      }
      uint8_t* px = reinterpret_cast<uint8_t*>(&rgba[(static_cast<size_t>(y) * kAchievementIconSize + x) * 4]);
      px[0] = static_cast<uint8_t>(std::lround(std::min(255.0f, c.r)));
      px[1] = static_cast<uint8_t>(std::lround(std::min(255.0f, c.g)));
      px[2] = static_cast<uint8_t>(std::lround(std::min(255.0f, c.b)));
      // The share of the 16 samples that were covered: 8 of them give 127.5, rounded to 128.
      px[3] = static_cast<uint8_t>(std::lround(255.0f * alpha / (kSamples * kSamples)));
    }
  return rgba;
}

// Stops at the first failure and describes it in error, which may be null. The emblem checks come
// first because the comparison of pairs relies on the picture sizes they have verified.
bool CheckAchievementIcons(const std::vector<AchievementIcon>& icons, const std::vector<std::string>& pictures,
                           std::string* error) {
  const size_t bytes = kAchievementIconSize * kAchievementIconSize * 4;
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (icons.size() != pictures.size()) return fail("the icons and their pictures do not pair up");
  for (size_t i = 0; i < icons.size(); ++i) {
    if (pictures[i].size() != bytes) return fail("icon " + std::to_string(i) + " is not 32 x 32 RGBA");
    const std::vector<uint8_t> mask = EmblemMask(icons[i].emblem, icons[i].number >= 0);
    int inked = 0, shown = 0;
    for (size_t p = 0; p < mask.size(); ++p) {
      if (!mask[p]) continue;
      ++inked;
      const uint8_t* px = reinterpret_cast<const uint8_t*>(&pictures[i][p * 4]);
      // A small tolerance per channel around the ink colour. Full alpha is required because masked
      // pixels lie within the inner radius, where nothing is transparent.
      shown += std::abs(px[0] - kInk.r) < 12 && std::abs(px[1] - kInk.g) < 12 && std::abs(px[2] - kInk.b) < 12 &&
               px[3] == 255;
    }
    // At least 20 pixels must be wholly inked, so an empty emblem cannot pass, and at least 95% of
    // them must show ink. The integer form avoids rounding: of 100 inked pixels 95 pass, as 95 *
    // 20 = 100 * 19, and 94 do not.
    if (inked < 20 || shown * 20 < inked * 19)
      return fail("icon " + std::to_string(i) + " does not show its emblem (" + EmblemName(icons[i].emblem) + ")");
  }
  // Apart: a channel or the alpha differs by more than 64. Two icons of one emblem and tier differ
  // at least by their numbers, whose 3 x 5 digits are 7 or more pixels apart.
  constexpr int kApart = 7;
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j) {
      int apart = 0;
      for (size_t p = 0; p < bytes; p += 4) {
        int most = 0;
        // The largest difference among the four channels decides for the pixel. The casts matter
        // where char is signed: a byte of 200 would otherwise count as -56.
        for (size_t k = 0; k < 4; ++k)
          most = std::max(
              most, std::abs(static_cast<uint8_t>(pictures[i][p + k]) - static_cast<uint8_t>(pictures[j][p + k])));
        apart += most > 64;
      }
      if (apart < kApart)
        return fail("icons " + std::to_string(i) + " and " + std::to_string(j) + " look alike (" +
                    std::to_string(apart) + " pixels apart)");
    }
  return true;
}

}  // namespace bake
