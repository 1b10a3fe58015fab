// A running Steam and the question whether to close it, answered the way
// the user would in the themed box.
#include <gtest/gtest.h>

#include "../steam_fixture.h"
#include "gui_driver.h"
#include "shortcuts_file.h"
#include "steam_library.h"
#include "steam_shortcut.h"
#include "text_utf.h"
#include "themed_box_layout.h"

namespace fs = std::filesystem;

namespace {

std::string listWith(const std::vector<VdfNode>& entries) {
  std::string bytes;
  writeVdf({vdfMap("shortcuts", entries)}, bytes);
  return bytes;
}

// Answers the question box with the button, after checking its text.
class Answer {
 public:
  explicit Answer(int button)
      : driver_([this, button](HWND box) {
          caption_ = windowText(box);
          PostMessageW(box, WM_COMMAND, button, 0);
        }) {}
  const std::wstring& caption() const { return caption_; }

 private:
  std::wstring caption_;
  BoxDriver driver_;
};

}  // namespace

TEST(SteamQuestion, OkClosesSteamChangesTheListAndStartsSteamAgain) {
  REQUIRE_DISPLAY();
  FakeSteam steam({L"11"});
  TestFolder install("Vantor for Steam");
  const std::wstring program = install.file(L"Vantor Deveda.exe");
  const std::string before = listWith({newSteamShortcut("0", {"Other", "\"D:\\o.exe\"", "\"D:\\\"", "D:\\o.exe"})});
  putFile(steam.shortcuts(L"11"), before);
  ASSERT_TRUE(steam.start());

  std::wstring message;
  {
    Answer ok(kResultOk);
    EXPECT_EQ(addToSteam(program, L"Vantor Deveda", false, message), 0);
  }
  EXPECT_EQ(message,
            L"Vantor Deveda is now in your Steam library (under Non-Steam games).\n\nSteam is starting again.");
  // The fake wrote its old list back as it ended; the change came after.
  EXPECT_EQ(entriesOf(steam.shortcuts(L"11")),
            (std::vector<std::pair<std::string, std::string>>{{"0", "Other"}, {"1", "Vantor Deveda"}}));
  const std::vector<std::string> calls = steam.callsAtLeast(3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[1].find(" -shutdown"), std::string::npos) << calls[1];
  EXPECT_EQ(calls[2].find("-shutdown"), std::string::npos) << calls[2];
  EXPECT_EQ(steamProcessCount(), 1);  // started again

  // Cancel: Steam stays, nothing changes.
  const std::string added = fileBytes(steam.shortcuts(L"11"));
  {
    Answer cancel(kResultCancel);
    EXPECT_EQ(removeFromSteam(program, false, message), 1);
    EXPECT_EQ(cancel.caption(), L"Vantor Deveda: Steam");
  }
  EXPECT_EQ(message, L"Steam is open: nothing was changed. Close Steam and try again.");
  EXPECT_EQ(fileBytes(steam.shortcuts(L"11")), added);
  EXPECT_EQ(steam.calls().size(), 3u);
  EXPECT_EQ(steamProcessCount(), 1);
}
