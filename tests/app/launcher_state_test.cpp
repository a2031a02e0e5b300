/*
 * Takes a LauncherState through create(), show() and a user action, then checks the resolution
 * text, fullscreen and exitFlag it leaves. The table-driven cases end with the launcher destroyed;
 * the two plain tests keep it open and look at the values between calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/launcher_state.h"

namespace {
struct LauncherCase {
  const char* name;
  // Runs after create() and show(), and must end by closing the launcher, because the test expects
  // destroyed to be set.
  std::function<void(LauncherState&)> user;
  const char* text;
  int fullscreen;
  int exitFlag;
};

class LauncherCases : public ::testing::TestWithParam<LauncherCase> {};

// show() leaves exitFlag at 1, so a case that expects 0 proves that Run cleared it, while Exit and
// close() leave it as it was.
TEST_P(LauncherCases, LeavesTheThreeValues) {
  const LauncherCase& c = GetParam();
  LauncherState s;
  s.create();
  s.show();
  c.user(s);
  EXPECT_TRUE(s.destroyed);
  EXPECT_STREQ(s.resolution, c.text);
  EXPECT_EQ(s.fullscreen, c.fullscreen);
  EXPECT_EQ(s.exitFlag, c.exitFlag);
}

// The check box toggles from 1, so one click leaves fullscreen at 0 and two bring it back to 1.
INSTANTIATE_TEST_SUITE_P(
    Launcher, LauncherCases,
    ::testing::Values(
        LauncherCase{"RunUntouched", [](LauncherState& s) { s.clickRun(); }, "1024x768", 1, 0},
        LauncherCase{"UncheckThenRun", [](LauncherState& s) { s.clickCheckBox(); s.clickRun(); }, "1024x768", 0, 0},
        LauncherCase{"CheckTwiceThenRun",
                     [](LauncherState& s) { s.clickCheckBox(); s.clickCheckBox(); s.clickRun(); }, "1024x768", 1, 0},
        LauncherCase{"Exit", [](LauncherState& s) { s.clickExit(); }, "1024x768", 1, 1},
        LauncherCase{"OtherClose", [](LauncherState& s) { s.close(); }, "1024x768", 1, 1},
        LauncherCase{"SelectionThenRun", [](LauncherState& s) { s.selectEntry(2); s.clickRun(); }, "1600x1200", 1, 0},
        LauncherCase{"SelectionThenExit", [](LauncherState& s) { s.selectEntry(0); s.clickExit(); }, "800x600", 1, 1}),
    [](const ::testing::TestParamInfo<LauncherCase>& info) { return std::string(info.param.name); });

TEST(Launcher, CreationChecksTheBoxAndShowingSetsBothFlags) {
  LauncherState s;
  EXPECT_STREQ(s.resolution, "");
  EXPECT_EQ(s.fullscreen, 0);
  EXPECT_EQ(s.exitFlag, 0);
  s.create();
  EXPECT_TRUE(s.checkBoxChecked);
  EXPECT_EQ(s.fullscreen, 1);  // the creation click toggled 0 -> 1
  EXPECT_EQ(s.selectedEntry, 1);
  s.show();
  EXPECT_EQ(s.exitFlag, 1);
  EXPECT_EQ(s.fullscreen, 1);
  EXPECT_FALSE(s.destroyed);
}

TEST(Launcher, CommandsFromOtherControlsAndCodesDoNothing) {
  LauncherState s;
  s.create();
  s.show();
  s.command(2, 0, LauncherState::Control::Run, nullptr);  // the label's id
  s.command(1, 3, LauncherState::Control::Run, nullptr);  // not a click
  EXPECT_FALSE(s.destroyed);
  EXPECT_EQ(s.exitFlag, 1);
  // A selection change copies at most 29 characters.
  const std::string longText(40, '9');
  // strlen giving 29 for 40 nines also shows that a terminating null follows the last copied
  // character.
  s.command(1, 1, LauncherState::Control::Combo, longText.c_str());
  EXPECT_EQ(std::strlen(s.resolution), 29u);
}
}  // namespace
