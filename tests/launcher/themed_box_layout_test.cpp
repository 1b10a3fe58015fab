#include "themed_box_layout.h"

#include <gtest/gtest.h>

TEST(ThemedBoxLayout, ButtonsAndAnswers) {
  struct Case {
    unsigned flags;
    std::vector<int> results;
    int onClose;
    int onCancelCommand;
  } cases[] = {
      {kBoxOk | kBoxIconInformation, {1}, kResultOk, kResultCancel},
      {kBoxOkCancel, {1, 2}, kResultCancel, kResultCancel},
      {kBoxYesNo | kBoxIconWarning, {6, 7}, kResultNo, kResultNo},
      {0x3 /* yes/no/cancel: not used, shows OK */, {1}, kResultCancel, kResultCancel},
  };
  for (const Case& c : cases) {
    std::vector<int> results;
    for (const BoxButton& b : boxButtons(c.flags)) results.push_back(b.result);
    EXPECT_EQ(results, c.results) << c.flags;
    EXPECT_EQ(closeResult(c.flags), c.onClose) << c.flags;
    EXPECT_EQ(commandResult(c.flags, kResultCancel), c.onCancelCommand) << c.flags;
    EXPECT_EQ(commandResult(c.flags, kResultOk), kResultOk);
  }
  EXPECT_EQ(std::wstring(boxButtons(kBoxYesNo)[1].text), L"No");
}

TEST(ThemedBoxLayout, FocusAndMarks) {
  EXPECT_EQ(initialFocus(kBoxYesNo | kBoxSecondDefault, 2), 1);
  EXPECT_EQ(initialFocus(kBoxYesNo, 2), 0);
  EXPECT_EQ(initialFocus(kBoxOk | kBoxSecondDefault, 1), 0);  // only one button
  EXPECT_EQ(initialFocus(kBoxYesNo | 0x200, 2), 0);           // third default is not second
  EXPECT_EQ(moveFocus(0, 2, 1), 1);
  EXPECT_EQ(moveFocus(1, 2, 1), 0);
  EXPECT_EQ(moveFocus(0, 2, -1), 1);
  EXPECT_EQ(moveFocus(0, 1, 1), 0);
  EXPECT_EQ(boxMark(kBoxIconError), L'\u2718');
  EXPECT_EQ(boxMark(kBoxIconQuestion), L'?');
  EXPECT_EQ(boxMark(kBoxIconWarning), L'!');
  EXPECT_EQ(boxMark(kBoxIconInformation), L'i');
  EXPECT_EQ(boxMark(0x50), 0);
  EXPECT_EQ(boxMark(kBoxOk), 0);
}

TEST(ThemedBoxLayout, Geometry) {
  // 96 DPI, an icon, a short text (100 x 16 measured): the text area is
  // widened to 240 and centred against the 36-pixel mark.
  BoxLayout a = layoutBox(kBoxYesNo | kBoxIconWarning, 100, 16, 96);
  EXPECT_EQ(a.clientWidth, 36 + 16 + 240 + 40);
  EXPECT_EQ(a.clientHeight, 30 + 60 + 36);
  EXPECT_EQ(a.mark, (BoxRect{20, 20, 36, 36}));
  EXPECT_EQ(a.text, (BoxRect{72, 20 + 10, 240, 16}));
  ASSERT_EQ(a.buttons.size(), 2u);
  EXPECT_EQ(a.buttons[0], (BoxRect{332 - 10 - 192 - 20, 126 - 30 - 20, 96, 30}));
  EXPECT_EQ(a.buttons[1].left, a.buttons[0].left + 106);
  EXPECT_EQ(a.buttons[1].left + 96 + 20, a.clientWidth);  // right margin

  // No icon: no mark and no gap; a tall text sets the content height.
  BoxLayout b = layoutBox(kBoxOk, 440, 200, 96);
  EXPECT_EQ(b.mark.width, 0);
  EXPECT_EQ(b.text, (BoxRect{20, 20, 440, 200}));
  EXPECT_EQ(b.clientWidth, 480);
  EXPECT_EQ(b.clientHeight, 30 + 60 + 200);
  EXPECT_EQ(b.buttons[0].left, 480 - 96 - 20);

  // 144 DPI scales every fixed size by 1.5.
  BoxLayout c = layoutBox(kBoxOk | kBoxIconError, 100, 24, 144);
  EXPECT_EQ(c.mark, (BoxRect{30, 30, 54, 54}));
  EXPECT_EQ(c.text.left, 30 + 54 + 24);
  EXPECT_EQ(c.text.width, 360);
  EXPECT_EQ(c.clientHeight, 45 + 90 + 54);
  EXPECT_EQ(c.buttons[0], (BoxRect{c.clientWidth - 144 - 30, c.clientHeight - 45 - 30, 144, 45}));
  EXPECT_EQ(scaleByDpi(30, 120), 38);  // 37.5 rounds up like the system's MulDiv
}
