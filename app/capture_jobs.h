// Captures split into segments: contiguous frame ranges rendered by separate processes, here
// (--jobs N) or on other machines (--segment K/N, then --join N OUT), and joined by stream copy.
//
// A segment renders frames [first, end) of the whole capture with the clock of a single run, so
// its frames are the single run's frames: PNGs keep their numbers in OUT, a video segment is a
// file of its own (partPath), encoded from a key frame, without audio. The join renders the
// audio once for the whole range and copies the parts' frames into OUT unchanged.
//
// With --jobs the parent renders nothing itself: it starts one child per segment (this program
// with --segment K/N), each with its own offscreen context and LP_NUM_THREADS = max(2, cores/N)
// unless the environment sets it, renders the audio meanwhile, shows one progress line for the
// whole capture, and joins. A failed segment fails the capture with the segment's own message:
// the unfinished parts are removed, the finished ones kept (so that only the failed segment needs
// rendering again, with --segment, before --join), and no OUT is left half-written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Options;

struct FrameRange {
  int64_t first = 0;  // the first frame of the segment, counted from the capture's start
  int64_t end = 0;    // one past its last frame
};

// Segment k (1-based) of n over total frames: [floor((k-1) total / n), floor(k total / n)).
FrameRange segmentRange(int64_t total, int n, int k);

// The file of video segment k: OUT's name with ".partK" before its extension
// ("show.mkv" -> "show.part3.mkv"). A folder OUT (PNG frames) is its own part.
std::string partPath(const std::string& out, int k);

// How many segments --jobs 0 runs on this many cores, and llvmpipe's threads for each of n.
int jobsForCores(int cores);
int rasterThreadsPerJob(int cores, int jobs);

// The cores this process may run on (its affinity mask, so taskset is honoured).
int usableCores();

// The player's command line for segment k of n (without the program name): the show and OUT as
// absolute paths, --segment k/n, --frames total, and reportFd for the progress counts.
std::vector<std::string> segmentArgs(const Options& options, const std::string& showDir, const std::string& out,
                                     int k, int n, int64_t total, int reportFd);

// --capture OUT --jobs N: the parent's whole run. Returns the exit code (0, or 1 with a message).
int runCaptureJobs(const Options& options);

// --join N OUT: joins parts 1..N of OUT and the audio. Returns the exit code.
int runCaptureJoin(const Options& options);
