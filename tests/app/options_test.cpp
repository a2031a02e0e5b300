/*
 * Checks how command-line text becomes settings: the resolution text matched against a set of
 * modes, and whole argument lists parsed into Options. The option tests go through one helper that
 * builds an argv, then look at the filled fields or at the error text. Accepted lists cover
 * values, defaults and whether the launcher is wanted; rejected ones cover missing, malformed,
 * out-of-range and conflicting options.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

TEST(Resolution, LeadingDigitsChooseTheMode) {
  struct Case { const char* text; unsigned w, h; bool matched; };
  // Only the start of the text counts: "1600x900" gives 1600 x 1200 because the height is not
  // read, and "6400" matches as 640. "12" is too short for a mode, and "x1024" does not begin with
  // a digit.
  const Case cases[] = {
      {"640x480", 640, 480, true},     {"800x600", 800, 600, true},   {"1024x768", 1024, 768, true},
      {"1280x1024", 1280, 1024, true}, {"1280", 1280, 1024, true},    {"1600x900", 1600, 1200, true},
      {"1600...", 1600, 1200, true},   {"12", 111, 222, false},       {"", 111, 222, false},
      {"x1024", 111, 222, false},      {"6400", 640, 480, true},
  };
  for (const Case& c : cases) {
    // No mode has these values, so an unmatched text shows that it left both untouched.
    unsigned w = 111, h = 222;
    EXPECT_EQ(applyResolutionText(c.text, w, h), c.matched) << c.text;
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
}

namespace {
bool parse(std::vector<std::string> args, Options& o, std::string* error) {
  // The name takes slot 0, as in a real argv. It goes in before the pointers are taken, since an
  // insert moves the strings.
  args.insert(args.begin(), "kelvorama");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The argument strings die on return while the callers still read o, so parseOptions must not
  // keep pointers into argv.
  return parseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}
}  // namespace

TEST(Options, ParsesEveryOption) {
  Options o;
  std::string error;
  // Here the size is taken as written, 1280 x 720, not matched to a mode. "-40" has to be read as
  // a value although it starts with a dash.
  ASSERT_TRUE(parse({"--resolution", "1280x720", "--windowed", "--show", "dir", "--from", "60", "--frames", "3",
                     "--mute", "--av-offset", "-40", "--capture", "out.mkv", "--fps", "30", "--trace"},
                    o, &error))
      << error;
  EXPECT_EQ(o.width, 1280);
  EXPECT_EQ(o.height, 720);
  EXPECT_EQ(o.fullscreen, 0);
  EXPECT_EQ(o.showDir, "dir");
  EXPECT_DOUBLE_EQ(o.fromSeconds, 60.0);
  EXPECT_EQ(o.frames, 3);
  EXPECT_TRUE(o.mute);
  EXPECT_EQ(o.avOffsetMs, -40);
  EXPECT_EQ(o.capture, "out.mkv");
  EXPECT_EQ(o.fps, 30);
  EXPECT_TRUE(o.trace);
  EXPECT_FALSE(o.wantsLauncher());
  Options none;
  EXPECT_TRUE(none.wantsLauncher());
  EXPECT_FALSE(none.trace);
  Options edit;
  ASSERT_TRUE(parse({"--edit", "show"}, edit, &error)) << error;
  EXPECT_EQ(edit.editSource, "show");
  EXPECT_FALSE(edit.wantsLauncher());
}

TEST(Options, SegmentedCaptureOptions) {
  Options o;
  std::string error;
  ASSERT_TRUE(parse({"--capture", "x.mkv", "--jobs", "0", "--lossless"}, o, &error)) << error;
  EXPECT_EQ(o.jobs, 0);
  EXPECT_TRUE(o.lossless);
  Options s;
  ASSERT_TRUE(parse({"--capture", "x.mkv", "--segment", "3/4", "--report-fd", "5"}, s, &error)) << error;
  EXPECT_EQ(s.segment, 3);
  EXPECT_EQ(s.segments, 4);
  EXPECT_EQ(s.reportFd, 5);
  // Without --jobs the field is -1, which keeps it apart from an explicit 0, accepted above.
  EXPECT_EQ(s.jobs, -1);
  Options j;
  // --join takes two values, the count and the output; --fps may go with it, but --capture may
  // not, as the table below shows.
  ASSERT_TRUE(parse({"--join", "4", "x.mkv", "--fps", "30"}, j, &error)) << error;
  EXPECT_EQ(j.joinParts, 4);
  EXPECT_EQ(j.joinOut, "x.mkv");
  EXPECT_EQ(j.fps, 30);

  const struct {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"--jobs", "2"}, "option --jobs: needs --capture OUT"},
      {{"--segment", "1/2"}, "option --segment: needs --capture OUT"},
      {{"--lossless"}, "option --lossless: needs --capture OUT"},
      {{"--capture", "x", "--jobs", "257"}, "option --jobs: expects a number of processes between 0 and 256"},
      {{"--capture", "x", "--segment", "3/2"}, "option --segment: expects K/N with 1 <= K <= N <= 256, for example 2/4"},
      {{"--capture", "x", "--segment", "0/2"}, "option --segment: expects K/N with 1 <= K <= N <= 256, for example 2/4"},
      {{"--capture", "x", "--segment", "2"}, "option --segment: expects K/N with 1 <= K <= N <= 256, for example 2/4"},
      {{"--capture", "x", "--jobs", "2", "--segment", "1/2"}, "options --jobs and --segment: give one of them"},
      {{"--join", "2"}, "option --join: expects the number of segments (1 to 256) and OUT, for example --join 4 show.mkv"},
      {{"--join", "2", "x.mkv", "--capture", "y"}, "option --join: joins segments captured before; give it without --capture"},
  };
  // Messages are compared whole, so a change of wording has to be made here too. The error string
  // is carried over from case to case, so each failure must replace the old text, not add to it.
  for (const auto& c : bad) {
    Options b;
    EXPECT_FALSE(parse(c.args, b, &error)) << c.args[0];
    EXPECT_EQ(error, c.message);
  }
}

TEST(Options, RejectsBadValuesWithTheOptionNamed) {
  // A number must be used up entirely, so "3x" fails, and --resolution needs both sides, though
  // "1280" alone is enough for applyResolutionText.
  const std::vector<std::vector<std::string>> bad = {
      {"--resolution", "1024"}, {"--resolution"}, {"--frames", "0"}, {"--frames", "3x"},
      {"--fps", "0"},           {"--from", "-2"}, {"--bogus"},        {"--capture"},
      {"--edit"},               {"--edit", "a", "--show", "b"}};
  for (const auto& args : bad) {
    Options o;
    std::string error;
    EXPECT_FALSE(parse(args, o, &error)) << args[0];
    // Only the first argument's name is looked for, so for --edit with --show the message must
    // mention --edit.
    EXPECT_NE(error.find(args[0]), std::string::npos) << error;
  }
}
