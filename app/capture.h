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
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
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
  bool progress = true;        // the one-line progress display on stderr
};

class CaptureWriter {
 public:
  CaptureWriter() = default;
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
  bool writePng(const uint8_t* bgra, std::string* error);
  bool pipeFrame(const uint8_t* bgra, std::string* error);
  bool finishVideo(std::string* error);
  bool salvageVideo(const std::string& why, std::string* error);
  bool runFfmpeg(const std::vector<std::string>& args, int64_t* frames, std::string* why);
  void showProgress(bool final);

  CaptureSettings settings_;
  bool open_ = false;
  bool video_ = false;
  int64_t frames_ = 0;
  int64_t kept_ = 0;
  bool failed_ = false;        // a frame could not be written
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
};

// Whether OUT names a video file (ends in .mp4, .mov, .mkv or .webm, any case).
bool isVideoCapture(const std::string& out);

// "" when OUT is a capture name the writer knows (a folder or a video container), else the
// message refusing it: "unknown capture format .avi; use a folder name for PNG frames, or ...".
std::string captureNameProblem(const std::string& out);

// Full path of an executable named name in the PATH, or "" when there is none.
std::string findOnPath(const char* name);
