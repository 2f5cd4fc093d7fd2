// Surface keywords, "GPMatType" values and debug colours.
#include "game/collision/collision/SurfaceFlags.h"

#include <cctype>
#include <cstddef>

namespace {

// Maps material name keywords and numeric surface types to SurfaceFlags bits, and bits to debug
// colours. A name is compared with the keyword table from the top and the first prefix match wins,
// so "walkway" gives kWalk. Input that matches nothing becomes kNotCollidable rather than an
// error.
struct Keyword {
  const char* text;
  uint32_t flags;
};

// Tried in this order: "WalkOnlyMC" must come before its prefix "Walk".
constexpr Keyword kKeywords[] = {
    {"Auto", SurfaceFlags::kAuto},          {"WalkOnlyMC", SurfaceFlags::kWalkOnlyMC},
    {"Walk", SurfaceFlags::kWalk},          {"SpiderWalk", SurfaceFlags::kSpiderWalk},
    {"Slide", SurfaceFlags::kSlide},        {"TopGrab", SurfaceFlags::kTopGrab},
    {"NoGrab", SurfaceFlags::kNoGrab},      {"NoClimb", SurfaceFlags::kNoClimb},
    {"death", SurfaceFlags::kDeath},        {"elastic", SurfaceFlags::kElastic},
    {"inertial", SurfaceFlags::kInertial},
};

bool StartsWithNoCase(const char* text, const char* keyword) {
  for (size_t i = 0; keyword[i]; ++i) {
    if (!text[i]) return false;
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    const int a = std::tolower(static_cast<unsigned char>(text[i]));
    const int b = std::tolower(static_cast<unsigned char>(keyword[i]));
    if (a != b) return false;
  }
  return true;
}

}  // namespace

uint32_t SurfaceFlags::FromMaterialName(const char* text) {
  if (!text) return kNotCollidable;
  for (const Keyword& k : kKeywords) {
    if (StartsWithNoCase(text, k.text)) return k.flags;
  }
  return kNotCollidable;
}

uint32_t SurfaceFlags::FromGPMatType(int32_t index) {
  if (index < 0 || index >= 12) return kNotCollidable;
  if (index == 0) return 0;
  // Index 4 gives 1 << 3 = 0x8, kSlide; the last valid index, 11, gives 0x400, kWalkOnlyMC.
  return 1u << (index - 1);
}

uint32_t SurfaceFlags::DebugColor(uint32_t flags) {
  // This compares the whole value, so a combination such as kWalk | kSlide gets the default white.
  switch (flags) {
    case kWalk: return 0xFF0000FFu;
    case kLedge: return 0xFFFF00FFu;
    case kSpiderWalk: return 0xFFFF0000u;
    case kSlide: return 0xFF00FF00u;
    case kTopGrab: return 0xFFFFFF00u;
    case kNoGrab: return 0xFF000000u;
    case kNoClimb: return 0xFF777700u;
    case kDeath: return 0xFFFF2222u;
    default: return 0xFFFFFFFFu;
  }
}
