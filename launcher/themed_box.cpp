/*
 * Shows a modal message box in a window class of its own and returns the chosen answer. themedBox
 * measures the text, takes the geometry from layoutBox, creates the window with its owner-drawn
 * buttons and pumps messages until the state's done flag is set. The window procedure reaches the
 * ThemedBoxState, which lives on themedBox's stack, through the window's user data; it paints from
 * that state and writes done and result into it. handleKey takes keys before dispatch and turns
 * Escape and Enter into WM_CLOSE and WM_COMMAND, so they end in the same code as the mouse.
 */
#include "themed_box.h"

#include "launcher_palette.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace {

constexpr wchar_t kBoxClass[] = L"VantorDozoviThemedBox";

struct ThemedBoxState {
  std::wstring text;
  std::wstring caption;
  unsigned flags = 0;
  // Stays the answer when the loop ends without a choice, for example on a quit message.
  int result = kResultCancel;
  bool done = false;
  int dpi = 96;
  HFONT bodyFont = nullptr;
  HFONT markFont = nullptr;
  HBRUSH background = nullptr;
  RECT textRect{};
  RECT markRect{};
  struct Button {
    int result;
    HWND window;
  };
  // In the order of boxButtons, so one index serves focusedButton, moveFocus and initialFocus
  // alike.
  std::vector<Button> buttons;
};

RECT toRect(const BoxRect& r) { return {r.left, r.top, r.left + r.width, r.top + r.height}; }

void paintBox(HWND window, ThemedBoxState* state) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  SetBkMode(dc, TRANSPARENT);
  const wchar_t mark = boxMark(state->flags);
  if (mark) {
    // The mask picks the icon bits; the question, warning and information marks share the accent
    // colour.
    const COLORREF color = (state->flags & 0xF0) == kBoxIconError ? kColorError : kColorAccent;
    HPEN pen = CreatePen(PS_SOLID, MulDiv(2, state->dpi, 96), color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The hollow brush makes Ellipse draw only the outline, leaving the erased background inside
    // the circle.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const RECT& m = state->markRect;
    Ellipse(dc, m.left, m.top, m.right, m.bottom);
    // The old objects go back first, because a pen still selected into a device context cannot be
    // deleted properly.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    HGDIOBJ oldFont = SelectObject(dc, state->markFont);
    SetTextColor(dc, color);
    RECT r = m;
    DrawTextW(dc, &mark, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }
  HGDIOBJ oldFont = SelectObject(dc, state->bodyFont);
  SetTextColor(dc, kColorText);
  RECT r = state->textRect;
  // The same wrapping flags as in themedBox's measurement, so that the lines break where they were
  // measured; DT_NOPREFIX shows an ampersand as it is.
  DrawTextW(dc, state->text.c_str(), static_cast<int>(state->text.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  EndPaint(window, &ps);
}

void drawButton(ThemedBoxState* state, const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  RECT r = item->rcItem;
  const bool pressed = item->itemState & ODS_SELECTED;
  const bool focused = item->itemState & ODS_FOCUS;
  // The control id is the button's answer, as themedBox passes it when creating the button, so OK
  // and Yes get the default face.
  const bool primary = item->CtlID == kResultOk || item->CtlID == kResultYes;
  HBRUSH face = CreateSolidBrush(pressed ? kColorPressed : primary ? kColorDefaultFace : kColorPanel);
  FillRect(dc, &r, face);
  DeleteObject(face);
  HBRUSH frame = CreateSolidBrush(focused ? kColorAccent : kColorButtonFrame);
  FrameRect(dc, &r, frame);
  // A second frame one pixel further in makes the focused button's border two pixels thick.
  if (focused) {
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    FrameRect(dc, &inner, frame);
  }
  DeleteObject(frame);
  wchar_t text[32] = {};
  GetWindowTextW(item->hwndItem, text, 32);
  HGDIOBJ oldFont = SelectObject(dc, state->bodyFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kColorText);
  DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK themedBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // This message carries the pointer given to CreateWindowExW. Messages that come before it find
  // no state and take the default route below.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* state = reinterpret_cast<ThemedBoxState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: paintBox(window, state); return 0;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, state->background);
      // Nonzero tells the system that the background is done; the window class itself has no
      // background brush.
      return 1;
    }
    case WM_DRAWITEM: drawButton(state, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_CLOSE:
      state->done = true;
      state->result = closeResult(state->flags);
      return 0;  // destroyed by themedBox, not here
    case WM_COMMAND:
      // A zero high word is a button click, and also what handleKey sends for Enter; other button
      // notifications go to the default handling.
      if (HIWORD(wParam) == 0) {
        state->done = true;
        state->result = commandResult(state->flags, LOWORD(wParam));
        return 0;
      }
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void registerBoxClass() {
  // The class is registered once per process, even when several threads open their first box at
  // the same time.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = themedBoxProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kBoxClass;
    RegisterClassExW(&wc);
  });
}

// The button that holds the focus, as an index, or -1.
int focusedButton(const ThemedBoxState& state) {
  HWND focus = GetFocus();
  for (size_t i = 0; i < state.buttons.size(); ++i)
    if (state.buttons[i].window == focus) return static_cast<int>(i);
  return -1;
}

// Keys of the modal loop; true when the key was handled here.
bool handleKey(HWND box, ThemedBoxState& state, WPARAM key) {
  const int count = static_cast<int>(state.buttons.size());
  const int focused = focusedButton(state);
  int direction = 0;
  switch (key) {
    // SendMessageW returns after the window procedure has run, so done is already set when the
    // loop tests it again.
    case VK_ESCAPE: SendMessageW(box, WM_CLOSE, 0, 0); return true;
    case VK_RETURN:
      // Without a focused button Enter is swallowed and the box stays open.
      if (focused >= 0) SendMessageW(box, WM_COMMAND, MAKEWPARAM(state.buttons[focused].result, 0), 0);
      return true;
    // GetKeyState sets the top bit while the key is down, which makes its result negative.
    case VK_TAB: direction = GetKeyState(VK_SHIFT) < 0 ? -1 : 1; break;
    case VK_RIGHT: direction = 1; break;
    case VK_LEFT: direction = -1; break;
    default: return false;
  }
  if (focused >= 0) SetFocus(state.buttons[moveFocus(focused, count, direction)].window);
  return true;
}

}  // namespace

void applyDarkTitleBar(void* window) {
  using SetAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  // The static is filled on the first call and the library stays loaded, so the function pointer
  // remains valid for later windows.
  static SetAttributeFn setAttribute = [] {
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    return dwm ? reinterpret_cast<SetAttributeFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
               : nullptr;
  }();
  if (!setAttribute || !window) return;
  HWND hwnd = static_cast<HWND>(window);
  const BOOL dark = TRUE;
  const COLORREF caption = kColorBackground, border = kColorBorder, text = kColorText;
  setAttribute(hwnd, 20, &dark, sizeof dark);        // immersive dark mode
  setAttribute(hwnd, 35, &caption, sizeof caption);  // caption colour
  setAttribute(hwnd, 34, &border, sizeof border);    // border colour
  setAttribute(hwnd, 36, &text, sizeof text);        // caption text colour
}

int themedBox(void* ownerWindow, const std::wstring& text, const std::wstring& caption, unsigned flags) {
  HWND owner = static_cast<HWND>(ownerWindow);
  ThemedBoxState state;
  state.text = text;
  state.caption = caption;
  state.flags = flags;
  HDC screen = GetDC(nullptr);
  state.dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const int dpi = state.dpi;

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  state.bodyFont = CreateFontIndirectW(&metrics.lfMessageFont);
  LOGFONTW markFont = metrics.lfMessageFont;
  // A negative height asks for the character height instead of the cell height: 20 pixels at 96
  // dpi, 30 at 144.
  markFont.lfHeight = -MulDiv(20, dpi, 96);
  markFont.lfWeight = 700;
  lstrcpynW(markFont.lfFaceName, L"Segoe UI Symbol", LF_FACESIZE);
  state.markFont = CreateFontIndirectW(&markFont);
  state.background = CreateSolidBrush(kColorBackground);

  // Measure the text word-wrapped within 440 (scaled) pixels.
  RECT measured = {0, 0, MulDiv(440, dpi, 96), 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, state.bodyFont);
  // DT_CALCRECT draws nothing; it sets the rectangle to the height of the wrapped text and the
  // width it needs.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  ReleaseDC(nullptr, dc);
  const BoxLayout layout = layoutBox(flags, measured.right - measured.left, measured.bottom - measured.top, dpi);
  state.markRect = toRect(layout.mark);
  state.textRect = toRect(layout.text);

  registerBoxClass();
  const DWORD style = WS_POPUPWINDOW | WS_DLGFRAME;
  // A box without an owner is topmost, so that it does not open behind other windows.
  const DWORD exStyle = WS_EX_DLGMODALFRAME | (owner ? 0 : WS_EX_TOPMOST);
  RECT frame = {0, 0, layout.clientWidth, layout.clientHeight};
  // Grows the client size by border and caption, because CreateWindowExW expects the outer size.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT around;
  if (owner && IsWindowVisible(owner))
    GetWindowRect(owner, &around);
  else
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  // Centres the box: a 500 pixel wide box on a work area from 0 to 1920 starts at (1920 - 500) / 2
  // = 710.
  const int x = around.left + (around.right - around.left - width) / 2;
  const int y = around.top + (around.bottom - around.top - height) / 2;

  auto release = [&] {
    DeleteObject(state.bodyFont);
    DeleteObject(state.markFont);
    DeleteObject(state.background);
  };
  HWND box = CreateWindowExW(exStyle, kBoxClass, caption.c_str(), style, x, y, width, height, owner, nullptr,
                             GetModuleHandleW(nullptr), &state);
  if (!box) {
    release();
    // The flags are the system's own style bits and the answers its own numbers, so callers can
    // treat this result like any other.
    return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  }
  applyDarkTitleBar(box);

  const std::vector<BoxButton> buttons = boxButtons(flags);
  for (size_t i = 0; i < buttons.size(); ++i) {
    const BoxRect& r = layout.buttons[i];
    HWND button =
        CreateWindowExW(0, L"BUTTON", buttons[i].text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, r.left, r.top,
                        r.width, r.height, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttons[i].result)),
                        GetModuleHandleW(nullptr), nullptr);
    // An owner-drawn button paints nothing itself; drawButton selects the body font from the
    // state.
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(state.bodyFont), FALSE);
    state.buttons.push_back({buttons[i].result, button});
  }
  const int focus = initialFocus(flags, static_cast<int>(state.buttons.size()));

  // Disabling the owner is what makes the box modal for it; the owner gets no mouse or keyboard
  // input until it is enabled below.
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(box, SW_SHOW);
  SetForegroundWindow(box);
  SetFocus(state.buttons[focus].window);

  MSG msg;
  bool quit = false;
  while (!state.done) {
    // The null window filter takes messages for all windows of this thread, so the others keep
    // painting while the box is open.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      break;
    }
    if (got == -1) break;
    // Only keys meant for the box or its buttons are looked at; a handled key is not dispatched,
    // so the button does not act on it a second time.
    if (msg.message == WM_KEYDOWN && (msg.hwnd == box || IsChild(box, msg.hwnd)) && handleKey(box, state, msg.wParam))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // This loop has consumed the quit message; posting it again with its exit code lets the caller's
  // own loop end too.
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));

  if (owner) {
    // Enabled before the box is destroyed: a disabled owner could not take the activation, and the
    // system would pick another window.
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  DestroyWindow(box);
  // Fonts and brush go after the window, which may use them for painting as long as it exists.
  release();
  return state.result;
}
