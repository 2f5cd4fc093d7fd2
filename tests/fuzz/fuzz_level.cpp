// Fuzzes the level file reader and every typed getter: each record of a file that reads is
// asked for every key of its class through every getter, and embedded records, node lists and
// typed tables are decoded and walked a few levels deep.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Platform.h"
#include "game/level/DefinitionBlock.h"
#include "game/level/LevelClass.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/PropertyAnimation.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {

void Quiet(const char*, bool) {}

class ProbeBlock : public DefinitionBlock {
 public:
  void Load(const LevelNode& record) override { values += record.GetValueCount(); }
  int values = 0;
};

void Probe(const LevelNode& node, int depth) {
  const LevelClass* levelClass = node.GetClass();
  if (!levelClass || depth > 4) return;
  for (int i = 0; i < levelClass->GetPropertyCount(); ++i) {
    const InternedString& key = levelClass->GetProperty(i).name;
    int32_t i32 = 0;
    bool b = false;
    float f = 0, v2[2] = {}, v3[3] = {}, q[4] = {};
    uint32_t color = 0;
    node.GetPropertyInt(key, i32);
    node.GetPropertyBool(key, b);
    node.GetPropertyFloat(key, f);
    node.GetPropertyColor(key, color);
    node.GetPropertyVector2(key, v2);
    node.GetPropertyVector3(key, v3);
    node.GetPropertyRotation(key, q);
    node.GetPropertyTyped(key, &i32, sizeof i32);
    std::unique_ptr<uint8_t[]> blob;
    int32_t size = 0;
    node.GetPropertyBlob(key, blob, size);
    ProbeBlock block;
    node.LoadBlock(key, block);
    node.LinkBlock(key, block);
    if (std::unique_ptr<LevelNode> sub = node.NewSubNode(key)) Probe(*sub, depth + 1);
    IdList ids;
    node.GetIdList(key, ids);
    NodeList list;
    if (node.GetNodeList(key, list)) {
      for (int n = 0; n < list.GetCount(); ++n) Probe(*list.GetNode(n), depth + 1);
    }
    PropertyAnimation animation(nullptr);
    if (node.GetTypedTable(key, animation)) {
      for (const PropertyAnimationKey& k : animation.m_keys) {
        for (const PropertyAnimationKeyValue& value : k.values) {
          if (value.track < 0 || value.track >= animation.GetTrackCount()) __builtin_trap();
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetPrintSink(Quiet);
  LevelDataFile file;
  if (file.ReadBytes(data, size)) {
    for (int i = 0; i < file.GetObjectCount(); ++i) Probe(*file.GetObjectNode(i), 0);
  }
  // The input also reaches the getters as a raw value: one record of a fixed class whose
  // every property (of each value kind, blocks with a nested class) holds the input bytes.
  size_t valueSize = size < 0xFFFF ? size : 0xFFFF;
  const int32_t types[] = {2, 4, 32, 64, 128, 256, 16, 1024, 8192, 16384, 4096};
  bake::ByteWriter w;
  w.U16(1).S32(1).Str("Fuzz").U8(0).U16(sizeof types / sizeof types[0]);
  for (int32_t type : types) {
    w.U8(type == 4096 ? 1 : 0).S16(type).Str("Key" + std::to_string(type));
    if (type == 4096) w.S32(2).Str("Nested").U8(0).U16(2).U8(0).S16(2).Str("A").U8(0).S16(64).Str("B");
  }
  w.U16(1).S32(1).U8(0).S32(-1).S32(1).S32(0).U16(sizeof types / sizeof types[0]);
  for (size_t i = 0; i < sizeof types / sizeof types[0]; ++i) w.U16(static_cast<uint32_t>(valueSize)).Bytes(data, valueSize);
  w.U16(0).S32(0);
  LevelDataFile wrapped;
  if (!wrapped.ReadBytes(w.Data().data(), w.Size())) __builtin_trap();
  Probe(*wrapped.GetObjectNode(0), 0);
  return 0;
}
