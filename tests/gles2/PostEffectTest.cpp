// The post-effect chain: the scene drawn into "_effect0", then an auto pass that reads it
// through a "previous" sampler and a material texture on another unit, into the frame buffer.
#include <GLES2/gl2.h>

#include "GLES2Fixture.h"
#include "render/RenderTarget.h"

namespace gles2_test {
namespace {

const char* kInvert = R"XML(<technique name="invert" version="100">
 <pass name="p" target="GLES2.0" type="auto">
  <attributes><var name="inPos" val="mesh.positions"/><var name="inUV0" val="mesh.uv0"/></attributes>
  <samplers><var name="tint"/><var name="scene" val="previous"/></samplers>
  <renderstate><culling val="false"/><depthTest val="false"/></renderstate>
  <shader>
   <vshader>attribute vec3 inPos; attribute vec2 inUV0; varying vec2 uv;
    void main() { uv = inUV0; gl_Position = vec4(inPos, 1.0); }</vshader>
   <fshader>precision mediump float; uniform sampler2D tint; uniform sampler2D scene; varying vec2 uv;
    void main() { gl_FragColor = vec4((1.0 - texture2D(scene, uv).rgb) * texture2D(tint, vec2(0.5)).rgb, 1.0); }</fshader>
  </shader>
 </pass>
</technique>)XML";

using PostEffectTest = GLES2Test;

TEST_F(PostEffectTest, TheChainReadsTheSceneAndTheMaterialTextureOnTheirOwnUnits) {
  Technique* invert = AddTechniqueText(kInvert);
  Texture* tint = LoadTexture(driver, PvrRGBA8(1, 1, {0xFF00FFFFu}));
  {
    Material material;
    material.SetTechnique(invert);
    material.SetTextureBindingCount(0, 1);
    material.textureBindings[0][0].SetTexture(tint);
    PostEffect effect;
    effect.material = &material;
    BeginFrame(0xFF000000u);
    driver->BeginPostEffects(&effect, ScreenRect{0, 0, 480, 320});
    RenderTarget* effect0 = driver->FindRenderTarget(InternedString("_effect0"));
    ASSERT_NE(effect0->texture, nullptr);
    EXPECT_EQ(driver->GetRenderTarget(), effect0);
    driver->FillRect(ScreenRect{0, 0, 240, 320}, 0xFFFFFFFFu);
    driver->RenderPostEffects();
    EXPECT_EQ(driver->GetRenderTarget(), driver->GetDefaultRenderTarget());
    EndFrame();
    std::vector<uint8_t> pic = Landscape();
    // White scene, inverted, is black; the black half inverted is white times the magenta tint.
    EXPECT_EQ(At(pic, 480, 100, 160), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(At(pic, 480, 380, 160), (std::vector<int>{255, 0, 255, 255}));
    material.textureBindings[0][0].SetTexture(nullptr);
  }
  delete tint;
}

}  // namespace
}  // namespace gles2_test
