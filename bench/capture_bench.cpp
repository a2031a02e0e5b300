// Capture benchmark: the player itself (same options as kelvorama), with every frame timed.
//   capture_bench --json FILE [--sequential] [--seconds S] [player options, e.g. --capture out.mkv]
// --sequential captures in the plain order (read back, write, then the next frame). Without
// --capture it times live play, which must run on a real display (an X server such as xvfb-run):
// the offscreen driver has no display to wait for and its live figures mean nothing, so it is
// refused. --seconds S ends a live run S seconds after its first frame.
// A frame's time is the interval between the starts of two frame-driver calls, so it holds the
// drawing, the buffer swap, the capture read-back and the writer. The first call also loads the
// show; its length is the load time. At exit (the end clip, or --frames) the figures are written
// as one JSON object: frames, wall and show seconds, real-time factor, median and 99th-percentile
// frame time and their ratios to 1/60 s, load time and its share of the show, peak memory, and
// resident memory after the load, every 600 frames and at the end, and the CPU time of the player
// (all its threads, the rasteriser's among them) and of its child processes (ffmpeg).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame_driver.h"
#include "app/launcher.h"
#include "app/options.h"
#include "app/player.h"
#include "app/render_window.h"
#include "base/shared_state.h"

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point g_processStart;
std::vector<Clock::time_point> g_frameStarts;  // reserved before the show: no growth per frame
std::string g_jsonPath;
int g_fps = 60;
double g_liveSeconds = 0;  // --seconds: length of a live run after the load
long g_residentAfterLoadKiB = 0;
constexpr size_t kResidentEvery = 600;  // frames between resident-memory samples (10 s at 60 fps)
std::vector<long> g_residentSamplesKiB;    // reserved before the show

long residentKiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t rank = static_cast<size_t>(p / 100.0 * static_cast<double>(sorted.size()) + 0.999999);
  rank = std::clamp<size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

void writeReport() {
  const Clock::time_point end = Clock::now();
  const size_t n = g_frameStarts.size();
  if (n == 0) return;
  // Frame i lasts from its start to the next start; the last one to the exit.
  std::vector<double> frameTimes;
  for (size_t i = 1; i < n; ++i) frameTimes.push_back(seconds(g_frameStarts[i], i + 1 < n ? g_frameStarts[i + 1] : end));
  const double load = n > 1 ? seconds(g_frameStarts[0], g_frameStarts[1]) : seconds(g_frameStarts[0], end);
  const double wall = seconds(g_processStart, end);
  const double render = n > 1 ? seconds(g_frameStarts[1], end) : 0;
  const double show = static_cast<double>(n) / g_fps;
  const double framesPerSecond = n > 1 && render > 0 ? static_cast<double>(n - 1) / render : 0.0;
  // Mean frame time of every second of show, in order: where in the show the time goes.
  std::vector<double> perSecond;
  for (size_t i = 0; i < frameTimes.size(); i += static_cast<size_t>(g_fps)) {
    const size_t last = std::min(frameTimes.size(), i + static_cast<size_t>(g_fps));
    double sum = 0;
    for (size_t j = i; j < last; ++j) sum += frameTimes[j];
    perSecond.push_back(sum / static_cast<double>(last - i));
  }
  std::sort(frameTimes.begin(), frameTimes.end());
  const double median = percentile(frameTimes, 50), p99 = percentile(frameTimes, 99);
  rusage usage{}, children{};
  getrusage(RUSAGE_SELF, &usage);
  getrusage(RUSAGE_CHILDREN, &children);  // the encoder and the muxer, waited for by now
  const auto cpu = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  std::FILE* f = std::fopen(g_jsonPath.c_str(), "w");
  if (!f) {
    std::perror(g_jsonPath.c_str());
    return;
  }
  const double frameBudget = 1.0 / 60.0;
  std::fprintf(f,
               "{\n  \"frames\": %zu,\n  \"fps\": %d,\n  \"show_seconds\": %.6f,\n  \"wall_seconds\": %.6f,\n"
               "  \"render_seconds\": %.6f,\n  \"frames_per_second\": %.6f,\n  \"realtime_factor\": %.6f,\n"
               "  \"realtime_factor_with_load\": %.6f,\n"
               "  \"median_frame_seconds\": %.6f,\n  \"p99_frame_seconds\": %.6f,\n"
               "  \"median_frame_per_60hz\": %.6f,\n  \"p99_frame_per_60hz\": %.6f,\n"
               "  \"load_seconds\": %.6f,\n  \"load_share_of_show\": %.6f,\n  \"peak_rss_kib\": %ld,\n"
               "  \"rss_after_load_kib\": %ld,\n  \"rss_at_end_kib\": %ld,\n  \"rss_every_600_frames_kib\": [",
               n, g_fps, show, wall, render, framesPerSecond, render > 0 ? show / render : 0.0, show / wall, median, p99,
               median / frameBudget, p99 / frameBudget, load, show > 0 ? load / show : 0.0,
               static_cast<long>(usage.ru_maxrss), g_residentAfterLoadKiB, residentKiB());
  for (size_t i = 0; i < g_residentSamplesKiB.size(); ++i) std::fprintf(f, "%s%ld", i ? ", " : "", g_residentSamplesKiB[i]);
  std::fprintf(f, "],\n  \"cpu_seconds_player\": %.3f,\n  \"cpu_seconds_encoder\": %.3f", cpu(usage), cpu(children));
  std::fputs(",\n  \"mean_frame_seconds_each_second_of_show\": [", f);
  for (size_t i = 0; i < perSecond.size(); ++i) std::fprintf(f, "%s%.4f", i ? ", " : "", perSecond[i]);
  std::fputs("]\n}\n", f);
  std::fclose(f);
}

void timedFrame() {
  g_frameStarts.push_back(Clock::now());
  if (g_liveSeconds > 0 && g_frameStarts.size() > 2 &&
      seconds(g_frameStarts[1], g_frameStarts.back()) >= g_liveSeconds) {
    g_frameStarts.pop_back();  // this frame is not drawn
    endShow(0);
  }
  if (g_frameStarts.size() == 2) g_residentAfterLoadKiB = residentKiB();
  if (g_frameStarts.size() % kResidentEvery == 1 && g_residentSamplesKiB.size() < g_residentSamplesKiB.capacity())
    g_residentSamplesKiB.push_back(residentKiB());
  frameDriver();
}
}  // namespace

int main(int argc, char** argv) {
  g_processStart = Clock::now();
  // Take --json FILE off the command line; the rest are the player's options.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
      g_jsonPath = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      g_liveSeconds = std::atof(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--sequential") == 0) {
      setCaptureOverlap(false);
      continue;
    }
    args.push_back(argv[i]);
  }
  if (g_jsonPath.empty()) {
    std::fputs("usage: capture_bench --json FILE [kelvorama options]\n", stderr);
    return 2;
  }
  Options options;
  std::string error;
  if (!parseOptions(static_cast<int>(args.size()), args.data(), options, &error)) {
    std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
    return 2;
  }
  if (options.jobs >= 0 || options.joinParts > 0) {
    std::fputs("capture_bench: --jobs and --join start other processes; time kelvorama itself for them\n", stderr);
    return 2;
  }
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (options.capture.empty() && driver && std::strcmp(driver, "offscreen") == 0) {
    std::fputs("capture_bench: live frame times under the offscreen driver are not real (nothing waits for a "
               "display); time live play under an X server, e.g. xvfb-run\n", stderr);
    return 2;
  }
  g_fps = options.fps;
  displayMode.width = options.width > 0 ? static_cast<unsigned>(options.width) : 1024;
  displayMode.height = options.height > 0 ? static_cast<unsigned>(options.height) : 768;
  displayMode.fullscreen = 0;
  if (!preparePlayer(options, &error)) {
    std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
    return 1;
  }
  configureShow(options);
  g_frameStarts.reserve(1 << 20);
  g_residentSamplesKiB.reserve(4096);
  std::atexit(writeReport);

  RenderWindow window;
  window.width = displayMode.width;
  window.height = displayMode.height;
  return runRenderWindows(window, timedFrame);
}
