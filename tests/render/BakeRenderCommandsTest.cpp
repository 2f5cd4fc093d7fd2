// The baker's render verbs: `bake dump pvr` and `bake dump technique` on files written byte by
// byte here, and `bake pvr` from RGBA pixels, read back by the loader's own parser.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "PvrFixtures.h"
#include "render/PvrFile.h"
#include "support/TempDir.h"
#include "tests/bake/BakeRunner.h"

namespace render_test {
namespace {

// Runs the bake tool as a command line and judges it by exit code and printed text. A test writes
// its input into a temporary directory, joins the verb and the paths into one string for RunBake,
// then searches the output. The paths go in single quotes, which are not escaped, so a path must
// not hold one itself. Files the tool makes are checked twice over, by PvrFile::Parse on the raw
// bytes and by the tool's own dump verb.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The iterators read the stream buffer directly and leave the stream's state alone, so ok really
// tells whether the file opened. An empty file gives an empty string with ok true.
std::string ReadAll(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  // The parentheses round the first argument keep this a variable; without them the line would
  // declare a function.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *ok = static_cast<bool>(in) || in.eof();
  return bytes;
}

TEST(BakeRenderCommandsTest, DumpPvrPrintsWhatTheLoaderReads) {
  std::string dir = ss_test::TempDir("bakepvr");
  PvrHeaderFields h;
  h.width = h.height = 2;
  h.mipmapCount = 1;
  h.flags = 23;
  h.bitsPerPixel = 16;
  // The payload is two AI88 levels of 2 bytes a pixel, 2 x 2 (8 bytes) and 1 x 1 (2 bytes), so
  // level 1 starts at 52 + 8 = 60.
  ASSERT_TRUE(ss_test::WriteFile(dir + "/ai.pvr", PvrBytes(h, std::string(10, '\x20'))));
  ss_test::BakeResult r = ss_test::RunBake("dump pvr " + Quoted(dir + "/ai.pvr"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("size 2 x 2, mipmaps 1, surfaces 1, data size 10"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("format 23 AI88"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("level 1: 1 x 1, 2 bytes at 60"), std::string::npos) << r.out;

  PvrHeaderFields bad;
  bad.flags = 20;
  ASSERT_TRUE(ss_test::WriteFile(dir + "/bad.pvr", PvrBytes(bad, std::string(8, '\0'))));
  r = ss_test::RunBake("dump pvr " + Quoted(dir + "/bad.pvr"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("refused: pixel format 20 is not supported"), std::string::npos) << r.out;
}

TEST(BakeRenderCommandsTest, DumpTechniquePrintsThePassesOfADriver) {
  std::string dir = ss_test::TempDir("baketech");
  const std::string xml =
      "<technique name=\"solid\">\n"
      " <pass name=\"p\" target=\"GLES2.0\"><uniforms><var name=\"c\" type=\"vec2\" val=\"0.5 2\"/>"
      "<var name=\"wvp\" val=\"matrix.worldviewproj\"/></uniforms>"
      "<renderstate><alphaTest val=\"true\" ref=\"0.5\"/></renderstate></pass>\n"
      " <pass name=\"q\" target=\"GLES1.1\"/>\n"
      "</technique>\n";
  ASSERT_TRUE(ss_test::WriteFile(dir + "/solid.xml", xml));
  ss_test::BakeResult r = ss_test::RunBake("dump technique " + Quoted(dir + "/solid.xml"));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The file holds two passes, but without --driver the GLES1.1 pass is left out of the count.
  EXPECT_NE(r.out.find("technique solid: 1 passes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("material uniform c: vec2 0.5 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("driver uniform wvp: automatic 'matrix.worldviewproj'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("queue 1"), std::string::npos) << r.out;
  r = ss_test::RunBake("dump technique " + Quoted(dir + "/solid.xml") + " --driver GLES1.1");
  // Passes are numbered within the chosen driver, so q is pass 0 here although it stands second in
  // the file.
  EXPECT_NE(r.out.find("pass 0 q"), std::string::npos) << r.out;

  ASSERT_TRUE(ss_test::WriteFile(dir + "/broken.xml", "<technique><pass>"));
  r = ss_test::RunBake("dump technique " + Quoted(dir + "/broken.xml"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("XML error"), std::string::npos) << r.out;
}

TEST(BakeRenderCommandsTest, PvrFromRgbaPixels) {
  std::string dir = ss_test::TempDir("bakepvrmake");
  // 2 x 2 RGBA: red, green, blue, white; then the same as a cube of six faces.
  std::string face("\xFF\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF", 16);
  ASSERT_TRUE(ss_test::WriteFile(dir + "/px.rgba", face));
  std::string six;
  for (int i = 0; i < 6; ++i) six += face;
  ASSERT_TRUE(ss_test::WriteFile(dir + "/cube.rgba", six));
  ss_test::BakeResult r =
      ss_test::RunBake("pvr " + Quoted(dir + "/a.pvr") + " rgb565 2 2 " + Quoted(dir + "/px.rgba") + " --mipmaps");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  bool ok = false;
  std::string bytes = ReadAll(dir + "/a.pvr", &ok);
  ASSERT_TRUE(ok);
  PvrFile file;
  std::string reason;
  ASSERT_TRUE(file.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &reason)) << reason;
  EXPECT_EQ(file.format.code, 19u);
  ASSERT_EQ(file.levels.size(), 2u);
  // Little-endian 5:6:5 words after the 52-byte header: red 0xF800, green 0x07E0, blue 0x001F,
  // white 0xFFFF. In the averaged level below, 127 becomes 15, 31 and 15, which pack to 0x7BEF.
  EXPECT_EQ(bytes.substr(52, 8), std::string("\x00\xF8\xE0\x07\x1F\x00\xFF\xFF", 8));
  // Level 1 averages the four pixels: (127, 127, 127) in 5:6:5.
  EXPECT_EQ(bytes.substr(60, 2), std::string("\xEF\x7B", 2));

  r = ss_test::RunBake("pvr " + Quoted(dir + "/c.pvr") + " 18 2 2 " + Quoted(dir + "/cube.rgba") + " --cube");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  r = ss_test::RunBake("dump pvr " + Quoted(dir + "/c.pvr"));
  EXPECT_NE(r.out.find("cube map"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("surface 5 level 0"), std::string::npos) << r.out;

  // A format the tool cannot write exits with 2, while pixel data of the wrong size, as below,
  // exits with 1.
  r = ss_test::RunBake("pvr " + Quoted(dir + "/d.pvr") + " 24 2 2 " + Quoted(dir + "/px.rgba"));
  EXPECT_EQ(r.exitCode, 2) << "PVRTC is not written";
  // 4 x 4 RGBA needs 64 bytes and px.rgba holds 16.
  r = ss_test::RunBake("pvr " + Quoted(dir + "/e.pvr") + " rgba8888 4 4 " + Quoted(dir + "/px.rgba"));
  EXPECT_EQ(r.exitCode, 1) << "too few pixels";
}

}  // namespace
}  // namespace render_test
