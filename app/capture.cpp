// Capture writer: numbered PNGs through libpng, or raw frames piped into ffmpeg and muxed with
// the module's audio rendered into a WAV.
#include "app/capture.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "audio/wav_export.h"

// posix_spawn takes the environment explicitly, so the children get this process's own through
// this POSIX variable.
extern char** environ;

// One video container: its extension, ffmpeg's muxer, and the codecs of its pictures and sound.
struct VideoContainer {
  const char* extension;  // lower case, with the dot
  const char* muxer;      // named to ffmpeg (-f), so the case of OUT's extension does not matter
  std::vector<std::string> videoCodec;
  std::vector<std::string> audioCodec;
  std::vector<std::string> muxOptions;
};

namespace {

namespace fs = std::filesystem;

constexpr auto kProgressEvery = std::chrono::milliseconds(250);
constexpr size_t kLogTail = 4096;  // what is read back of ffmpeg's messages and progress report

const std::vector<std::string> kX264 = {"-c:v", "libx264", "-preset", "superfast", "-threads", "4",
                                        "-crf", "18", "-pix_fmt", "yuv420p"};
// WebM holds only VP8, VP9 and AV1; VP9 at its real-time setting is the one fast enough here.
const std::vector<std::string> kVp9 = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                       "-row-mt", "1", "-threads", "4", "-crf", "24", "-b:v", "0",
                                       "-pix_fmt", "yuv420p"};
const std::vector<std::string> kAac = {"-c:a", "aac", "-b:a", "192k"};
const std::vector<std::string> kFastStart = {"-movflags", "+faststart"};

const VideoContainer kContainers[] = {
    {".mp4", "mp4", kX264, kAac, kFastStart},
    {".mov", "mov", kX264, kAac, kFastStart},
    {".mkv", "matroska", kX264, {"-c:a", "flac"}, {}},
    {".webm", "webm", kVp9, {"-c:a", "libopus", "-b:a", "160k"}, {}},  // ffmpeg resamples to 48 kHz
};

// The extension of OUT's last component, as written ("" for none or a trailing "/").
std::string extensionOf(const std::string& out) {
  if (out.empty() || out.back() == '/') return "";
  return fs::path(out).extension().string();
}

const VideoContainer* containerOf(const std::string& out) {
  std::string ext = extensionOf(out);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const VideoContainer& row : kContainers)
    if (ext == row.extension) return &row;
  return nullptr;
}

}  // namespace

// PNG bytes go out through a fixed buffer straight to the file descriptor: no stdio stream is
// made per frame. error is the errno of the first failed write.
struct CaptureWriter::PngStream {
  int fd = -1;
  int error = 0;
  size_t used = 0;
  unsigned char buffer[64 * 1024];

  bool flush() {
    size_t at = 0;
    while (at < used && error == 0) {
      const ssize_t n = ::write(fd, buffer + at, used - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error = n < 0 && errno ? errno : EIO;
      else at += static_cast<size_t>(n);
    }
    used = 0;
    return error == 0;
  }
  bool put(const unsigned char* data, size_t size) {
    while (size > 0) {
      if (used == sizeof buffer && !flush()) return false;
      const size_t n = std::min(size, sizeof buffer - used);
      std::memcpy(buffer + used, data, n);
      used += n;
      data += n;
      size -= n;
    }
    return true;
  }
};

namespace {

using PngStream = CaptureWriter::PngStream;

void pngWrite(png_structp png, png_bytep data, size_t size) {
  if (!static_cast<PngStream*>(png_get_io_ptr(png))->put(data, size)) png_longjmp(png, 1);
}
void pngFlush(png_structp png) { static_cast<PngStream*>(png_get_io_ptr(png))->flush(); }
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Writes the PNG; 0, or the errno of the fault (EIO when libpng itself failed).
// libpng reports faults by longjmp, so nothing in here may need a destructor.
int writePngFile(const char* path, png_bytep* rows, int width, int height, PngStream* sink) {
  sink->fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (sink->fd < 0) return errno ? errno : EIO;
  sink->error = 0;
  sink->used = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    ::close(sink->fd);
    return sink->error ? sink->error : EIO;
  }
  png_set_write_fn(png, sink, pngWrite, pngFlush);
  png_set_compression_level(png, 3);  // capture speed over the last few per cent of size
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);                          // rows hold BGRA
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // the alpha byte is dropped
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  sink->flush();
  if (::close(sink->fd) != 0 && sink->error == 0) sink->error = errno ? errno : EIO;
  return sink->error;
}

// An unnamed temporary file (gone when closed), above the standard descriptors and closed on
// exec, for a child's messages or progress report. -1 when none can be made.
int unnamedTempFile() {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = std::string(dir) + "/kelvo-ffmpeg-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd >= 0 && fd < 10) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    fd = moved;
  }
  return fd;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The last kLogTail bytes of the file behind fd.
std::string readTail(int fd) {
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return "";
  const off_t from = st.st_size > static_cast<off_t>(kLogTail) ? st.st_size - static_cast<off_t>(kLogTail) : 0;
  std::string text(static_cast<size_t>(st.st_size - from), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, from + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

// The last line of a child's messages that says something, or "".
std::string lastMessage(int fd) {
  std::string text = readTail(fd);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const size_t start = text.find_last_of("\r\n");
  return start == std::string::npos ? text : text.substr(start + 1);
}

// The last "frame=N" of an ffmpeg -progress report: the frames it has put into its output.
// -1 when the report has none.
int64_t reportedFrames(int fd) {
  const std::string text = "\n" + readTail(fd);
  const size_t at = text.rfind("\nframe=");
  if (at == std::string::npos) return -1;
  return std::strtoll(text.c_str() + at + 7, nullptr, 10);
}

struct ChildIo {
  int stdinFd = -1;     // the child's stdin; /dev/null when negative
  int stderrFd = -1;    // the child's stderr; the player's own when negative
  int progressFd = -1;  // the child's descriptor 3, where ffmpeg's "-progress pipe:3" goes
};

// Starts exe with args (argv[0] included) in a process group of its own, with default signal
// handling and an empty signal mask.
bool spawn(const std::string& exe, const std::vector<std::string>& args, const ChildIo& io, pid_t* pid,
           std::string* error) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (io.stdinFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, io.stdinFd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (io.stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, io.stderrFd, STDERR_FILENO);
  if (io.progressFd >= 0) posix_spawn_file_actions_adddup2(&actions, io.progressFd, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGUSR1, SIGXFSZ}) sigaddset(&defaults, sig);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const int rc = posix_spawn(pid, exe.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *error = "cannot start " + exe + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

// Waits for the child: "" when it exited with 0, else how it ended.
std::string waitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string("cannot be waited for: ") + std::strerror(errno);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended abnormally";
}

// "how it ended: what it said", leaving out what is empty.
std::string joinReason(const std::string& ended, const std::string& said) {
  if (ended.empty()) return said;
  return said.empty() ? ended : ended + ": " + said;
}

// A pipe may take only part of the buffer, so the rest is offered again until nothing is left. On
// failure errno stays as write set it, and pipeFrame puts it into its message.
bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void removeQuietly(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

bool nonEmptyFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

std::vector<std::string> ffmpegBase() {
  return {"ffmpeg", "-hide_banner", "-loglevel", "error", "-progress", "pipe:3", "-y"};
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Runs ffmpeg to its end; its frame counter into frames (-1 unknown). False with how it ended.
bool runFfmpegAt(const std::string& ffmpeg, const std::vector<std::string>& args, int64_t* frames, std::string* why) {
  int log = unnamedTempFile();
  int progress = unnamedTempFile();
  *frames = -1;
  if (log < 0 || progress < 0) {
    *why = std::string("cannot make a temporary file for ffmpeg: ") + std::strerror(errno);
    closeFd(log);
    closeFd(progress);
    return false;
  }
  ChildIo io;
  io.stderrFd = log;
  io.progressFd = progress;
  pid_t child = -1;
  bool ok = spawn(ffmpeg, args, io, &child, why);
  if (ok) {
    const std::string ended = waitChild(child);
    *frames = reportedFrames(progress);
    if (!ended.empty()) {
      *why = joinReason(ended, lastMessage(log));
      ok = false;
    }
  }
  closeFd(log);
  closeFd(progress);
  return ok;
}

}  // namespace

bool isVideoCapture(const std::string& out) { return containerOf(out) != nullptr; }

std::string captureNameProblem(const std::string& out) {
  if (out.empty()) return "the capture needs a folder or a video file name";
  const std::string ext = extensionOf(out);
  std::error_code ec;
  if (ext.empty() || containerOf(out) || fs::is_directory(out, ec)) return "";
  return "unknown capture format " + ext + "; use a folder name for PNG frames, or .mp4/.mkv/.mov/.webm";
}

int formatProgress(char* line, size_t size, int64_t done, int64_t total, double fps) {
  int n = 0;
  if (total > 0) {
    const int64_t left = total > done ? total - done : 0;
    const long long eta = fps > 0 ? static_cast<long long>(static_cast<double>(left) / fps + 0.5) : 0;
    n = std::snprintf(line, size, "capture: frame %lld/%lld  %.1f fps  %lld:%02lld left", static_cast<long long>(done),
                      static_cast<long long>(total), fps, eta / 60, eta % 60);
  } else {
    n = std::snprintf(line, size, "capture: frame %lld  %.1f fps", static_cast<long long>(done), fps);
  }
  if (n < 0) return 0;
  return static_cast<size_t>(n) < size ? n : static_cast<int>(size ? size - 1 : 0);
}

bool muxVideo(const std::string& ffmpeg, const std::vector<std::string>& parts, const std::string& audio,
              int64_t expectedFrames, const std::string& out, std::string* error) {
  const VideoContainer* container = containerOf(out);
  if (!container || parts.empty()) {
    *error = parts.empty() ? "nothing to join into " + out : captureNameProblem(out);
    return false;
  }
  const std::string joining = out + ".joining";  // renamed to out once complete
  const std::string list = out + ".parts.txt";
  std::vector<std::string> args = ffmpegBase();
  args.push_back("-nostdin");
  if (parts.size() == 1) {
    append(args, {"-i", parts[0]});
  } else {
    // The concat demuxer reads the parts one after another; stream copy keeps every frame as
    // it was encoded. A quote in a name is closed, escaped and reopened.
    std::string text = "ffconcat version 1.0\n";
    for (const std::string& part : parts) {
      const std::string path = fs::absolute(part).string();
      if (path.find('\n') != std::string::npos) {
        *error = "a part's name holds a line break: " + part;
        return false;
      }
      std::string quoted;
      for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      text += "file '" + quoted + "'\n";
    }
    std::FILE* f = std::fopen(list.c_str(), "w");
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) f = nullptr;
    if (!written || !f) {
      *error = "cannot write " + list;
      removeQuietly(list);
      return false;
    }
    append(args, {"-f", "concat", "-safe", "0", "-i", list});
  }
  const bool withAudio = !audio.empty();
  if (withAudio) append(args, {"-i", audio});
  append(args, {"-map", "0:v:0"});
  if (withAudio) append(args, {"-map", "1:a:0"});
  append(args, {"-c:v", "copy"});
  if (withAudio) append(args, container->audioCodec);
  append(args, container->muxOptions);
  append(args, {"-f", container->muxer, joining});
  int64_t frames = -1;
  std::string why;
  bool ok = runFfmpegAt(ffmpeg, args, &frames, &why);
  if (!ok) {
    *error = "ffmpeg failed to write " + out + ": " + why;
  } else if (frames != expectedFrames) {
    ok = false;
    *error = "ffmpeg joined " + std::to_string(frames) + " frames into " + out + ", not the " +
             std::to_string(expectedFrames) + " of the parts";
  } else if (std::rename(joining.c_str(), out.c_str()) != 0) {
    ok = false;
    *error = "cannot rename " + joining + " to " + out + ": " + std::strerror(errno);
  }
  if (!ok) removeQuietly(joining);
  removeQuietly(list);
  return ok;
}

std::string findOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  const std::string all = path;
  size_t start = 0;
  for (;;) {
    const size_t end = all.find(':', start);
    // An empty entry stands for the current directory, by the PATH convention: "/usr/bin::/bin" is
    // searched as "/usr/bin", ".", "/bin".
    std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    struct stat st{};
    // The regular-file test is needed because directories usually pass the X_OK check too.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

CaptureWriter::CaptureWriter() = default;

CaptureWriter::~CaptureWriter() {
  // Frames still queued go to the encoder first, which is then let finish (below).
  stopWriter();
  closeFd(pipe_);
  if (encoder_ > 0) {
    // With frames sent, ffmpeg is let finish its part file, which then holds them.
    if (frames_ == 0) ::kill(encoder_, SIGTERM);
    waitChild(encoder_);
  }
  closeFd(encoderLog_);
  closeFd(encoderProgress_);
  if (open_ && video_) {
    removeQuietly(audioPart_);
    if (frames_ == 0) {
      removeQuietly(videoPart_);
    } else {
      std::fprintf(stderr, "\ncapture: not finished; the %lld frames sent are kept in %s\n",
                   static_cast<long long>(frames_), videoPart_.c_str());
    }
  }
}

bool CaptureWriter::open(const CaptureSettings& settings, std::string* error) {
  if (open_) {
    *error = "already open";
    return false;
  }
  if (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0) {
    *error = "frame size and fps must be positive";
    return false;
  }
  const std::string problem = captureNameProblem(settings.out);
  if (!problem.empty()) {
    *error = problem;
    return false;
  }
  container_ = containerOf(settings.out);
  if (settings.lossless && container_ && std::string(container_->muxer) != "matroska") {
    *error = "lossless capture writes FFV1, which needs a .mkv file, not " + settings.out;
    return false;
  }
  settings_ = settings;
  video_ = container_ != nullptr;
  frameBytes_ = static_cast<size_t>(settings.width) * static_cast<size_t>(settings.height) * 4;
  frames_ = 0;
  kept_ = 0;
  failed_ = false;
  failure_.clear();
  keptPath_.clear();
  // A file-size limit reached must show up as a write error, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!video_) {
    std::error_code ec;
    fs::create_directories(settings.out, ec);
    if (ec || !fs::is_directory(settings.out)) {
      *error = "cannot make the folder " + settings.out + (ec ? ": " + ec.message() : "");
      return false;
    }
    // Everything a frame's file needs is made here, not per frame.
    rows_.assign(static_cast<size_t>(settings.height), nullptr);
    const std::string folder = (fs::path(settings.out) / "").string();
    pngFolderLength_ = folder.size();
    pngPath_.assign(folder.size() + 40, '\0');
    std::memcpy(pngPath_.data(), folder.data(), folder.size());
    pngPart_ = pngPath_;
    png_ = std::make_unique<PngStream>();
  } else {
    ffmpeg_ = findOnPath("ffmpeg");
    if (ffmpeg_.empty()) {
      *error = "ffmpeg was not found on the PATH; it is needed to write " + settings.out +
               " (capture into a folder to get PNG frames without it)";
      return false;
    }
    // A failing ffmpeg must show up as a write error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    videoPart_ = settings.out + ".video-part.mkv";
    audioPart_ = settings.out + ".audio-part.wav";
    encoderLog_ = unnamedTempFile();
    encoderProgress_ = unnamedTempFile();
    int fds[2];
    if (encoderLog_ < 0 || encoderProgress_ < 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
      *error = std::string("cannot make a pipe or a temporary file for ffmpeg: ") + std::strerror(errno);
      closeFd(encoderLog_);
      closeFd(encoderProgress_);
      return false;
    }
    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    std::vector<std::string> args = ffmpegBase();
    append(args, {"-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", size,
                  "-framerate", std::to_string(settings.fps), "-i", "pipe:0"});
    if (settings.lossless) {
      // Every pixel kept: RGB without the alpha byte, slices coded on four threads.
      append(args, {"-vf", "vflip", "-c:v", "ffv1", "-level", "3", "-slices", "4", "-threads", "4",
                    "-pix_fmt", "bgr0"});
    } else {
      // Frames arrive bottom-up; vflip turns them round, pad makes the size even for 4:2:0.
      append(args, {"-vf", "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2"});
      append(args, container_->videoCodec);
    }
    append(args, {"-an", "-f", "matroska", videoPart_});
    ChildIo io;
    io.stdinFd = fds[0];
    io.stderrFd = encoderLog_;
    io.progressFd = encoderProgress_;
    const bool started = spawn(ffmpeg_, args, io, &encoder_, error);
    ::close(fds[0]);
    if (!started) {
      ::close(fds[1]);
      encoder_ = -1;
      closeFd(encoderLog_);
      closeFd(encoderProgress_);
      return false;
    }
    pipe_ = fds[1];
    // A frame is megabytes: a large pipe lets the player and the encoder overlap instead of
    // taking turns 64 KiB at a time. Users may ask for up to the system's limit (usually 1 MiB).
    for (int bytes = 8 << 20; bytes >= (1 << 20); bytes /= 2)
      if (::fcntl(pipe_, F_SETPIPE_SZ, bytes) >= 0) break;
  }
  open_ = true;
  started_ = std::chrono::steady_clock::now();
  lastShown_ = started_ - kProgressEvery;
  if (settings.overlap) {
    slots_.assign(frameBytes_ * kSlots, 0);
    submitted_ = consumed_ = 0;
    stop_ = false;
    writer_ = std::thread([this] { writerLoop(); });
  }
  return true;
}

bool CaptureWriter::writeFrame(const uint8_t* bgra, int width, int height, std::string* error) {
  if (!open_ || (video_ && pipe_ < 0)) {
    *error = "not open";
    return false;
  }
  if (width != settings_.width || height != settings_.height) {
    *error = "frame is " + std::to_string(width) + "x" + std::to_string(height) +
             ", the capture was opened for " + std::to_string(settings_.width) + "x" +
             std::to_string(settings_.height);
    return false;
  }
  if (!writer_.joinable()) {
    if (failed_) {
      *error = failure_;
      return false;
    }
    if (writeOut(bgra, error)) return true;
    failed_ = true;
    failure_ = *error;
    return false;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [this] { return failed_ || submitted_ - consumed_ < kSlots; });
  if (failed_) {
    *error = failure_;
    return false;
  }
  const int64_t slot = submitted_ % kSlots;
  lock.unlock();
  // The thread only reads slots below submitted_, so this one is ours until it is counted.
  std::memcpy(slots_.data() + static_cast<size_t>(slot) * frameBytes_, bgra, frameBytes_);
  lock.lock();
  ++submitted_;
  queued_.notify_one();
  return true;
}

void CaptureWriter::writerLoop() {
  std::string error;
  error.reserve(256);
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    queued_.wait(lock, [this] { return stop_ || consumed_ < submitted_; });
    if (consumed_ == submitted_) return;  // stopped with nothing left
    const int64_t slot = consumed_ % kSlots;
    lock.unlock();
    const bool ok = writeOut(slots_.data() + static_cast<size_t>(slot) * frameBytes_, &error);
    lock.lock();
    if (!ok) {
      failure_ = error;
      failed_ = true;
      freed_.notify_all();
      return;
    }
    ++consumed_;
    freed_.notify_all();
  }
}

bool CaptureWriter::stopWriter() {
  if (!writer_.joinable()) return !failed_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queued_.notify_one();
  }
  writer_.join();
  return !failed_;
}

bool CaptureWriter::writeOut(const uint8_t* bgra, std::string* error) {
  if (!(video_ ? pipeFrame(bgra, error) : writePng(bgra, error))) return false;
  ++frames_;
  showProgress(false);
  return true;
}

bool CaptureWriter::writePng(const uint8_t* bgra, std::string* error) {
  const size_t stride = static_cast<size_t>(settings_.width) * 4;
  for (int y = 0; y < settings_.height; ++y) {
    // The first row of the picture is the last one read back.
    rows_[static_cast<size_t>(y)] = const_cast<uint8_t*>(bgra + stride * static_cast<size_t>(settings_.height - 1 - y));
  }
  // Written under a temporary name and renamed when complete: a frame cut short by a full disk
  // or a kill never takes a frame's name.
  const long long number = static_cast<long long>(settings_.firstFrame + frames_);
  char* path = pngPath_.data();
  char* part = pngPart_.data();
  std::snprintf(path + pngFolderLength_, pngPath_.size() - pngFolderLength_, "%06lld.png", number);
  std::snprintf(part + pngFolderLength_, pngPart_.size() - pngFolderLength_, "%06lld.png.part", number);
  int fault = writePngFile(part, rows_.data(), settings_.width, settings_.height, png_.get());
  if (fault == 0 && ::rename(part, path) != 0) fault = errno;
  if (fault != 0) {
    ::unlink(part);
    *error = std::string("cannot write ") + path + ": " + std::strerror(fault);
    return false;
  }
  return true;
}

bool CaptureWriter::pipeFrame(const uint8_t* bgra, std::string* error) {
  if (!writeAll(pipe_, bgra, frameBytes_)) {
    *error = "ffmpeg stopped taking frames after " + std::to_string(frames_) + " frames: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool CaptureWriter::finish(std::string* error) {
  if (!open_) return true;
  stopWriter();  // every queued frame is written (or the writer's failure is in failed_)
  bool ok = true;
  if (video_) {
    ok = finishVideo(error);
  } else {
    kept_ = frames_;
    keptPath_ = settings_.out;
    if (failed_) {
      ok = false;
      *error = failure_ + "; " + settings_.out + " holds the " + std::to_string(frames_) + " complete frames before it";
    }
  }
  showProgress(true);
  if (settings_.progress) std::fputc('\n', stderr);
  open_ = false;
  return ok;
}

bool CaptureWriter::runFfmpeg(const std::vector<std::string>& args, int64_t* frames, std::string* why) {
  return runFfmpegAt(ffmpeg_, args, frames, why);
}

bool CaptureWriter::finishVideo(std::string* error) {
  closeFd(pipe_);
  const std::string ended = encoder_ > 0 ? waitChild(encoder_) : "was not running";
  encoder_ = -1;
  const int64_t encoded = reportedFrames(encoderProgress_);
  const std::string said = lastMessage(encoderLog_);
  closeFd(encoderLog_);
  closeFd(encoderProgress_);
  const std::string& out = settings_.out;

  if (frames_ == 0 && !failed_) {
    // Stopped before the first frame: there is nothing to keep.
    removeQuietly(videoPart_);
    return true;
  }
  if (failed_) return salvageVideo(failure_ + (ended.empty() ? "" : " (ffmpeg " + joinReason(ended, said) + ")"), error);
  if (!ended.empty()) return salvageVideo("ffmpeg failed to encode " + out + ": " + joinReason(ended, said), error);
  if (encoded != frames_) {
    return salvageVideo("ffmpeg encoded " + (encoded < 0 ? std::string("an unknown number") : std::to_string(encoded)) +
                            " of the " + std::to_string(frames_) + " frames sent" + (said.empty() ? "" : ": " + said),
                        error);
  }

  bool withAudio = false;
  if (!settings_.modulePath.empty()) {
    std::string why;
    withAudio = exportWav(settings_.modulePath.c_str(), audioPart_.c_str(), settings_.fromSeconds,
                          audioFramesForVideo(frames_, settings_.fps), &why);
    if (!withAudio) std::fprintf(stderr, "capture: no audio track: %s\n", why.c_str());
  }
  std::vector<std::string> args = ffmpegBase();
  append(args, {"-nostdin", "-i", videoPart_});
  if (withAudio) append(args, {"-i", audioPart_});
  append(args, {"-map", "0:v:0"});
  if (withAudio) append(args, {"-map", "1:a:0"});
  append(args, {"-c:v", "copy"});
  if (withAudio) append(args, container_->audioCodec);
  append(args, container_->muxOptions);
  append(args, {"-f", container_->muxer, out});
  int64_t muxed = -1;
  std::string why;
  const bool written = runFfmpeg(args, &muxed, &why);
  removeQuietly(audioPart_);
  if (!written || muxed != frames_) {
    // OUT is not complete: it goes, and the encoded video stays where it is.
    removeQuietly(out);
    keptPath_ = videoPart_;
    kept_ = frames_;
    *error = "ffmpeg failed to write " + out + ": " +
             (written ? "it holds " + std::to_string(muxed) + " of the " + std::to_string(frames_) + " frames" : why) +
             "; the " + std::to_string(frames_) + " encoded frames are kept in " + videoPart_;
    return false;
  }
  removeQuietly(videoPart_);
  keptPath_ = out;
  kept_ = frames_;
  return true;
}

bool CaptureWriter::salvageVideo(const std::string& why, std::string* error) {
  // Whatever the encoder finished goes into OUT (picture only) when ffmpeg can read it back.
  const std::string& out = settings_.out;
  if (nonEmptyFile(videoPart_)) {
    std::vector<std::string> args = ffmpegBase();
    append(args, {"-nostdin", "-i", videoPart_, "-map", "0:v:0", "-c", "copy"});
    append(args, container_->muxOptions);
    append(args, {"-f", container_->muxer, out});
    int64_t frames = -1;
    std::string ignored;
    if (runFfmpeg(args, &frames, &ignored) && frames > 0) {
      removeQuietly(videoPart_);
      keptPath_ = out;
      kept_ = frames;
      *error = why + "; " + out + " holds the " + std::to_string(frames) + " frames the encoder finished (no sound)";
      return false;
    }
    removeQuietly(out);
  }
  kept_ = 0;
  if (nonEmptyFile(videoPart_)) {
    keptPath_ = videoPart_;
    *error = why + "; what the encoder wrote is kept in " + videoPart_;
  } else {
    removeQuietly(videoPart_);
    keptPath_.clear();
    *error = why + "; the encoder wrote no frames";
  }
  return false;
}

void CaptureWriter::showProgress(bool final) {
  if (!settings_.progress && settings_.reportFd < 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (!final && now - lastShown_ < kProgressEvery) return;
  lastShown_ = now;
  if (settings_.reportFd >= 0) {
    char count[32];
    const int n = std::snprintf(count, sizeof count, "%lld\n", static_cast<long long>(frames_));
    if (n > 0) writeAll(settings_.reportFd, reinterpret_cast<const uint8_t*>(count), static_cast<size_t>(n));
  }
  if (!settings_.progress) return;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double fps = seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0;
  char line[160];
  const size_t width = static_cast<size_t>(formatProgress(line, sizeof line, frames_, settings_.totalFrames, fps));
  // Blank whatever a longer previous line left behind.
  std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(shownWidth_ > width ? shownWidth_ - width : 0), "");
  std::fflush(stderr);
  shownWidth_ = width;
}
