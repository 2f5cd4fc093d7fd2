// GuiLayout and the GUI manager's layouts: rows split from words written byte by byte, the
// sprite-row fix-up, editable cells, touch rows, refused files, and loading the "gui" pack.
#include "game/interface/sprites/GuiLayout.h"

#include <cstdio>

#include "GuiFixtures.h"
#include "core/Stream.h"
#include "game/application/GameApp.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/TextTable.h"
#include "tools/bake/writers/GuiLayoutWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace gui_test {
namespace {

// Each value is cut to a signed 16-bit word, so test values must fit -32768 to 32767.
std::string Words(const std::vector<int32_t>& words) {
  bake::ByteWriter w;
  for (int32_t v : words) w.S16(v);
  return w.AsString();
}

// A size below 0 stands for the real byte count; a test passes a larger one to claim more bytes
// than the stream holds. The rewind check runs for refused loads too, so a failed Load must also
// leave the stream at 0.
bool LoadWords(GuiLayout& layout, const std::string& bytes, int32_t size = -1) {
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()),
              const_cast<char*>(bytes.data()));
  bool ok = layout.Load(stream, size < 0 ? static_cast<int32_t>(bytes.size()) : size);
  EXPECT_EQ(stream.Tell(), 0) << "the stream is rewound";
  return ok;
}

class GuiLayoutTest : public BundleTest {};

// A row is five header words followed by as many parameters as the fifth word says. The first row
// has 3 parameters, so 5 + 3 = 8 cells, and the next row starts at the ninth word with type 1 and
// no parameters.
TEST_F(GuiLayoutTest, WordsSplitIntoRows) {
  GuiLayout layout;
  ASSERT_TRUE(LoadWords(layout, Words({0, 0, 10, 20, 3, 11, 12, 13, 1, 0, 5, 5, 0})));
  ASSERT_EQ(layout.GetRowCount(), 2);
  EXPECT_EQ(layout.GetRowLength(0), 8);
  EXPECT_EQ(layout.GetValue(0, GuiLayout::kColType), 0);
  EXPECT_EQ(layout.GetValue(0, GuiLayout::kColX), 10);
  EXPECT_EQ(layout.GetValue(0, GuiLayout::kColY), 20);
  EXPECT_EQ(layout.GetValue(0, 7), 13);
  EXPECT_EQ(layout.GetValue(1, GuiLayout::kColType), 1);
  EXPECT_EQ(layout.GetValue(1, GuiLayout::kColX), 5);
  EXPECT_EQ(layout.GetRowLength(1), 5);
  // Cells outside a row or the layout read as no value.
  EXPECT_EQ(layout.GetValue(1, 5), GuiLayout::kNoValue);
  EXPECT_EQ(layout.GetValue(2, 0), GuiLayout::kNoValue);
  EXPECT_EQ(layout.GetValue(-1, 0), GuiLayout::kNoValue);
  // Negative words stay signed; an odd last byte is ignored.
  GuiLayout odd;
  // Five words make 10 bytes and the extra byte makes 11; the half word left over neither adds a
  // row nor fails the load.
  ASSERT_TRUE(LoadWords(odd, Words({1, 0, -40, -1, 0}) + "\x07"));
  EXPECT_EQ(odd.GetRowCount(), 1);
  EXPECT_EQ(odd.GetValue(0, GuiLayout::kColX), -40);
}

TEST_F(GuiLayoutTest, SpriteRowsWithColumn8AreTakenOutOfFrameDrawing) {
  GuiLayout layout;
  // Sprite rows: bank 3, frame 7, column 8 = 2 (taken out) and -1 (kept); a text row with a
  // value in column 8 is left alone.
  ASSERT_TRUE(LoadWords(layout, Words({0, 0, 1, 2, 4, 0, 3, 7, 2,  //
                                       0, 0, 1, 2, 4, 0, 3, 7, -1,  //
                                       1, 0, 1, 2, 4, 0, 50, 7, 2})));
  // The frame is column 7, so the 7 written there now reads as -1, because column 8 holds 2.
  EXPECT_EQ(layout.GetValue(0, GuiLayout::kColFrame), -1);
  EXPECT_EQ(layout.GetValue(1, GuiLayout::kColFrame), 7);
  EXPECT_EQ(layout.GetValue(2, 7), 7);
  // Reset copies the loaded values back. If the fix-up changed the editable cells alone, the frame
  // would return to 7 here.
  layout.Reset();
  EXPECT_EQ(layout.GetValue(0, GuiLayout::kColFrame), -1) << "the fix-up is part of the loaded copy";
}

TEST_F(GuiLayoutTest, EditedCellsGoBackOnReset) {
  GuiLayout layout;
  // Row 0 has six cells and row 1 has five, so a cell's place depends on the lengths of the rows
  // before it.
  ASSERT_TRUE(LoadWords(layout, Words({1, 0, 30, 40, 1, 9, 0, 0, 50, 60, 0})));
  layout.SetValue(1, GuiLayout::kColX, 100);
  layout.SetValue(0, GuiLayout::kColY, 77);
  layout.SetValue(0, 9, 5) /* outside the row: ignored */;
  EXPECT_EQ(layout.GetValue(1, GuiLayout::kColX), 100);
  // This puts back a single cell from the loaded values; the edit to row 1 stays until Reset
  // below.
  layout.ResetValue(0, GuiLayout::kColY);
  EXPECT_EQ(layout.GetValue(0, GuiLayout::kColY), 40);
  layout.Reset();
  EXPECT_EQ(layout.GetValue(1, GuiLayout::kColX), 50);
}

TEST_F(GuiLayoutTest, TouchRowsAreTheButtonRowsInOrder) {
  GuiLayout layout;
  // Types 7 and 11 count as touch rows here, types 0 and 1 do not. Touch rows have their own
  // numbering: touch row 0 is layout row 1 and touch row 1 is layout row 3.
  ASSERT_TRUE(LoadWords(layout, Words({0, 0, 0, 0, 0,  //
                                       7, 0, 1, 0, 2, 5, 6,  //
                                       1, 0, 2, 0, 0,  //
                                       11, 0, 3, 0, 2, 8, 9})));
  ASSERT_EQ(layout.GetTouchRowCount(), 2);
  EXPECT_EQ(layout.FindTouchRow(0), 1);
  EXPECT_EQ(layout.FindTouchRow(1), 3);
  // Row 0 is also a real row, so a caller cannot tell a missing touch row from this result and has
  // to check GetTouchRowCount first.
  EXPECT_EQ(layout.FindTouchRow(2), 0) << "fewer touch rows read as row 0";
  EXPECT_EQ(layout.GetTouchRowValue(1, 6), 9);
  // Layout row 0 has five cells, so column 6 has no value even if the index falls back to row 0 as
  // above.
  EXPECT_EQ(layout.GetTouchRowValue(5, 6), GuiLayout::kNoValue);
}

TEST_F(GuiLayoutTest, CutOffAndMalformedFilesAreRefusedWhole) {
  // The first two cases open with a good row of five words, which must not survive the bad row
  // after it. In the first, the second row promises 4 parameters and has 2; in the last, 10 bytes
  // are there and 40 are claimed.
  const struct {
    const char* what;
    std::string bytes;
    int32_t size;
  } kBad[] = {
      {"last row runs past the end", Words({0, 0, 1, 1, 0, 1, 0, 2, 2, 4, 1, 2}), -1},
      {"header cut off", Words({0, 0, 1, 1, 0, 1, 0, 2}), -1},
      {"negative parameter count", Words({0, 0, 1, 1, -3, 1, 2, 3}), -1},
      {"stream shorter than the size", Words({0, 0, 1, 1, 0}), 40},
  };
  for (const auto& bad : kBad) {
    GuiLayout layout;
    // A good layout is loaded first, so the zero counts below prove that a refused load also drops
    // the rows held before it.
    ASSERT_TRUE(LoadWords(layout, Words({1, 0, 2, 3, 0})));
    EXPECT_FALSE(LoadWords(layout, bad.bytes, bad.size)) << bad.what;
    EXPECT_EQ(layout.GetRowCount(), 0) << bad.what;
    EXPECT_EQ(layout.GetTouchRowCount(), 0) << bad.what;
  }
}

class GuiManagerLayoutTest : public BundleTest {
 protected:
  // The manager is a single shared instance, so it is destroyed after each test; otherwise its
  // layouts would still be there for the next one in the process.
  void TearDown() override {
    GuiManager::DestroyInstance();
    BundleTest::TearDown();
  }
};

TEST_F(GuiManagerLayoutTest, LayoutsLoadByNameAndRowBoxesComeFromColumns) {
  bake::GuiLayoutWriter hud;
  // Rows 0 to 21 are fillers that put the box at row 22. Each holds its own number as x, y and
  // frame, so a read from the wrong row shows.
  for (int r = 0; r < 22; ++r) hud.Row(0, r, r, {0, 2, r});
  hud.Row(1, 12, 40, {0, 150, 30, 1, 2, 4});                        // row 22: the box
  hud.TextRow(20, 44, 120, 22, 1, 0, 4, TextTable::MakeId(0, 138));  // row 23
  bake::GuiLayoutWriter menu;
  // The -1 falls in column 8, which keeps frame 4 from being taken out when the layout loads.
  menu.Row(0, 5, 6, {0, 9, 4, -1, 3});
  std::map<int, std::string> layouts = {{GetHudLayoutIndex(), hud.Build()}, {0, menu.Build()},
                                        {40, Words({0, 0, 1, 1, 9})}};
  Write("gui", bake::BuildGuiPack(layouts));

  GuiManager* gui = GuiManager::GetInstance();
  EXPECT_EQ(GuiManager::GetInstance(), gui) << "one instance";
  // The result counts the layouts that loaded: the HUD's and layout 0. Layout 40 promises 9
  // parameters and has none. File names count from 1, so layout 40 is reported as gui_level41 and
  // layout 1 as gui_level2.
  EXPECT_EQ(gui->LoadLayouts(), 2) << "layout 40 is malformed";
  EXPECT_TRUE(Logged("gui_level41.level"));
  EXPECT_TRUE(Logged("gui_level2.level")) << "missing layouts are reported";
  EXPECT_EQ(gui->GetLayout(40)->GetRowCount(), 0);
  // An index without a layout gives null, whereas a refused or missing layout is still an object
  // with no rows.
  EXPECT_EQ(gui->GetLayout(82), nullptr);

  int32_t x = -1, y = -1, w = -1, h = -1;
  ASSERT_TRUE(gui->GetRowBox(27, 22, &x, &y, &w, &h));
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 30);
  // Rows end at 23. A failed call overwrites the outputs, so x goes from 12 to 0 and does not keep
  // the last box.
  EXPECT_FALSE(gui->GetRowBox(27, 24, &x, &y, &w, &h));
  EXPECT_EQ(x, 0);
  EXPECT_FALSE(gui->GetRowBox(-1, 0, &x, &y, &w, &h));
  EXPECT_EQ(gui->GetLayoutCell(27, 23, GuiLayout::kColTextId), TextTable::MakeId(0, 138));
  EXPECT_EQ(gui->GetLayoutCell(1, 0, 0), GuiLayout::kNoValue) << "an empty layout";

  int32_t bank = 0, frame = 0, mode = 0;
  ASSERT_TRUE(gui->GetRowSpriteWithMode(0, 0, &bank, &x, &y, &frame, &mode));
  EXPECT_EQ(bank, 9);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  EXPECT_EQ(frame, 4);
  EXPECT_EQ(mode, -1);
  ASSERT_TRUE(gui->GetRowSpriteFrame(27, 5, &bank, &x, &y, &frame));
  EXPECT_EQ(bank, 2);
  EXPECT_EQ(frame, 5);
  EXPECT_EQ(x, 5);
}

// No pack is written here. The load reports the pack's name and returns 0, and the layouts can
// still be asked for, each empty.
TEST_F(GuiManagerLayoutTest, MissingPackLoadsNothing) {
  EXPECT_EQ(GuiManager::GetInstance()->LoadLayouts(), 0);
  EXPECT_TRUE(Logged("\"gui\""));
  EXPECT_EQ(GuiManager::GetInstance()->GetLayout(27)->GetRowCount(), 0);
}

TEST(GuiAlignment, CodesGiveAnchorsAndShifts) {
  // Code 1 shifts by half the size and code 2 by all of it. The size 101 x 31 is odd to show that
  // halves round down, to 50 and 15. Codes outside the known ones act like 0.
  const struct {
    int32_t v, h, anchor, dx, dy;
  } kCases[] = {
      {0, 0, 0, 0, 0},
      {1, 1, FontSet::kVCenter | FontSet::kHCenter, 50, 15},
      {2, 2, FontSet::kBottom | FontSet::kRight, 101, 31},
      {7, -1, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    // The outputs start at -1, which no case expects, so one left unwritten fails the test.
    int32_t anchor = -1, dx = -1, dy = -1;
    GuiManager::AlignmentFor(c.v, c.h, 101, 31, &anchor, &dx, &dy);
    EXPECT_EQ(anchor, c.anchor) << c.v << "," << c.h;
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, c.dy);
  }
}

}  // namespace
}  // namespace gui_test
