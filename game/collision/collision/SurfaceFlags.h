// SurfaceFlags: the 32-bit set of collision surface kinds a triangle, box or mesh carries, taken
// from the keyword that starts a collision sub-mesh's material name or from a collision block's
// numeric "GPMatType". Queries filter colliders and triangles by these bits; debug drawing
// colours lines by them.
#pragma once
#include <cstdint>

struct SurfaceFlags {
  static constexpr uint32_t kAuto = 0x0;
  static constexpr uint32_t kWalk = 0x1;
  static constexpr uint32_t kLedge = 0x2;  // no keyword; also the class of an ordinary ledge
  static constexpr uint32_t kSpiderWalk = 0x4;
  static constexpr uint32_t kSlide = 0x8;
  static constexpr uint32_t kTopGrab = 0x10;
  static constexpr uint32_t kNoGrab = 0x20;
  static constexpr uint32_t kNoClimb = 0x40;
  static constexpr uint32_t kElastic = 0x80;
  static constexpr uint32_t kDeath = 0x100;
  static constexpr uint32_t kInertial = 0x200;
  static constexpr uint32_t kWalkOnlyMC = 0x400;
  static constexpr uint32_t kNotCollidable = 0x8000;
  // Every kind but elastic and death: what a query sees unless told otherwise.
  static constexpr uint32_t kDefaultQueryMask = 0xFE7F;

  // The kind named by the keyword that starts the text (case-insensitive); 0x8000 for a null
  // text or one that starts with no keyword.
  static uint32_t FromMaterialName(const char* text);
  // "GPMatType": 0 none, 1 to 11 one kind bit each, negative or 12 and above not collidable.
  static uint32_t FromGPMatType(int32_t index);
  // ARGB colour of a single listed kind; white for anything else.
  static uint32_t DebugColor(uint32_t flags);
};
