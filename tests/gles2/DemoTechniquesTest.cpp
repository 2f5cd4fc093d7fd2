// The demo bundle's technique files: each loads from its file under its own name, compiles
// and links (shared GLSL comes in through "#include"), declares the material parameters the
// level materials write, and draws a textured quad.
#include <GLES2/gl2.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "GLES2Fixture.h"
#include "host/Paths.h"
#include "render/ParameterBlock.h"
#include "render/gles2/GLES2Flavor.h"
#include "render/gles2/GLES2Shader.h"
#include "scene/Light.h"

namespace gles2_test {
namespace {

// Points the bundle directory at the demo techniques for the length of one test, so that Load can
// be given bare file names such as "uber.xml".
class DemoTechniquesTest : public GLES2Test {
 protected:
  void SetUp() override {
    m_previous = host::BundleDir();
    // The directory is changed before the base fixture starts, so it already holds while the
    // driver is being set up; TearDown undoes the two steps in the opposite order.
    host::SetBundleDir(std::string(SS_SOURCE_DIR) + "/assets/demo/techniques");
    GLES2Test::SetUp();
  }
  void TearDown() override {
    GLES2Test::TearDown();
    host::SetBundleDir(m_previous);
  }
  std::string m_previous;
};

// Names without ".xml": each serves both as the file to load and as the name the loaded technique
// must carry.
const char* const kNames[] = {"uber", "uberlight", "solid", "solidlight", "bump", "bump_mc", "bump_add"};

TEST_F(DemoTechniquesTest, EveryFileLinksUnderItsOwnName) {
  for (const char* name : kNames) {
    auto technique = std::make_unique<Technique>(InternedString(""));
    ASSERT_TRUE(technique->Load(InternedString(std::string(name) + ".xml"))) << name;
    EXPECT_EQ(technique->GetName(), InternedString(name));
    // This has to be an ASSERT, because the lines below go straight on to use pass 0.
    ASSERT_EQ(technique->GetPassCount(), 1) << name;
    Pass* pass = technique->GetPass(0);
    auto* shader = static_cast<GLES2Shader*>(pass->m_shader);
    // GLSL ES has no "#include" of its own, so a directive still standing in the source was not
    // replaced by the shared text.
    EXPECT_EQ(shader->vertexSource.find("#include"), std::string::npos) << name;
    ShaderProgram* program = shader->BaseProgram();
    ASSERT_NE(program, nullptr);
    // Starting from GL_FALSE means a query that writes nothing counts as not linked.
    GLint linked = GL_FALSE;
    glGetProgramiv(program->program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << name;
    for (const char* parameter : {"MaterialUseLighting", "MaterialFog", "MaterialAlphaRef", "MaterialAlphaTest",
                                  "MaterialAmbient", "MaterialDiffuse", "MaterialEmissive", "MaterialSpecular",
                                  "MaterialHasSpecular", "MaterialShininess", "MaterialHasOnlyEmissive"})
      EXPECT_GE(pass->m_materialBlock->FindUniform(InternedString(parameter)), 0) << name << " " << parameter;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "uber" and "uberlight" pass, and the other names, which lack the combiner parameters, do
    // not.
    if (std::string(name).rfind("uber", 0) == 0) {
      for (const char* parameter : {"CustomColor0", "CustomColor1", "Unit0ColorFunction", "Unit1AlphaScale", "Unit1ColorOp2"})
        EXPECT_GE(pass->m_materialBlock->FindUniform(InternedString(parameter)), 0) << name << " " << parameter;
    }
  }
}

TEST_F(DemoTechniquesTest, UberModulatesItsTextureWithTheMaterialColour) {
  Technique* uber = new Technique(InternedString(""));
  // The technique goes into the fixture's list before the first ASSERT, which leaves the test at
  // once when it fails.
  m_techniques.emplace_back(uber);
  ASSERT_TRUE(uber->Load(InternedString("uber.xml")));
  // The technique must be registered before the material asks for it by name. The material asks
  // for "UBER", so the lookup also has to disregard case.
  driver->AddTechnique(uber);
  Texture* texture = LoadTexture(driver, PvrRGBA8(1, 1, {0xFF8000FFu}));
  {
    // The inner block ends the quad and the material before the texture is deleted.
    Quad quad(driver);
    Material material;
    material.SetTechniqueByName(InternedString("UBER"));
    material.SetTextureBindingCount(0, 1);
    material.textureBindings[0][0].SetTexture(texture);
    material.color = 0xFF00FFFFu;  // (0, 1, 1): only green survives the texel (1, 0.5, 0)
    quad.item->SetMaterial(&material);
    // A null matrix stands for identity, so the quad's corners are taken as clip space and it
    // covers the middle of the buffer.
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    BeginFrame(0xFF000000u);
    driver->QueueRenderItem(quad.item);
    EndFrame();
    // The buffer is 320 wide and 480 high, so (160, 240) is its centre.
    std::vector<int> p = At(m_surface->ReadPixels(), 320, 160, 240);
    EXPECT_EQ(p[0], 0);
    // Texel green 0x80 times material green 0xFF gives 128. Red is 255 * 0 and blue 0 * 255, so
    // both must be exactly 0.
    EXPECT_NEAR(p[1], 128, 2);
    EXPECT_EQ(p[2], 0);
    // The binding lets go of the texture while it still exists, as it is deleted below.
    material.textureBindings[0][0].SetTexture(nullptr);
  }
  delete texture;
}


// Each combiner set-up in use gets its own program, with the stage settings as constants; it
// draws what the base program (every setting a uniform) draws, and set-ups seen before reuse
// their program.
TEST_F(DemoTechniquesTest, UberFlavorsDrawWhatTheBaseProgramDrawsAndAreShared) {
  Technique* uber = new Technique(InternedString(""));
  m_techniques.emplace_back(uber);
  ASSERT_TRUE(uber->Load(InternedString("uber.xml")));
  driver->AddTechnique(uber);
  auto* shader = static_cast<GLES2Shader*>(uber->GetPass(0)->m_shader);
  // The loop below reads entry 1 and cuts the list down to one entry, so it depends on there being
  // exactly two.
  ASSERT_EQ(shader->flavorSets.size(), 2u);
  ParameterBlock* block = uber->GetPass(0)->m_materialBlock;
  Texture* textures[2] = {LoadTexture(driver, PvrRGBA8(1, 1, {0xC0804060u})),
                          LoadTexture(driver, PvrRGBA8(1, 1, {0x40A0E0B0u}))};
  struct Setting {
    const char* name;
    float value;
  };
  // One combiner set-up: how many textures are bound and which material parameters differ from
  // their defaults. No two entries may describe the same set-up, because the counts at the end
  // expect one program per entry.
  struct Case {
    int textures;
    std::vector<Setting> settings;
  } cases[] = {
      {1, {}},  // the texture times the primary colour
      {0, {}},
      {1, {{"Unit0ColorFunction", 4}, {"Unit0ColorSrc1", 2}, {"Unit0ColorOp2", 2}, {"Unit0AlphaFunction", 0},
           {"Unit0AlphaSrc0", 2}}},
      {2, {{"Unit0ColorFunction", 3}, {"Unit1ColorFunction", 5}, {"Unit1ColorSrc0", 3}, {"Unit1ColorSrc1", 0},
           {"Unit1ColorOp1", 1}, {"Unit1ColorScale", 2}}},
      {2, {{"Unit1ColorFunction", 6}, {"Unit1ColorSrc1", 2}, {"Unit1AlphaFunction", 2}, {"Unit1AlphaOp1", 3},
           {"Unit0ColorOp0", 1}, {"Unit0AlphaScale", 4}}},
      {1, {{"Unit0ColorFunction", 2}, {"Unit0ColorSrc1", 2}, {"Unit0ColorOp1", 3}, {"MaterialAlphaTest", 1},
           {"MaterialAlphaRef", 0.5f}}},  // alpha 0.375 * 0.88 is below the reference: nothing drawn
      {2, {}},
  };
  // One program per set-up, whichever material holds it.
  std::map<std::string, ShaderProgram*> seen;
  // The second round builds new quads and materials for the same set-ups, so a program can match
  // the one seen before only if it is shared by set-up and not tied to a material.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      std::string setup = std::to_string(c.textures);
      Quad quad(driver);
      Material material;
      material.SetTechnique(uber);
      material.color = 0xE0C0A080u;
      material.SetTextureBindingCount(0, c.textures);
      for (int t = 0; t < c.textures; ++t) material.textureBindings[0][static_cast<size_t>(t)].SetTexture(textures[t]);
      // This colour is the same in every case, so it is left out of the set-up key.
      const float custom[4] = {0.2f, 0.6f, 0.9f, 0.5f};
      float* customValue = material.values[0][static_cast<size_t>(block->FindUniform(InternedString("CustomColor0")))].Data();
      ASSERT_NE(customValue, nullptr);
      std::copy(custom, custom + 4, customValue);
      for (const Setting& s : c.settings) {
        int i = block->FindUniform(InternedString(s.name));
        ASSERT_GE(i, 0) << s.name;
        ParamValue& value = material.values[0][static_cast<size_t>(i)];
        // The parameter's declared type decides how the number is stored. An alpha reference of
        // 0.5 must go in as a float, since the cast to an integer would make it 0.
        if (value.type == kParamFloat) value.SetFloat(s.value);
        else value.SetInt(static_cast<int32_t>(s.value));
        // The key joins the texture count with each name and value, for example "1
        // Unit0ColorFunction=4.000000 ...".
        setup += std::string(" ") + s.name + "=" + std::to_string(s.value);
      }
      quad.item->SetMaterial(&material);
      driver->SetMatrix(kMatrixView, nullptr);
      driver->SetMatrix(kMatrixProjection, nullptr);
      std::vector<int> drawn[2];
      ShaderProgram* programs[2] = {};
      // Run 0 draws with the flavor programs and run 1 draws the same item with the base program,
      // so any difference in the pixels comes from the program.
      for (int base = 0; base < 2; ++base) {
        // Without its flavor set the shader has only the base program to give.
        FlavorSet* flavors = shader->flavorSets[1];
        // The list holds plain pointers, so shortening it does not destroy the set. The saved
        // pointer is put back after the frame, ready for the next case.
        if (base) shader->flavorSets.resize(1);
        BeginFrame(0xFF102030u);
        driver->QueueRenderItem(quad.item);
        // The program the queue chose: it set the item's automatic values (its texture count).
        programs[base] = shader->GetProgram(&material.values[0], driver->AutoValues());
        EndFrame();
        if (base) shader->flavorSets.push_back(flavors);
        drawn[base] = At(m_surface->ReadPixels(), 320, 160, 240);
      }
      EXPECT_EQ(programs[1], shader->BaseProgram());
      ASSERT_NE(programs[0], nullptr) << setup;
      EXPECT_NE(programs[0], programs[1]) << setup;
      // One step of difference per channel is allowed, as arithmetic on constants may round
      // differently from the same arithmetic on uniforms.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(drawn[0][static_cast<size_t>(k)], drawn[1][static_cast<size_t>(k)], 1) << setup;
      // emplace keeps an entry that is already there. Round 0 stores the program and round 1 gets
      // that stored one back, so the comparison below fails if a second program was made for the
      // set-up.
      auto known = seen.emplace(setup, programs[0]);
      EXPECT_EQ(known.first->second, programs[0]) << setup;
      for (int t = 0; t < c.textures; ++t) material.textureBindings[0][static_cast<size_t>(t)].SetTexture(nullptr);
    }
  }
  // Seven set-ups drawn in two rounds are fourteen flavored draws, yet only seven programs may
  // exist, and the log must tell of seven creations.
  EXPECT_EQ(shader->flavorSets[1]->ProgramCount(), static_cast<int>(std::size(cases)));
  EXPECT_EQ(LogCount("Creating new flavor for"), static_cast<int>(std::size(cases)));
  for (Texture* t : textures) delete t;
}

TEST_F(DemoTechniquesTest, SolidLightIsLitByADirectionalLightFacingTheSurface) {
  Technique* lit = new Technique(InternedString(""));
  m_techniques.emplace_back(lit);
  ASSERT_TRUE(lit->Load(InternedString("solidlight.xml")));
  float positions[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
  float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  // The mesh is declared before the item that uses it, so it is destroyed after it.
  std::unique_ptr<VertexData> data(driver->NewVertexData(0, 0, 0, 0, 0));
  data->formatFlags = kVertexPositions | kVertexNormals;
  data->vertexCount = 4;
  data->SetPositions(positions);
  data->SetNormals(normals);
  data->SetIndices(indices);
  data->elementCount = 6;
  // Commit comes last, once the arrays, the counts and the format flags are all in place.
  data->Commit();
  std::unique_ptr<RenderItem> item(driver->NewRenderItem());
  item->SetVertexData(data.get());
  Material material;
  material.SetTechnique(lit);
  item->SetMaterial(&material);
  driver->SetMatrix(kMatrixView, nullptr);
  driver->SetMatrix(kMatrixProjection, nullptr);
  LightParams light;
  light.m_kind = kLightDirectional;
  light.m_diffuse = 0xFFFFFFFFu;
  // The direction is the way the light travels, and the normals point to +z. For z = -1 the light
  // meets the surface head on: the dot product of the normal with the reversed direction is 1,
  // giving 255. For z = 1 it is -1, which counts as no light.
  struct Case {
    float z;
    int expected;
  } cases[] = {{-1.0f, 255}, {1.0f, 0}};
  for (const Case& c : cases) {
    light.m_direction = Vector3(0.0f, 0.0f, c.z);
    // Without this the second case would be drawn with two lights instead of one.
    driver->ClearLights();
    driver->AddLight(&light);
    BeginFrame(0xFF000000u);
    driver->QueueRenderItem(item.get());
    EndFrame();
    std::vector<int> p = At(m_surface->ReadPixels(), 320, 160, 240);
    EXPECT_NEAR(p[0], c.expected, 2) << c.z;
    EXPECT_NEAR(p[2], c.expected, 2) << c.z;
  }
}

// The demo techniques hold their vertex colour, fog and lighting switches ("solid" and
// "solidlight" their light counts too) as constants of a flavor program: every set-up draws what
// the base program (which reads them as uniforms) draws; the light counts make no new program for
// an unlit material; and a light added after the item was queued still lights it.
TEST_F(DemoTechniquesTest, LightingAndFogFlavorsDrawWhatTheBaseProgramDraws) {
  // Case::technique below is an index into this list, so the order here matters to the table.
  const char* const files[] = {"solid.xml", "solidlight.xml", "uberlight.xml", "bump.xml"};
  Technique* techniques[std::size(files)] = {};
  for (size_t i = 0; i < std::size(files); ++i) {
    techniques[i] = new Technique(InternedString(""));
    m_techniques.emplace_back(techniques[i]);
    ASSERT_TRUE(techniques[i]->Load(InternedString(files[i]))) << files[i];
  }
  // The quad is flat, but the normals lean different ways at its corners, so lighting changes
  // across it and the sample points do not all test the same value.
  float positions[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
  float normals[12] = {0, 0, 1, 0.3f, 0, 0.95f, 0, 0.4f, 0.92f, -0.3f, -0.3f, 0.9f};
  uint32_t colors[4] = {0xFFFFFFFFu, 0xFF40C0FFu, 0x80FF8020u, 0xFFA0A0A0u};
  float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  // Indexed by Case::coloured: mesh 0 has no vertex colours, mesh 1 has them.
  std::unique_ptr<VertexData> meshes[2];
  for (int coloured = 0; coloured < 2; ++coloured) {
    VertexData* data = driver->NewVertexData(0, 0, 0, 0, 0);
    // The flag and the SetColors call below go together: a mesh has both or neither.
    data->formatFlags = kVertexPositions | kVertexNormals | kVertexUV0 | (coloured ? kVertexColors : 0);
    data->vertexCount = 4;
    data->SetPositions(positions);
    data->SetNormals(normals);
    if (coloured) data->SetColors(colors);
    data->SetUVs(0, uvs);
    data->SetIndices(indices);
    data->elementCount = 6;
    data->Commit();
    meshes[coloured].reset(data);
  }
  Texture* texture = LoadTexture(driver, PvrRGBA8(2, 2, {0xFFC080FFu, 0x80FF4030u, 0x60A0E0FFu, 0xF0F0F020u}));

  // Builds a light whose vector is read according to its kind: as the direction of a directional
  // light, or as the position of a point or spot light.
  auto light = [](int32_t kind, Vector3 at, uint32_t ambient, uint32_t diffuse, uint32_t specular) {
    LightParams l;
    l.m_kind = kind;
    (kind == kLightDirectional ? l.m_direction : l.m_position) = at;
    l.SetColors(ambient, diffuse, specular);
    l.SetAttenuation(1.0f, 0.2f, 0.1f);
    return l;
  };
  // The table below keeps the addresses of these lights, so they have to live as long as the loop
  // over the cases.
  const LightParams sun = light(kLightDirectional, Vector3(0, 0, -1), 0xFF202020u, 0xFFC0C0C0u, 0xFFFFFFFFu);
  const LightParams sky = light(kLightDirectional, Vector3(0.5f, -0.5f, -0.7f), 0xFF000010u, 0xFF4060A0u, 0xFF000000u);
  const LightParams lamp = light(kLightPoint, Vector3(0.5f, 0.5f, 1.0f), 0xFF100800u, 0xFFFFA040u, 0xFF808080u);
  const LightParams torch = light(kLightSpot, Vector3(-0.6f, 0.2f, 0.8f), 0xFF000000u, 0xFF60FF60u, 0xFFFFFFFFu);

  struct Setting {
    const char* name;
    std::vector<float> value;
  };
  // One drawing set-up. A parameter's value is a list, so one table can hold single numbers and
  // colours of three components.
  struct Case {
    int technique;  // index in files
    bool coloured;
    int textures;
    bool fog;
    std::vector<const LightParams*> lights;
    std::vector<Setting> settings;
    const LightParams* late = nullptr;  // added after the item was queued
  } cases[] = {
      {0, false, 1, false, {&sun}, {}},
      {0, true, 1, true, {&sun, &lamp}, {}},
      {0, false, 0, true, {}, {}},
      {0, false, 1, false, {&sun, &sky, &lamp}, {}},  // the first set-up again: lights change nothing
      {1, false, 1, false, {&sun}, {}},
      {1, true, 1, true, {&sun, &sky, &lamp, &torch},
       {{"MaterialHasSpecular", {1}}, {"MaterialSpecular", {0.8f, 0.8f, 0.6f}}, {"MaterialShininess", {8}}}},
      {1, false, 0, false, {}, {{"MaterialEmissive", {0.2f, 0.1f, 0.3f}}}},
      {1, true, 1, false, {&sun}, {{"MaterialHasOnlyEmissive", {1}}, {"MaterialEmissive", {0.9f, 0.4f, 0.1f}}}},
      {1, false, 1, true, {&lamp, &torch}, {{"MaterialAmbient", {0.5f, 0.5f, 0.5f}}, {"MaterialDiffuse", {1, 0.6f, 0.3f}}}},
      {1, false, 1, false, {&sun}, {}, &lamp},
      {1, false, 1, false, {&sun, &lamp}, {{"MaterialAlphaTest", {1}}, {"MaterialAlphaRef", {0.5f}}}},
      {2, true, 1, true, {&sun, &lamp, &torch},
       {{"MaterialHasSpecular", {1}}, {"MaterialSpecular", {0.8f, 0.8f, 0.6f}}, {"MaterialShininess", {8}}}},
      {3, false, 1, true, {&sky, &lamp}, {}},
  };
  // Pixels as x and y in the 320 x 480 buffer: the centre and one point towards each corner, where
  // normals, vertex colours, texels and fog differ.
  const int points[5][2] = {{160, 240}, {40, 60}, {280, 420}, {60, 400}, {250, 80}};
  std::map<std::string, ShaderProgram*> seen;
  for (const Case& c : cases) {
    Technique* technique = techniques[c.technique];
    auto* shader = static_cast<GLES2Shader*>(technique->GetPass(0)->m_shader);
    ParameterBlock* block = technique->GetPass(0)->m_materialBlock;
    Material material;
    material.SetTechnique(technique);
    material.SetTextureBindingCount(0, c.textures);
    if (c.textures > 0) material.textureBindings[0][0].SetTexture(texture);
    // The key for the program expected, such as "0 coloured textures 1 fog" for the second case.
    // Cases with equal keys must get the same program.
    std::string setup = std::to_string(c.technique) + (c.coloured ? " coloured" : "") + " textures " +
                        std::to_string(c.textures) + (c.fog ? " fog" : "");
    for (const Setting& s : c.settings) {
      int i = block->FindUniform(InternedString(s.name));
      ASSERT_GE(i, 0) << s.name;
      ParamValue& value = material.values[0][static_cast<size_t>(i)];
      // Integers and floats take the first number of the list; other types receive the whole list,
      // for example the three components of MaterialSpecular.
      if (value.type == kParamInt) value.SetInt(static_cast<int32_t>(s.value[0]));
      else if (value.type == kParamFloat) value.SetFloat(s.value[0]);
      else std::copy(s.value.begin(), s.value.end(), value.Data());
      // The name alone is enough here, since no two cases of one technique give the same
      // parameters different values.
      setup += std::string(" ") + s.name;
    }
    // The light count belongs in the key only for "solidlight" with a material that uses light.
    // The emissive-only switch is looked for in the first setting, so a case that uses it must
    // list it first; the empty check comes before that look.
    const bool lit = c.technique == 1 && (c.settings.empty() || std::string(c.settings[0].name) != "MaterialHasOnlyEmissive");
    // A late light counts like the others: the sun with the lamp added late gives "lights 2", not
    // "lights 1".
    if (lit) setup += " lights " + std::to_string(c.lights.size() + (c.late ? 1 : 0));
    if (c.fog) {
      int i = block->FindUniform(InternedString("MaterialFog"));
      // Fog is set on both sides, as a parameter of the material here and as a switch of the
      // driver below.
      ASSERT_GE(i, 0);
      material.values[0][static_cast<size_t>(i)].SetInt(1);
    }
    // Set in every case, on or off, so that fog from the case before does not carry over.
    driver->SetFogEnabled(c.fog);
    driver->SetFog(0xFF8090A0u, true, 0.2f, 1.6f, 0.0f, true);
    std::unique_ptr<RenderItem> item(driver->NewRenderItem());
    item->SetVertexData(meshes[c.coloured ? 1 : 0].get());
    item->SetMaterial(&material);
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    std::vector<uint8_t> drawn[2];
    ShaderProgram* programs[2] = {};
    for (int base = 0; base < 2; ++base) {
      // The whole list of pointers is copied, so it can be restored however many sets the shader
      // has.
      std::vector<FlavorSet*> flavors = shader->flavorSets;
      if (base) shader->flavorSets.resize(1);
      // Both runs begin from no lights. Otherwise the late light of run 0 would already be there
      // when run 1 queues its item, and the two runs would not test the same order.
      driver->ClearLights();
      for (const LightParams* l : c.lights) driver->AddLight(l);
      BeginFrame(0xFF102030u);
      driver->QueueRenderItem(item.get());
      if (c.late) driver->AddLight(c.late);
      EndFrame();
      // Asked after EndFrame, so that a late light is counted, and before the list is restored,
      // since with the flavor sets back run 1 would not be given the base program.
      programs[base] = shader->GetProgram(&material.values[0], driver->AutoValues());
      shader->flavorSets = flavors;
      drawn[base] = m_surface->ReadPixels();
    }
    // With the list cut to one entry the shader must fall back to its base program; otherwise both
    // pictures could come from the same flavor and the comparison would prove nothing.
    EXPECT_EQ(programs[1], shader->BaseProgram());
    ASSERT_NE(programs[0], nullptr) << setup;
    EXPECT_NE(programs[0], programs[1]) << setup;
    for (const auto& point : points) {
      std::vector<int> flavor = At(drawn[0], 320, point[0], point[1]);
      std::vector<int> reference = At(drawn[1], 320, point[0], point[1]);
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(flavor[static_cast<size_t>(k)], reference[static_cast<size_t>(k)], 1)
            << setup << " at " << point[0] << "," << point[1];
    }
    // Only the fourth case meets a key that is already stored, that of the first: its two extra
    // lights must not lead to another program.
    auto known = seen.emplace(setup, programs[0]);
    EXPECT_EQ(known.first->second, programs[0]) << setup;
    if (c.textures > 0) material.textureBindings[0][0].SetTexture(nullptr);
  }
  // Thirteen cases with one repeated key leave twelve entries, and 12 + 1 = 13. A new case that
  // repeats a key, or makes a unique one of the fourth, changes this sum.
  EXPECT_EQ(seen.size() + 1, std::size(cases));
  delete texture;
}

}  // namespace
}  // namespace gles2_test
