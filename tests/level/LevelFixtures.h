// Level files written byte by byte from the format's description (not by the baker's writer),
// shared by the level tests.
#pragma once
#include <cstdint>
#include <string>

#include "tools/bake/writers/ByteWriter.h"

namespace level_fixtures {

// Two classes (one with nested classes two deep), three records (plain, named, unbound),
// two groups and a preload list of two.
inline std::string SmallLevel() {
  bake::ByteWriter w;
  w.U16(2);
  // class 25 "LevelSettings"
  w.S32(25).Str("LevelSettings").U8(0).U16(3);
  w.U8(0).S16(2).Str("MCnumWeaponSetsAvailable");
  w.U8(0).S16(4).Str("Gravity");
  w.U8(1).S16(4096).Str("Placement");
  w.S32(900).Str("PlacementBlock").U8(1).U16(2);
  w.U8(0).S16(64).Str("Position");
  w.U8(1).S16(4096).Str("Inner");
  w.S32(901).Str("InnerBlock").U8(0).U16(1);
  w.U8(0).S16(2).Str("Depth");
  // class 61 "LevelProp"
  w.S32(61).Str("LevelProp").U8(2).U16(2);
  w.U8(0).S16(64).Str("Position");
  w.U8(0).S16(1).Str("CanBeDestructed");

  w.U16(3);
  // record 7: unnamed, settings
  w.S32(7).U8(0).S32(-1).S32(25).S32(5).U16(3);
  w.U16(4).S32(3);
  w.U16(4).F32(9.5f);
  bake::ByteWriter embedded;
  embedded.U8(1).S32(0).U8(0).S32(-1).S32(900).S32(0).U16(2);
  embedded.U16(12).F32(1).F32(2).F32(3);
  embedded.U16(1).U8(0);
  w.U16(static_cast<uint32_t>(embedded.Size())).Bytes(embedded.AsString());
  // record 8: named prop
  w.S32(8).U8(1).Str("Crate").U8(3).S32(11).S32(61).S32(12).U16(2);
  w.U16(12).F32(4).F32(5).F32(6);
  w.U16(1).U8(1);
  // record 9: a class id no class has
  w.S32(9).U8(0).S32(-1).S32(777).S32(0).U16(0);

  w.U16(2);
  w.Str("Doors").U16(2).U16(7).U16(8);
  w.Str("Empty").U16(0);
  w.S32(2).S32(4).S32(2);
  return w.AsString();
}

}  // namespace level_fixtures
