// Keys held down when a dialog opens do not answer it: a key still down from
// before (or stuck, repeating in the X server) would otherwise close every
// dialog the moment it shows, or accept a save chooser nobody looked at.
#pragma once

#include <gtk/gtk.h>

namespace kolve::platform::gtk {

// Swallows, in `dialog`, the presses of every key that is down now, until that
// key is released. Call before the dialog is shown.
void ignore_keys_held_now(GtkWidget* dialog);

}  // namespace kolve::platform::gtk
