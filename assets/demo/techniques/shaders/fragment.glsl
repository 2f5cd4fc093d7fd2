// Shared end of the demo techniques' fragment stage: alpha test and fog. The texture count, the
// alpha test switch and the fog switches are constants in a flavor program; one whose fog is off
// leaves the colour as it is.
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
#ifdef DU_inFogEnabled
#if DU_inFogEnabled == 0
#define FOG_OFF
#endif
#endif
#ifdef DU_MaterialFog
#if DU_MaterialFog == 0
#define FOG_OFF
#endif
#endif
uniform mediump float MaterialAlphaRef;
uniform lowp vec3 inFogColor;
varying lowp vec4 vColor;
varying mediump float vFog;

lowp vec4 Finish(lowp vec4 c) {
  if (MaterialAlphaTest != 0 && c.a < MaterialAlphaRef) discard;
#ifdef FOG_OFF
  return c;
#else
  return vec4(mix(inFogColor, c.rgb, vFog), c.a);
#endif
}
