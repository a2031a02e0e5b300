// Capture writer: numbered PNGs through libpng, or raw frames piped into ffmpeg and muxed with
// the module's audio rendered into a WAV.
#include "app/capture.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "audio/wav_export.h"

// posix_spawn takes the environment explicitly, so the children get this process's own through
// this POSIX variable.
extern char** environ;

namespace {

constexpr auto kProgressEvery = std::chrono::milliseconds(250);

// The match is case-sensitive. The size test comes first because s.size() - n would wrap round for
// a shorter string. With "a.mp4" and ".mp4" the comparison starts at 5 - 4 = 1.
bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Frame 7 becomes "000007.png". From frame 1000000 on the name grows to seven digits and no longer
// sorts as text after the earlier ones.
std::string framePath(const std::string& folder, int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
  return (std::filesystem::path(folder) / name).string();
}

// libpng reports faults by longjmp, so nothing in here may need a destructor.
bool writePngFile(const char* path, png_bytep* rows, int width, int height) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng fault further down jumps back to this setjmp and so reaches the same clean-up as a
  // failed allocation. The null test must come first: without info there may be no png to take a
  // jump buffer from.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 3);  // capture speed over the last few per cent of size
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Both transforms are set after png_write_info, because libpng takes the row layout from the
  // header there. Together they turn four input bytes per pixel into three in the file.
  png_set_bgr(png);                          // rows hold BGRA
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // the alpha byte is dropped
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes what is still buffered, so a full disk may show up only here.
  return std::fclose(f) == 0;
}

// Starts exe with args (argv[0] included); its stdin is stdinFd, or /dev/null when negative.
bool spawn(const std::string& exe, const std::vector<std::string>& args, int stdinFd, pid_t* pid,
           std::string* error) {
  // The pointers borrow the strings in args, which outlive the call. posix_spawn wants a
  // null-terminated array of non-const pointers, hence the cast.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) {
    // The copy made by dup2 does not carry close-on-exec, so the child keeps its stdin while the
    // O_CLOEXEC originals from open() vanish at exec. An encoder that inherited the write end
    // would never see the end of its own input.
    posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  const int rc = posix_spawn(pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) {
    *error = "cannot start " + exe + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

// Waits for the child; true when it exited with 0.
bool waitSuccess(pid_t pid) {
  int status = 0;
  // A signal may interrupt the wait before the child has ended, so EINTR waits again. Any other
  // error counts as failure.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

// For clean-up where the outcome does not matter: a file that is already gone is no error, and an
// empty path means no name was ever set.
void removeQuietly(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(path, ignored);
}

}  // namespace

bool isVideoCapture(const std::string& out) { return endsWith(out, ".mp4") || endsWith(out, ".mkv"); }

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

// After finish() nothing is left to do here, since pipe_ and encoder_ are -1 and open_ is false.
// Otherwise the encoder is stopped and reaped before its part files go, so that it cannot still be
// writing to them.
CaptureWriter::~CaptureWriter() {
  if (pipe_ >= 0) ::close(pipe_);
  if (encoder_ > 0) {
    ::kill(encoder_, SIGTERM);
    waitSuccess(encoder_);
  }
  if (open_ && video_) {
    removeQuietly(videoPart_);
    removeQuietly(audioPart_);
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
  settings_ = settings;
  video_ = isVideoCapture(settings.out);
  frames_ = 0;
  if (!video_) {
    std::error_code ec;
    std::filesystem::create_directories(settings.out, ec);
    if (ec || !std::filesystem::is_directory(settings.out)) {
      *error = "cannot make the folder " + settings.out + (ec ? ": " + ec.message() : "");
      return false;
    }
  } else {
    ffmpeg_ = findOnPath("ffmpeg");
    if (ffmpeg_.empty()) {
      *error = "ffmpeg was not found on the PATH; it is needed to write " + settings.out +
               " (capture into a folder to get PNG frames without it)";
      return false;
    }
    // A failing ffmpeg must show up as a write error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The suffixes follow the whole name, so captures to "a.mp4" and "a.mkv" in one folder get
    // different part files.
    videoPart_ = settings.out + ".video-part.mkv";
    audioPart_ = settings.out + ".audio-part.wav";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      *error = std::string("cannot make a pipe: ") + std::strerror(errno);
      return false;
    }
    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    // Frames arrive bottom-up; vflip turns them round, pad makes the size even for 4:2:0.
    const std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", size,
        "-framerate", std::to_string(settings.fps), "-i", "pipe:0",
        "-vf", "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2",
        "-c:v", "libx264", "-preset", "superfast", "-threads", "4", "-crf", "18", "-pix_fmt", "yuv420p", "-an",
        videoPart_};
    // The parent drops its read end right after this, whether or not the start worked. With the
    // encoder as the only reader, its death makes the next write fail instead of blocking for
    // ever.
    const bool started = spawn(ffmpeg_, args, fds[0], &encoder_, error);
    ::close(fds[0]);
    if (!started) {
      ::close(fds[1]);
      // The pid is unspecified after a failed spawn, and the destructor signals any positive
      // value.
      encoder_ = -1;
      return false;
    }
    pipe_ = fds[1];
    // A frame is megabytes: a large pipe lets the player and the encoder overlap instead of
    // taking turns 64 KiB at a time. Users may ask for up to the system's limit (usually 1 MiB).
    for (int size = 8 << 20; size >= (1 << 20); size /= 2)
      if (::fcntl(pipe_, F_SETPIPE_SZ, size) >= 0) break;
  }
  // Set only once everything has worked, so open() can be tried again after a failure.
  open_ = true;
  started_ = std::chrono::steady_clock::now();
  // Dated back by one interval, so the very first frame already shows the progress line.
  lastShown_ = started_ - kProgressEvery;
  return true;
}

bool CaptureWriter::writeFrame(const uint8_t* bgra, int width, int height, std::string* error) {
  if (!open_ || (video_ && pipe_ < 0)) {
    *error = "not open";
    return false;
  }
  // Both writers compute their byte counts from settings_, so a smaller frame would be read past
  // its end.
  if (width != settings_.width || height != settings_.height) {
    *error = "frame is " + std::to_string(width) + "x" + std::to_string(height) +
             ", the capture was opened for " + std::to_string(settings_.width) + "x" +
             std::to_string(settings_.height);
    return false;
  }
  // The count moves only after a successful write. It names the next PNG and sets the length of
  // the audio track, so it must match what was really delivered.
  if (!(video_ ? pipeFrame(bgra, error) : writePng(bgra, error))) return false;
  ++frames_;
  showProgress(false);
  return true;
}

bool CaptureWriter::writePng(const uint8_t* bgra, std::string* error) {
  // Rows are taken as tightly packed, four bytes a pixel: a width of 1024 gives 4096 bytes. Only
  // row pointers are built, so the flip copies no pixels.
  const size_t stride = static_cast<size_t>(settings_.width) * 4;
  std::vector<png_bytep> rows(static_cast<size_t>(settings_.height));
  for (int y = 0; y < settings_.height; ++y) {
    // The first row of the picture is the last one read back.
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(bgra + stride * static_cast<size_t>(settings_.height - 1 - y));
  }
  const std::string path = framePath(settings_.out, frames_);
  if (!writePngFile(path.c_str(), rows.data(), settings_.width, settings_.height)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool CaptureWriter::pipeFrame(const uint8_t* bgra, std::string* error) {
  // Widened before multiplying, so large frames do not overflow int. 1920 x 1080 gives 8294400
  // bytes.
  const size_t bytes = static_cast<size_t>(settings_.width) * static_cast<size_t>(settings_.height) * 4;
  if (!writeAll(pipe_, bgra, bytes)) {
    *error = std::string("ffmpeg stopped taking frames: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool CaptureWriter::finish(std::string* error) {
  if (!open_) return true;
  bool ok = true;
  if (video_) ok = finishVideo(error);
  showProgress(true);
  if (settings_.progress) std::fputc('\n', stderr);
  // Cleared on failure too: finishVideo has already ended the encoder and removed the part files,
  // so a second call has nothing to retry.
  open_ = false;
  return ok;
}

// The pipe is closed before the wait because end of input is what lets ffmpeg write its tail and
// exit; in the other order both sides would wait for each other. Muxing needs the finished video
// part, so it starts only after a successful encode.
bool CaptureWriter::finishVideo(std::string* error) {
  ::close(pipe_);
  pipe_ = -1;
  const bool encoded = waitSuccess(encoder_);
  // The process is reaped, and its pid may be reused, so the destructor must not signal it.
  encoder_ = -1;
  bool ok = encoded;
  if (!encoded) *error = "ffmpeg failed to encode " + settings_.out;
  bool withAudio = false;
  if (ok && !settings_.modulePath.empty()) {
    std::string why;
    // The track is sized from the frames actually written, not from totalFrames. A failed export
    // only prints a note and leaves the video silent; it does not fail the capture.
    withAudio = exportWav(settings_.modulePath.c_str(), audioPart_.c_str(), settings_.fromSeconds,
                          audioFramesForVideo(frames_, settings_.fps), &why);
    if (!withAudio) std::fprintf(stderr, "capture: no audio track: %s\n", why.c_str());
  }
  if (ok) {
    const bool mp4 = endsWith(settings_.out, ".mp4");
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-i", videoPart_};
    // Input order matters: the video part is input 0 and the WAV input 1, which the -map arguments
    // below refer to.
    if (withAudio) args.insert(args.end(), {"-i", audioPart_});
    args.insert(args.end(), {"-map", "0:v:0"});
    if (withAudio) args.insert(args.end(), {"-map", "1:a:0"});
    args.insert(args.end(), {"-c:v", "copy"});
    // The picture is copied as encoded, so only the sound is compressed here: AAC for .mp4,
    // lossless FLAC for .mkv.
    if (withAudio && mp4) args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    if (withAudio && !mp4) args.insert(args.end(), {"-c:a", "flac"});
    if (mp4) args.insert(args.end(), {"-movflags", "+faststart"});
    args.push_back(settings_.out);
    pid_t muxer = -1;
    ok = spawn(ffmpeg_, args, -1, &muxer, error);
    if (ok && !waitSuccess(muxer)) {
      ok = false;
      *error = "ffmpeg failed to write " + settings_.out;
    }
  }
  // Reached on success and on failure alike, so the part files never outlive finish().
  removeQuietly(videoPart_);
  removeQuietly(audioPart_);
  return ok;
}

void CaptureWriter::showProgress(bool final) {
  if (!settings_.progress) return;
  const auto now = std::chrono::steady_clock::now();
  // Limits output to one line per interval; the final call skips the test so that the last count
  // is shown.
  if (!final && now - lastShown_ < kProgressEvery) return;
  lastShown_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double fps = seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0;
  char line[160];
  int n = 0;
  if (settings_.totalFrames > 0) {
    // Clamped to 0 when more frames arrive than announced. With 600 in total, 150 done and 50 fps,
    // 450 are left, which takes 9 seconds and prints as "0:09".
    const int64_t left = settings_.totalFrames > frames_ ? settings_.totalFrames - frames_ : 0;
    const long long eta = fps > 0 ? static_cast<long long>(static_cast<double>(left) / fps + 0.5) : 0;
    n = std::snprintf(line, sizeof line, "capture: frame %lld/%lld  %.1f fps  %lld:%02lld left",
                      static_cast<long long>(frames_), static_cast<long long>(settings_.totalFrames),
                      fps, eta / 60, eta % 60);
  } else {
    n = std::snprintf(line, sizeof line, "capture: frame %lld  %.1f fps",
                      static_cast<long long>(frames_), fps);
  }
  const size_t width = n > 0 ? static_cast<size_t>(n) : 0;
  // Blank whatever a longer previous line left behind.
  std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(shownWidth_ > width ? shownWidth_ - width : 0), "");
  std::fflush(stderr);
  // Kept for the next call: after a line of 45 characters, one of 42 is followed by 3 spaces.
  shownWidth_ = width;
}
