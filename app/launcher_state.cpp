/*
 * Turns launcher events into the three results. The click and selection helpers all go through
 * command(), which tells them apart by code and sender. create() must run before show(): its
 * check-box click raises fullscreen from 0 to 1, and show() then presets exit to 1, so only Run
 * clears it.
 */
#include "app/launcher_state.h"

#include <cstring>

void LauncherState::copyText(const char* text) {
  std::strncpy(resolution, text ? text : "", kTextSize - 1);
  resolution[kTextSize - 1] = '\0';
}

void LauncherState::create() {
  clickCheckBox();
  selectedEntry = kInitialEntry;
  copyText(kEntries[selectedEntry]);
}

void LauncherState::show() {
  exitFlag = 1;
  fullscreen = 1;
}

void LauncherState::command(int controlId, int notifyCode, Control sender, const char* comboText) {
  if (controlId != 1) return;
  if (notifyCode == 1) copyText(comboText);
  if (notifyCode != 0) return;
  if (sender == Control::Exit) {
    exitFlag = 1;
    destroyed = true;
  } else if (sender == Control::Run) {
    exitFlag = 0;
    destroyed = true;
  } else if (sender == Control::CheckBox) {
    fullscreen = fullscreen == 0 ? 1 : 0;
  }
}

void LauncherState::selectEntry(int entry) {
  // Also drops the -1 that a combo box reports when nothing is selected.
  if (entry < 0 || entry >= 3) return;
  selectedEntry = entry;
  command(1, 1, Control::Combo, kEntries[entry]);
}

void LauncherState::clickCheckBox() {
  checkBoxChecked = !checkBoxChecked;
  command(1, 0, Control::CheckBox, nullptr);
}

void LauncherState::clickRun() { command(1, 0, Control::Run, nullptr); }
void LauncherState::clickExit() { command(1, 0, Control::Exit, nullptr); }
void LauncherState::close() { destroyed = true; }
