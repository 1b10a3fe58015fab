/*
 * Turns message-box flags into buttons, mark, answers and pixel positions by plain arithmetic,
 * without touching a window. The functions mask the same flags word independently and keep no
 * state. layoutBox takes its button count from boxButtons, so rectangle i belongs to button i.
 */
#include "themed_box_layout.h"

#include <algorithm>

namespace {
unsigned buttonBits(unsigned flags) { return flags & 0xF; }
unsigned iconBits(unsigned flags) { return flags & 0xF0; }
bool hasIcon(unsigned flags) {
  const unsigned icon = iconBits(flags);
  return icon == kBoxIconError || icon == kBoxIconQuestion || icon == kBoxIconWarning || icon == kBoxIconInformation;
}
}  // namespace

std::vector<BoxButton> boxButtons(unsigned flags) {
  switch (buttonBits(flags)) {
    case kBoxOkCancel: return {{kResultOk, L"OK"}, {kResultCancel, L"Cancel"}};
    case kBoxYesNo: return {{kResultYes, L"Yes"}, {kResultNo, L"No"}};
    default: return {{kResultOk, L"OK"}};
  }
}

wchar_t boxMark(unsigned flags) {
  switch (iconBits(flags)) {
    case kBoxIconError: return L'\u2718';
    case kBoxIconQuestion: return L'?';
    case kBoxIconWarning: return L'!';
    case kBoxIconInformation: return L'i';
    default: return 0;
  }
}

int closeResult(unsigned flags) {
  if (buttonBits(flags) == kBoxYesNo) return kResultNo;
  // A lone OK has button bits 0, and closing it counts as OK.
  return buttonBits(flags) != 0 ? kResultCancel : kResultOk;
}

int commandResult(unsigned flags, int commandId) {
  if (commandId == kResultCancel && buttonBits(flags) == kBoxYesNo) return kResultNo;
  return commandId;
}

int initialFocus(unsigned flags, int buttonCount) {
  return (flags & 0xF00) == kBoxSecondDefault && buttonCount >= 2 ? 1 : 0;
}

int moveFocus(int current, int buttonCount, int direction) {
  if (buttonCount <= 0) return current;
  // In C++ the remainder of a negative number is not positive, hence the added count: from 0 to
  // the left with two buttons, (-1 % 2 + 2) % 2 = 1.
  return ((current + direction) % buttonCount + buttonCount) % buttonCount;
}

int scaleByDpi(int value, int dpi) {
  // The system's MulDiv: rounded, halves away from zero.
  const long long product = static_cast<long long>(value) * dpi;
  // Half of 96 is added before the division: 5 at 144 dpi gives (720 + 48) / 96 = 8 for the exact
  // 7.5.
  return static_cast<int>(product >= 0 ? (product + 48) / 96 : (product - 48) / 96);
}

BoxLayout layoutBox(unsigned flags, int measuredWidth, int measuredHeight, int dpi) {
  const int margin = scaleByDpi(20, dpi);
  const int mark = hasIcon(flags) ? scaleByDpi(36, dpi) : 0;
  const int gap = hasIcon(flags) ? scaleByDpi(16, dpi) : 0;
  // The minimum leaves room for two buttons, which need 2 * 96 + 10 = 202 pixels at 96 dpi.
  const int textWidth = std::max(measuredWidth, scaleByDpi(240, dpi));
  const int textHeight = measuredHeight;
  const int content = std::max(textHeight, mark);
  const int buttonWidth = scaleByDpi(96, dpi), buttonHeight = scaleByDpi(30, dpi), spacing = scaleByDpi(10, dpi);

  BoxLayout layout;
  layout.clientWidth = mark + gap + textWidth + 2 * margin;
  layout.clientHeight = buttonHeight + 3 * margin + content;
  layout.mark = {margin, margin, mark, mark};
  // Text lower than the mark is centred beside it; taller text starts at the margin.
  layout.text = {margin + mark + gap, margin + (content - textHeight) / 2, textWidth, textHeight};
  const int count = static_cast<int>(boxButtons(flags).size());
  // Right-aligned: at 96 dpi, a client width of 280 and two buttons give x = 280 - 10 - 192 - 20 =
  // 58, and the second button ends at 260, one margin from the edge.
  int x = layout.clientWidth - (count - 1) * spacing - count * buttonWidth - margin;
  for (int i = 0; i < count; ++i, x += buttonWidth + spacing)
    layout.buttons.push_back({x, layout.clientHeight - buttonHeight - margin, buttonWidth, buttonHeight});
  return layout;
}
