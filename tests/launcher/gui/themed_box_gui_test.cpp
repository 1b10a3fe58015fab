/*
 * Shows real boxes on the screen, answers each from a BoxDriver and checks what themedBox()
 * returns. The call blocks the test thread until the box is answered, so the driver has to be
 * created first and does its work in a callback that gets the box's handle. Whatever the callback
 * sees goes into captured variables, which are checked after the call has returned. Together the
 * tests cover keys, close and command messages, the owner window, the size on screen and a quit
 * message.
 */
#include "themed_box.h"

#include "gui_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// One box and the keys typed into it. Each sequence must end in a key that answers, Enter or
// Escape, or themedBox() would not return.
struct KeyCase {
  const char* what;
  unsigned flags;
  std::vector<WPARAM> keys;  // posted to the box in order
  int result;
};

}  // namespace

TEST(ThemedBox, KeysAnswerLikeTheSystemBox) {
  REQUIRE_DISPLAY();
  const KeyCase cases[] = {
      {"Esc in OK", kBoxOk | kBoxIconInformation, {VK_ESCAPE}, kResultOk},
      {"Esc in OK/Cancel", kBoxOkCancel, {VK_ESCAPE}, kResultCancel},
      {"Esc in Yes/No", kBoxYesNo | kBoxIconQuestion, {VK_ESCAPE}, kResultNo},
      {"Enter presses Yes", kBoxYesNo | kBoxIconWarning, {VK_RETURN}, kResultYes},
      {"second default focuses No", kBoxYesNo | kBoxIconQuestion | kBoxSecondDefault, {VK_RETURN}, kResultNo},
      {"Right moves to No", kBoxYesNo, {VK_RIGHT, VK_RETURN}, kResultNo},
      {"Left wraps to No", kBoxYesNo, {VK_LEFT, VK_RETURN}, kResultNo},
      {"Tab twice comes back", kBoxYesNo, {VK_TAB, VK_TAB, VK_RETURN}, kResultYes},
      {"Enter in OK/Cancel after Right", kBoxOkCancel | kBoxIconError, {VK_RIGHT, VK_RETURN}, kResultCancel},
      {"other keys do nothing", kBoxOkCancel, {'A', VK_F1, VK_RETURN}, kResultOk},
  };
  for (const KeyCase& c : cases) {
    int result;
    {
      BoxDriver driver([&c](HWND box) {
        // The focus is looked up again for each key, because an arrow or Tab may have moved it:
        // after Right in a Yes/No box, Enter has to reach No.
        for (WPARAM key : c.keys) postKey(focusOf(box), key);
      });
      result = themedBox(nullptr, L"Question text", L"Keys", c.flags);
    }
    EXPECT_EQ(result, c.result) << c.what;
  }
}

TEST(ThemedBox, CloseButtonAndCommands) {
  REQUIRE_DISPLAY();
  // For WM_COMMAND, wParam is the button's id, and the ids are the result codes themselves.
  // WM_CLOSE answers like Escape: Cancel if there is one, otherwise No, or OK in a box with that
  // button alone.
  struct Case {
    unsigned flags;
    UINT message;
    WPARAM wParam;
    int result;
  } cases[] = {
      {kBoxYesNo, WM_CLOSE, 0, kResultNo},
      {kBoxOkCancel, WM_CLOSE, 0, kResultCancel},
      {kBoxOk, WM_CLOSE, 0, kResultOk},
      {kBoxYesNo, WM_COMMAND, kResultCancel, kResultNo},  // Cancel in a Yes/No box reads as No
      {kBoxOkCancel, WM_COMMAND, kResultCancel, kResultCancel},
      {kBoxYesNo, WM_COMMAND, kResultYes, kResultYes},
  };
  for (const Case& c : cases) {
    int result;
    {
      BoxDriver driver([&c](HWND box) { PostMessageW(box, c.message, c.wParam, 0); });
      result = themedBox(nullptr, L"Text", L"Close", c.flags);
    }
    EXPECT_EQ(result, c.result) << c.flags << " " << c.message;
  }
  // A click on No: the button reports itself to the box.
  int result;
  {
    // Goes through the button, which then sends its own WM_COMMAND, while the rows above post that
    // message to the box directly.
    BoxDriver driver([](HWND box) { PostMessageW(GetDlgItem(box, kResultNo), BM_CLICK, 0, 0); });
    result = themedBox(nullptr, L"Text", L"Click", kBoxYesNo);
  }
  EXPECT_EQ(result, kResultNo);
}

TEST(ThemedBox, OwnerIsDisabledWhileShownAndBoxIsTopmostWithoutOne) {
  REQUIRE_DISPLAY();
  HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  // Each starts with the wrong answer, so the checks fail if the callback never ran.
  std::atomic<bool> ownerEnabledMeanwhile{true}, ownedBoxTopmost{true}, parentIsOwner{false};
  {
    BoxDriver driver([&](HWND box) {
      ownerEnabledMeanwhile = IsWindowEnabled(owner) != FALSE;
      ownedBoxTopmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      parentIsOwner = GetWindow(box, GW_OWNER) == owner;
      postKey(box, VK_ESCAPE);
    });
    themedBox(owner, L"Owned", L"Owner", kBoxOk);
  }
  EXPECT_FALSE(ownerEnabledMeanwhile);
  EXPECT_FALSE(ownedBoxTopmost);
  EXPECT_TRUE(parentIsOwner);
  EXPECT_TRUE(IsWindowEnabled(owner));  // enabled again afterwards
  DestroyWindow(owner);

  std::atomic<bool> topmost{false};
  {
    BoxDriver driver([&](HWND box) {
      topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      postKey(box, VK_ESCAPE);
    });
    themedBox(nullptr, L"Alone", L"Topmost", kBoxOk);
  }
  EXPECT_TRUE(topmost);
}

TEST(ThemedBox, LayoutOnScreen) {
  REQUIRE_DISPLAY();
  HDC screen = GetDC(nullptr);
  // The layout's sizes are meant for 96 dpi; MulDiv scales them to the screen, so 20 becomes 30 at
  // 144 dpi.
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  struct Seen {
    RECT client{};
    RECT buttonNo{};
    std::wstring caption;
    bool hasChildButtons = false;
  };
  auto look = [](unsigned flags, const std::wstring& text) {
    Seen seen;
    BoxDriver driver([&seen](HWND box) {
      GetClientRect(box, &seen.client);
      seen.caption = windowText(box);
      // A box without a No button leaves the rectangle empty.
      if (HWND no = GetDlgItem(box, kResultNo)) {
        GetWindowRect(no, &seen.buttonNo);
        // GetWindowRect gives screen coordinates; the rectangle is mapped as two points, its
        // corners, to compare with the client area.
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&seen.buttonNo), 2);
      }
      postKey(box, VK_ESCAPE);
    });
    themedBox(nullptr, text, L"Layout", flags);
    return seen;
  };
  // A short text still gets 240 (scaled) pixels; with the mark and margins.
  const Seen shortText = look(kBoxYesNo | kBoxIconWarning, L"Short.");
  EXPECT_EQ(shortText.caption, L"Layout");
  // Mark 36, gap 16, text 240 and two margins of 20 give 332 pixels at 96 dpi. The check allows 2
  // pixels for rounding.
  const int shortWidth = MulDiv(36 + 16 + 240 + 40, dpi, 96);
  EXPECT_NEAR(shortText.client.right, shortWidth, 2);
  // No is the last button: 96 wide and 20 from the edge, so its left side lies 116 from the right
  // at 96 dpi.
  EXPECT_EQ(shortText.buttonNo.left, shortText.client.right - MulDiv(96 + 20, dpi, 96));
  EXPECT_EQ(shortText.buttonNo.bottom, shortText.client.bottom - MulDiv(20, dpi, 96));

  // A long text wraps within 440 (scaled) pixels: the box grows down, not
  // wider, and without an icon there is no room for a mark.
  std::wstring longText;
  for (int i = 0; i < 40; ++i) longText += L"A rather long sentence that needs wrapping. ";
  const Seen longBox = look(kBoxOk, longText);
  // At 96 dpi the width lies above 280, the least for a box without a mark, and at most 480.
  EXPECT_LE(longBox.client.right, MulDiv(440 + 40, dpi, 96));
  EXPECT_GT(longBox.client.right, MulDiv(240 + 40, dpi, 96));
  EXPECT_GT(longBox.client.bottom, MulDiv(30 + 60 + 100, dpi, 96));
}

TEST(ThemedBox, QuitMessageEndsTheBoxAndIsPostedAgain) {
  REQUIRE_DISPLAY();
  // Taken here because the quit message must go to the thread that runs the box's loop, which is
  // this one.
  const DWORD thread = GetCurrentThreadId();
  int result;
  {
    BoxDriver driver([thread](HWND) { PostThreadMessageW(thread, WM_QUIT, 42, 0); });
    result = themedBox(nullptr, L"Quit", L"Quit", kBoxYesNo);
  }
  EXPECT_EQ(result, kResultCancel);  // nothing was chosen
  MSG msg;
  // Proves that the quit code survived, and also takes the message off the queue, where it would
  // end the next box shown on this thread.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 42u);
  EXPECT_EQ(FindWindowW(L"VantorDozoviThemedBox", nullptr), nullptr);  // destroyed
}
