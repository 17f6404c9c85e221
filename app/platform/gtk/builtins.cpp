// The built-in "plugin:" commands this host carries out.
#include <string>

#include <kolve/error_codes.hpp>

#include "platform/args.hpp"
#include "platform/capability.hpp"
#include "platform/gtk/backend.hpp"

namespace kolve::platform::gtk {
namespace {

// Answers the page's "plugin:" calls once GtkApp::dispatch() has let them through the capability
// check. handle_builtin() splits the command into a group and a name and hands it to that group's
// handler, which acts on GtkApp or a WebWindow and settles the call through its Resolver. A name
// that no branch here matches is rejected as unknown, so the page's caller is not left waiting.
// Closing a window is put off to the main loop through close_idle().
gboolean close_idle(gpointer user) {
  static_cast<WebWindow*>(user)->close();
  return G_SOURCE_REMOVE;
}

void handle_window(GtkApp& app, WebWindow& caller, Invocation& call, std::string_view command) {
  ArgReader in(call.command, call.args);
  auto label = in.optional_string("label");
  if (!label) return call.resolver.reject(label.error());
  // Without a label the call acts on the window it came from; an empty label still counts as given
  // and is looked up. find_window() skips destroyed windows, so a window found by label has a GTK
  // widget for the queries below.
  WebWindow* w = label->has_value() ? app.find_window(**label) : &caller;
  if (!w) return call.resolver.reject(Error::shown("window not found: " + label->value_or("")));
  const Resolver& r = call.resolver;
  if (command == "minimize") return w->minimize(), r.resolve(nullptr);
  if (command == "maximize") return w->maximize(), r.resolve(nullptr);
  if (command == "unmaximize") return w->unmaximize(), r.resolve(nullptr);
  if (command == "toggle_maximize" || command == "internal_toggle_maximize")
    return w->toggle_maximize(), r.resolve(nullptr);
  // The drag uses the button, position and time that on_press() last stored for this window.
  if (command == "start_dragging") return w->start_dragging(), r.resolve(nullptr);
  if (command == "is_maximized") return r.resolve(w->is_maximized());
  if (command == "is_decorated") return r.resolve(w->is_decorated());
  // gboolean is an int; the cast makes the reply true or false rather than 1 or 0.
  if (command == "is_resizable") return r.resolve(static_cast<bool>(gtk_window_get_resizable(w->gtk_window())));
  if (command == "is_visible") return r.resolve(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w->gtk_window()))));
  if (command == "is_focused") return r.resolve(static_cast<bool>(gtk_window_is_active(w->gtk_window())));
  if (command == "is_minimizable" || command == "is_maximizable" || command == "is_closable") return r.resolve(true);
  // GTK returns null for a title that was never set, and std::string must not be built from null.
  if (command == "title") return r.resolve(std::string(gtk_window_get_title(w->gtk_window()) ?: ""));
  if (command == "inner_size") {
    int width = 0, height = 0;
    // GTK 3 reports logical pixels, so the scale factor turns them into device pixels: 800 x 600
    // at scale 2 is answered as 1600 x 1200.
    gtk_window_get_size(w->gtk_window(), &width, &height);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->gtk_window()));
    return r.resolve(json{{"width", width * scale}, {"height", height * scale}});
  }
  if (command == "scale_factor")
    return r.resolve(static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w->gtk_window()))));
  if (command == "close_guard_ready") {
    auto listening = in.optional_boolean("listening");
    if (!listening) return r.reject(listening.error());
    // A missing "listening" means true. Either value also stops a running close timer, so this
    // call answers a pending close request.
    w->set_close_guard(listening->value_or(true));
    return r.resolve(nullptr);
  }
  if (command == "close") {
    // Answer first, so the reply reaches the page before the window goes.
    r.resolve(nullptr);
    // Destroying the window here would close its queue while the page's message is still being
    // handled. The raw pointer stays valid because GtkApp keeps its WebWindow objects after their
    // widgets are destroyed, and close() then does nothing.
    g_idle_add(close_idle, w);
    return;
  }
  r.reject(Error::coded(codes::kUnknownCommand, builtin_unsupported_text(call.command)));
}

// Answers come from the configuration or are constants, so no window or argument is needed.
void handle_app(GtkApp& app, Invocation& call, std::string_view command) {
  const Resolver& r = call.resolver;
  if (command == "version") return r.resolve(app.config().version);
  if (command == "name") return r.resolve(app.config().product_name);
  if (command == "identifier") return r.resolve(app.config().identifier);
  if (command == "framework_version") return r.resolve("1.0.0");
  if (command == "supports_multiple_windows") return r.resolve(false);
  r.reject(Error::coded(codes::kUnknownCommand, builtin_unsupported_text(call.command)));
}

void handle_event(GtkApp& app, Invocation& call, std::string_view command) {
  // Shared by all pages, so an id is not handed out twice in one run.
  static std::uint64_t next_listener = 1;
  ArgReader in(call.command, call.args);
  const Resolver& r = call.resolver;
  // Events are sent to every page; the page keeps its own listeners, so
  // listening only hands out an id.
  if (command == "listen") return r.resolve(next_listener++);
  if (command == "unlisten") return r.resolve(nullptr);
  if (command == "emit" || command == "emit_to") {
    auto event = in.string("event");
    if (!event) return r.reject(event.error());
    auto payload = in.optional_value("payload");
    if (!payload) return r.reject(payload.error());
    // Queued for every window, the sender's included; a missing payload is sent as JSON null.
    app.emit(*event, payload->value_or(nullptr));
    return r.resolve(nullptr);
  }
  r.reject(Error::coded(codes::kUnknownCommand, builtin_unsupported_text(call.command)));
}

}  // namespace

// Needs the "plugin:" prefix, which dispatch() has tested. "plugin:window|title" gives group
// "window" and command "title"; without a bar the whole rest is the group and the command is
// empty. Both views point into call.command.
void handle_builtin(GtkApp& app, WebWindow& caller, Invocation& call) {
  std::string_view name(call.command);
  name.remove_prefix(std::string_view("plugin:").size());
  std::size_t bar = name.find('|');
  std::string_view group = name.substr(0, bar);
  std::string_view command = bar == std::string_view::npos ? std::string_view() : name.substr(bar + 1);
  if (group == "window") return handle_window(app, caller, call, command);
  if (group == "app") return handle_app(app, call, command);
  if (group == "event") return handle_event(app, call, command);
  // With dialogs switched off, the group is refused just like an unknown one.
  if (group == "dialog" && app.dialogs_enabled()) return handle_dialog(app, caller, call, command);
  call.resolver.reject(Error::coded(codes::kUnknownCommand, builtin_unsupported_text(call.command)));
}

}  // namespace kolve::platform::gtk
