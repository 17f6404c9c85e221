// Resize handles laid over a frameless window's content.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace kolve::platform::gtk {

// Puts `content` into an overlay with eight hidden edge and corner handles
// (collected in `handles`) and returns the overlay.
GtkWidget* wrap_with_resize_edges(GtkWidget* content, std::vector<GtkWidget*>& handles);
void show_resize_edges(const std::vector<GtkWidget*>& handles, bool show);

}  // namespace kolve::platform::gtk
