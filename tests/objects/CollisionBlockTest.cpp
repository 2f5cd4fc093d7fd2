// CollisionBlock: the shape key read follows the type held before the read; "GPMatType" turns
// into surface flags only when it is 0 or more.
#include "game/level/CollisionBlock.h"

#include <gtest/gtest.h>

#include <string>

#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

const char* kSource = R"(
class 70 Box
  vec3 Size
  int Model
  int "Collision Type"
  int GPMatType
end
object 1 Box "MeshRecord"
  Size 2 4 6
  Model 9
  "Collision Type" 1
  GPMatType 3
end
object 2 Box "NoMaterial"
  Size 1 1 1
  GPMatType -1
end
)";

}  // namespace

TEST(CollisionBlock, TheTypeHeldBeforeTheReadChoosesTheShapeKey) {
  std::string bytes, error;
  ASSERT_TRUE(bake::BuildLevelFromSource(kSource, bytes, error)) << error;
  LevelDataFile file;
  ASSERT_TRUE(file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));

  // Read once, the type was 0 when the branch was taken: the size, not the model.
  CollisionBlock once;
  once.Load(*file.GetObjectNode(0));
  EXPECT_EQ(once.m_collisionType, CollisionBlock::kMesh);
  EXPECT_EQ(once.m_size.y, 4.0f);
  EXPECT_EQ(once.m_modelId, 0);
  EXPECT_EQ(once.m_surfaceFlags, 1u << 2);
  // Read again with the type set: the model.
  once.Load(*file.GetObjectNode(0));
  EXPECT_EQ(once.m_modelId, 9);

  // "GPMatType" -1 or missing keeps the surface flags.
  CollisionBlock plain;
  plain.Load(*file.GetObjectNode(1));
  EXPECT_EQ(plain.m_surfaceFlags, 0u);
  plain.m_surfaceFlags = 0x40;
  plain.Load(*file.GetObjectNode(1));
  EXPECT_EQ(plain.m_surfaceFlags, 0x40u);
}
