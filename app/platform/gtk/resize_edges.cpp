// Resize handles of a frameless window: thin input-only strips along the
// edges and corners, laid over the web view, with the matching cursors. They
// take part only while the window has no native frame and is not maximised.
#include "platform/gtk/resize_edges.hpp"

namespace kolve::platform::gtk {
namespace {

constexpr int kBorder = 5;

struct Handle {
  GdkWindowEdge edge;
  const char* cursor;
  GtkAlign halign, valign;
  int width, height;  // -1: stretch
};

// Static storage gives each entry a lasting address, which the signal handlers receive as their
// user data. The corners come after the edges because later overlay children lie on top: where a
// 10-pixel corner square covers the end of a 5-pixel strip, the corner gets the press.
constexpr Handle kHandles[] = {
    {GDK_WINDOW_EDGE_NORTH, "n-resize", GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kBorder},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize", GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kBorder},
    {GDK_WINDOW_EDGE_WEST, "w-resize", GTK_ALIGN_START, GTK_ALIGN_FILL, kBorder, -1},
    {GDK_WINDOW_EDGE_EAST, "e-resize", GTK_ALIGN_END, GTK_ALIGN_FILL, kBorder, -1},
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START, 2 * kBorder, 2 * kBorder},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START, 2 * kBorder, 2 * kBorder},
    {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END, 2 * kBorder, 2 * kBorder},
    {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END, 2 * kBorder, 2 * kBorder},
};

// A widget has no GdkWindow to carry a cursor until it is realized, so the cursor is set from this
// signal and not when the handle is built.
void on_realize(GtkWidget* box, gpointer handle) {
  const auto* h = static_cast<const Handle*>(handle);
  GdkWindow* window = gtk_widget_get_window(box);
  if (!window) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), h->cursor);
  if (cursor) {
    gdk_window_set_cursor(window, cursor);
    g_object_unref(cursor);
  }
}

gboolean on_press(GtkWidget* box, GdkEventButton* e, gpointer handle) {
  // GTK reports a double click as a further event of another type; only the plain press of the
  // first button starts a drag.
  if (e->type != GDK_BUTTON_PRESS || e->button != 1) return FALSE;
  const auto* h = static_cast<const Handle*>(handle);
  GtkWindow* toplevel = GTK_WINDOW(gtk_widget_get_toplevel(box));
  // The window manager takes over the drag from here, so it needs the pointer position relative to
  // the screen, not to the handle.
  gtk_window_begin_resize_drag(toplevel, h->edge, static_cast<gint>(e->button), static_cast<gint>(e->x_root),
                               static_cast<gint>(e->y_root), e->time);
  return TRUE;
}

}  // namespace

// The pointers appended to `handles` are borrowed: the overlay owns the boxes, so they must not be
// used once it is destroyed.
GtkWidget* wrap_with_resize_edges(GtkWidget* content, std::vector<GtkWidget*>& handles) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);
  for (const auto& h : kHandles) {
    GtkWidget* box = gtk_event_box_new();
    // Without a visible window the box only takes input and paints nothing over the content.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
    gtk_widget_set_halign(box, h.halign);
    gtk_widget_set_valign(box, h.valign);
    gtk_widget_set_size_request(box, h.width, h.height);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(box, "realize", G_CALLBACK(on_realize), const_cast<Handle*>(&h));
    g_signal_connect(box, "button-press-event", G_CALLBACK(on_press), const_cast<Handle*>(&h));
    // Keeps a gtk_widget_show_all on the window from revealing the handles; show_resize_edges sets
    // the visibility of each box directly, which this flag does not block.
    gtk_widget_set_no_show_all(box, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
    handles.push_back(box);
  }
  return overlay;
}

void show_resize_edges(const std::vector<GtkWidget*>& handles, bool show) {
  for (GtkWidget* box : handles) gtk_widget_set_visible(box, show);
}

}  // namespace kolve::platform::gtk
