/*
 * Starts a program as a child process, feeds it, collects what it prints and reports how it ended.
 * RunYurn opens the terminal and the pipe before fork, so both processes hold them, and each side
 * then closes the ends it does not use. In the parent, one thread serves the pipe and another the
 * terminal, while the main loop polls for exit, signal condition and timeout. Output that does not
 * go to the terminal lands in files of a ScratchDir, read back with ReadBytes once the child is
 * gone.
 */
#include "helpers/run_yurn.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "yurn-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, so it needs the string's own writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error code, remove_all reports a failed removal instead of throwing out of the
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::filesystem::path SharedDir() { return YURN_SHARED_DIR; }

YurnRun RunYurn(const std::vector<std::string>& args, const YurnOptions& options) {
  ScratchDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  std::vector<std::string> argvText = {options.program.empty() ? std::string(YURN_PROGRAM) : options.program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argvText, which must not change or grow until execv has used them.
  for (std::string& text : argvText) argv.push_back(text.data());
  argv.push_back(nullptr);

  const bool usesTerminal = options.stderrTerminal || options.stdinTerminal || options.stdoutTerminal;
  int terminal = -1;  // the pseudo-terminal's controlling side
  int terminalSide = -1;
  if (usesTerminal && openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  if (usesTerminal) {
    termios settings;
    tcgetattr(terminalSide, &settings);
    // With output processing on, "\n" would arrive as "\r\n", and ExpectError's search for the
    // message followed by "\n" would miss it.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the text as written, line ends included
    tcsetattr(terminalSide, TCSANOW, &settings);
  }
  int stdinPipe[2] = {-1, -1};
  if (options.stdinBytes && pipe(stdinPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Ignored signals stay ignored across execv, and an earlier run with piped input leaves
    // SIGPIPE ignored in this process.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // If the child kept its copy of the write end, its standard input would not reach end of file.
    if (options.stdinBytes) close(stdinPipe[1]);
    if (usesTerminal) close(terminal);
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(127);
    const char* inName = options.stdinFile.empty() ? "/dev/null" : options.stdinFile.c_str();
    // The terminal wins over piped bytes, and those win over a file.
    const int in = options.stdinTerminal ? terminalSide : options.stdinBytes ? stdinPipe[0] : open(inName, O_RDONLY);
    const int out = options.stdoutTerminal ? terminalSide : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = options.stderrTerminal ? terminalSide : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Closed only after the capture file was created, so ReadBytes still finds an (empty) file
    // afterwards.
    if (options.stdoutClosed) close(1);
    if (options.addressSpaceLimit != 0 && kAddressSpaceLimits) {
      const rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails; the run then shows up as an exit with code 127.
    _exit(127);
  }

  std::string terminalText;
  std::thread terminalReader;
  if (usesTerminal) {
    // While this process held the program's side open, the reader would not see the end.
    close(terminalSide);
    // Reads until the program's side is closed by its exit (EIO on Linux).
    terminalReader = std::thread([fd = terminal, &terminalText] {
      char buffer[4096];
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) terminalText.append(buffer, static_cast<size_t>(got));
      close(fd);
    });
  }
  std::thread feeder;
  if (options.stdinBytes) {
    close(stdinPipe[0]);
    // A program that stops reading early closes the pipe: the write fails instead of raising SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    feeder = std::thread([fd = stdinPipe[1], &bytes = *options.stdinBytes] {
      // One write may take only part of the bytes, so the loop goes on from done; an empty string
      // just closes the pipe.
      for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) break;
        done += static_cast<size_t>(written);
      }
      close(fd);
    });
  }

  YurnRun run;
  struct rusage usage = {};
  bool signalSent = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  for (;;) {
    const pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    if (options.signal != 0 && !signalSent && options.sendSignalWhen && options.sendSignalWhen()) {
      // The child has not been reaped yet, so its process id cannot belong to another process.
      kill(child, options.signal);
      signalSent = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Blocks until the killed child is reaped; exited, exitCode and signal then keep their
      // defaults, and only timedOut tells what happened.
      wait4(child, &status, 0, &usage);
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Both threads use data of this call, so they must end before terminalText is read or the
  // function returns.
  if (feeder.joinable()) feeder.join();
  if (terminalReader.joinable()) terminalReader.join();
  if (!run.timedOut) {
    if (WIFEXITED(status)) {
      run.exited = true;
      run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      run.signal = WTERMSIG(status);
    }
  }
  run.out = options.stdoutTerminal ? "" : ReadBytes(outPath);
  run.err = options.stderrTerminal ? terminalText : ReadBytes(errPath);
  run.terminal = terminalText;
  // Linux gives ru_maxrss in KiB, so no conversion is needed.
  run.peakKiB = static_cast<uint64_t>(usage.ru_maxrss);
  return run;
}
