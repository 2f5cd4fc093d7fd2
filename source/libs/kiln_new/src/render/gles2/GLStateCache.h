// GLStateCache: the OpenGL ES 2.0 back end's record of the state it wants (desired) and the
// state it last gave OpenGL (applied). Render states, textures, vertex data, programs and
// render targets write the desired record; only differences reach OpenGL. The applied record
// uses 100 (flags, depth and cull enums), 999 (blend factors) and -1 (names) as "unknown".
#pragma once
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct GLTextureUnitState {
  uint8_t isCubeMap = 0;
  GLint texture = 0;
};

struct GLStateRecord {
  uint8_t depthWrite = 0;
  uint8_t depthTest = 0;
  GLint depthFunc = GL_LEQUAL;
  uint8_t cullEnabled = 0;
  GLint cullFace = GL_BACK;
  uint8_t blendEnabled = 0;
  GLint blendSrc = GL_ONE;
  GLint blendDst = GL_ZERO;
  GLint program = 0;
  GLint arrayBuffer = 0;
  GLint elementBuffer = 0;
  int32_t activeUnit = 0;
  std::vector<GLTextureUnitState> units;
  GLint framebuffer = 0;
  GLint renderbuffer = 0;
};

class GLStateCache {
 public:
  static constexpr uint8_t kUnknownFlag = 100;
  static constexpr GLint kUnknownEnum = 100;
  static constexpr GLint kUnknownBlend = 999;
  static constexpr GLint kUnknownName = -1;

  // The process-wide cache.
  static GLStateCache& Get();

  // Sizes the unit arrays and gives OpenGL the start state (depth LEQUAL, CCW, depth test and
  // writes on, unit 0 active); the applied record is left as Reset leaves it.
  void Init(int unitCount);
  // Forgets what OpenGL holds, so the next Apply gives every depth, cull and blend value again.
  void Reset();
  // Gives OpenGL the depth, cull and blend values that differ.
  void Apply();
  void Shutdown();

  int UnitCount() const { return m_unitCount; }
  // The unit entries, null for an index outside the arrays.
  GLTextureUnitState* DesiredUnit(int unit);
  GLTextureUnitState* AppliedUnit(int unit);

  GLStateRecord desired;
  GLStateRecord applied;

 private:
  void ApplyDepthFunc();
  void ApplyCullFace();
  int m_unitCount = 0;
};
