// SIGTERM and SIGINT stop the player where it is: during the load, the step running finishes and
// no later step starts; the process ends with 128 + the signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "app/frame_driver.h"
#include "app/load_steps.h"
#include "platform/platform.h"
#include "tests/support/gl_test_context.h"

namespace {

// Every load step is a no-op but the one that receives the signal; a step after it ends the
// process with 7, which the expected exit code tells apart.
void loadWithSignalDuring(int signal) {
  platform::installStopSignals();
  LoadSteps& steps = loadSteps();
  const auto nothing = [] {};
  const auto tooLate = [] { std::_Exit(7); };
  steps.resetTables = nothing;
  steps.loadProject = nothing;
  steps.buildTexOpPrograms = nothing;
  steps.loadAssets = [signal] { std::raise(signal); };
  steps.loadSong = tooLate;
  steps.buildMaterialPrograms = tooLate;
  steps.playSong = tooLate;
  steps.presentLoadingScreen = nothing;
  steps.frameDone = tooLate;
  frameDriver();
  std::_Exit(8);  // the frame came to its end
}

TEST(StopSignal, DuringTheLoadEndsBeforeTheNextStep) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KELVO_REQUIRE_GL(64, 48);
  EXPECT_EXIT(loadWithSignalDuring(SIGTERM), ::testing::ExitedWithCode(128 + SIGTERM), "stopped by signal 15");
  EXPECT_EXIT(loadWithSignalDuring(SIGINT), ::testing::ExitedWithCode(128 + SIGINT), "stopped by signal 2");
}

}  // namespace
