/*
 * Turns the command line into an Options value, holds the help text, and maps launcher resolution
 * texts to screen sizes. parseOptions walks the arguments once, passing numeric values through
 * small parsers that write their output only when the whole text is valid and in range. Rules that
 * involve several options run after that walk, so the order of options on the command line does
 * not matter to them. Failures come back as false with a message, and nothing here prints or
 * exits.
 */
#include "app/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/capture.h"

// A const object at namespace scope has internal linkage by default; the extern declaration in the
// header is what lets other sources link to this one.
const char* const kUsage =
    "usage: kelvorama [options]\n"
    "\n"
    "Plays the show. With no options the launcher asks for the resolution and the display mode.\n"
    "\n"
    "  --resolution WxH   screen size, e.g. 1280x720 (skips the launcher)\n"
    "  --windowed         play in a window (skips the launcher)\n"
    "  --fullscreen       play fullscreen by switching the display mode (skips the launcher)\n"
    "  --no-launcher      start at once (1024x768 windowed unless told otherwise)\n"
    "  --show DIR         play the compiled show in DIR (its data/ folder and streams)\n"
    "  --edit SRC         compile the show source SRC (a folder with show.yaml, or a .yaml file)\n"
    "                     and play it windowed with the transport keys and the overlay\n"
    "  --from SECONDS     start the music, and the show with it, at this position\n"
    "  --frames N         end after N frames\n"
    "  --mute             play silently at real-time pace\n"
    "  --av-offset MS     shift the picture by MS milliseconds against the sound\n"
    "  --capture OUT      render headless and deterministically into OUT: a folder of numbered\n"
    "                     PNG frames, or a .mp4/.mkv/.mov/.webm video with the music (needs\n"
    "                     ffmpeg); SIGTERM or Ctrl-C finishes the files with the frames so far\n"
    "  --fps N            frames per second of the capture (default 60)\n"
    "  --lossless         encode the video losslessly (FFV1; OUT must be a .mkv)\n"
    "  --jobs N           split the capture into N segments rendered by N processes at once and\n"
    "                     join them (0: as many as suit the cores)\n"
    "  --segment K/N      render only segment K of N: PNG frames into OUT, or a video into\n"
    "                     OUT's name with .partK before the extension (for rendering on many machines)\n"
    "  --join N OUT       join the N video segments of OUT and the music into OUT\n"
    "  --trace            write the load's trace on standard output (every word of the uniform\n"
    "                     scan of the shader sources); without it standard output stays quiet\n"
    "  --help             show this text\n"
    "\n"
    "Escape ends the show. SIGUSR1 toggles between fullscreen and windowed. With --edit:\n"
    "Space pause, Left/Right 1 s (Shift: 10 s), PageUp/PageDown previous/next clip start,\n"
    "Home start, [ and ] loop in and out, L loop on/off, - and = speed, Tab overlay.\n";

namespace {
// Accepts a decimal number only if it uses up the whole text and lies in min..max, both ends
// included. Null and empty texts are refused, so callers can pass a missing value straight in.
bool parseLong(const char* text, long min, long max, long* out) {
  if (!text || !*text) return false;
  // strtol reports overflow through errno but never clears it, so an error left by an earlier call
  // would reject a good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // With no digits at all, end stays at the start of the text, so "abc" fails the same test as the
  // trailing "x" in "12x".
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

bool parseDouble(const char* text, double min, double max, double* out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // The range test is written as a negation so that NaN, for which both comparisons are false, is
  // refused too.
  if (errno != 0 || *end != '\0' || !(v >= min && v <= max)) return false;
  *out = v;
  return true;
}

// Splits at the first x: "1280x720" gives "1280" and "720", each of which must lie in 16..16384.
// Both halves are parsed before either output is written, so a bad height leaves the width
// untouched too.
bool parseSize(const char* text, int* width, int* height) {
  if (!text) return false;
  const char* x = std::strchr(text, 'x');
  if (!x) return false;
  const std::string w(text, x);
  long wv = 0, hv = 0;
  if (!parseLong(w.c_str(), 16, 16384, &wv) || !parseLong(x + 1, 16, 16384, &hv)) return false;
  *width = static_cast<int>(wv);
  *height = static_cast<int>(hv);
  return true;
}
}  // namespace

bool Options::wantsLauncher() const {
  // Relies on the defaults meaning "not given": width 0 and fullscreen -1. --windowed stores 0,
  // which therefore skips the launcher just as --fullscreen does.
  return !noLauncher && width == 0 && fullscreen < 0 && capture.empty() && editSource.empty();
}

// On failure, o keeps whatever the earlier arguments set. When an option is repeated, the later
// value replaces the earlier one.
bool parseOptions(int argc, char** argv, Options& o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Null when the option is the last argument; each branch that takes a value must reject that
    // and then advance i past the value it used.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto bad = [&](const char* what) {
      *error = "option " + arg + ": " + what;
      return false;
    };
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--no-launcher") {
      o.noLauncher = true;
    } else if (arg == "--windowed") {
      o.fullscreen = 0;
    } else if (arg == "--fullscreen") {
      o.fullscreen = 1;
    } else if (arg == "--lossless") {
      o.lossless = true;
    } else if (arg == "--mute") {
      o.mute = true;
    } else if (arg == "--jobs") {
      if (!parseLong(value, 0, 256, &n)) return bad("expects a number of processes between 0 and 256");
      o.jobs = static_cast<int>(n);
      ++i;
    } else if (arg == "--segment") {
      const char* slash = value ? std::strchr(value, '/') : nullptr;
      long k = 0;
      // For "2/4" the text before the slash gives k = 2 and the rest gives n = 4. The k > n test
      // comes last because it needs both numbers parsed.
      if (!slash || !parseLong(std::string(value, slash).c_str(), 1, 256, &k) || !parseLong(slash + 1, 1, 256, &n) || k > n)
        return bad("expects K/N with 1 <= K <= N <= 256, for example 2/4");
      o.segment = static_cast<int>(k);
      o.segments = static_cast<int>(n);
      ++i;
    } else if (arg == "--join") {
      // This option takes two values, so the bound on i + 2 must be tested before argv[i + 2] is
      // read.
      if (!parseLong(value, 1, 256, &n) || i + 2 >= argc || !*argv[i + 2])
        return bad("expects the number of segments (1 to 256) and OUT, for example --join 4 show.mkv");
      o.joinParts = static_cast<int>(n);
      o.joinOut = argv[i + 2];
      i += 2;
    } else if (arg == "--report-fd") {
      // Starts at 3 because 0, 1 and 2 are standard input, output and error.
      if (!parseLong(value, 3, 1023, &n)) return bad("expects a file descriptor between 3 and 1023");
      o.reportFd = static_cast<int>(n);
      ++i;
    } else if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--resolution") {
      if (!parseSize(value, &o.width, &o.height)) return bad("expects WxH, for example 1024x768");
      ++i;
    } else if (arg == "--show") {
      if (!value || !*value) return bad("expects a folder");
      o.showDir = value;
      ++i;
    } else if (arg == "--edit") {
      if (!value || !*value) return bad("expects a show source (a folder or a .yaml file)");
      o.editSource = value;
      ++i;
    } else if (arg == "--from") {
      if (!parseDouble(value, 0.0, 86400.0, &o.fromSeconds)) return bad("expects seconds >= 0");
      ++i;
    } else if (arg == "--frames") {
      if (!parseLong(value, 1, 100000000, &n)) return bad("expects a frame count of at least 1");
      o.frames = n;
      ++i;
    } else if (arg == "--av-offset") {
      if (!parseLong(value, -10000, 10000, &n)) return bad("expects milliseconds between -10000 and 10000");
      o.avOffsetMs = static_cast<int>(n);
      ++i;
    } else if (arg == "--capture") {
      if (!value || !*value) return bad("expects a folder or a .mp4/.mkv/.mov/.webm file");
      const std::string problem = captureNameProblem(value);
      // bad copies the text into *error before problem goes out of scope.
      if (!problem.empty()) return bad(problem.c_str());
      o.capture = value;
      ++i;
    } else if (arg == "--fps") {
      if (!parseLong(value, 1, 1000, &n)) return bad("expects frames per second between 1 and 1000");
      o.fps = static_cast<int>(n);
      ++i;
    } else {
      *error = "unknown option " + arg + " (try --help)";
      return false;
    }
  }
  if (!o.showDir.empty() && !o.editSource.empty()) {
    *error = "--show and --edit name two shows; give one";
    return false;
  }
  // jobs is compared with >= 0 because --jobs 0 is a valid request and -1 means not given.
  // --lossless is also accepted with --join, which takes no --capture.
  if ((o.jobs >= 0 || o.segment > 0 || (o.lossless && o.joinParts == 0)) && o.capture.empty()) {
    *error = std::string("option ") + (o.jobs >= 0 ? "--jobs" : o.segment > 0 ? "--segment" : "--lossless") +
             ": needs --capture OUT";
    return false;
  }
  if (o.jobs >= 0 && o.segment > 0) {
    *error = "options --jobs and --segment: give one of them";
    return false;
  }
  // Together with the check above that --jobs and --segment need --capture, this also rules out
  // combining either of them with --join.
  if (o.joinParts > 0 && !o.capture.empty()) {
    *error = "option --join: joins segments captured before; give it without --capture";
    return false;
  }
  return true;
}

bool applyResolutionText(const char* text, unsigned& width, unsigned& height) {
  struct Mode { const char* prefix; unsigned w, h; };
  static const Mode kModes[] = {
      {"640", 640, 480}, {"800", 800, 600}, {"1024", 1024, 768}, {"1280", 1280, 1024}, {"1600", 1600, 1200}};
  if (!text) return false;
  for (const Mode& m : kModes) {
    // Only the prefix is compared, so "1024 x 768" matches "1024" and the height comes from the
    // table, not from the text. No prefix here begins another, so the table's order does not
    // affect the result.
    if (std::strncmp(text, m.prefix, std::strlen(m.prefix)) == 0) {
      width = m.w;
      height = m.h;
      return true;
    }
  }
  return false;
}
