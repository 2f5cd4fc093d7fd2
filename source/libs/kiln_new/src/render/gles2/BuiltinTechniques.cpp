// Texts of the built-in techniques "2dTexture", "2dSolid" and "default3d".
#include "render/gles2/BuiltinTechniques.h"

// 2D: clip x and y are the two rows of the 2D projection applied to (x, y, 1).
const char* const kBuiltin2DTextureTechnique = R"XML(<technique name="2dTexture" version="100">
 <pass name="pass0" target="GLES2.0" version="100">
  <rendertarget val="default"/>
  <uniforms>
   <var name="inViewProjMatrix" type="2vec3" val="matrix.proj2d.2vec3"/>
  </uniforms>
  <attributes>
   <var name="inPos" val="mesh.positions"/>
   <var name="inUV0" val="mesh.uv0"/>
   <var name="inVtxColor" val="mesh.colors"/>
  </attributes>
  <samplers>
   <var name="texture0"/>
  </samplers>
  <renderstate version="100">
   <culling val="false"/>
   <depthTest val="false"/>
   <depthWrite val="false"/>
  </renderstate>
  <shader version="100">
   <vshader><![CDATA[
uniform highp vec3 inViewProjMatrix[2];
attribute highp vec3 inPos;
attribute mediump vec2 inUV0;
attribute lowp vec4 inVtxColor;
varying mediump vec2 uv0;
varying lowp vec4 vtxColor;
void main() {
  highp vec3 p = vec3(inPos.xy, 1.0);
  gl_Position = vec4(dot(inViewProjMatrix[0], p), dot(inViewProjMatrix[1], p), inPos.z, 1.0);
  uv0 = inUV0;
  vtxColor = inVtxColor;
}
]]></vshader>
   <fshader><![CDATA[
precision mediump float;
uniform sampler2D texture0;
varying mediump vec2 uv0;
varying lowp vec4 vtxColor;
void main() {
  gl_FragColor = vtxColor * texture2D(texture0, uv0);
}
]]></fshader>
  </shader>
 </pass>
</technique>
)XML";

// Draws every fragment in the material colour alone, so neither vertex colours nor a texture
// affect the result. The position goes through the two projection rows as a dot product with (x,
// y, 1): rows (0.01, 0, -1) and (0, 0.01, -1) take the point (100, 50) to clip (0, -0.5). Clip w
// is fixed at 1, so there is no perspective, and the mesh's z passes straight through as clip
// depth; with depth test and write off it orders nothing, but a z outside -1 to 1 is still clipped
// away.
const char* const kBuiltin2DSolidTechnique = R"XML(<technique name="2dSolid" version="100">
 <pass name="pass0" target="GLES2.0" version="100">
  <rendertarget val="default"/>
  <uniforms>
   <var name="inViewProjMatrix" type="2vec3" val="matrix.proj2d.2vec3"/>
   <var name="inMaterialColor" val="material.color"/>
  </uniforms>
  <attributes>
   <var name="inPos" val="mesh.positions"/>
   <var name="inVtxColor" val="mesh.colors"/>
  </attributes>
  <samplers>
   <var name="texture0"/>
  </samplers>
  <renderstate version="100">
   <culling val="false"/>
   <depthTest val="false"/>
   <depthWrite val="false"/>
  </renderstate>
  <shader version="100">
   <vshader><![CDATA[
uniform highp vec3 inViewProjMatrix[2];
attribute highp vec3 inPos;
attribute lowp vec4 inVtxColor;
void main() {
  highp vec3 p = vec3(inPos.xy, 1.0);
  gl_Position = vec4(dot(inViewProjMatrix[0], p), dot(inViewProjMatrix[1], p), inPos.z, 1.0);
}
]]></vshader>
   <fshader><![CDATA[
precision mediump float;
uniform sampler2D texture0;
uniform lowp vec4 inMaterialColor;
void main() {
  gl_FragColor = inMaterialColor;
}
]]></fshader>
  </shader>
 </pass>
</technique>
)XML";

// The texel is tinted by the material colour (white by default); without a texture binding
// the material colour alone is drawn, which is what debug lines in world space use.
const char* const kBuiltinDefault3DTechnique = R"XML(<technique name="default3d" version="100">
 <pass name="pass0" target="GLES2.0" version="100">
  <rendertarget val="default"/>
  <uniforms>
   <var name="inWorldViewProjMatrix" val="matrix.worldviewproj"/>
   <var name="inMaterialColor" val="material.color"/>
   <var name="inTextureCount" val="material.textureCount"/>
  </uniforms>
  <attributes>
   <var name="inPos" val="mesh.positions"/>
   <var name="inUV0" val="mesh.uv0"/>
  </attributes>
  <samplers>
   <var name="texture0"/>
  </samplers>
  <renderstate version="100"/>
  <shader version="100">
   <vshader><![CDATA[
uniform highp mat4 inWorldViewProjMatrix;
attribute highp vec3 inPos;
attribute mediump vec2 inUV0;
varying mediump vec2 uv0;
void main() {
  gl_Position = inWorldViewProjMatrix * vec4(inPos, 1.0);
  uv0 = inUV0;
}
]]></vshader>
   <fshader><![CDATA[
precision mediump float;
uniform sampler2D texture0;
uniform mediump vec4 inMaterialColor;
uniform mediump int inTextureCount;
varying mediump vec2 uv0;
varying lowp vec4 vtxColor;
void main() {
  lowp vec4 texel = inTextureCount > 0 ? texture2D(texture0, uv0) : vec4(1.0);
  gl_FragColor = texel * inMaterialColor;
}
]]></fshader>
  </shader>
 </pass>
</technique>
)XML";
