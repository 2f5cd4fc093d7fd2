// Shared pieces of the weapon tests: level records compiled from a readable source and read by
// the game's reader, characters standing where a test puts them, and the definition tables
// emptied after each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Math3D.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/WeaponDef.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/TrailPool.h"
#include "tools/bake/writers/LevelWriter.h"

namespace weapons_test {

// The records of a level source; objects in file order.
class Records {
 public:
  explicit Records(const std::string& source) {
    std::string bytes, error;
    ok = bake::BuildLevelFromSource(source, bytes, error);
    EXPECT_TRUE(ok) << error;
    if (ok) ok = m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  LevelNode& Node(int i) { return *m_file.GetObjectNode(i); }
  bool ok = false;

 private:
  LevelDataFile m_file;
};

// A character at a position, facing the rotation, without a model.
class Standing : public Character {
 public:
  Standing(const Vector3& at, const Quaternion& facing = Quaternion()) : m_at(at), m_facing(facing) {}
  void GetCharacterPosition(Vector3& out) const override { out = m_at; }
  void GetRotation(Quaternion& out) const override { out = m_facing; }
  void OnWeaponSetChanged() override { ++changes; }
  Vector3 m_at;
  Quaternion m_facing;
  int changes = 0;
};

// Empties the definition tables and the trail pool after each test.
class WeaponsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ObjectTable<WeaponDef>::DestroyInstance();
    ObjectTable<ImpactDef>::DestroyInstance();
    ObjectTable<TrailDef>::DestroyInstance();
    TrailPool::Destroy();
  }
  // Loads every WeaponDef record of the records into the weapon table and links them.
  void AddWeapons(Records& records, int first, int count) {
    for (int i = first; i < first + count; ++i) {
      auto* def = new WeaponDef();
      def->Load(records.Node(i));
      ObjectTable<WeaponDef>::GetOrCreate()->Add(def, records.Node(i).m_id);
    }
    WeaponDef::LinkAll();
  }
};

}  // namespace weapons_test
