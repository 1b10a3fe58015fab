// Child processes of the build: command lines as a real child's C runtime
// splits them, output lines across read boundaries, failure texts, and a
// stop that ends the child and everything it started.
#include "process_runner.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "fake_child_fixture.h"
#include "job_object.h"
#include "progress_state.h"
#include "test_folder.h"
#include "text_utf.h"

namespace {

// Gives each test its own build job and a lowered stop flag, since both live in the shared
// progress state. The flag is lowered again afterwards because a raised one turns even a
// successful run into a failure.
class ProcessRunner : public testing::Test {
 protected:
  void SetUp() override {
    progressState().stop = false;
    createBuildJob();
  }
  void TearDown() override {
    progressState().stop = false;
    closeBuildJob();
  }

  // Runs the fake with the script; the lines it printed come back.
  std::vector<std::string> linesOf(const std::string& script) {
    // The script decides what the child prints, so it must be in place before the run starts.
    child.script(script);
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(runProcess(
        child.path().wstring(), {}, folder.wide(), [&](const std::string& line) { lines.push_back(line); }, error,
        false))
        << error;
    return lines;
  }

  // The blanks in this name and in "bin dir" make each run of the fake depend on a correctly
  // quoted program path.
  TestFolder folder{"runner with blank"};
  // Must stay below folder: members are initialised in the order of their declaration, and this
  // path is built from the folder's.
  FakeChild child{folder.path() / "bin dir" / "python.exe"};
};

}  // namespace

// An argument is put in quotes when it is empty or holds a blank, a tab or a quote. Backslashes
// then matter only in front of a quote: n of them before a literal quote become 2n + 1, and n at
// the end become 2n, so that the closing quote still closes.
TEST(QuoteArg, FollowsTheRulesThatTheSplitterUndoes) {
  struct Case {
    std::wstring argument, quoted;
  } cases[] = {
      {L"plain", L"plain"},
      {L"C:\\no\\blank\\", L"C:\\no\\blank\\"},  // backslashes outside quotes are literal
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"tab\there", L"\"tab\there\""},
      {L"C:\\with blank\\", L"\"C:\\with blank\\\\\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"two\\\\\"quote", L"\"two\\\\\\\\\\\"quote\""},  // 2 backslashes before a quote: 5
      {L"line\nend", L"line\nend"},                      // other white space does not quote
  };
  for (const Case& c : cases) EXPECT_EQ(quoteArg(c.argument), c.quoted) << toUtf8(c.argument);
}

TEST_F(ProcessRunner, ArgumentsArriveUnchangedThroughTheChildsOwnSplitter) {
  // These are the arguments a splitter easily damages: an empty one that could vanish, backslashes
  // at the end that could swallow the closing quote, backslashes before a quote, and letters
  // outside ASCII.
  const std::vector<std::wstring> arguments = {L"",
                                               L"plain",
                                               L"a b",
                                               L"C:\\dir with blank\\",
                                               L"C:\\no blank\\\\\\",
                                               L"say \"hi\"",
                                               L"back\\\\\"slash",
                                               L"\\\"",
                                               L"tab\tin",
                                               L"new\nline",
                                               L"-DVALUE=C:/a b/c.exe",
                                               L"\u00fcn\u00efc\u00f8d\u00e9 \u6f22"};
  std::string error;
  ASSERT_TRUE(runProcess(child.path().wstring(), arguments, folder.wide(), nullptr, error, false)) << error;
  const std::vector<FakeCall> calls = child.calls();
  // The two size checks end the test on a mismatch, because the indexing below would otherwise run
  // out of range.
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(calls[0].args[i], toUtf8(arguments[i])) << i;
  // The raw line is compared as well, which ties commandLine to what the child really received.
  EXPECT_EQ(calls[0].line, toUtf8(commandLine(child.path().wstring(), arguments)));
  EXPECT_EQ(fromUtf8(calls[0].cwd), folder.wide());
}

TEST(LineSplitter, CutsAtEveryLineEndWhereverTheBlocksEnd) {
  // A cut at 4 leaves the CR in one block and its LF in the next, which must not produce an extra
  // line. The empty line after "two" is dropped, and "three" has no line end, so only finish can
  // deliver it.
  const std::string stream = "one\r\ntwo\n\nthree";
  const std::vector<std::string> expected = {"one", "two", "three"};
  // Every way of cutting the stream into three blocks.
  for (size_t a = 0; a <= stream.size(); ++a) {
    // Starting b at a includes empty blocks, which must change nothing.
    for (size_t b = a; b <= stream.size(); ++b) {
      std::vector<std::string> lines;
      const LineCallback collect = [&](const std::string& line) { lines.push_back(line); };
      LineSplitter splitter;
      splitter.feed(stream.data(), a, collect);
      splitter.feed(stream.data() + a, b - a, collect);
      splitter.feed(stream.data() + b, stream.size() - b, collect);
      splitter.finish(collect);
      EXPECT_EQ(lines, expected) << "cut at " << a << " and " << b;
    }
  }
}

// The pauses between writes let the reader see the pieces separately, so a CR and its LF, or the
// halves of a line, can arrive in different reads.
TEST_F(ProcessRunner, OutputOfARealChildBecomesLines) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> lines;
  } cases[] = {
      {"line ends in separate writes",
       "out one%0D\nsleep 30\nout %0Atwo%0A\nsleep 30\nout %0Athree\n",
       {"one", "two", "three"}},
      {"standard error joins standard output", "out a%0A\nerr b%0D%0A\nout c\n", {"a", "b", "c"}},
      {"only line ends", "out %0D%0A%0A%0D\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(linesOf(c.script), c.lines) << c.what;

  // One line far longer than a read block, without a line end.
  const std::vector<std::string> lines = linesOf("repeat 20000 x\n");
  // A single line shows that text is gathered over several reads and handed over when the output
  // ends.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(20000, 'x'));
}

TEST_F(ProcessRunner, FailuresBecomeSentences) {
  struct Case {
    const char* what;
    std::string script;
    std::wstring executable;  // empty: the fake
    std::string error;
  } cases[] = {
      {"exit code", "exit 3\n", L"", "python.exe failed (exit code 3)"},
      {"access violation", "exit 0xC0000005\n", L"", "python.exe failed (exit code 3221225477)"},
      {"missing program", "", folder.file(L"no such.exe"), "could not start no such.exe (Windows error 2)"},
  };
  // The sentences name the file without its folder. Exit codes appear as unsigned decimals, so
  // 0xC0000005 becomes 3221225477 and not a negative number.
  for (const Case& c : cases) {
    child.script(c.script);
    std::string error;
    EXPECT_FALSE(runProcess(c.executable.empty() ? child.path().wstring() : c.executable, {}, folder.wide(), nullptr,
                            error, false))
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }

  // A child that succeeds after the user stopped the build.
  child.script("");
  // The stop flag outranks the exit code: the child ends normally, yet the run counts as failed.
  progressState().stop = true;
  std::string error;
  EXPECT_FALSE(runProcess(child.path().wstring(), {}, folder.wide(), nullptr, error, false));
  EXPECT_EQ(error, "stopped");
}

TEST_F(ProcessRunner, StopEndsTheChildAndItsGrandchildThroughTheJob) {
  // The child would sleep for two minutes, far longer than the test needs to reach the stop.
  child.script("grandchild\nout started%0A\nsleep 120000\n");
  std::string error;
  // Starts as true so that the false expected at the end must come from runProcess.
  std::atomic<bool> result{true};
  // runProcess returns only after the child has ended, so it needs a thread of its own while this
  // one watches and stops it.
  std::thread worker([&] { result = runProcess(child.path().wstring(), {}, folder.wide(), nullptr, error, false); });

  unsigned long grandchild = 0;
  // Waits up to 20 seconds, 2000 times 10 ms, for the grandchild to report its process id.
  for (int i = 0; i < 2000 && (grandchild = child.grandchildPid()) == 0; ++i) Sleep(10);
  ASSERT_NE(grandchild, 0u) << "the grandchild did not start";
  const std::vector<FakeCall> calls = child.calls();
  ASSERT_EQ(calls.size(), 1u);

  // Both run inside the build's job.
  for (unsigned long pid : {calls[0].pid, grandchild}) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    ASSERT_NE(process, nullptr) << pid;
    BOOL inJob = FALSE;
    EXPECT_TRUE(IsProcessInJob(process, static_cast<HANDLE>(progressState().job), &inJob));
    EXPECT_TRUE(inJob) << pid;
    CloseHandle(process);
  }

  // What the window does when the user confirms the stop.
  progressState().stop = true;
  // The flag has to be raised before this call. The worker wakes as soon as the child dies, and
  // with the flag still down it could report exit code 1 instead of "stopped".
  TerminateJobObject(static_cast<HANDLE>(progressState().job), 1);
  // error is a plain string written by the worker, so it may be read only after the join.
  worker.join();

  EXPECT_FALSE(result);
  EXPECT_EQ(error, "stopped");
  EXPECT_TRUE(processEnded(calls[0].pid)) << "the child still runs";
  EXPECT_TRUE(processEnded(grandchild)) << "the grandchild still runs";
}
