// GLES11StateCache: the one record of fixed-function OpenGL ES 1.1 state. Everything in the
// 1.1 back end writes the values it wants into `wanted`; just before a draw the driver calls
// Apply, which sends only what differs from `applied` (the mirror of what OpenGL holds).
// Fog and lights have their own apply operations, called when they changed.
#pragma once
#include <GLES/gl.h>

#include <cstdint>
#include <vector>

constexpr int kGLES11MaxLights = 8;
// Texture units the back end drives (matrix slots and uv sets exist for 8).
constexpr int kGLES11MaxUnits = 8;

struct GLES11LightState {
  int enabled = 0;
  int spotDirectionVersion = 0;
  float spotDirection[4] = {0, 0, -1, 0};
  int positionVersion = 0;
  float position[4] = {0, 0, 1, 0};
  float spotExponent = 0.0f;
  float spotCutoff = 180.0f;
  float constantAttenuation = 1.0f;
  float linearAttenuation = 0.0f;
  float quadraticAttenuation = 0.0f;
  uint32_t ambient = 0xFF000000u;
  uint32_t diffuse = 0xFF000000u;
  uint32_t specular = 0xFF000000u;
};

struct GLES11TextureUnitState {
  GLES11TextureUnitState();

  int enabled = 0;
  uint32_t texture = 0;
  // 16-bit texture coordinates: scale and offset multiplied onto the texture matrix.
  int coordScale = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  int coordArray = 0;
  int coordSize = 2;
  int coordType = GL_FLOAT;
  int coordStride = 0;
  const void* coordPointer = nullptr;
  int matrixIndex = 0;
  int matrixEnabled = 0;
  float matrices[4][16] = {};
  int envMode = GL_MODULATE;
  uint32_t envColor = 0;
  int combineRgb = GL_MODULATE;
  int srcRgb[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
  int operandRgb[3] = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA};
  float rgbScale = 1.0f;
  int combineAlpha = GL_MODULATE;
  int srcAlpha[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
  int operandAlpha[3] = {GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA};
  float alphaScale = 1.0f;
};

struct GLES11StateRecord {
  int normalize = 0;
  int depthWrite = 1;
  int depthTest = 1;
  int depthFunc = GL_LEQUAL;
  int cullEnabled = 0;
  int cullFace = GL_BACK;
  int alphaTest = 0;
  int alphaFunc = GL_GREATER;
  float alphaRef = 0.0f;
  int blendEnabled = 0;
  int blendSrc = GL_ONE;
  int blendDst = GL_ZERO;
  int colorArray = 0;
  int colorSize = 4;
  int colorType = GL_UNSIGNED_BYTE;
  int colorStride = 0;
  const void* colorPointer = nullptr;
  int normalArray = 0;
  int normalType = GL_FLOAT;
  int normalStride = 0;
  const void* normalPointer = nullptr;
  int vertexArray = 0;
  int vertexSize = 3;
  int vertexType = GL_FLOAT;
  int vertexStride = 0;
  const void* vertexPointer = nullptr;
  int colorMaterial = 0;
  uint32_t color = 0xFFFFFFFFu;
  uint32_t materialAmbient = 0xFF333333u;
  uint32_t materialDiffuse = 0xFFCCCCCCu;
  uint32_t materialSpecular = 0xFF000000u;
  uint32_t materialEmission = 0xFF000000u;
  float materialShininess = 0.0f;
  int fog = 0;
  int fogMode = GL_EXP;
  float fogStart = 0.0f;
  float fogEnd = 1.0f;
  int fogHint = GL_DONT_CARE;
  uint32_t fogColor = 0;
  float fogDensity = 0.0f;
  int lighting = 0;
  GLES11LightState lights[kGLES11MaxLights];
  int activeUnit = 0;
  std::vector<GLES11TextureUnitState> units;
};

// Per unit and texture parameter (min filter, mag filter, wrap S, wrap T): the value the
// last Texture::Bind asked for and whether it still has to be sent.
struct GLES11TextureParams {
  int value[4] = {0, 0, 0, 0};
  uint8_t changed[4] = {0, 0, 0, 0};
};
enum GLES11TextureParam { kParamMinFilter = 0, kParamMagFilter = 1, kParamWrapS = 2, kParamWrapT = 3 };

class GLES11StateCache {
 public:
  static GLES11StateCache& Get();

  // Builds the storage for that many texture units and puts OpenGL into the starting state.
  void Init(int unitCount);
  void Shutdown();
  // Marks every applied value as not yet sent.
  void Invalidate();
  // Sends changed enables, functions, arrays, the current colour, material values and
  // texture-unit state.
  void Apply();
  void ApplyFog();
  // Light positions and directions are given in world space under the view matrix.
  void ApplyLights(const float* viewMatrix);

  // Makes a unit the one that unit writes go to (clamped to the units there are).
  void SetCurrentUnit(int unit);
  GLES11TextureUnitState* CurrentUnit();
  GLES11TextureUnitState* WantedUnit(int unit);
  GLES11TextureUnitState* AppliedUnit(int unit);
  GLES11TextureParams* Params(int unit);
  // The light record driver writes go to (0 .. 7).
  void SetCurrentLight(int light);
  GLES11LightState& CurrentLight() { return wanted.lights[m_currentLight]; }
  int CurrentLightIndex() const { return m_currentLight; }
  int UnitCount() const { return m_unitCount; }

  // ARGB to the four floats OpenGL takes (entry i of the table is i / 256).
  void ColorFloats(uint32_t argb, float* out) const;

  GLES11StateRecord wanted;
  GLES11StateRecord applied;

 private:
  void SelectUnit(int unit);

  int m_unitCount = 0;
  int m_currentLight = 0;
  float m_colorTable[256] = {};
  std::vector<GLES11TextureParams> m_params;
};
