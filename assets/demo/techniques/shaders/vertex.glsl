// Shared vertex stage of the demo techniques: transforms, texture matrices, the primary colour
// (vertex colour or white, times the material colour, or the lit colour) and the fog factor.
// A flavor program has the vertex colour and fog switches as constants (their DU_ defines): the
// software rasteriser runs both sides of every branch, so only constants drop the unused side.
uniform highp mat4 inWorldViewProj;
uniform highp mat4 inWorld;
uniform highp mat4 inWorldIT;
uniform highp mat4 inTexMatrix0;
uniform highp mat4 inTexMatrix1;
uniform highp vec3 inCameraPos;
#ifdef DU_inHasColors
#define inHasColors DU_inHasColors
#else
uniform mediump int inHasColors;
#endif
uniform lowp vec4 inMaterialColor;
#ifdef DU_inFogEnabled
#define inFogEnabled DU_inFogEnabled
#else
uniform mediump int inFogEnabled;
#endif
#ifdef DU_MaterialFog
#define MaterialFog DU_MaterialFog
#else
uniform mediump int MaterialFog;
#endif
uniform highp float inFogEnd;
uniform highp float inFogRangeI;
attribute highp vec3 inPos;
attribute mediump vec3 inNormal;
attribute lowp vec4 inVtxColor;
attribute mediump vec2 inUV0;
attribute mediump vec2 inUV1;
varying mediump vec2 vUV0;
varying mediump vec2 vUV1;
varying lowp vec4 vColor;
varying mediump float vFog;

highp vec3 WorldPosition() { return (inWorld * vec4(inPos, 1.0)).xyz; }
mediump vec3 WorldNormal() {
  mediump vec3 n = (inWorldIT * vec4(inNormal, 0.0)).xyz;
  return dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, 1.0);
}

lowp vec4 UnlitColor() {
  lowp vec4 c = inHasColors != 0 ? inVtxColor : vec4(1.0);
  return c * inMaterialColor;
}

void CommonVertex() {
  gl_Position = inWorldViewProj * vec4(inPos, 1.0);
  vUV0 = (inTexMatrix0 * vec4(inUV0, 0.0, 1.0)).xy;
  vUV1 = (inTexMatrix1 * vec4(inUV1, 0.0, 1.0)).xy;
  vFog = 1.0;
  if (inFogEnabled != 0 && MaterialFog != 0) {
    highp float d = distance(WorldPosition(), inCameraPos);
    vFog = clamp((inFogEnd - d) * inFogRangeI, 0.0, 1.0);
  }
}
