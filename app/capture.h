// Capture writer: turns the frames of a headless run into numbered PNGs or a video with the
// music. Frames come as the player reads them back: BGRA (the order software and most hardware
// framebuffers hold, so the read-back is a plain copy), rows bottom-up.
//
// Usage: open(settings) before the first frame; writeFrame(...) after each frame's timeline;
// finish() when the end clip or --frames ends the run (flushes, closes, muxes the audio).
//
// OUT ending in ".mp4", ".mov", ".mkv" or ".webm" (any case) makes a video: frames are piped raw
// into ffmpeg (found on the PATH), the module's audio is rendered into a WAV of exactly
// frames / fps seconds and muxed in at finish. OUT without an extension (or ending in "/", or
// naming a folder that exists) is a folder (made if missing) of "000000.png", "000001.png", ...,
// one per frame, right way up, RGB (the alpha of the framebuffer is not part of the picture).
// Any other extension is refused. Each PNG is written under a temporary name and renamed when
// complete, so the folder never holds a cut-short frame.
//
// Nothing written is thrown away: finish() after an encoder that died or failed keeps what it
// encoded (remuxed into OUT when it can be read, else its own part file) and says so. The
// encoder's own frame counter is checked against the frames sent, so an incomplete file is never
// reported as a success. Opening a video ignores SIGPIPE for the process, so an ffmpeg that
// dies is a write error (and any capture ignores SIGXFSZ, so a file-size limit is one too).
// ffmpeg runs in a process group of its own: a Ctrl-C at the terminal reaches only the player,
// which then finishes the file.
//
// With overlap (the default) a writer thread of its own feeds the encoder or writes the PNGs:
// writeFrame copies the frame into one of a few slots made at open and returns at once, and
// only waits when every slot is still queued. Without overlap writeFrame does the work itself
// (the plain order the benchmark compares with). Nothing is allocated per frame either way.
// lossless encodes FFV1 (RGB, every pixel kept) instead of the container's codec; it needs .mkv.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct VideoContainer;  // how a container is encoded and muxed (capture.cpp)

struct CaptureSettings {
  std::string out;             // a folder, or a .mp4 / .mov / .mkv / .webm file
  int width = 0;               // frame size; every frame must have it
  int height = 0;
  int fps = 60;
  int64_t totalFrames = 0;     // for the progress line; 0 when the end clip decides
  std::string modulePath;      // music of a video's audio track; empty: video only
  double fromSeconds = 0.0;    // where the audio starts (--from)
  int64_t firstFrame = 0;      // number of the first frame written (its PNG name)
  bool progress = true;        // the one-line progress display on stderr
  bool overlap = true;         // a writer thread feeds the encoder
  bool lossless = false;       // FFV1 in .mkv (PNG frames are lossless anyway)
  int reportFd = -1;           // when >= 0: frames written so far, one decimal line at a time
};

// The progress line of a capture: "capture: frame 120/600  48.0 fps  0:10 left", or without a
// known total "capture: frame 120  48.0 fps". Returns its length (at most size - 1).
int formatProgress(char* line, size_t size, int64_t done, int64_t total, double fps);

class CaptureWriter {
 public:
  struct PngStream;  // output buffer of the PNG being written

  CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;
  // An unfinished video: with no frames sent, ffmpeg is stopped and its parts removed; else
  // ffmpeg is let finish and its part file, which holds the frames, is kept.
  ~CaptureWriter();

  // Prepares OUT. False with the reason (unknown extension, ffmpeg not on the PATH, folder
  // cannot be made).
  bool open(const CaptureSettings& settings, std::string* error);

  // Writes one frame of width x height BGRA, rows bottom-up. False with the reason; after a
  // failure further frames are refused and finish() keeps what was written.
  bool writeFrame(const uint8_t* bgra, int width, int height, std::string* error);

  // Ends the capture: closes the video stream, waits for the encoder, renders and muxes the
  // audio of the frames written, checks the result's frame count, ends the progress line.
  // False with the reason (and what was kept, see framesKept). Further calls do nothing.
  bool finish(std::string* error);

  int64_t framesWritten() const { return frames_; }
  // Frames OUT holds after finish(): framesWritten() on success; after a failure, what the
  // encoder finished (0 when nothing of OUT could be made; keptPath() then names the part kept).
  int64_t framesKept() const { return kept_; }
  const std::string& keptPath() const { return keptPath_; }
  bool isVideo() const { return video_; }
  pid_t encoderPid() const { return encoder_; }  // tests: the running ffmpeg, or -1

 private:
  static constexpr int kSlots = 3;  // frames queued for the writer thread

  bool writeOut(const uint8_t* bgra, std::string* error);  // PNG or pipe, then progress
  bool stopWriter();                                        // drains and joins the thread
  void writerLoop();
  bool writePng(const uint8_t* bgra, std::string* error);
  bool pipeFrame(const uint8_t* bgra, std::string* error);
  bool finishVideo(std::string* error);
  bool salvageVideo(const std::string& why, std::string* error);
  bool runFfmpeg(const std::vector<std::string>& args, int64_t* frames, std::string* why);
  void showProgress(bool final);

  CaptureSettings settings_;
  bool open_ = false;
  bool video_ = false;
  std::atomic<int64_t> frames_{0};
  int64_t kept_ = 0;
  bool failed_ = false;        // a frame could not be written (under mutex_ while the thread runs)
  std::string failure_;        // why
  std::string keptPath_;
  const VideoContainer* container_ = nullptr;  // the row of OUT's extension
  std::string ffmpeg_;         // resolved path of ffmpeg
  std::string videoPart_;      // video without audio, while capturing
  std::string audioPart_;      // rendered WAV, at finish
  int pipe_ = -1;              // write end into ffmpeg
  pid_t encoder_ = -1;
  int encoderLog_ = -1;        // ffmpeg's stderr (an unnamed temporary file)
  int encoderProgress_ = -1;   // ffmpeg's -progress report, for its frame counter
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastShown_{};
  size_t shownWidth_ = 0;      // length of the last progress line, to blank it out

  size_t frameBytes_ = 0;
  std::vector<uint8_t*> rows_;   // PNG rows, top first, into the frame being written
  std::vector<char> pngPath_;    // the folder and room for a frame's name
  std::vector<char> pngPart_;    // the same with ".part": the name while it is written
  size_t pngFolderLength_ = 0;
  std::unique_ptr<PngStream> png_;

  // The writer thread and its slots.
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable queued_;   // a slot was filled, or stop
  std::condition_variable freed_;    // a slot was written, or the writer failed
  std::vector<uint8_t> slots_;       // kSlots frames
  int64_t submitted_ = 0;            // frames handed to the thread (under mutex_)
  int64_t consumed_ = 0;             // frames it has written (under mutex_)
  bool stop_ = false;
};

// Whether OUT names a video file (ends in .mp4, .mov, .mkv or .webm, any case).
bool isVideoCapture(const std::string& out);

// "" when OUT is a capture name the writer knows (a folder or a video container), else the
// message refusing it: "unknown capture format .avi; use a folder name for PNG frames, or ...".
std::string captureNameProblem(const std::string& out);

// Writes out from the video parts, in order, joined by stream copy (the concat demuxer when
// there are several), and the WAV audio when given (in out's container's sound codec). The file
// is written under a temporary name and renamed to out once it holds every frame of the parts
// (expectedFrames, checked with ffmpeg's own counter), so a failed join leaves no out behind.
// False with the reason.
bool muxVideo(const std::string& ffmpeg, const std::vector<std::string>& parts, const std::string& audio,
              int64_t expectedFrames, const std::string& out, std::string* error);

// Full path of an executable named name in the PATH, or "" when there is none.
std::string findOnPath(const char* name);
