// Command-line options of the player.
#pragma once
#include <string>

struct Options {
  bool help = false;
  bool noLauncher = false;
  int width = 0, height = 0;   // --resolution; 0 = not given
  int fullscreen = -1;         // -1 not given, 0 --windowed, 1 --fullscreen
  std::string showDir;         // --show DIR: play a compiled show from DIR
  std::string editSource;      // --edit SRC: compile the source SRC in the player and play it
  double fromSeconds = 0.0;    // --from SECONDS
  long frames = -1;            // --frames N: end with 0 after N frames
  bool mute = false;
  int avOffsetMs = 0;          // --av-offset MS
  std::string capture;         // --capture OUT (a folder, or a .mp4/.mkv/.mov/.webm file)
  int fps = 60;                // --fps N (capture)
  bool trace = false;          // --trace: the load's trace lines on standard output
  bool lossless = false;       // --lossless: FFV1 in .mkv
  int jobs = -1;               // --jobs N: segments in N processes (0: from the cores); -1 not given
  int segment = 0;             // --segment K/N: render only segment K (1-based) of N
  int segments = 0;
  int joinParts = 0;           // --join N OUT: join parts 1..N of OUT and the audio
  std::string joinOut;
  int reportFd = -1;           // --report-fd FD: a segment's frame counts for its --jobs parent

  // The launcher asks for the resolution and the display mode; any option that answers those,
  // or --no-launcher / --capture / --edit, skips it.
  bool wantsLauncher() const;
};

// Parses argv into options. False with a message naming the bad option.
bool parseOptions(int argc, char** argv, Options& options, std::string* error);

extern const char* const kUsage;

// Sets width and height from a launcher resolution text by its leading digits (640, 800, 1024,
// 1280, 1600). A text that matches none leaves them as they are. Returns whether one matched.
bool applyResolutionText(const char* text, unsigned& width, unsigned& height);
