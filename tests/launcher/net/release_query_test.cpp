/*
 * Runs askForRelease against the local test server and checks the release it fills in, the error
 * texts and the time limit. Each query goes through the fixture's ask(), which passes the address
 * in VANTOR_UPDATE_URL and starts from an empty release and error. The launcher folder is a
 * temporary one, so the time stamp of the check lands there and can be inspected. Successes and
 * the failures in the table must both leave that stamp and nothing else in the updates folder.
 */
#include "release_query.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>

#include "file_io.h"
#include "launcher_paths.h"
#include "net_fixture.h"
#include "update_text.h"

namespace fs = std::filesystem;

namespace {

const std::string kDigest = "89abcdef0123456789abcdef0123456789abcdef0123456789abcdef01234567";

// Builds a list with one release, whose only varying part is the installer address. Version,
// digest and size are fixed, so the tests can compare them with constants.
std::string releases(const std::string& installerUrl) {
  return R"([{"tag_name":"v0.2.0","draft":false,"body":"Fixes","assets":[{"name":"Vantor-Deveda-Setup-0.2.0.exe",)"
         R"("digest":"sha256:)" +
         kDigest + R"(","size":2048,"browser_download_url":")" + installerUrl + R"("}]}])";
}

class ReleaseQuery : public testing::Test {
 protected:
  void SetUp() override { launcherDir = folder.wide(); }
  // The variable belongs to the whole process, so without this the address would carry over into
  // the next test.
  void TearDown() override { SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", nullptr); }

  bool ask(const std::wstring& url, int timeoutMs = 4000) {
    SetEnvironmentVariableW(L"VANTOR_UPDATE_URL", url.c_str());
    error.clear();
    // Starting from a blank release keeps values of an earlier query from satisfying the checks of
    // this one.
    release = update::Release{};
    return askForRelease(release, timeoutMs, error);
  }
  // Only the stamp is left in the updates folder, and it is fresh.
  void expectOnlyAFreshStamp(const char* what) {
    // Collects every name in the folder, so a leftover temporary or downloaded file fails the
    // comparison as well as a missing stamp does.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path() / "updates"))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"last-check.txt"}) << what;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(now - lastCheckTime(readFile(lastCheckPath())), 5) << what;
  }

  TestFolder folder{"release query"};
  update::Release release;
  std::string error;
};

}  // namespace

TEST_F(ReleaseQuery, AnswersWithTheChosenRelease) {
  const std::string installer = toUtf8(serverUrl("/files/update/Vantor-Deveda-Setup-0.2.0.exe"));
  serveFile("query/one.json", releases(installer));
  // A replaced address on this PC lifts the download-prefix rule, for any
  // spelling of the loopback host.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    std::wstring url = serverUrl("/files/query/one.json");
    url.replace(url.find(L"127.0.0.1"), 9, fromUtf8(host));
    ASSERT_TRUE(ask(url)) << host << ": " << error;
    EXPECT_EQ(release.version, "0.2.0");
    EXPECT_EQ(release.installerUrl, installer);
    EXPECT_EQ(release.sha256, kDigest);
    EXPECT_EQ(release.size, 2048u);
    expectOnlyAFreshStamp(host.c_str());
  }
  // With a local query address an https installer elsewhere is accepted.
  serveFile("query/mirror.json", releases("https://mirror.example.net/Vantor-Deveda-Setup-0.2.0.exe"));
  EXPECT_TRUE(ask(serverUrl("/files/query/mirror.json"))) << error;
}

TEST_F(ReleaseQuery, FailuresSayWhy) {
  serveFile("query/empty.json", "[]");
  serveFile("query/broken.json", "[{\"tag_name\":\"v9\",");
  serveFile("query/plain.json", releases("http://mirror.example.net/Vantor-Deveda-Setup-0.2.0.exe"));
  serveFile("query/ftp.json", releases("ftp://mirror.example.net/Vantor-Deveda-Setup-0.2.0.exe"));
  // Two brackets around the limit's worth of spaces give 4194306 bytes, two over the limit. Apart
  // from its length this is a valid empty list, so the error shows that the size was checked
  // first.
  serveFile("query/huge.json", "[" + std::string(kReleaseListLimit, ' ') + "]");
  struct Case {
    const char* what;
    std::wstring url;
    std::string error;
  } cases[] = {
      {"not found", serverUrl("/status/404"), "the server answered 404"},
      {"empty list", serverUrl("/files/query/empty.json"), "no release with an installer was found"},
      {"not JSON", serverUrl("/files/query/broken.json"), "no release with an installer was found"},
      {"list too long", serverUrl("/files/query/huge.json"), "the answer is larger than 4194304 bytes"},
      {"installer over plain http elsewhere", serverUrl("/files/query/plain.json"),
       "the release's installer is not offered over https: http://mirror.example.net/Vantor-Deveda-Setup-0.2.0.exe"},
      {"installer address that cannot be split", serverUrl("/files/query/ftp.json"),
       "the release points to another site: ftp://mirror.example.net/Vantor-Deveda-Setup-0.2.0.exe"},
      {"query over plain http elsewhere", L"http://vd-update-fixture.invalid/releases",
       "the update address must use https (plain http only on this PC): http://vd-update-fixture.invalid/releases"},
      // Too long to be the address: the built-in one is asked instead (its
      // test value is https on 127.0.0.1, where nothing listens on 443).
      {"replacement of 1024 characters", L"http://127.0.0.1/" + std::wstring(1024 - 17, L'x'),
       "no connection (Windows error 12029)"},
  };
  for (const Case& c : cases) {
    // Deleting the folder first proves that this very query wrote the stamp, even though it
    // failed.
    fs::remove_all(folder.path() / "updates");
    EXPECT_FALSE(ask(c.url)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    expectOnlyAFreshStamp(c.what);
  }
}

TEST_F(ReleaseQuery, ASilentServerIsGivenUpAfterTheTimeOut) {
  // The steady clock is not moved by changes to the system time, so the measured wait stays
  // reliable.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ask(serverUrl("/silent"), 1000));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(error, "GitHub did not answer in time");
  // The lower bound shows that the full second was granted; the upper one leaves two seconds of
  // slack for a busy machine.
  EXPECT_GE(waited.count(), 1000);
  EXPECT_LT(waited.count(), 3000);
}
