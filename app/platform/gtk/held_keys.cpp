/*
 * Takes a snapshot of the X keyboard and lets two signal handlers on the dialog consult it. A
 * press whose bit is set stops at the handler; the release of that key clears the bit, so its next
 * press goes through. Both handlers share one heap record, freed with the press handler's closure.
 * When the display is not X11, or no key is down, nothing is connected.
 */
#include "platform/gtk/held_keys.hpp"

#include <array>
#include <cstdint>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace kolve::platform::gtk {
namespace {

// One bit per X key code, as XQueryKeymap gives them.
struct HeldKeys {
  std::array<std::uint8_t, 32> down{};

  // Key code 38, for example, is bit 6 of byte 4. Codes from 256 up have no bit and count as not
  // held.
  bool held(guint16 code) const { return code < 256 && (down[code / 8] >> (code % 8)) & 1; }
  void release(guint16 code) {
    if (code < 256) down[code / 8] &= static_cast<std::uint8_t>(~(1u << (code % 8)));
  }
};

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer user) {
  return static_cast<HeldKeys*>(user)->held(event->hardware_keycode) ? TRUE : FALSE;
}

gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer user) {
  auto* keys = static_cast<HeldKeys*>(user);
  // Read before the bit is cleared, so the release that ends a swallowed press is swallowed as
  // well.
  bool was_held = keys->held(event->hardware_keycode);
  keys->release(event->hardware_keycode);
  return was_held ? TRUE : FALSE;
}

void free_keys(gpointer data, GClosure*) { delete static_cast<HeldKeys*>(data); }

}  // namespace

void ignore_keys_held_now(GtkWidget* dialog) {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gtk_widget_get_display(dialog);
  if (!GDK_IS_X11_DISPLAY(display)) return;
  auto* keys = new HeldKeys;
  char bits[32] = {};
  XQueryKeymap(GDK_DISPLAY_XDISPLAY(display), bits);
  bool any = false;
  for (std::size_t i = 0; i < keys->down.size(); ++i) {
    keys->down[i] = static_cast<std::uint8_t>(bits[i]);
    any = any || bits[i] != 0;
  }
  if (!any) {
    delete keys;
    return;
  }
  // The press handler owns the record; the release handler shares it and goes with the dialog too.
  g_signal_connect_data(dialog, "key-press-event", G_CALLBACK(on_key_press), keys, free_keys, GConnectFlags(0));
  g_signal_connect(dialog, "key-release-event", G_CALLBACK(on_key_release), keys);
#else
  (void)dialog;
#endif
}

}  // namespace kolve::platform::gtk
