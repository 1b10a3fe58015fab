// The themed message box's geometry, buttons and answers, apart from the
// window that shows them. Flags are the system message-box style bits:
// buttons in bits 0-3, icon in bits 4-7, default button in bits 8-11.
#pragma once

#include <string>
#include <vector>

constexpr unsigned kBoxOk = 0x0, kBoxOkCancel = 0x1, kBoxYesNo = 0x4;
constexpr unsigned kBoxIconError = 0x10, kBoxIconQuestion = 0x20, kBoxIconWarning = 0x30, kBoxIconInformation = 0x40;
constexpr unsigned kBoxSecondDefault = 0x100;
constexpr int kResultOk = 1, kResultCancel = 2, kResultYes = 6, kResultNo = 7;

struct BoxButton {
  int result;  // also the button's command id
  const wchar_t* text;
};

struct BoxRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const BoxRect&) const = default;
};

struct BoxLayout {
  int clientWidth = 0, clientHeight = 0;
  BoxRect mark;  // empty size without an icon
  BoxRect text;
  std::vector<BoxRect> buttons;
};

// "OK"/"Cancel", "Yes"/"No", or "OK" alone.
std::vector<BoxButton> boxButtons(unsigned flags);
// The mark drawn for the icon bits, or 0 for none.
wchar_t boxMark(unsigned flags);
// What closing the box (Escape, the close button) answers.
int closeResult(unsigned flags);
// What a button's command answers: Cancel in a Yes/No box reads as No.
int commandResult(unsigned flags, int commandId);
// Index of the button that has the focus first.
int initialFocus(unsigned flags, int buttonCount);
// Tab/Right (+1) and Shift+Tab/Left (-1) move cyclically.
int moveFocus(int current, int buttonCount, int direction);

int scaleByDpi(int value, int dpi);  // value x dpi / 96, rounded
// measuredWidth/Height: the text measured word-wrapped in a rectangle
// scaleByDpi(440) wide with the body font.
BoxLayout layoutBox(unsigned flags, int measuredWidth, int measuredHeight, int dpi);
