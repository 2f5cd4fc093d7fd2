// ExpandShaderIncludes over real bundle files: plain texts, a last-line include, consecutive
// and nested includes, a missing file, and a file that includes itself.
#include <gtest/gtest.h>

#include <string>

#include "host/Paths.h"
#include "render/ShaderSource.h"
#include "support/TempDir.h"

namespace {

// Expands include lines against small files written into a temporary bundle directory, and
// compares the resulting text exactly where it is predictable. Each test first writes the files it
// needs, then calls the expander, which finds them through the bundle directory set here. That
// directory is a process-wide setting, so the previous one is saved before the change and put back
// afterwards.
class ShaderSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = host::BundleDir();
    m_dir = ss_test::TempDir("shader_src");
    host::SetBundleDir(m_dir);
  }
  void TearDown() override { host::SetBundleDir(m_previous); }
  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/" + name, text));
  }
  std::string m_dir;
  std::string m_previous;
};

TEST_F(ShaderSourceTest, TextsWithoutIncludesComeBackUnchanged) {
  EXPECT_EQ(ExpandShaderIncludes("", "."), "");
  EXPECT_EQ(ExpandShaderIncludes("void main() {}\n", "."), "void main() {}\n");
}

// The include line goes together with its newline and the file's text is put in as it stands. A
// file without a final newline therefore joins what follows: B and then A1 become BA1, and N2 runs
// into end. Angle brackets are left alone.
TEST_F(ShaderSourceTest, IncludesAreReplacedByTheirFiles) {
  Write("a.glsl", "A1\nA2\n");
  Write("b.glsl", "B");
  Write("nest.glsl", "N\n#include \"a.glsl\"\nN2");
  struct Case {
    const char* source;
    const char* expanded;
  } cases[] = {
      {"x\n#include \"a.glsl\"", "x\nA1\nA2\n"},
      {"#include \"b.glsl\"\n#include \"a.glsl\"\ny\n", "BA1\nA2\ny\n"},
      {"top\n#include \"nest.glsl\"\nend", "top\nN\nA1\nA2\nN2end"},
      {"#include <b.glsl>\nz", "#include <b.glsl>\nz"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandShaderIncludes(c.source, "."), c.expanded) << c.source;
}

TEST_F(ShaderSourceTest, AMissingFileGivesTheTextBackUnexpanded) {
  Write("a.glsl", "A");
  const std::string text = "#include \"a.glsl\"\nmid\n#include \"gone.glsl\"\n";
  // All or nothing: a.glsl exists, yet its line stays unexpanded too because a later include
  // fails.
  EXPECT_EQ(ExpandShaderIncludes(text, "."), text);
  // Unquoted: the rest of the line, leading blank included, names no file.
  EXPECT_EQ(ExpandShaderIncludes("#include a.glsl\n", "."), "#include a.glsl\n");
}

TEST_F(ShaderSourceTest, AnIncludeCycleEndsAsAMissingInclude) {
  Write("self.glsl", "S\n#include \"self.glsl\"\n");
  Write("ping.glsl", "#include \"pong.glsl\"\n");
  Write("pong.glsl", "#include \"ping.glsl\"\n");
  const std::string self = "#include \"self.glsl\"\n";
  std::string out = ExpandShaderIncludes(self, ".");
  // The deepest level stays unexpanded; every level above expanded once.
  EXPECT_LE(out.size(), static_cast<size_t>(4 * (kMaxShaderIncludeDepth + 2)) + self.size());
  // Each level adds just the two bytes of S and a newline, well within the four allowed above, and
  // the innermost include line survives as text.
  EXPECT_NE(out.find("#include \"self.glsl\""), std::string::npos);
  EXPECT_EQ(out.rfind("S\n", 0), 0u);
  std::string pingPong = ExpandShaderIncludes("#include \"ping.glsl\"\n", ".");
  // These two files hold nothing but includes, so whichever name the depth limit stops at, a
  // directive must remain.
  EXPECT_NE(pingPong.find("#include"), std::string::npos);
}

}  // namespace
