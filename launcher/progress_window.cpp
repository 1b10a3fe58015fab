/*
 * Shows the progress window and drives a build or update run through it. runProgressWindow stores
 * the hooks, creates the window and starts a worker thread, then pumps messages until the window
 * is destroyed. The worker runs one hook and reports through posted messages: a refresh copies the
 * shared record into the controls, and the finish message lets endOfRun close the window or, after
 * a failed build, offer Retry. Controls are touched on the window's thread only, and the texts
 * shared with the worker are used under the record's lock. The exit code stays in the record for
 * the caller.
 */
#include "progress_window.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <chrono>
#include <mutex>

#include "build_pipeline.h"
#include "build_settings.h"
#include "game_start.h"
#include "install_log.h"
#include "launcher_palette.h"
#include "launcher_paths.h"
#include "main_flow.h"
#include "progress_state.h"
#include "progress_text.h"
#include "settings.h"
#include "text_utf.h"
#include "themed_box.h"
#include "update_check.h"

namespace {

constexpr wchar_t kWindowClass[] = L"VantorDozoviLauncher";
constexpr int kOpenLogId = 101;
constexpr int kCancelId = 102;
constexpr int kRetryId = 103;
constexpr UINT_PTR kClockTimer = 1;
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Resources kept for the life of the process.
struct WindowResources {
  HFONT body = nullptr;
  HFONT title = nullptr;
  HFONT log = nullptr;
  HBRUSH background = nullptr;
  HBRUSH panel = nullptr;
};

// The one progress window's controls.
struct Controls {
  HWND window = nullptr;
  HWND title = nullptr;
  HWND note = nullptr;
  HWND status = nullptr;
  HWND bar = nullptr;
  HWND time = nullptr;
  HWND log = nullptr;
  HWND retry = nullptr;
  HWND openLog = nullptr;
  HWND cancel = nullptr;
};

WindowResources resources;
Controls controls;
// Kept at file level because the worker thread and the window procedure take no parameter for it;
// set before either runs.
ProgressWindowHooks hooks;

// The steady clock keeps the elapsed time right when the system time is changed during a build.
std::int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double secondsSinceStart() { return (steadyNow() - progressState().startTime) / 1e9; }

// Takes positions and sizes in 96-dpi units and scales them: a width of 608 becomes 912 at 144
// dpi. controls.window and the record's dpi have to be set before the first call.
HWND createControl(const wchar_t* className, const wchar_t* text, DWORD style, int x, int y, int width, int height,
                   int id, HFONT font) {
  const int dpi = progressState().dpi;
  HWND control = CreateWindowExW(0, className, text, style | WS_CHILD | WS_VISIBLE, MulDiv(x, dpi, 96),
                                 MulDiv(y, dpi, 96), MulDiv(width, dpi, 96), MulDiv(height, dpi, 96), controls.window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

void setBarColour(COLORREF colour) { SendMessageW(controls.bar, PBM_SETBARCOLOR, 0, colour); }

void refreshWindow() {
  ProgressState& state = progressState();
  // Cleared first: any change from now on posts a new refresh.
  state.refresh = false;
  std::wstring status, log;
  int perMille;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    status = state.status;
    perMille = state.perMille;
    log = windowLogText(state.logRing);
  }
  SetWindowTextW(controls.status, status.c_str());
  SendMessageW(controls.bar, PBM_SETPOS, perMille, 0);
  SetWindowTextW(controls.log, log.c_str());
  // Setting the text puts the view back at the top. A step far larger than the log stops at its
  // last line, so the newest entry shows even when long lines wrap.
  SendMessageW(controls.log, EM_LINESCROLL, 0, 1000);
}

void updateTimeLabel() {
  const ProgressState& state = progressState();
  SetWindowTextW(controls.time, timeLabelText(state.updateMode, secondsSinceStart()).c_str());
}

// Runs the whole build or update on its own thread, so the window keeps answering. The result
// travels in the finish message's wParam.
DWORD WINAPI workerThread(void*) {
  ProgressState& state = progressState();
  const std::function<bool()>& work = state.updateMode ? hooks.runUpdate : hooks.runBuild;
  bool result = false;
  if (work) {
    result = work();
  } else {
    std::lock_guard<std::mutex> guard(state.lock);
    // Gives the failure box a sentence to show when there is no hook to run.
    state.lastError = "This version of the launcher cannot do this yet.";
  }
  // Posted, not sent: the worker does not wait, and endOfRun runs on the window's thread.
  PostMessageW(static_cast<HWND>(state.window.load()), kWorkerFinishedMessage, result ? 1 : 0, 0);
  return 0;
}

// Begins the first run and each retry alike, so everything the previous run left in the record or
// the controls is reset here, before the new thread can write to it.
void startWorker() {
  ProgressState& state = progressState();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.lastError.clear();
    state.failedStep.clear();
  }
  state.stop = false;
  // Set before the thread exists and cleared in endOfRun, so closing the window asks first for the
  // whole of the run.
  state.running = true;
  state.exitCode = 0;
  state.startTime = steadyNow();

  ShowWindow(controls.retry, SW_HIDE);
  SetWindowTextW(controls.cancel, L"Cancel");
  EnableWindow(controls.cancel, TRUE);
  SendMessageW(controls.bar, PBM_SETSTATE, PBST_NORMAL, 0);
  setBarColour(kColorProgress);
  // Ticks once a second to renew the time line, even while the worker reports nothing.
  SetTimer(controls.window, kClockTimer, 1000, nullptr);

  HANDLE thread = CreateThread(nullptr, 0, workerThread, nullptr, 0, nullptr);
  if (thread) {
    // Closing the handle does not end the thread; its end is learned from the finish message.
    CloseHandle(thread);
    return;
  }
  // Without a worker nothing would end the run: end it here as a failure.
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.lastError = "Could not start the worker thread (Windows error " + std::to_string(GetLastError()) + ")";
  }
  // Takes the same path as a failed worker, so endOfRun stops the timer and shows the error.
  PostMessageW(controls.window, kWorkerFinishedMessage, 0, 0);
}

// Handles the finish message on the window's thread. An update closes the window whatever its
// result, and so does a finished or stopped build; only a failed build leaves it open, with Retry.
void endOfRun(bool success) {
  ProgressState& state = progressState();
  // Cleared first, so that a close request from here on destroys the window without asking to
  // stop.
  state.running = false;
  KillTimer(controls.window, kClockTimer);
  // One last refresh shows what the worker wrote after the previous one.
  refreshWindow();
  updateTimeLabel();

  // Copied out so that the lock is not held while a message box waits for the user.
  std::string error, failedStep;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    error = state.lastError;
    failedStep = state.failedStep;
  }

  if (state.updateMode) {
    bool installed = false;
    // The installer starts only after a successful update run. It is handed the local error text,
    // which the box below shows if the start fails.
    if (success) installed = hooks.runInstaller ? hooks.runInstaller(error) : false;
    if (installed) {
      // The same code runLauncher returns when its own update check started an installer.
      state.exitCode = 10;
    } else if (!state.stop) {
      themedBox(controls.window, updateFailedText(error, buildSettings().releasePage), L"Vantor Deveda: update",
                MB_ICONWARNING);
    }
    DestroyWindow(controls.window);
    return;
  }

  if (success) {
    const double seconds = secondsSinceStart();
    SetWindowTextW(controls.status, builtStatusText(seconds).c_str());
    SendMessageW(controls.bar, PBM_SETPOS, 1000, 0);
    logLine("=== Built in " + toUtf8(formatMinutes(seconds)));
    flushLog();
    // Paints at once. The game start and DestroyWindow follow without a return to the message
    // loop, so the final status would otherwise not be drawn.
    RedrawWindow(controls.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // With --no-start the hook is not called and the code stays as it was; a missing hook counts
    // as a failed start.
    if (!state.noStart && !(hooks.startGame && hooks.startGame(controls.window))) state.exitCode = 3;
    DestroyWindow(controls.window);
    return;
  }

  if (state.stop) {  // stopped by the user: no failure message
    DestroyWindow(controls.window);
    return;
  }
  SendMessageW(controls.bar, PBM_SETSTATE, PBST_ERROR, 0);
  setBarColour(kColorError);
  ShowWindow(controls.retry, SW_SHOW);
  SetWindowTextW(controls.cancel, L"Close");
  // Set before the box opens and kept if the user then closes the window; a retry puts it back to
  // 0.
  state.exitCode = 2;
  themedBox(controls.window, buildFailedText(error, installLogPath(), failedStep), L"Vantor Deveda: the build stopped",
            MB_ICONERROR);
}

// Starts another run after a failed build. When the disc step failed, a new image has to be chosen
// first, since the same one would be tried again.
void retry() {
  ProgressState& state = progressState();
  if (state.running) return;  // one run at a time
  std::string failedStep;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    failedStep = state.failedStep;
  }
  if (failedStep == "disc") {
    if (!hooks.chooseDiscImage) return;
    const std::wstring chosen = hooks.chooseDiscImage(controls.window, discImagePath);
    // A cancelled choice leaves the window as it was, with Retry still on offer.
    if (chosen.empty()) return;
    discImagePath = chosen;
    saveIsoSetting(discImagePath);
  }
  startWorker();
}

// Serves the title bar's close button and the Cancel button. With no run going the window closes
// at once; otherwise the user is asked, and the window stays until the worker has ended.
void closeRequested() {
  ProgressState& state = progressState();
  if (!state.running) {
    DestroyWindow(controls.window);
    return;
  }
  // The run may have ended while the question was up.
  if (!confirmStop() || !state.running) return;
  // Set before the job is ended: runProcess looks at this flag once its child is gone and then
  // reports "stopped" instead of a failed program.
  state.stop = true;
  state.exitCode = 1;
  if (state.job) TerminateJobObject(static_cast<HANDLE>(state.job), 1);
  // The request cannot be repeated. The finish message still comes, and endOfRun then destroys the
  // window without a failure box.
  EnableWindow(controls.cancel, FALSE);
  SetWindowTextW(controls.status, L"Stopping...");
}

LRESULT drawButton(const DRAWITEMSTRUCT& item) {
  const bool pressed = item.itemState & ODS_SELECTED;
  const bool focused = item.itemState & ODS_FOCUS;
  const bool disabled = item.itemState & ODS_DISABLED;
  RECT rect = item.rcItem;
  HBRUSH face = CreateSolidBrush(pressed ? kColorPressed : kColorPanel);
  FillRect(item.hDC, &rect, face);
  DeleteObject(face);
  HBRUSH frame = CreateSolidBrush(focused ? kColorAccent : kColorButtonFrame);
  FrameRect(item.hDC, &rect, frame);
  // A second frame one pixel further in makes the focus mark two pixels wide.
  if (focused) {
    RECT inner = rect;
    InflateRect(&inner, -1, -1);
    FrameRect(item.hDC, &inner, frame);
  }
  DeleteObject(frame);
  wchar_t text[64] = {};
  GetWindowTextW(item.hwndItem, text, 64);
  HGDIOBJ oldFont = SelectObject(item.hDC, resources.body);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, disabled ? kColorDimText : kColorText);
  DrawTextW(item.hDC, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The device context is lent by the system, so it gets its own font back; the body font is
  // shared and stays alive.
  SelectObject(item.hDC, oldFont);
  return TRUE;
}

LRESULT CALLBACK progressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Ends the message loop in runProgressWindow.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_CLOSE: closeRequested(); return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kOpenLogId:
          // Writes out buffered lines first, so the opened file is up to date.
          flushLog();
          ShellExecuteW(nullptr, L"open", installLogPath().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
          return 0;
        // Goes through WM_CLOSE so that the button and the title bar ask the same question.
        case kCancelId: SendMessageW(window, WM_CLOSE, 0, 0); return 0;
        case kRetryId: retry(); return 0;
      }
      break;
    case WM_TIMER: updateTimeLabel(); return 0;
    // A read-only edit control sends this message as well, which is why the log is handled here.
    // The brush returned fills the control's background and stays owned by resources.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      HWND control = reinterpret_cast<HWND>(lParam);
      if (control == controls.log) {
        SetTextColor(dc, kColorText);
        SetBkColor(dc, kColorPanel);
        return reinterpret_cast<LRESULT>(resources.panel);
      }
      SetBkColor(dc, kColorBackground);
      SetTextColor(dc, control == controls.title                              ? kColorAccent
                       : control == controls.note || control == controls.time ? kColorDimText
                                                                              : kColorText);
      return reinterpret_cast<LRESULT>(resources.background);
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_BUTTON) return drawButton(*item);
      break;
    }
    case kRefreshMessage: refreshWindow(); return 0;
    case kWorkerFinishedMessage: endOfRun(wParam == 1); return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void createResources() {
  // The body font doubles as the mark that everything was made, so a second window reuses the set.
  if (resources.body) return;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  resources.body = CreateFontIndirectW(&font);
  LOGFONTW title = font;
  title.lfWeight = 600;
  // Font heights are usually negative, and the scaling keeps the sign: -12 becomes -16.
  title.lfHeight = font.lfHeight * 4 / 3;
  resources.title = CreateFontIndirectW(&title);
  LOGFONTW log = font;
  lstrcpynW(log.lfFaceName, L"Consolas", LF_FACESIZE);
  resources.log = CreateFontIndirectW(&log);
  resources.background = CreateSolidBrush(kColorBackground);
  resources.panel = CreateSolidBrush(kColorPanel);
}

// Builds the window and its controls and publishes it in the record. False means that the window
// itself could not be created; nothing has been published then.
bool createProgressWindow(HINSTANCE instance) {
  ProgressState& state = progressState();
  // Comes first, because the window size and each control are scaled by it.
  state.dpi = static_cast<int>(GetDpiForSystem());
  createResources();

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = progressWndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = resources.background;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // a second window in the process reuses the class

  // 640 by 430 is the inner area the controls are laid out in, 960 by 645 at 144 dpi.
  // AdjustWindowRect then adds the caption and borders, so the outer size is what gets centred.
  RECT rect{0, 0, MulDiv(640, state.dpi, 96), MulDiv(430, state.dpi, 96)};
  AdjustWindowRect(&rect, kWindowStyle, FALSE);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExW(0, kWindowClass,
                                state.updateMode ? L"Vantor Deveda: update" : L"Vantor Deveda: building the game",
                                kWindowStyle, left, top, width, height, nullptr, nullptr, instance, nullptr);
  if (!window) return false;
  // Handles of an earlier window are dropped, and the new one is set before createControl uses it
  // as the parent.
  controls = Controls{};
  controls.window = window;
  applyDarkTitleBar(window);

  // Rows start at 16 and are 608 wide, which leaves 16 on the right of 640 too.
  controls.title =
      createControl(L"STATIC", state.updateMode ? L"Updating Vantor Deveda" : L"Building Vantor Deveda from your disc",
                    0, 16, 14, 608, 26, 0, resources.title);
  controls.note =
      createControl(L"STATIC", hardwareNoteText.c_str(), SS_ENDELLIPSIS, 16, 44, 608, 20, 0, resources.body);
  controls.status = createControl(L"STATIC", L"", SS_ENDELLIPSIS, 16, 70, 608, 20, 0, resources.body);
  controls.bar = createControl(PROGRESS_CLASSW, L"", PBS_SMOOTH, 16, 94, 608, 20, 0, resources.body);
  controls.time = createControl(L"STATIC", L"", SS_ENDELLIPSIS, 16, 120, 608, 20, 0, resources.body);
  controls.log = createControl(L"EDIT", L"", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL, 16, 146, 608,
                               230, 0, resources.log);
  // The three buttons are 100 wide with gaps of 10, and the last ends at 624, level with the rows
  // above. Retry stays hidden until a build fails.
  controls.retry = createControl(L"BUTTON", L"Retry", BS_OWNERDRAW, 304, 388, 100, 28, kRetryId, resources.body);
  ShowWindow(controls.retry, SW_HIDE);
  controls.openLog = createControl(L"BUTTON", L"Open log", BS_OWNERDRAW, 414, 388, 100, 28, kOpenLogId, resources.body);
  controls.cancel = createControl(L"BUTTON", L"Cancel", BS_OWNERDRAW, 524, 388, 100, 28, kCancelId, resources.body);

  // An empty theme lets the bar's own colours apply.
  SetWindowTheme(controls.bar, L"", L"");
  setBarColour(kColorProgress);
  SendMessageW(controls.bar, PBM_SETBKCOLOR, 0, kColorPanel);
  // Matches perMille in the record, so its value is used as the position without scaling.
  SendMessageW(controls.bar, PBM_SETRANGE32, 0, 1000);
  SetWindowTheme(controls.log, L"DarkMode_Explorer", nullptr);

  // The flag is cleared before the window is published. Left set, it would make notifyWindow
  // believe a message was already waiting, and no refresh would be posted.
  state.refresh = false;
  state.window = window;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return true;
}

}  // namespace

// The real components behind the window; a caller can pass its own set to the other
// runProgressWindow instead.
ProgressWindowHooks defaultProgressWindowHooks() {
  ProgressWindowHooks defaults;
  defaults.runBuild = runSteps;
  defaults.chooseDiscImage = chooseDiscImage;
  defaults.startGame = startGame;
  defaults.runUpdate = updateWorker;
  defaults.runInstaller = runInstaller;
  return defaults;
}

bool runProgressWindow(void* instance) { return runProgressWindow(instance, defaultProgressWindowHooks()); }

// Blocks until the window is destroyed. True only means that the window was shown; how the run
// went is in the record's exit code.
bool runProgressWindow(void* instance, ProgressWindowHooks windowHooks) {
  hooks = std::move(windowHooks);
  if (!createProgressWindow(static_cast<HINSTANCE>(instance))) return false;
  startWorker();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Dialog keys are handled first, and a message used that way must not be dispatched again.
    if (IsDialogMessageW(controls.window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // From here on notifyWindow finds no window and posts nothing.
  progressState().window = nullptr;
  controls = Controls{};
  return true;
}

// Asks with No as the default button, so a stray Enter is not meant to end a long build.
bool confirmStop() {
  return themedBox(controls.window, stopQuestionText(progressState().updateMode), L"Vantor Deveda",
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Used without an owner before the build and with the progress window as owner on a retry. An
// empty result means that no file was chosen, and the callers then leave the stored path alone.
std::wstring chooseDiscImage(void* owner, const std::wstring& current) {
  wchar_t file[1040] = {};
  // Preselects the current image; at most 1039 characters fit beside the terminating null.
  lstrcpynW(file, current.c_str(), 1040);  // cut to fit
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<HWND>(owner);
  // Pairs of label and pattern, each ended by a null. The literal's own terminator supplies the
  // second null that closes the list.
  dialog.lpstrFilter = L"Disc images (*.iso)\0*.iso\0All files\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = 1040;
  dialog.lpstrTitle = L"Choose your Kestrune disc image (US, KRTV-63058)";
  // The last flag keeps the dialog from changing the process's current folder while the user
  // browses.
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) return {};
  return file;
}
