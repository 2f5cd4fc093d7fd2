// Shared end of the demo techniques' fragment stage: alpha test and fog. The texture count and
// the alpha test switch are constants in a flavor program.
#ifdef DU_inTextureCount
#define inTextureCount DU_inTextureCount
#else
uniform mediump int inTextureCount;
#endif
#ifdef DU_MaterialAlphaTest
#define MaterialAlphaTest DU_MaterialAlphaTest
#else
uniform mediump int MaterialAlphaTest;
#endif
uniform mediump float MaterialAlphaRef;
uniform lowp vec3 inFogColor;
varying lowp vec4 vColor;
varying mediump float vFog;

lowp vec4 Finish(lowp vec4 c) {
  if (MaterialAlphaTest != 0 && c.a < MaterialAlphaRef) discard;
  return vec4(mix(inFogColor, c.rgb, vFog), c.a);
}
