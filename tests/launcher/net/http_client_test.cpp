/*
 * Tests httpDownload and splitUrl, the downloads against local servers whose routes decide how an
 * answer is framed, redirected, slowed or cut short. The fixture puts a 204800-byte body in the
 * served folder before each test, and get() downloads to `destination` while collecting the error
 * text and the progress fractions. The download obeys the global progressState().stop, so the
 * fixture clears it before and after each test.
 */
#include "http_client.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "file_io.h"
#include "net_fixture.h"
#include "progress_state.h"

namespace fs = std::filesystem;

namespace {

// 200 KiB, so that bodies take several reads and progress steps.
std::string body() {
  // The letters alone would repeat every 26 bytes; i / 1000 shifts them one further at each
  // thousand, so lost or swapped pieces show up in a comparison. Byte 1000 is 'h' (7001 % 26 = 7),
  // where the plain pattern would give 'g'.
  std::string bytes;
  for (int i = 0; i < 200 * 1024; ++i) bytes += static_cast<char>('a' + (i * 7 + i / 1000) % 26);
  return bytes;
}

class HttpDownload : public testing::Test {
 protected:
  void SetUp() override {
    serveFile("http/body.bin", content);
    progressState().stop = false;
  }
  void TearDown() override { progressState().stop = false; }

  // Clears the results first because tests call it several times. A limit of 0 sets no cap: the
  // whole body passes with it.
  bool get(const std::wstring& url, std::uint32_t timeoutMs = 0, std::uint64_t limit = 0) {
    error.clear();
    fractions.clear();
    return httpDownload(
        url, destination, [this](double f) { fractions.push_back(f); }, error, timeoutMs, limit);
  }

  const std::string content = body();
  // Must stay above `destination`, whose initializer calls folder.file(); members are initialized
  // in the order they are declared.
  TestFolder folder{"http"};
  std::wstring destination = folder.file(L"download.part");
  std::string error;
  std::vector<double> fractions;
};

// A port on 127.0.0.1 that nothing listens on.
unsigned short closedPort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `address` is still 0, so the system picks a free one, which getsockname then reads
  // back. listen() is never called, and the socket is closed before the number is used.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(s);
  return ntohs(address.sin_port);
}

}  // namespace

TEST_F(HttpDownload, BodiesArriveWholeWhateverTheFraming) {
  struct Case {
    const char* what;
    std::wstring url;
    bool progress;  // only an announced length gives fractions
  } cases[] = {
      {"Content-Length", serverUrl("/files/http/body.bin"), true},
      {"chunked", serverUrl("/chunked/http/body.bin"), false},
      {"no Content-Length, closed after the body", serverUrl("/nolength/http/body.bin"), false},
      {"302 to the second server", serverUrl("/redirect/http/body.bin"), true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(get(c.url)) << c.what << ": " << error;
    EXPECT_EQ(readFile(destination), content) << c.what;
    if (c.progress) {
      ASSERT_FALSE(fractions.empty()) << c.what;
      // With an announced length the last step must land on exactly 1.0, and the fractions may
      // never go backwards.
      EXPECT_DOUBLE_EQ(fractions.back(), 1.0) << c.what;
      EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << c.what;
    } else {
      EXPECT_TRUE(fractions.empty()) << c.what;
    }
  }
  // The redirect really went to the second server.
  EXPECT_GE(requestsFor("/second/http/body.bin"), 1);
}

TEST_F(HttpDownload, TheQueryStringReachesTheServer) {
  ASSERT_TRUE(get(serverUrl("/echo/releases?per_page=20&page=1"))) << error;
  EXPECT_EQ(readFile(destination), "/echo/releases?per_page=20&page=1");
}

TEST_F(HttpDownload, FailuresSayWhatHappened) {
  const std::wstring closed = L"http://127.0.0.1:" + std::to_wstring(closedPort()) + L"/files/http/body.bin";
  struct Case {
    const char* what;
    std::wstring url;
    std::string error;
    bool fileCreated;
  } cases[] = {
      {"not found", serverUrl("/status/404"), "the server answered 404", false},
      {"server error", serverUrl("/status/500"), "the server answered 500", false},
      {"missing file", serverUrl("/files/http/none.bin"), "the server answered 404", false},
      {"not a URL", L"tools/body.bin", "bad download address", false},
      {"another scheme", L"ftp://127.0.0.1/body.bin", "bad download address", false},
      {"host too long", L"http://" + std::wstring(300, L'h') + L"/x", "bad download address", false},
      {"nothing listens", closed, "no connection (Windows error 12029)", false},
      {"cut short", serverUrl("/short/http/body.bin"), "the download broke off after 102400 of 204800 bytes", true},
  };
  for (const Case& c : cases) {
    // Removes what an earlier case left, so that the existence check below speaks for this case
    // alone. Only the answer that breaks off halfway leaves a file; a bad address, a failed
    // connection or an error status is reported before one is created.
    fs::remove(destination);
    EXPECT_FALSE(get(c.url)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(fs::exists(destination), c.fileCreated) << c.what;
  }
}

TEST_F(HttpDownload, AFolderThatIsNotThereFailsAfterTheBody) {
  destination = folder.file(L"no such folder\\download.part");
  EXPECT_FALSE(get(serverUrl("/files/http/body.bin")));
  EXPECT_EQ(error, "could not write " + toUtf8(destination));
  // The body was read to its end before the write failure was reported.
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST_F(HttpDownload, StopBeforeTheFirstReadLeavesAnEmptyFile) {
  // Set before the request starts, yet the file is still expected: the flag takes effect after the
  // file is created and before any body byte is written.
  progressState().stop = true;
  EXPECT_FALSE(get(serverUrl("/files/http/body.bin")));
  EXPECT_EQ(error, "stopped");
  ASSERT_TRUE(fs::exists(destination));
  EXPECT_EQ(fs::file_size(destination), 0u);
  EXPECT_TRUE(fractions.empty());
}

TEST_F(HttpDownload, StopMidDownloadEndsAfterTheCurrentChunk) {
  error.clear();
  int calls = 0;
  // Called directly instead of through get(), because the progress callback itself has to raise
  // the stop flag.
  const bool ok = httpDownload(
      serverUrl("/slow/http/body.bin"), destination,
      [&calls](double) {
        if (++calls == 2) progressState().stop = true;
      },
      error, 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "stopped");
  // No further progress may be reported once the flag is up.
  EXPECT_EQ(calls, 2);
  const std::string partial = readFile(destination);
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), content.size());
  // What was written before the stop must be an unaltered beginning of the body.
  EXPECT_EQ(partial, content.substr(0, partial.size()));
}

TEST_F(HttpDownload, ALimitRefusesLongerAnswers) {
  // The limit is inclusive: 204800 bytes pass a limit of 204800 but not one of 204799. The refused
  // answer is chunked and announces no length, so the bytes have to be counted as they arrive.
  EXPECT_TRUE(get(serverUrl("/files/http/body.bin"), 0, content.size())) << error;
  EXPECT_FALSE(get(serverUrl("/chunked/http/body.bin"), 0, content.size() - 1));
  EXPECT_EQ(error, "the answer is larger than 204799 bytes");
}

TEST(SplitUrl, ReportsSchemeAndHostAsTheDownloadSeesThem) {
  struct Case {
    std::wstring url;
    bool ok;
    bool https;
    std::string host;
  } cases[] = {
      {L"https://example.org/releases/download/x.exe", true, true, "example.org"},
      {L"http://127.0.0.1:8080/a?b=c", true, false, "127.0.0.1"},
      {L"http://127.0.0.1@example.org/x", true, false, "example.org"},  // user info is not the host
      {L"HTTPS://LOCALHOST/x", true, true, "LOCALHOST"},
      {L"ftp://example.org/x", false, false, ""},
      {L"relative/path", false, false, ""},
  };
  for (const auto& c : cases) {
    UrlParts parts;
    EXPECT_EQ(splitUrl(c.url, parts), c.ok) << toUtf8(c.url);
    // For a refused address only the return value is checked, not what `parts` holds.
    if (!c.ok) continue;
    EXPECT_EQ(parts.https, c.https) << toUtf8(c.url);
    // The host comes without port or user info and keeps its letter case, so a caller comparing
    // hosts has to allow for "LOCALHOST".
    EXPECT_EQ(parts.host, c.host) << toUtf8(c.url);
  }
}
