// LauncherState: the launcher's command logic, free of any toolkit, so it is tested without a
// display. The GTK view (app/launcher_view.cpp) only forwards its controls' events here.
//
// It leaves three values for the entry point: the resolution text, the fullscreen flag and the
// exit flag (1 = do not start the show).
#pragma once
#include <cstdint>

struct LauncherState {
  enum class Control { None, Label, Combo, Run, Exit, CheckBox };
  static constexpr int kTextSize = 30;  // including the terminator
  static constexpr const char* kEntries[3] = {"800x600", "1024x768", "1600x1200"};
  static constexpr int kInitialEntry = 1;
  static constexpr const char* kTitle = "kelvo[R]ama";

  char resolution[kTextSize] = {};
  int16_t fullscreen = 0;
  int16_t exitFlag = 0;
  bool checkBoxChecked = false;
  int selectedEntry = -1;
  bool destroyed = false;

  // Window creation: the check-box click (toggles the flag through command()), entry 1 selected
  // and its text copied. Then the window is shown, which sets exit 1 and fullscreen 1.
  void create();
  void show();

  // A control's notification: controlId 1 for the combo box and the buttons, notifyCode 1 for a
  // selection change, 0 for a click. comboText is the combo box's current text.
  void command(int controlId, int notifyCode, Control sender, const char* comboText);

  // Convenience for the view and tests.
  void selectEntry(int entry);  // the user picks an entry in the combo box
  void clickCheckBox();
  void clickRun();
  void clickExit();
  void close();                 // any other way of closing: the exit flag stays as it is

 private:
  void copyText(const char* text);
};
