// Shared end of the demo techniques' fragment stage: alpha test and fog.
uniform mediump int MaterialAlphaTest;
uniform mediump float MaterialAlphaRef;
uniform lowp vec3 inFogColor;
varying lowp vec4 vColor;
varying mediump float vFog;

lowp vec4 Finish(lowp vec4 c) {
  if (MaterialAlphaTest != 0 && c.a < MaterialAlphaRef) discard;
  return vec4(mix(inFogColor, c.rgb, vFog), c.a);
}
