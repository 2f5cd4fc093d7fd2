// LoadSpritesFromPack on packs written byte by byte: banks land at their sprite-data entry with
// the images after them, one load step per bank; entries without the signature, empty
// entries, refused sprite data and refused images are skipped; the table's size is kept.
// The baker's bank builder from a PNG and its description feeds the same loader.
#include <string>
#include <vector>

#include "SpriteFixture.h"
#include "game/interface/sprites/ResourcePack.h"
#include "host/Paths.h"
#include "host/Surface.h"
#include "support/TempDir.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace {

using sprites_test::Bank;
using sprites_test::QuadrantsPvr;

// An index-only pack: U16 count of offsets, the offsets, then the entries back to back.
std::string Pack(const std::vector<std::string>& entries) {
  bake::ByteWriter w;
  w.U16(static_cast<uint32_t>(entries.size() + 1));
  uint32_t at = 0;
  for (const std::string& e : entries) {
    w.U32(at);
    at += static_cast<uint32_t>(e.size());
  }
  w.U32(at);
  for (const std::string& e : entries) w.Bytes(e);
  return w.AsString();
}

class SpriteLoadTest : public sprites_test::SpriteGLTest {
 protected:
  void SetUp() override {
    SpriteGLTest::SetUp();
    if (IsSkipped()) return;
    m_dir = ss_test::TempDir("sprites");
    host::SetBundleDir(m_dir);
  }
  void TearDown() override {
    for (Sprite*& s : table) {
      delete s;
      s = nullptr;
    }
    SpriteGLTest::TearDown();
  }
  void Open(const std::vector<std::string>& entries) {
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/sprites", Pack(entries)));
    ASSERT_TRUE(pack.Open("sprites"));
  }

  std::string m_dir;
  ResourcePack pack;
  Sprite* table[8] = {};
};

TEST_F(SpriteLoadTest, BanksLandAtTheirSpriteDataEntryOneStepEach) {
  const std::string img = QuadrantsPvr();
  Open({Bank(), img, img, Bank(), img});
  table[0] = new Sprite;  // replaced, not leaked
  EXPECT_EQ(LoadSpritesFromPack(&pack, table, 8, 0, -1), 2);
  ASSERT_NE(table[0], nullptr);
  ASSERT_NE(table[3], nullptr);
  EXPECT_EQ(table[0]->GetImageCount(), 2);
  EXPECT_EQ(table[3]->GetImageCount(), 1);
  EXPECT_EQ(table[0]->GetFrameCount(), 3);
  for (int i : {1, 2, 4}) EXPECT_EQ(table[i], nullptr) << i;
  // The loaded bank draws its image.
  Frame([&] { table[3]->DrawFrame(0, 100, 50, 0); });
  EXPECT_EQ(At(118, 68), sprites_test::kCyan);

  // A range holding only the second bank.
  for (Sprite*& s : table) delete s, s = nullptr;
  EXPECT_EQ(LoadSpritesFromPack(&pack, table, 8, 3, 5), 1);
  EXPECT_EQ(table[0], nullptr);
  ASSERT_NE(table[3], nullptr);
  EXPECT_EQ(table[3]->GetImageCount(), 1);
}

TEST_F(SpriteLoadTest, SkipsEmptyUnsignedAndRefusedEntries) {
  const std::string img = QuadrantsPvr();
  std::string cut = Bank().substr(0, 20);  // the signature, then too little
  Open({"", "not a sprite", Bank(), img, "Z", "", cut, img, Bank(), "junk that is no image", img});
  // Steps: [0] empty; [1..4] an entry without the signature skipped, the bank at 2, its
  // image, and the one-byte entry that ends the step; [5] empty; [6, 7] refused sprite data
  // and its image; [8..10] a bank outside the 8-entry table, skipped with what follows.
  EXPECT_EQ(LoadSpritesFromPack(&pack, table, 8, 0, -1), 5);
  ASSERT_NE(table[2], nullptr);
  EXPECT_EQ(table[2]->GetImageCount(), 1);
  EXPECT_EQ(table[6], nullptr);
  for (int i : {0, 1, 3, 4, 5, 7}) EXPECT_EQ(table[i], nullptr) << i;
}

std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

TEST_F(SpriteLoadTest, ATwentyFirstImageIsRefusedWithALogLine) {
  std::vector<std::string> entries{Bank()};
  for (int i = 0; i < Sprite::kMaxImages + 1; ++i) entries.push_back(QuadrantsPvr());
  Open(entries);
  LogLines().clear();
  SetPrintSink([](const char* text, bool) { LogLines().push_back(text); });
  EXPECT_EQ(LoadSpritesFromPack(&pack, table, 8, 0, -1), 1);
  ASSERT_NE(table[0], nullptr);
  EXPECT_EQ(table[0]->GetImageCount(), Sprite::kMaxImages);
  // Handed directly to a full bank, an image is refused too, with its own line.
  Texture* extra = ss_test::LoadTexture(driver, QuadrantsPvr());
  EXPECT_FALSE(table[0]->AddImage(extra, 0.05f, 0.05f));
  delete extra;
  SetPrintSink([](const char*, bool) {});
  int refused = 0;
  for (const std::string& line : LogLines()) refused += line.find("20 images") != std::string::npos;
  EXPECT_EQ(refused, 2);
}

TEST_F(SpriteLoadTest, NothingToLoadWithoutAnOpenPack) {
  ResourcePack closed;
  EXPECT_EQ(LoadSpritesFromPack(&closed, table, 8, 0, -1), 0);
  EXPECT_EQ(LoadSpritesFromPack(nullptr, table, 8, 0, -1), 0);
}

TEST_F(SpriteLoadTest, BankBuiltFromAPngAndADescription) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint8_t px[4] = {static_cast<uint8_t>(x < 10 ? 255 : 0), static_cast<uint8_t>(x < 10 ? 0 : 255),
                             static_cast<uint8_t>(y < 10 ? 0 : 255), 255};
      rgba.insert(rgba.end(), px, px + 4);
    }
  ASSERT_TRUE(host::WritePng(m_dir + "/quad.png", 20, 20, rgba));
  ASSERT_TRUE(ss_test::WriteFile(m_dir + "/quad.txt", "image quad.png\nmodule 10 0 10 20\nframe\n part 0 0 0\n rect 0 0 10 20\n"));
  ASSERT_TRUE(ss_test::WriteFile(m_dir + "/whole.txt", "image quad.png\n"));
  std::vector<std::string> bank, whole;
  std::string error;
  ASSERT_TRUE(bake::BuildSpriteBank(m_dir + "/quad.txt", &bank, &error)) << error;
  ASSERT_TRUE(bake::BuildSpriteBank(m_dir + "/whole.txt", &whole, &error)) << error;
  ASSERT_EQ(bank.size(), 2u);
  EXPECT_FALSE(bake::BuildSpriteBank(m_dir + "/missing.txt", &bank, &error));
  Open({bank[0], bank[1], whole[0], whole[1]});
  EXPECT_EQ(LoadSpritesFromPack(&pack, table, 8, 0, -1), 2);
  ASSERT_NE(table[0], nullptr);
  ASSERT_NE(table[2], nullptr);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(table[2]->GetFrameRect(0, 0, &x, &y, &w, &h));
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 20, 20})) << "a whole-image frame";
  Frame([&] {
    table[0]->DrawFrame(0, 100, 50, 0);
    table[2]->DrawFrame(0, 200, 50, 0);
  });
  EXPECT_EQ(At(101, 51), sprites_test::kGreen) << "the module cut from the right half";
  EXPECT_EQ(At(111, 51), sprites_test::kBlack);
  EXPECT_EQ(At(201, 68), sprites_test::kMagenta);
}

TEST_F(SpriteLoadTest, DemoAchievementBanksLoadInPairsAndDrawRightAligned) {
  std::string error;
  const std::string bytes = bake::BuildAchievementsPack(&error);
  ASSERT_FALSE(bytes.empty()) << error;
  ASSERT_TRUE(ss_test::WriteFile(m_dir + "/achievements", bytes));
  ASSERT_TRUE(pack.Open("achievements"));
  ASSERT_EQ(pack.GetOffsetCount(), 107);
  std::vector<Sprite*> images(106, nullptr);
  for (int j = 0; j < 106; j += 2) LoadSpritesFromPack(&pack, images.data(), 106, j, j + 2);
  for (int i = 0; i < 106; ++i) {
    // Entries 0 and 1 are the locked icon, then each achievement's pair.
    if (i % 2 == 0) {
      ASSERT_NE(images[static_cast<size_t>(i)], nullptr) << i;
      EXPECT_EQ(images[static_cast<size_t>(i)]->GetImageCount(), 1) << i;
    } else {
      EXPECT_EQ(images[static_cast<size_t>(i)], nullptr) << i;
    }
  }
  // The popup's way: one bank by its two entries, drawn by its rectangle 0.
  const int index = 5;
  EXPECT_EQ(LoadSpritesFromPack(&pack, images.data(), 106, 2 * index + 2, 2 * index + 4), 1);
  Sprite* medal = images[2 * index + 2];
  int32_t fx = 0, fy = 0, fw = 0, fh = 0;
  ASSERT_TRUE(medal->GetFrameRect(0, 0, &fx, &fy, &fw, &fh));
  EXPECT_EQ((std::vector<int>{fx, fy, fw, fh}), (std::vector<int>{0, 0, 32, 32}));
  Frame([&] { medal->DrawFrame(0, 200 - fx - fw, 100, 0); });
  EXPECT_NE(At(200 - 16, 116), sprites_test::kBlack) << "the medal's middle";
  EXPECT_EQ(At(201, 116), sprites_test::kBlack);
  EXPECT_EQ(At(200 - 31, 100), sprites_test::kBlack) << "transparent corner";
  for (Sprite* s : images) delete s;
}

}  // namespace
