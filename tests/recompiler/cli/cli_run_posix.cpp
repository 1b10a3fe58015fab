/*
 * Starts the program as a child through fork and execv, with /dev/null as its input and a pipe
 * each for output and errors. runTrnsp prepares strings and pipes before the fork, drain then
 * collects both streams until they end, and the child is reaped last for its status.
 */
#include "cli_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "cli_fixture.h"

namespace {

// Reads both pipes to their end, whichever has data first, so a child
// that fills one of them never waits on the other.
void drain(int outFd, int errFd, std::string* out, std::string* err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor, which marks a finished pipe. Testing for any event, not
      // just POLLIN, lets a hang-up without data reach read, whose 0 ends that pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

CliResult runTrnsp(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
  CliResult result;
  std::filesystem::create_directories(dir);
  const std::string program = trnspProgram().string();
  const std::string folder = dir.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  // The child's originals close at exec, while the copies dup2 makes on 0, 1 and 2 lack the flag
  // and stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0 ||
        chdir(folder.c_str()) != 0) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // A pipe ends for its reader once no write end is open, so drain would wait for ever if the
  // parent kept these.
  close(outPipe[1]);
  close(errPipe[1]);
  if (child < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
  }
  drain(outPipe[0], errPipe[0], &result.out, &result.err);
  int raw = 0;
  while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {}
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

std::string platformText(const std::string& text) { return text; }
