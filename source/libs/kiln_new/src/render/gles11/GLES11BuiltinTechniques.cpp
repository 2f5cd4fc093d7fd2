// Texts of the built-in techniques "2dTexture", "2dSolid" and "default3D".
#include "render/gles11/GLES11BuiltinTechniques.h"

// Unlit: vertex colours (white without them) times texture unit 0.
const char* const kGLES11Builtin2DTextureTechnique = R"XML(<technique name="2dTexture" version="100">
 <pass name="pass0" target="GLES1.1" version="100">
  <rendertarget val="default"/>
  <attributes>
   <var name="inPos" val="mesh.positions"/>
   <var name="inUV0" val="mesh.uv0"/>
   <var name="inVtxColor" val="mesh.colors"/>
  </attributes>
  <samplers><var name="texture0"/></samplers>
  <renderstate version="100">
   <culling val="false"/><depthTest val="false"/><depthWrite val="false"/>
  </renderstate>
  <shader version="100">
   <lighting val="0"/><fog val="0"/><color val="1 1 1 1"/>
   <ambient val="1 1 1 1"/><diffuse val="1 1 1 1"/><specular val="1 1 1 1"/><emissive val="1 1 1 1"/>
   <shininess val="1"/><envmode val="modulate"/>
   <unit><texture var="texture0"/><color val="1 1 1 1"/></unit>
  </shader>
 </pass>
</technique>
)XML";

// Apart from the technique name, the text is the same as that of "2dTexture". A flat fill results
// when no texture is bound: Apply then selects texture 0, and OpenGL treats a unit with an
// incomplete texture as switched off, leaving the incoming colour. Lighting 0 makes Read skip the
// ambient to shininess elements, so their values have no effect. The sampler name and the unit's
// "var" must agree, or the index stays -1 and the unit is disabled. GLES11Driver::Init also clears
// the culling, blending and depth flags on the first render state of its solid 2D material.
const char* const kGLES11Builtin2DSolidTechnique = R"XML(<technique name="2dSolid" version="100">
 <pass name="pass0" target="GLES1.1" version="100">
  <rendertarget val="default"/>
  <attributes>
   <var name="inPos" val="mesh.positions"/>
   <var name="inUV0" val="mesh.uv0"/>
   <var name="inVtxColor" val="mesh.colors"/>
  </attributes>
  <samplers><var name="texture0"/></samplers>
  <renderstate version="100">
   <culling val="false"/><depthTest val="false"/><depthWrite val="false"/>
  </renderstate>
  <shader version="100">
   <lighting val="0"/><fog val="0"/><color val="1 1 1 1"/>
   <ambient val="1 1 1 1"/><diffuse val="1 1 1 1"/><specular val="1 1 1 1"/><emissive val="1 1 1 1"/>
   <shininess val="1"/><envmode val="modulate"/>
   <unit><texture var="texture0"/><color val="1 1 1 1"/></unit>
  </shader>
 </pass>
</technique>
)XML";

// Unlit like the OpenGL ES 2.0 back end's "default3d": the texel (white without a texture)
// tinted by the material colour, alpha included, so both back ends draw the same picture.
// The material uniforms stay for materials that set them.
const char* const kGLES11BuiltinDefault3DTechnique = R"XML(<technique name="default3D" version="100">
 <pass name="pass0" target="GLES1.1" version="100">
  <rendertarget val="default"/>
  <uniforms>
   <var name="inTextureMatrix0" val="matrix.texture0"/>
   <var name="inMaterialColor" val="material.color"/>
   <var name="MaterialFog" type="int" val="0"/>
   <var name="MaterialDiffuse" type="vec3" val="1 1 1"/>
   <var name="MaterialAmbient" type="vec3" val="1 1 1"/>
   <var name="MaterialSpecular" type="vec3" val="1 1 1"/>
   <var name="MaterialEmissive" type="vec3" val="1 1 1"/>
   <var name="MaterialShininess" type="float" val="1"/>
  </uniforms>
  <attributes>
   <var name="inPos" val="mesh.positions"/>
   <var name="inUV0" val="mesh.uv0"/>
   <var name="inVtxColor" val="mesh.colors"/>
  </attributes>
  <samplers><var name="texture0"/></samplers>
  <renderstate version="100"/>
  <shader version="100">
   <lighting val="0"/><fog var="MaterialFog"/><color var="inMaterialColor"/>
   <ambient var="MaterialAmbient"/><diffuse var="MaterialDiffuse"/><specular var="MaterialSpecular"/>
   <emissive var="MaterialEmissive"/><shininess var="MaterialShininess"/><envmode val="modulate"/>
   <unit><texture var="texture0"/><color var="inMaterialColor"/></unit>
  </shader>
 </pass>
</technique>
)XML";
