// Per-vertex lighting of the demo techniques: emissive, ambient and diffuse of every
// directional and point light, and specular when the material has it. A flavor program has the
// lighting switches and the light counts as constants, so its loops run just the lights there
// are and an unlit program has no lighting at all.
#ifdef DU_MaterialUseLighting
#define MaterialUseLighting DU_MaterialUseLighting
#else
uniform mediump int MaterialUseLighting;
#endif
uniform mediump vec3 MaterialAmbient;
uniform mediump vec3 MaterialDiffuse;
uniform mediump vec3 MaterialEmissive;
uniform mediump vec3 MaterialSpecular;
#ifdef DU_MaterialHasSpecular
#define MaterialHasSpecular DU_MaterialHasSpecular
#else
uniform mediump int MaterialHasSpecular;
#endif
uniform mediump float MaterialShininess;
#ifdef DU_MaterialHasOnlyEmissive
#define MaterialHasOnlyEmissive DU_MaterialHasOnlyEmissive
#else
uniform mediump int MaterialHasOnlyEmissive;
#endif
#ifdef DU_inDLightCount
#define inDLightCount DU_inDLightCount
#define DLIGHT_LOOP DU_inDLightCount
#else
uniform mediump int inDLightCount;
#define DLIGHT_LOOP 8
#endif
uniform mediump vec3 inDLightDirection[8];
uniform mediump vec3 inDLightAmbient[8];
uniform mediump vec3 inDLightDiffuse[8];
uniform mediump vec3 inDLightSpecular[8];
#ifdef DU_inPLightCount
#define inPLightCount DU_inPLightCount
#define PLIGHT_LOOP DU_inPLightCount
#else
uniform mediump int inPLightCount;
#define PLIGHT_LOOP 8
#endif
uniform highp vec3 inPLightPosition[8];
uniform mediump vec3 inPLightAmbient[8];
uniform mediump vec3 inPLightDiffuse[8];
uniform mediump vec3 inPLightSpecular[8];
uniform mediump vec3 inPLightAttenuation[8];

mediump vec3 LightTerm(mediump vec3 n, mediump vec3 toLight, mediump vec3 toEye, mediump vec3 ambient,
                       mediump vec3 diffuse, mediump vec3 specular) {
  mediump float lambert = max(dot(n, toLight), 0.0);
  mediump vec3 c = ambient * MaterialAmbient + diffuse * MaterialDiffuse * lambert;
  if (MaterialHasSpecular != 0 && lambert > 0.0) {
    mediump float s = max(dot(n, normalize(toLight + toEye)), 0.0);
    c += specular * MaterialSpecular * pow(s, max(MaterialShininess, 1.0));
  }
  return c;
}

mediump vec3 Lighting(mediump vec3 n, highp vec3 p, highp vec3 eye) {
  mediump vec3 toEye = normalize(eye - p);
  mediump vec3 c = MaterialEmissive;
  for (int i = 0; i < DLIGHT_LOOP; ++i) {
    if (i >= inDLightCount) break;
    c += LightTerm(n, normalize(-inDLightDirection[i]), toEye, inDLightAmbient[i], inDLightDiffuse[i], inDLightSpecular[i]);
  }
  for (int i = 0; i < PLIGHT_LOOP; ++i) {
    if (i >= inPLightCount) break;
    highp vec3 v = inPLightPosition[i] - p;
    highp float d = length(v);
    mediump vec3 k = inPLightAttenuation[i];
    mediump float attenuation = 1.0 / max(k.x + k.y * d + k.z * d * d, 0.0001);
    c += attenuation * LightTerm(n, v / max(d, 0.0001), toEye, inPLightAmbient[i], inPLightDiffuse[i], inPLightSpecular[i]);
  }
  return c;
}

// The primary colour: lit when the material asks for lighting, else the unlit colour.
lowp vec4 PrimaryColor() {
  lowp vec4 unlit = UnlitColor();
  if (MaterialUseLighting == 0) return unlit;
  if (MaterialHasOnlyEmissive != 0) return vec4(MaterialEmissive, 1.0) * unlit;
  return vec4(clamp(Lighting(WorldNormal(), WorldPosition(), inCameraPos), 0.0, 1.0), 1.0) * unlit;
}
