// Capture writer: turns the frames of a headless run into numbered PNGs or a video with the
// music. Frames come as the player reads them back: BGRA (the order software and most hardware
// framebuffers hold, so the read-back is a plain copy), rows bottom-up.
//
// Usage: open(settings) before the first frame; writeFrame(...) after each frame's timeline;
// finish() when the end clip or --frames ends the run (flushes, closes, muxes the audio).
//
// OUT ending in ".mp4" or ".mkv" makes a video: frames are piped raw into ffmpeg (found on the
// PATH), the module's audio is rendered into a WAV of exactly frames / fps seconds and muxed in
// at finish. Any other OUT is a folder (made if missing) of "000000.png", "000001.png", ...,
// one per frame, right way up, RGB (the alpha of the framebuffer is not part of the picture).
// Opening a video ignores SIGPIPE for the process, so an ffmpeg that dies is a write error.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

struct CaptureSettings {
  std::string out;             // a folder, or a .mp4 / .mkv file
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
  ~CaptureWriter();  // abandons an unfinished video (ffmpeg is stopped, parts removed)

  // Prepares OUT. False with the reason (ffmpeg not on the PATH, folder cannot be made).
  bool open(const CaptureSettings& settings, std::string* error);

  // Writes one frame of width x height BGRA, rows bottom-up. False with the reason.
  bool writeFrame(const uint8_t* bgra, int width, int height, std::string* error);

  // Ends the capture: closes the video stream, renders and muxes the audio, ends the progress
  // line. False with the reason. Further calls do nothing.
  bool finish(std::string* error);

  int64_t framesWritten() const { return frames_; }
  bool isVideo() const { return video_; }

 private:
  bool writePng(const uint8_t* bgra, std::string* error);
  bool pipeFrame(const uint8_t* bgra, std::string* error);
  bool finishVideo(std::string* error);
  void showProgress(bool final);

  CaptureSettings settings_;
  bool open_ = false;
  bool video_ = false;
  int64_t frames_ = 0;
  std::string ffmpeg_;         // resolved path of ffmpeg
  std::string videoPart_;      // video without audio, while capturing
  std::string audioPart_;      // rendered WAV, at finish
  int pipe_ = -1;              // write end into ffmpeg
  pid_t encoder_ = -1;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastShown_{};
  size_t shownWidth_ = 0;      // length of the last progress line, to blank it out
};

// Whether OUT names a video file (ends in ".mp4" or ".mkv").
bool isVideoCapture(const std::string& out);

// Full path of an executable named name in the PATH, or "" when there is none.
std::string findOnPath(const char* name);
