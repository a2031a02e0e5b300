// Segmented captures: the frame ranges, the children of --jobs and their progress, the join.
#include "app/capture_jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <dirent.h>
#include <sched.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/capture.h"
#include "app/options.h"
#include "app/show_end.h"
#include "app/show_files.h"
#include "app/source_show.h"
#include "audio/module_length.h"
#include "platform/platform.h"
#include "audio/capture_clock.h"
#include "audio/wav_export.h"
#include "project/loader.h"
#include "project/timeline.h"  // the clips the show end is found from

// Splits one capture into contiguous frame ranges, renders the ranges in child copies of this
// program, and joins the video parts with one audio track; PNG captures need no join. The total
// frame count is settled before anything starts, because the ranges, the children's arguments, the
// audio length and the mux all derive from it. A Segment carries its child's pid and report pipe
// from spawn to exit, and a single poll loop drives them all. After a failure or a stop signal,
// the descendants are killed before unfinished parts are removed. The join works from the parts on
// disk and recomputes the total from its own options.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Serves both as the poll timeout and as the least gap between progress lines, so a stop signal is
// looked at about four times a second even when no child reports.
constexpr auto kProgressEvery = std::chrono::milliseconds(250);
// The spawn places the pipe on this number and --report-fd tells the child the same number, so
// both must come from here.
constexpr int kReportFd = 3;  // where a child writes its frame counts

// pid and report go back to -1 once the poll loop has seen the pipe close and reaped the child.
// Cleanup relies on report >= 0 to find pipes that are still open.
struct Segment {
  int k = 0;
  FrameRange range;
  std::string part;     // video part file, or the PNG folder
  std::string log;      // the child's standard output and error
  pid_t pid = -1;
  int report = -1;      // read end of its count pipe
  // A running total, not a sum of increments: readReport overwrites it with the latest number.
  int64_t done = 0;     // frames it has reported
  // Digits of a count whose newline has not arrived yet; 32 bytes hold any 64-bit decimal and its
  // terminator.
  char pending[32] = {};
  size_t pendingLength = 0;
  bool finished = false;  // exited with 0
};

bool isLosslessContainer(const std::string& out) {
  std::string ext = fs::path(out).extension().string();
  // tolower is undefined for negative values, hence the step through unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mkv";
}

// An empty path stays empty because an empty show folder means the embedded show. The rest is
// normalised by text alone, so the output need not exist yet.
std::string absolutePath(const std::string& path) { return path.empty() ? path : fs::absolute(path).lexically_normal().string(); }

// A file that is not there is no error, so callers can pass names that may never have been
// created.
void removeQuietly(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

// The last non-empty lines of a child's log: what it said when it failed.
std::string logTail(const std::string& path, size_t maxLines) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    // Bounds memory for a long log: past 64 KiB just the last 16 KiB are kept, which is ample for
    // the few lines wanted.
    if (text.size() > 64 * 1024) text.erase(0, text.size() - 16 * 1024);
  }
  std::fclose(f);
  // Progress lines end in carriage returns; keep what the last one left.
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else if (c == '\r') {
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::string tail;
  // With 5 lines and maxLines 3 this starts at index 2; with fewer lines than maxLines it starts
  // at 0.
  for (size_t i = lines.size() > maxLines ? lines.size() - maxLines : 0; i < lines.size(); ++i)
    tail += (tail.empty() ? "" : "\n") + lines[i];
  return tail;
}

// Expects a status filled in by waitpid. Callers test for the -1 of waitStatus first and say
// "lost" instead.
std::string exitText(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                                  strsignal(WTERMSIG(status)) + ")";
  return "stopped";
}

std::string selfExecutable() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

// The environment of a child: ours, with LP_NUM_THREADS added unless it is already set.
std::vector<std::string> childEnvironment(int rasterThreads) {
  std::vector<std::string> env;
  bool set = false;
  for (char** e = environ; e && *e; ++e) {
    env.emplace_back(*e);
    // The 15 characters include the '=', so a variable whose name merely begins the same way does
    // not count as set.
    if (std::strncmp(*e, "LP_NUM_THREADS=", 15) == 0) set = true;
  }
  if (!set) env.push_back("LP_NUM_THREADS=" + std::to_string(rasterThreads));
  return env;
}

// On success s owns the child's pid and the read end of the pipe; on failure no descriptor stays
// open and pid is -1. args must already hold argv[0].
bool startSegment(const std::string& exe, const std::vector<std::string>& args, const std::vector<std::string>& env,
                  Segment& s, std::string* error) {
  int fds[2];
  // Close-on-exec on both ends keeps later children from inheriting this pipe. A stray copy of a
  // write end would hold the pipe open after its own child had ended, and the parent would not see
  // that end.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // These arrays borrow the strings of args and env, which outlive the spawn call.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The actions run in the child in the order they are added: the log must be open as standard
  // output before standard error is made a copy of it.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, s.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // The duplicate does not inherit close-on-exec, so this descriptor survives into the child while
  // the original write end closes.
  posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
  const int rc = posix_spawn(&s.pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The parent's write end is closed next, whether or not the spawn worked: while it is open,
  // readReport could never reach the end of the pipe.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // posix_spawn returns the error number itself, so the message is made from rc and not from
  // errno.
  if (rc != 0) {
    ::close(fds[0]);
    s.pid = -1;
    *error = "cannot start " + exe + ": " + std::strerror(rc);
    return false;
  }
  s.report = fds[0];
  return true;
}

// Reads what a child has reported; false at the end of its pipe.
bool readReport(Segment& s) {
  // One read per call; poll reports the pipe ready again if more is waiting. An interrupted read
  // counts as still alive, any other read error as the end.
  char buf[256];
  const ssize_t n = ::read(s.report, buf, sizeof buf);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  // Counts may be split across reads: "12\n2" sets done to 12 and keeps "2", then "4\n" makes it
  // 24. Characters that would overflow pending are dropped, which leaves room for the terminator.
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] == '\n') {
      s.pending[s.pendingLength] = '\0';
      s.done = std::strtoll(s.pending, nullptr, 10);
      s.pendingLength = 0;
    } else if (s.pendingLength + 1 < sizeof s.pending) {
      s.pending[s.pendingLength++] = buf[i];
    }
  }
  return true;
}

// Blocks until pid ends and reaps it. Returns the raw status, or -1 when the wait itself fails,
// for instance because the child was already reaped.
int waitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Ends every process left under this one: the segments, and the encoders of killed segments,
// which come to this process (a subreaper) when their own player dies. Those would otherwise go
// on to write their file after it was removed.
void killDescendants() {
  // One pass is not enough: a killed child's own children appear here only after they are handed
  // to this process. The cap of 1000 rounds with 5 ms sleeps gives up after somewhat more than 5
  // seconds.
  for (int round = 0; round < 1000; ++round) {
    bool any = false;
    // The kernel lists children per thread that started them, so every thread of this process is
    // looked through.
    if (DIR* tasks = ::opendir("/proc/self/task")) {
      while (const dirent* t = ::readdir(tasks)) {
        if (t->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + t->d_name + "/children";
        if (std::FILE* f = std::fopen(path.c_str(), "r")) {
          long pid = 0;
          while (std::fscanf(f, "%ld", &pid) == 1) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            any = true;
          }
          std::fclose(f);
        }
      }
      ::closedir(tasks);
    }
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0) any = true;
    // Done only when this round found and reaped nothing and waitpid says no child exists. The
    // segments are reaped by then, so their pids must not be waited for again.
    if (!any && ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Removes what an unfinished video segment may have left: its part and the encoder's file.
void removeUnfinishedPart(const Segment& s, bool video) {
  // For PNG captures part is the output folder shared by all segments, so nothing is removed.
  if (!video) return;
  removeQuietly(s.part);
  removeQuietly(s.part + ".video-part.mkv");
  removeQuietly(s.part + ".audio-part.wav");
}

void showProgress(int64_t done, int64_t total, std::chrono::steady_clock::time_point started, size_t* shown) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char line[160];
  const size_t width = static_cast<size_t>(
      formatProgress(line, sizeof line, done, total, seconds > 0 ? static_cast<double>(done) / seconds : 0.0));
  std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(*shown > width ? *shown - width : 0), "");
  std::fflush(stderr);
  *shown = width;
}

// The capture's total frame count: where the show ends (its end clip, else its music's end,
// else its last clip), or --frames when that comes first; the same count a single run plans.
bool captureTotal(const Options& options, const ShowStreams& streams, const std::string& showDir, int64_t* total,
                  std::string* error) {
  // Loading the project comes first because findShowEnd reads the timeline.
  loadProjectStream(streams.project.data(), streams.project.size(), nullptr);
  std::string why;
  const std::string module = (fs::path(showDir.empty() ? "." : showDir) / kShowModulePath).string();
  const ShowEnd end = findShowEnd(timeline, moduleLengthSeconds(module, &why));
  // Without an end in the show, --frames is the sole limit, so it becomes the total as it stands.
  if (end.kind == ShowEnd::kNone) {
    if (options.frames > 0) {
      *total = options.frames;
      return true;
    }
    *error = "the show has no clips and no music, so nothing ends it: give --frames N";
    return false;
  }
  // Counted from --from to the show's end. If 300 frames remain, --frames 500 gives a total of
  // 300, --frames 200 gives 200, and no --frames gives 300.
  const int64_t frames = framesBeforeEnd(end, options.fps, options.fromSeconds);
  if (frames == 0) {
    char text[200];
    std::snprintf(text, sizeof text, "--from %g is past the show's end at %.1f s (%s)", options.fromSeconds, end.seconds,
                  showEndName(end));
    *error = text;
    return false;
  }
  *total = options.frames > 0 ? std::min<int64_t>(options.frames, frames) : frames;
  return true;
}

// Looks at showDir alone. For --edit, runCaptureJobs therefore passes a copy of the options whose
// showDir is the scratch folder.
bool loadStreams(const Options& options, ShowStreams& streams, std::string* error) {
  if (options.showDir.empty()) {
    streams = embeddedShow();
    return true;
  }
  return readShowStreams(options.showDir, streams, error);
}

// Renders the audio of the whole capture into wav (the show's module, from the show's folder).
bool renderAudio(const std::string& showDir, const std::string& wav, const Options& options, int64_t total,
                 std::string* error) {
  // The same path rule as in captureTotal, so the module that is heard is the one whose length was
  // measured.
  const std::string module = (fs::path(showDir.empty() ? "." : showDir) / kShowModulePath).string();
  return exportWav(module.c_str(), wav.c_str(), options.fromSeconds, audioFramesForVideo(total, options.fps), error);
}

// Runs exe with args to its end, its output into log; "" on success, else how it ended.
std::string runTool(const std::string& exe, const std::vector<std::string>& args, const std::string& log) {
  // exe must be a path, since posix_spawn does not search PATH; args include argv[0]. The call
  // blocks until the tool ends.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "cannot start " + exe + ": " + std::strerror(rc);
  const int status = waitStatus(pid);
  if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  const std::string said = logTail(log, 2);
  return exe + " failed, " + (status >= 0 ? exitText(status) : "lost") + (said.empty() ? "" : ": " + said);
}

// --edit with --jobs: the source is compiled once, here, and written as a show folder in the
// scratch folder for the segments to play with --show. Painted pictures are painted by
// texrender (beside the player in the build, or on the PATH) as showc build does; a source
// without music plays the module the player would find for it.
bool writeEditShow(const std::string& source, const std::string& dir, std::string* error) {
  showc::CompiledShow show;
  if (!compileSourceShow(source, show, error)) return false;
  if (!writeSourceShow(show, dir, error)) return false;
  std::error_code ec;
  const fs::path data = fs::path(dir) / "data";
  const std::string module = sourceModulePath(show);
  // The module takes the file name of kShowModulePath in the data folder, and is copied only when
  // the source names no music of its own.
  if (show.musicPath.empty() && !module.empty()) fs::copy_file(module, data / fs::path(kShowModulePath).filename(), ec);
  if (fs::is_directory(data / "pictures", ec)) {
    // The copy beside the player is preferred; PATH is searched when that one is missing or not
    // executable.
    std::string texrender = (fs::path(selfExecutable()).parent_path() / "tools" / "texrender" / "texrender").string();
    if (::access(texrender.c_str(), X_OK) != 0) texrender = findOnPath("texrender");
    if (texrender.empty()) {
      *error = source + " has painted pictures, and texrender, which paints them for the segments, was not found";
      return false;
    }
    const std::string why = runTool(texrender, {"texrender", data.string()}, dir + "/texrender.log");
    if (!why.empty()) {
      *error = why;
      return false;
    }
  }
  return true;
}

}  // namespace

// Neighbours share a boundary, so there are no gaps or overlaps: 100 frames in 3 segments give [0,
// 33), [33, 66) and [66, 100). Arguments out of range give the empty range [0, 0).
FrameRange segmentRange(int64_t total, int n, int k) {
  FrameRange r;
  if (n <= 0 || k < 1 || k > n || total <= 0) return r;
  // total * k stays far inside 64 bits: --frames is at most 1e8 and n at most 256.
  r.first = total * (k - 1) / n;
  r.end = total * k / n;
  return r;
}

// The part lies in the same folder as out. The jobs run and the join both take their names from
// here, which is how --join finds what the segments wrote.
std::string partPath(const std::string& out, int k) {
  if (!isVideoCapture(out)) return out;
  const fs::path p(out);
  return (p.parent_path() / (p.stem().string() + ".part" + std::to_string(k) + p.extension().string())).string();
}

// Measured on the default show at 1024 x 768: on 13 cores 8 segments beat 4 (3.1 x against
// 2.7 x real time) and 3 (2.1 x); on 2 cores 2 segments beat 1 (0.82 x against 0.61 x), since a
// second process fills the time one spends waiting for its rasteriser and its encoder.
int jobsForCores(int cores) { return cores <= 1 ? 1 : std::max(2, cores / 2); }

// 16 cores with 4 jobs give 4 threads each; 13 with 6 give the minimum of 2. The inner max
// prevents a division by zero.
int rasterThreadsPerJob(int cores, int jobs) { return std::max(2, cores / std::max(1, jobs)); }

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity call can fail, for example when the machine's mask is larger than cpu_set_t. The
  // online count is then used, and 1 if that is unknown too.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::vector<std::string> segmentArgs(const Options& o, const std::string& showDir, const std::string& out, int k,
                                     int n, int64_t total, int reportFd) {
  char from[64];
  // 17 significant digits bring a double back exactly, so every segment starts its clock from the
  // same value as the parent.
  std::snprintf(from, sizeof from, "%.17g", o.fromSeconds);
  std::vector<std::string> args;
  if (!showDir.empty()) args.insert(args.end(), {"--show", showDir});
  if (o.width > 0) args.insert(args.end(), {"--resolution", std::to_string(o.width) + "x" + std::to_string(o.height)});
  // --frames is the total of the whole capture, not this segment's share: the child finds its own
  // range from total and k/n.
  args.insert(args.end(), {"--capture", out, "--fps", std::to_string(o.fps), "--from", from, "--frames",
                           std::to_string(total), "--segment", std::to_string(k) + "/" + std::to_string(n)});
  if (o.lossless) args.push_back("--lossless");
  if (o.trace) args.push_back("--trace");
  if (reportFd >= 0) args.insert(args.end(), {"--report-fd", std::to_string(reportFd)});
  return args;
}

int runCaptureJobs(const Options& options) {
  const auto fail = [](const std::string& message) {
    std::fprintf(stderr, "kelvorama: capture: %s\n", message.c_str());
    return 1;
  };
  const std::string out = absolutePath(options.capture);
  const bool video = isVideoCapture(out);
  std::string error = captureNameProblem(out);
  if (!error.empty()) return fail(error);

  std::string workTemplate = std::string(std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/kelvo-jobs-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
  std::vector<char> workBuf(workTemplate.begin(), workTemplate.end());
  workBuf.push_back('\0');
  if (!mkdtemp(workBuf.data())) return fail(std::string("cannot make a scratch folder: ") + std::strerror(errno));
  const std::string workDir = workBuf.data();
  // Deletes the scratch folder on every return from here on, with the logs and any show written
  // for --edit. Log text for a message must be read before returning.
  struct RemoveWork {
    std::string dir;
    ~RemoveWork() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } removeWork{workDir};

  std::string showDir = absolutePath(options.showDir);
  // For --edit this copy points at the compiled show in the scratch folder, so the streams come
  // from the same files the segments play.
  Options run = options;
  if (!options.editSource.empty()) {
    showDir = workDir + "/show";
    if (!writeEditShow(options.editSource, showDir, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    run.editSource.clear();
    run.showDir = showDir;
  }
  ShowStreams streams;
  if (!loadStreams(run, streams, &error)) return fail(error);
  int64_t total = 0;
  if (!captureTotal(options, streams, showDir, &total, &error)) return fail(error);
  const int cores = usableCores();
  int n = options.jobs > 0 ? options.jobs : jobsForCores(cores);
  // No segment may be empty: 3 frames with 8 jobs run as 3 segments. total is at least 1 here.
  n = static_cast<int>(std::min<int64_t>(n, total));
  const std::string ffmpeg = video ? findOnPath("ffmpeg") : "";
  if (video && ffmpeg.empty()) return fail("ffmpeg was not found on the PATH; it is needed to write " + out);
  if (options.lossless && video && !isLosslessContainer(out))
    return fail("lossless capture writes FFV1, which needs a .mkv file, not " + out);
  const std::string exe = selfExecutable();
  if (exe.empty()) return fail("cannot find this program's own file to start the segments");
  std::fprintf(stderr, "capture: %lld frames at %d fps from %.2f s, in %d segments\n", static_cast<long long>(total),
               options.fps, options.fromSeconds, n);


  if (!video) {
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out)) return fail("cannot make the folder " + out);
  }
  // Encoders of segments that die come to this process, so that a failure can end them too.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // SIGTERM / SIGINT stop the whole capture the way a failed segment does.
  platform::installStopSignals();
  // Sized once and never grown, because references and the failed pointer refer to its elements.
  std::vector<Segment> segments(static_cast<size_t>(n));
  const std::vector<std::string> env = childEnvironment(rasterThreadsPerJob(cores, n));
  for (int k = 1; k <= n; ++k) {
    Segment& s = segments[static_cast<size_t>(k - 1)];
    s.k = k;
    s.range = segmentRange(total, n, k);
    s.part = partPath(out, k);
    s.log = workDir + "/segment" + std::to_string(k) + ".log";
    std::vector<std::string> args = segmentArgs(options, showDir, out, k, n, total, kReportFd);
    args.insert(args.begin(), "kelvorama");
    if (!startSegment(exe, args, env, s, &error)) {
      // The children must be dead before their parts are removed, or they could write them again.
      // pid > 0 picks the segments that did start.
      killDescendants();
      for (Segment& started : segments) {
        if (started.report >= 0) ::close(started.report);
        if (started.pid > 0) removeUnfinishedPart(started, video);
      }
      return fail(error);
    }
  }

  // The audio of the whole range, once, while the segments render.
  const std::string wav = out + ".audio-part.wav";
  bool audioOk = false;
  std::string audioError;
  std::thread audio;
  // The thread writes audioOk, audioError and the wav file; this function reads them only after
  // the join below.
  if (video) audio = std::thread([&] { audioOk = renderAudio(showDir, wav, options, total, &audioError); });

  const auto started = std::chrono::steady_clock::now();
  // Set one interval back so that the first pass of the loop shows progress at once.
  auto lastShown = started - kProgressEvery;
  size_t shown = 0;
  int running = n;
  const Segment* failed = nullptr;
  int failedStatus = 0;
  std::vector<pollfd> fds(static_cast<size_t>(n));
  int stoppedBy = 0;
  while (running > 0 && !failed && !stoppedBy) {
    size_t count = 0;
    // polled[i] is the segment behind fds[i]. Ended segments are skipped, so these indexes are not
    // segment numbers.
    std::vector<Segment*> polled;
    for (Segment& s : segments) {
      if (s.report < 0) continue;
      fds[count++] = pollfd{s.report, POLLIN, 0};
      polled.push_back(&s);
    }
    // Wakes for a report, a closed pipe or the timeout. On a timeout or an interrupting signal the
    // loop over fds is skipped and the stop signal is checked straight away.
    const int ready = ::poll(fds.data(), count, static_cast<int>(kProgressEvery.count()));
    if (ready < 0 && errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
    for (size_t i = 0; i < count && ready > 0; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Segment& s = *polled[i];
      if (readReport(s)) continue;
      // The pipe closed: the child has ended.
      ::close(s.report);
      s.report = -1;
      const int status = waitStatus(s.pid);
      s.pid = -1;
      --running;
      // Exit code 0 alone is not enough: the child must also have reported its full range, so [33,
      // 66) needs done to be 33.
      if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && s.done == s.range.end - s.range.first) {
        s.finished = true;
      } else if (!failed) {
        // The first failure is the one reported. Other pipes ready in this pass are still handled,
        // so a segment that finished at the same moment keeps its part.
        failed = &s;
        failedStatus = status;
      }
    }
    stoppedBy = platform::stopSignal();
    const auto now = std::chrono::steady_clock::now();
    if (now - lastShown >= kProgressEvery) {
      lastShown = now;
      int64_t done = 0;
      for (const Segment& s : segments) done += s.done;
      showProgress(done, total, started, &shown);
    }
  }
  if (failed || stoppedBy) {
    killDescendants();
    for (Segment& s : segments) {
      if (s.report >= 0) ::close(s.report);
      if (!s.finished) removeUnfinishedPart(s, video);
    }
  }
  // The audio thread is not cancelled but waited for, so audioOk is settled and nobody is still
  // writing wav when it is removed below.
  if (audio.joinable()) audio.join();
  {
    int64_t done = 0;
    for (const Segment& s : segments) done += s.done;
    showProgress(done, total, started, &shown);
    std::fputc('\n', stderr);
  }
  // Empty for PNG captures and when no segment finished. The advice repeats total, because the
  // ranges of a rerun must match those of the kept parts.
  const auto keptSegments = [&] {
    std::string kept;
    for (const Segment& s : segments)
      if (s.finished && video) kept += (kept.empty() ? "" : ", ") + std::to_string(s.k);
    if (kept.empty()) return kept;
    return "\nfinished segments kept (" + kept + "): render the others with --segment K/" + std::to_string(n) +
           " --frames " + std::to_string(total) + ", then --join " + std::to_string(n) + " " + out;
  };
  // Exit code 128 plus the signal number follows the shell convention: 130 for SIGINT, 143 for
  // SIGTERM.
  if (stoppedBy && !failed) {
    removeQuietly(wav);
    fail("stopped by signal " + std::to_string(stoppedBy) + "; no " + out + " was written" + keptSegments());
    return 128 + stoppedBy;
  }
  if (failed) {
    removeQuietly(wav);
    // end is exclusive, so the range [33, 66) reads "frames 33 to 65".
    std::string message = "segment " + std::to_string(failed->k) + " of " + std::to_string(n) + " (frames " +
                          std::to_string(failed->range.first) + " to " + std::to_string(failed->range.end - 1) +
                          ") failed, " + (failedStatus >= 0 ? exitText(failedStatus) : "lost") + " after " +
                          std::to_string(failed->done) + " of its " +
                          std::to_string(failed->range.end - failed->range.first) + " frames";
    const std::string said = logTail(failed->log, 3);
    if (!said.empty()) message += ":\n" + said;
    // A signal can arrive in the same pass as a failure; both are then told, and the exit code is
    // the signal's.
    if (stoppedBy) message = "stopped by signal " + std::to_string(stoppedBy) + "; " + message;
    fail(message + keptSegments());
    return stoppedBy ? 128 + stoppedBy : 1;
  }
  if (!video) return 0;
  if (!audioOk) std::fprintf(stderr, "kelvorama: capture: no audio track: %s\n", audioError.c_str());
  std::vector<std::string> parts;
  for (const Segment& s : segments) parts.push_back(s.part);
  // Parts are passed in segment order, which is frame order. Missing audio does not fail the
  // capture: an empty name stands for no track.
  if (!muxVideo(ffmpeg, parts, audioOk ? wav : "", total, out, &error)) {
    removeQuietly(wav);
    return fail(error + " (the segments are kept: --join " + std::to_string(n) + " " + out + " tries again)");
  }
  removeQuietly(wav);
  // Reached only after a successful mux; until then the parts are the only copy of the rendered
  // frames.
  for (const std::string& part : parts) removeQuietly(part);
  return 0;
}

// Must be given the same show, --fps, --from and --frames as the segments, since total and the
// audio length are worked out again here.
int runCaptureJoin(const Options& options) {
  const auto fail = [](const std::string& message) {
    std::fprintf(stderr, "kelvorama: join: %s\n", message.c_str());
    return 1;
  };
  const std::string out = absolutePath(options.joinOut);
  if (!isVideoCapture(out)) {
    std::fprintf(stderr, "kelvorama: join: %s is a folder of PNG frames; the segments wrote their frames there\n",
                 out.c_str());
    return 0;
  }
  const std::string ffmpeg = findOnPath("ffmpeg");
  if (ffmpeg.empty()) return fail("ffmpeg was not found on the PATH; it is needed to write " + out);
  std::vector<std::string> parts;
  // All parts are checked before the audio is rendered, so a missing one is reported early and by
  // number.
  for (int k = 1; k <= options.joinParts; ++k) {
    parts.push_back(partPath(out, k));
    if (!fs::is_regular_file(parts.back())) return fail("segment " + std::to_string(k) + " is missing: " + parts.back());
  }
  std::string error;
  ShowStreams streams;
  if (!loadStreams(options, streams, &error)) return fail(error);
  int64_t total = 0;
  if (!captureTotal(options, streams, absolutePath(options.showDir), &total, &error)) return fail(error);
  const std::string wav = out + ".audio-part.wav";
  const bool withAudio = renderAudio(absolutePath(options.showDir), wav, options, total, &error);
  if (!withAudio) std::fprintf(stderr, "kelvorama: join: no audio track: %s\n", error.c_str());
  const bool ok = muxVideo(ffmpeg, parts, withAudio ? wav : "", total, out, &error);
  // The audio can be rendered again, so it goes either way; the parts stay when the mux failed,
  // and --join can be repeated.
  removeQuietly(wav);
  if (!ok) return fail(error);
  for (const std::string& part : parts) removeQuietly(part);
  return 0;
}
