// Technique XML: pass filtering by driver name, the version rule, render-state keywords,
// uniforms, attributes, samplers, targets, linking, and malformed input; plus the driver
// base's technique and render-target tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RenderTestDriver.h"
#include "support/TempDir.h"
#include "core/Stream.h"
#include "host/Paths.h"
#include "render/ParameterBlock.h"
#include "render/RenderState.h"
#include "render/RenderTarget.h"
#include "render/Technique.h"

namespace render_test {
namespace {

// Feeds small technique texts to the parser and checks the passes, parameter blocks, states and
// targets that come out. Parse hands back the technique even when the text is refused, so tests of
// bad input look at the flag and the log. Parsing works against the installed driver, which names
// the passes to keep, resolves automatic values and samplers and holds the render targets; a
// fixture or DriverScope must therefore exist first. The last test leaves techniques aside and
// checks the driver base's frame bracket and circle drawing.
std::unique_ptr<Technique> Parse(const std::string& xml, bool* ok = nullptr) {
  auto t = std::make_unique<Technique>(InternedString(""));
  bool result = ParseTechniqueText(t.get(), xml.c_str());
  if (ok) *ok = result;
  return t;
}

// Wraps a fragment in one pass of a technique whose version is accepted, so a version inside the
// fragment decides alone whether that element is read. Both strings are pasted in unescaped and
// must be valid XML at their place.
std::string OnePass(const std::string& body, const std::string& passAttributes = "") {
  return "<technique name=\"t\" version=\"100\"><pass name=\"p\" " + passAttributes + ">" + body +
         "</pass></technique>";
}

class TechniqueTest : public RenderGLTest {};

TEST_F(TechniqueTest, KeepsOnlyThePassesOfTheRunningDriver) {
  const std::string xml =
      "<technique name=\"uber\">"
      "<pass name=\"a\" target=\"GLES2.0\"/><pass name=\"b\" target=\"GLES1.1\"/>"
      "<pass name=\"c\"/><pass name=\"d\" target=\"gles2.0\"/></technique>";
  // Pass indices count the kept passes: d is written fourth but found at index 2 because b was
  // dropped. A pass without a target attribute fits any driver, and driver names match without
  // regard to case.
  auto t = Parse(xml);
  ASSERT_EQ(t->GetPassCount(), 3);
  EXPECT_STREQ(t->GetPass(0)->m_name.c_str(), "a");
  EXPECT_STREQ(t->GetPass(1)->m_name.c_str(), "c");
  EXPECT_STREQ(t->GetPass(2)->m_name.c_str(), "d");
  EXPECT_STREQ(t->GetName().c_str(), "uber");
}

TEST(TechniqueDriverNameTest, TheOtherBackEndBuildsItsOwnPasses) {
  // Opened without GL, so no context is needed and no default render target is made.
  DriverScope scope(kGLES11DriverName);
  auto t = std::make_unique<Technique>(InternedString(""));
  ParseTechniqueText(t.get(),
                     "<technique name=\"x\"><pass name=\"a\" target=\"GLES2.0\"/><pass name=\"b\" "
                     "target=\"gles1.1\"/><pass name=\"c\"/></technique>");
  ASSERT_EQ(t->GetPassCount(), 2);
  EXPECT_STREQ(t->GetPass(0)->m_name.c_str(), "b");
  EXPECT_STREQ(t->GetPass(1)->m_name.c_str(), "c");
}

TEST_F(TechniqueTest, VersionRule) {
  struct Case {
    const char* version;  // null: absent
    bool read;
  };
  // The version must be absent or exactly 100. Both 99 and 101 are refused, so it is neither a
  // minimum nor a maximum. The same five values are then tried on a technique, a pass, a render
  // state and a shader.
  const Case cases[] = {{nullptr, true}, {"100", true}, {"101", false}, {"abc", false}, {"99", false}};
  for (const Case& c : cases) {
    std::string v = c.version ? std::string(" version=\"") + c.version + "\"" : "";
    SCOPED_TRACE(c.version ? c.version : "absent");
    // technique
    auto t = Parse("<technique name=\"t\"" + v + "><pass name=\"p\"/></technique>");
    EXPECT_EQ(t->GetPassCount(), c.read ? 1 : 0);
    // pass: a skipped pass is still added, with nothing read into it
    t = Parse("<technique name=\"t\"><pass name=\"p\"" + v +
              "><uniforms><var name=\"u\" type=\"float\" val=\"2\"/></uniforms></pass></technique>");
    ASSERT_EQ(t->GetPassCount(), 1);
    EXPECT_EQ(t->GetPass(0)->m_name.length() > 0, c.read);
    EXPECT_EQ(t->GetPass(0)->m_materialBlock->UniformCount(), c.read ? 1 : 0);
    // render state
    t = Parse(OnePass("<renderstate" + v + "><culling val=\"false\"/></renderstate>"));
    // Culling is on in a new state, so a skipped element shows as the bit surviving and a read one
    // as the bit cleared.
    EXPECT_EQ(t->GetPass(0)->m_renderState->flags & kStateCull, c.read ? 0u : static_cast<uint32_t>(kStateCull));
    // shader
    t = Parse(OnePass("<shader" + v + "/>"));
    // The shader object exists in both cases; what a refused version prevents is the call to Read,
    // which the recording shader counts.
    EXPECT_EQ(static_cast<RecordingShader*>(t->GetPass(0)->m_shader)->reads, c.read ? 1 : 0);
  }
}

TEST_F(TechniqueTest, SkippedTargetIsRegisteredUnderTheEmptyName) {
  auto t = Parse("<technique name=\"t\"><rendertargets><target name=\"glow\" version=\"7\"/>"
                 "</rendertargets></technique>");
  // The version is checked before the name is taken, so "glow" is unknown while the target itself
  // still takes a place in the driver's table.
  EXPECT_EQ(driver->FindRenderTarget("glow"), nullptr);
  RenderTarget* empty = driver->FindRenderTarget("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->texture, nullptr) << "nothing is created for a skipped target";
}

TEST_F(TechniqueTest, RenderStateKeywords) {
  struct Case {
    const char* body;
    uint32_t flags;
    int src, dst, eq;
    int winding;
  };
  const uint32_t def = kStateDefaultFlags;
  // Factors are read even when blending is not switched on, as the second row shows. A factor may
  // be a keyword or a number, and an unknown word leaves the default, here 1 for the source. The
  // equation keyword is spelled "substract"; "subtract" is not known. Culling, unlike blending,
  // accepts "TRUE" as on.
  const Case cases[] = {
      {"<blending val=\"true\" src=\"srcAlpha\" dst=\"invSrcAlpha\"/>", def | kStateBlend, 6, 7, 0, 1},
      {"<blending val=\"TRUE\" src=\"SRCALPHA\"/>", def, 6, 0, 0, 1},  // "true" is case-sensitive here
      {"<blending val=\"true\" src=\"bogus\" dst=\"1\" eq=\"substract\"/>", def | kStateBlend, 1, 1, 1, 1},
      {"<blending val=\"true\" eq=\"subtract\"/>", def | kStateBlend, 1, 0, 0, 1},  // unknown: left
      {"<culling val=\"TRUE\"/>", def, 1, 0, 0, 1},
      {"<culling val=\"no\"/><depthWrite val=\"false\"/>", def & ~(kStateCull | kStateDepthWrite), 1, 0, 0, 1},
      {"<depthTest/>", def, 1, 0, 0, 1},  // without val: left
      {"<alphaTest val=\"true\" ref=\"0.5\"/>", def | kStateAlphaTest, 1, 0, 0, 1},
      {"<winding val=\"CCW\"/>", def, 1, 0, 0, 1},
      {"<winding val=\"cw\"/>", def, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto t = Parse(OnePass(std::string("<renderstate>") + c.body + "</renderstate>"));
    const RenderState* s = t->GetPass(0)->m_renderState;
    EXPECT_EQ(s->flags, c.flags);
    EXPECT_EQ(s->srcFactor, c.src);
    EXPECT_EQ(s->dstFactor, c.dst);
    EXPECT_EQ(s->blendEquation, c.eq);
    EXPECT_EQ(s->winding, c.winding);
  }
  // The table has no column for the reference value, so it is checked here, along with the cache
  // id that a freshly parsed state must not have yet.
  auto t = Parse(OnePass("<renderstate><alphaTest val=\"true\" ref=\"0.25\"/></renderstate>"));
  EXPECT_FLOAT_EQ(t->GetPass(0)->m_renderState->alphaRef, 0.25f);
  EXPECT_EQ(t->GetPass(0)->m_renderState->cacheId, -1);
}

TEST_F(TechniqueTest, UniformsGoToTheMaterialOrTheDriverBlock) {
  // A val that the driver resolves as an automatic value sends the uniform to the driver block;
  // the others go to the material block. Of the nine uniforms here one is automatic, wvp, and it
  // is found although its case differs from the driver's table.
  auto t = Parse(OnePass(
      "<uniforms>"
      "<var name=\"m0\" type=\"matrix\"/>"
      "<var name=\"m1\" type=\"matrix\" val=\"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\"/>"
      "<var name=\"m2\" type=\"matrix\" val=\"5 6\"/>"
      "<var name=\"wvp\" type=\"vec4\" val=\"MATRIX.WorldViewProj\"/>"
      "<var name=\"n\" type=\"int\" val=\"12x\"/>"
      "<var name=\"f\" type=\"float\" val=\"oops\"/>"
      "<var name=\"v\" type=\"vec3\" val=\"0.5 -1\"/>"
      "<var name=\"plain\"/>"
      "<var name=\"weird\" type=\"vec7\" val=\"1\"/>"
      "</uniforms>"));
  const ParameterBlock* mat = t->GetPass(0)->m_materialBlock;
  const ParameterBlock* drv = t->GetPass(0)->m_driverBlock;
  ASSERT_EQ(drv->UniformCount(), 1);
  EXPECT_EQ(drv->m_uniforms[0].semantic, 20u);
  // ResolveAutoValue sets its own type, a matrix here, just on an untyped uniform, so the declared
  // vec4 wins.
  EXPECT_EQ(drv->m_uniforms[0].type, kParamVec4) << "the given type is kept";
  ASSERT_EQ(mat->UniformCount(), 8);
  const float* m0 = mat->m_uniforms[mat->FindUniform("m0")].Data();
  const float* m1 = mat->m_uniforms[mat->FindUniform("m1")].Data();
  const float* m2 = mat->m_uniforms[mat->FindUniform("m2")].Data();
  for (int i = 0; i < 16; ++i) {
    // In a 4 x 4 matrix stored as 16 floats the diagonal lies at 0, 5, 10 and 15, the multiples of
    // 5. A matrix without val is thus the identity.
    EXPECT_EQ(m0[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(m1[i], static_cast<float>(i + 1));
  }
  EXPECT_EQ(m2[0], 5.0f);
  EXPECT_EQ(m2[1], 6.0f);
  EXPECT_EQ(m2[5], 1.0f) << "missing numbers keep the identity";
  // Numbers are read up to the first character that does not fit: "12x" gives 12, and "oops" has
  // no number at all and gives 0.
  EXPECT_EQ(mat->m_uniforms[mat->FindUniform("n")].GetInt(), 12);
  EXPECT_EQ(mat->m_uniforms[mat->FindUniform("f")].GetFloat(), 0.0f);
  const float* v = mat->m_uniforms[mat->FindUniform("v")].Data();
  EXPECT_EQ(v[0], 0.5f);
  EXPECT_EQ(v[1], -1.0f);
  // A vector's missing components are zero, unlike a matrix, whose missing numbers come from the
  // identity.
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_EQ(mat->m_uniforms[mat->FindUniform("plain")].type, kParamUntyped);
  // An unknown type does not drop the uniform. It is added untyped, just like one that names no
  // type.
  EXPECT_EQ(mat->m_uniforms[mat->FindUniform("weird")].type, kParamUntyped);
}

TEST_F(TechniqueTest, AttributesSamplersAndLods) {
  // Made with new because the driver deletes its registered targets in its destructor. It is
  // registered before parsing because samplers are resolved while the technique is read.
  auto* glow = new GLES2RenderTarget();
  glow->name.SetText("glow");
  driver->AddRenderTarget(glow);
  auto t = Parse(OnePass(
      "<attributes><var name=\"inPos\" val=\"mesh.positions\"/><var name=\"inN\" val=\"Mesh.Normals\"/>"
      "<var name=\"inC\" val=\"mesh.colors\"/><var name=\"inUV\" val=\"mesh.uv7\"/>"
      "<var name=\"inX\" val=\"mesh.uv8\"/><var name=\"inY\"/></attributes>"
      "<samplers><var name=\"bloom\" val=\"GLOW\"/><var name=\"texture0\"/>"
      "<var name=\"texture1\" val=\"nothing\"/></samplers>"
      "<lods><lod distance=\"10.5\"/><lod/><lod distance=\"x\"/></lods>"));
  const Pass* p = t->GetPass(0);
  const ParameterBlock* drv = p->m_driverBlock;
  ASSERT_EQ(drv->AttributeCount(), 6);
  // mesh.uv7 is the last texture coordinate set accepted and gives 10. The unknown mesh.uv8 and
  // the missing val both fall back to 0, which is also the code of mesh.positions.
  const int sources[] = {0, 1, 2, 10, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(drv->m_attributes[static_cast<size_t>(i)].source, sources[i]) << i;
  ASSERT_EQ(drv->SamplerCount(), 1);
  // A sampler bound to a target gets 0x10000 plus the target's index. The default target holds
  // index 0, so glow has index 1.
  EXPECT_EQ(drv->m_samplers[0].autoId, 0x10000 + 1);
  EXPECT_EQ(drv->m_samplers[0].isAuto, 1);
  // texture0 names no source and texture1 names one that the driver does not know; both are left
  // for the material to fill.
  EXPECT_EQ(p->m_materialBlock->SamplerCount(), 2);
  ASSERT_EQ(p->m_lodDistances.size(), 3u);
  EXPECT_FLOAT_EQ(p->m_lodDistances[0], 10.5f);
  // A missing or unreadable distance is stored as 0 instead of being left out, so the entries keep
  // their positions.
  EXPECT_EQ(p->m_lodDistances[1], 0.0f);
  EXPECT_EQ(p->m_lodDistances[2], 0.0f);
}

TEST_F(TechniqueTest, RenderTargetsOfATechnique) {
  auto t = Parse(
      "<technique name=\"t\"><rendertargets>"
      "<target name=\"a\" format=\"rgba\" height=\"64\"/>"
      "<target name=\"b\" width=\"32\"/>"
      "<target name=\"c\" width=\"16\" height=\"8\"/>"
      "<target name=\"A\" width=\"4\" height=\"4\"/>"
      "</rendertargets>"
      "<pass name=\"p\"><rendertarget val=\"a\" clear=\"true\"/></pass>"
      "<pass name=\"q\"><rendertarget val=\"missing\"/></pass>"
      "<pass name=\"r\"/></technique>");
  RenderTarget* a = driver->FindRenderTarget("a");
  RenderTarget* b = driver->FindRenderTarget("b");
  RenderTarget* c = driver->FindRenderTarget("c");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->width, 512);
  EXPECT_EQ(a->height, 512) << "height without width is not read";
  EXPECT_EQ(b->width, 32);
  EXPECT_EQ(b->height, 512) << "width without height passes 0, read as 512";
  EXPECT_EQ(c->width, 16);
  EXPECT_EQ(c->height, 8);
  // The four are the default target, a, b and c. Names match without regard to case and the first
  // one stays, which is why a is still 512 wide and not 4.
  EXPECT_EQ(driver->GetRenderTargetCount(), 4) << "\"A\" repeats \"a\" and is discarded";
  EXPECT_EQ(t->GetPass(0)->m_renderTarget, a);
  EXPECT_EQ(t->GetPass(0)->m_clear, 1);
  // A name that is not registered leaves the pass with no target at all; the default target is
  // given just to a pass without the element.
  EXPECT_EQ(t->GetPass(1)->m_renderTarget, nullptr);
  EXPECT_EQ(t->GetPass(2)->m_renderTarget, driver->GetDefaultRenderTarget());
  EXPECT_EQ(t->GetPass(2)->m_clear, 0);
}

TEST_F(TechniqueTest, LinksEveryPassMaterialBlockFirst) {
  LogCapture log;
  auto t = Parse("<technique name=\"uber\"><pass name=\"a\"/><pass name=\"b\" type=\"AUTO\"/></technique>");
  ASSERT_EQ(t->GetPassCount(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* shader = static_cast<RecordingShader*>(t->GetPass(i)->m_shader);
    EXPECT_EQ(shader->links, 1);
    ASSERT_EQ(shader->bound.size(), 2u);
    // Order matters because slots are handed out as blocks are bound: the material block's
    // uniforms get the lower slots.
    EXPECT_EQ(shader->bound[0], t->GetPass(i)->m_materialBlock);
    EXPECT_EQ(shader->bound[1], t->GetPass(i)->m_driverBlock);
  }
  EXPECT_EQ(t->GetPass(1)->m_auto, 1);
  EXPECT_EQ(LogCapture::Count("<uber> Linking pass 0..."), 1);
  EXPECT_EQ(LogCapture::Count("<uber> Linking pass 1..."), 1);
  auto unnamed = Parse("<technique><pass/></technique>");
  EXPECT_EQ(LogCapture::Count("<> Linking pass 0..."), 1);
}

TEST_F(TechniqueTest, MalformedInputIsRefusedWithAReason) {
  struct Case {
    const char* xml;
    bool ok;
    const char* logged;
  };
  // The first four texts are refused as a whole. In the others one detail is wrong: it is logged
  // and the parse still succeeds. The last version, "1e2", would equal 100 as a floating-point
  // number but is not accepted as one.
  const Case cases[] = {
      {"", false, "XML error"},
      {"not xml at all", false, "XML error"},
      {"<technique name=\"t\"><pass>", false, "XML error"},
      {"<other/>", false, "no \"technique\" element"},
      {"<technique name=\"t\"><pass><uniforms><var name=\"u\" type=\"vec9\"/></uniforms></pass></technique>", true,
       "unknown type 'vec9'"},
      {"<technique name=\"t\"><pass><attributes><var name=\"a\" val=\"mesh.uvX\"/></attributes></pass></technique>",
       true, "unknown source 'mesh.uvX'"},
      {"<technique name=\"t\"><pass><renderstate><blending val=\"true\" src=\"half\"/></renderstate></pass>"
       "</technique>",
       true, "unknown factor 'half'"},
      {"<technique name=\"t\"><pass><rendertarget val=\"nowhere\"/></pass></technique>", true,
       "render target 'nowhere' is not registered"},
      {"<technique name=\"t\"><pass><uniforms><var type=\"int\" val=\"1\"/></uniforms></pass></technique>", true,
       "uniform without \"name\""},
      {"<technique name=\"t\" version=\"1e2\"/>", true, "version '1e2'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    LogCapture log;
    bool ok = false;
    auto t = Parse(c.xml, &ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_GE(LogCapture::Count(c.logged), 1) << LogCapture::All();
  }
  // Nesting deep enough to exhaust the parser's stack is refused before parsing.
  std::string deep = "<technique>";
  // The "/>" inside the quoted attribute looks like the end of an empty element. A depth count
  // that did not skip quoted values would take these 100000 open elements for closed ones.
  for (int i = 0; i < 100000; ++i) deep += "<a x=\"/>\">";
  LogCapture log;
  // Starts as the opposite of the expected result, so the check fails if Parse does not write it.
  bool ok = true;
  auto t = Parse(deep, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(LogCapture::Count("nest deeper"), 1);
}

TEST_F(TechniqueTest, LoadAndReloadFromTheBundle) {
  std::string dir = ss_test::TempDir("technique");
  ASSERT_TRUE(ss_test::WriteFile(dir + "/solid.xml", OnePass("")));
  // The bundle directory is global to the process, so the old one is kept and put back at the end.
  std::string previous = host::BundleDir();
  host::SetBundleDir(dir);
  Technique t{InternedString("")};
  EXPECT_TRUE(t.Load("solid.xml"));
  EXPECT_EQ(t.GetPassCount(), 1);
  ASSERT_TRUE(ss_test::WriteFile(dir + "/solid.xml", "<technique name=\"t\"><pass/><pass/></technique>"));
  EXPECT_TRUE(t.Reload());
  // Reload replaces the passes: one pass before and two in the new file give two, not three.
  EXPECT_EQ(t.GetPassCount(), 2);
  LogCapture log;
  Technique missing{InternedString("")};
  EXPECT_FALSE(missing.Load("absent.xml"));
  EXPECT_EQ(LogCapture::Count("cannot open 'absent.xml'"), 1);
  Technique builtIn{InternedString("")};
  EXPECT_FALSE(builtIn.Reload()) << "no path, nothing to reload";
  host::SetBundleDir(previous);
}

TEST_F(TechniqueTest, DriverTablesOfTechniquesAndTargets) {
  Technique first{InternedString("Uber")};
  Technique second{InternedString("UBER")};
  driver->AddTechnique(&first);
  driver->AddTechnique(&second);
  EXPECT_EQ(driver->FindTechnique("uber"), &second);
  EXPECT_EQ(driver->FindTechnique("nothing"), nullptr);

  auto* t1 = new GLES2RenderTarget();
  auto* t2 = new GLES2RenderTarget();
  t1->name.SetText("fx");
  t2->name.SetText("FX");
  driver->AddRenderTarget(t1);
  driver->AddRenderTarget(t2);
  // Unlike a technique's own list, AddRenderTarget keeps both targets of the same name beside the
  // default one. The lookup then finds the later one, whose index 2 gives the sampler id 0x10002
  // below.
  EXPECT_EQ(driver->GetRenderTargetCount(), 3);
  EXPECT_EQ(driver->FindRenderTarget("fx"), t2);
  SamplerBinding s;
  EXPECT_TRUE(driver->ResolveSampler(&s, "Fx"));
  EXPECT_EQ(s.autoId, 0x10002);
  SamplerBinding none;
  EXPECT_FALSE(driver->ResolveSampler(&none, "nope"));
  EXPECT_EQ(none.isAuto, 0);

  Technique builtIn{InternedString("2dTexture")};
  driver->m_defaultTextured2DTechnique = &builtIn;
  driver->SetTextured2DTechnique(&first);
  EXPECT_EQ(driver->GetTextured2DTechnique(), &first);
  // Null does not mean no technique: it returns to the driver's built-in one.
  driver->SetTextured2DTechnique(nullptr);
  EXPECT_EQ(driver->GetTextured2DTechnique(), &builtIn);
  // builtIn ends with this function but the driver lives until TearDown, so the driver must not
  // keep its address.
  driver->m_defaultTextured2DTechnique = nullptr;
}

TEST(RenderDriverBaseTest, FramesAndCircles) {
  DriverScope scope;
  TestDriver* d = scope.driver;
  EXPECT_FALSE(d->EndFrame());
  EXPECT_TRUE(d->BeginFrame());
  EXPECT_FALSE(d->BeginFrame());
  EXPECT_TRUE(d->EndFrame());
  EXPECT_FALSE(d->EndFrame());
  // The counter moves once for the one completed frame; the refused calls leave it alone.
  EXPECT_EQ(d->GetFrameCounter(), 1u);

  const float centre[2] = {10, 20};
  // One segment or none draws nothing; two is the smallest count that gives lines.
  d->DrawCircle2D(centre, 5, 0xFFFFFFFF, 1);
  d->DrawCircle2D(centre, 5, 0xFFFFFFFF, 0);
  EXPECT_TRUE(d->lines.empty());
  d->DrawCircle2D(centre, 5, 0xFFFFFFFF, 2);
  ASSERT_EQ(d->lines.size(), 2u);
  // Point 1 (angle pi) to point 0, then the closing line, the same segment again.
  EXPECT_NEAR(d->lines[0][1], 15.0f, 1e-4);
  // The height of a point is 20 + 5 * cos(angle): 15 at angle pi, where the line starts, and 25 at
  // angle 0, where it ends.
  EXPECT_NEAR(d->lines[0][3], 25.0f, 1e-4);
  EXPECT_EQ(d->lines[1], d->lines[0]);
  EXPECT_EQ(d->linesIn2D, 2) << "the circle enters 2D drawing for its lines";
  d->lines.clear();
  // With the bracket already open, the circle's own Begin2D is refused, and it must then leave
  // End2D to the caller.
  d->Begin2D();
  d->DrawCircle2D(centre, 5, 0xFFFFFFFF, 8);
  EXPECT_EQ(d->lines.size(), 8u);
  EXPECT_FALSE(d->Begin2D()) << "the caller's 2D bracket is still open";
  int16_t c16[2] = {3, 4};
  d->lines.clear();
  d->DrawCircle2DShort(c16, 1, 0, 4);
  EXPECT_EQ(d->lines.size(), 4u);
}

}  // namespace
}  // namespace render_test
