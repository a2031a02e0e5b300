#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

TEST(Resolution, LeadingDigitsChooseTheMode) {
  struct Case { const char* text; unsigned w, h; bool matched; };
  const Case cases[] = {
      {"640x480", 640, 480, true},     {"800x600", 800, 600, true},   {"1024x768", 1024, 768, true},
      {"1280x1024", 1280, 1024, true}, {"1280", 1280, 1024, true},    {"1600x900", 1600, 1200, true},
      {"1600...", 1600, 1200, true},   {"12", 111, 222, false},       {"", 111, 222, false},
      {"x1024", 111, 222, false},      {"6400", 640, 480, true},
  };
  for (const Case& c : cases) {
    unsigned w = 111, h = 222;
    EXPECT_EQ(applyResolutionText(c.text, w, h), c.matched) << c.text;
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
}

namespace {
bool parse(std::vector<std::string> args, Options& o, std::string* error) {
  args.insert(args.begin(), "kelvorama");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}
}  // namespace

TEST(Options, ParsesEveryOption) {
  Options o;
  std::string error;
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

TEST(Options, RejectsBadValuesWithTheOptionNamed) {
  const std::vector<std::vector<std::string>> bad = {
      {"--resolution", "1024"}, {"--resolution"}, {"--frames", "0"}, {"--frames", "3x"},
      {"--fps", "0"},           {"--from", "-2"}, {"--bogus"},        {"--capture"},
      {"--edit"},               {"--edit", "a", "--show", "b"}};
  for (const auto& args : bad) {
    Options o;
    std::string error;
    EXPECT_FALSE(parse(args, o, &error)) << args[0];
    EXPECT_NE(error.find(args[0]), std::string::npos) << error;
  }
}
