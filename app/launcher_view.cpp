// GTK view of the launcher: a fixed 166 x 170 window "zEphrol" without a close box, the five
// controls at fixed positions. Every event is forwarded to LauncherState.
#include <gtk/gtk.h>

#include "app/launcher.h"

namespace {
// Dialog base units of the classic system font: the controls' positions are given in them.
constexpr int kBaseX = 8;
constexpr int kBaseY = 16;
// Added to the combo box's width: 16 * 8 + 17 = 145 pixels.
constexpr int kScrollBarWidth = 17;

// Handed to the signal handlers as their data pointer. It lives on runLauncher's stack, which
// works because the handlers fire only while that function is still running its loop.
struct View {
  LauncherState* state;
  GtkWidget* window;
  GtkWidget* combo;
};

// Called after the button clicks: the state decides whether the window goes. Destroying it fires
// "destroy", and onDestroy then ends the main loop.
void finish(View* view) {
  if (view->state->destroyed) gtk_widget_destroy(view->window);
}

void onRun(GtkButton*, gpointer data) {
  auto* view = static_cast<View*>(data);
  view->state->clickRun();
  finish(view);
}
void onExit(GtkButton*, gpointer data) {
  auto* view = static_cast<View*>(data);
  view->state->clickExit();
  finish(view);
}
void onToggle(GtkToggleButton*, gpointer data) { static_cast<View*>(data)->state->clickCheckBox(); }
void onChanged(GtkComboBox* combo, gpointer data) {
  static_cast<View*>(data)->state->selectEntry(gtk_combo_box_get_active(combo));
}
// Does not call finish(), because returning FALSE already makes GTK destroy the window; the loop
// ends through onDestroy as usual.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<View*>(data)->state->close();
  return FALSE;  // let it be destroyed
}
void onDestroy(GtkWidget*, gpointer) { gtk_main_quit(); }
}  // namespace

bool runLauncher(LauncherState& state) {
  // Unlike gtk_init, this returns when no display can be opened instead of ending the process, so
  // the caller can go on without a launcher.
  if (!gtk_init_check(nullptr, nullptr)) return false;

  View view{&state, nullptr, nullptr};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  view.window = window;
  gtk_window_set_title(GTK_WINDOW(window), "zEphrol");
  gtk_window_set_default_size(GTK_WINDOW(window), 166, 170);
  gtk_widget_set_size_request(window, 166, 170);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), &view);
  g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), nullptr);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);

  GtkWidget* label = gtk_label_new(LauncherState::kTitle);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_widget_set_size_request(label, 150, kBaseY);
  gtk_fixed_put(GTK_FIXED(fixed), label, kBaseX, kBaseY);

  GtkWidget* combo = gtk_combo_box_text_new();
  view.combo = combo;
  for (const char* entry : LauncherState::kEntries) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), entry);
  gtk_widget_set_size_request(combo, 16 * kBaseX + kScrollBarWidth, -1);
  // 2.5 * 16 puts the combo box 40 pixels down.
  gtk_fixed_put(GTK_FIXED(fixed), combo, kBaseX, static_cast<int>(2.5 * kBaseY));

  GtkWidget* run = gtk_button_new_with_label("Run");
  gtk_widget_set_size_request(run, 65, 25);
  gtk_fixed_put(GTK_FIXED(fixed), run, 10, 105);
  // Needed for gtk_widget_grab_default below, which makes Enter press Run.
  gtk_widget_set_can_default(run, TRUE);

  GtkWidget* exitButton = gtk_button_new_with_label("Exit");
  gtk_widget_set_size_request(exitButton, 65, 25);
  gtk_fixed_put(GTK_FIXED(fixed), exitButton, 85, 105);

  GtkWidget* check = gtk_check_button_new_with_label("Fullscreen");
  gtk_widget_set_size_request(check, 100, 25);
  gtk_fixed_put(GTK_FIXED(fixed), check, 10, 70);

  // Creation: the check-box click, entry 1 selected, its text copied; then shown.
  state.create();
  // The widgets take over the state's values before their handlers are connected. Connected
  // earlier, "toggled" would call clickCheckBox again and flip the flag that create() has just
  // set.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), state.checkBoxChecked);
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), state.selectedEntry);
  g_signal_connect(run, "clicked", G_CALLBACK(onRun), &view);
  g_signal_connect(exitButton, "clicked", G_CALLBACK(onExit), &view);
  g_signal_connect(check, "toggled", G_CALLBACK(onToggle), &view);
  g_signal_connect(combo, "changed", G_CALLBACK(onChanged), &view);
  state.show();

  gtk_widget_show_all(window);
  gtk_widget_grab_default(run);
  // Blocks until onDestroy quits the loop. The events still pending are then worked off, so the
  // window is really gone from the screen before the show starts.
  gtk_main();
  while (gtk_events_pending()) gtk_main_iteration();
  return true;
}
