// GTK 3 / WebKitGTK 4.1 backend of the application layer.
#include "platform/gtk/backend.hpp"
#include "platform/gtk/resize_edges.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <kolve/error_codes.hpp>

#include "platform/capability.hpp"
#include "platform/process.hpp"

namespace kolve::platform {

Result<std::unique_ptr<Application>, std::string> Builder::build(Context context) {
  using namespace gtk;
  std::vector<std::string> args = process_arguments();
  bool automation = false;
  for (std::size_t i = 1; parts_.automation_switch && i < args.size(); ++i)
    if (args[i] == "--automation") automation = true;

  // Single instance first: a second launch forwards and ends before any window.
  std::unique_ptr<SingleInstance> guard;
  if (parts_.on_second_instance) {
    char* cwd = g_get_current_dir();
    SecondLaunch launch{args, cwd ? cwd : ""};
    g_free(cwd);
    auto outcome = SingleInstance::acquire(single_instance_folder(context.config.identifier), launch, guard);
    if (!outcome) return err("single-instance handling failed: " + outcome.error());
    if (*outcome == SingleInstance::Outcome::forwarded) {
      exit_process(0);
    }
  }

  if (!gtk_init_check(nullptr, nullptr)) return err(std::string("cannot open the display (is DISPLAY set?)"));
  if (!context.assets) return err(std::string("the context carries no asset source"));

  return std::unique_ptr<Application>(
      new GtkApp(std::move(context), std::move(parts_), std::move(guard), std::move(args), automation));
}

namespace gtk {
namespace {

std::string user_folder(const char* base, const std::string& identifier) {
  return std::string(base) + "/" + identifier;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* e, gpointer user) {
  static_cast<WebWindow*>(user)->on_press(e);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer user) {
  static_cast<WebWindow*>(user)->update_resize_edges();
  return FALSE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user) {
  auto* w = static_cast<WebWindow*>(user);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string message(text ? text : "");
  g_free(text);
  w->app().dispatch(*w, message);
}

// The page asks for a parked batch by its token and gets its next part as the
// message's reply, {text, last}; it asks again until the last part and then
// reads the whole text as JSON.
gboolean on_parked_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer user) {
  auto* w = static_cast<WebWindow*>(user);
  if (!w->showing_local_content()) {
    webkit_script_message_reply_return_error_message(reply, "refused: not the program's own content");
    return TRUE;
  }
  std::string token;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    token = text ? text : "";
    g_free(text);
  }
  ParkedAnswer answer = answer_parked_request(w->parked(), token);
  if (!answer.found) {
    webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
    return TRUE;
  }
  // {text, last}; JSON text from the queue carries no NUL, and a part is whole UTF-8.
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* part = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* text = jsc_value_new_string(context, answer.text.c_str());
  JSCValue* last = jsc_value_new_boolean(context, answer.last);
  jsc_value_object_set_property(part, "text", text);
  jsc_value_object_set_property(part, "last", last);
  webkit_script_message_reply_return_value(reply, part);
  g_object_unref(last);
  g_object_unref(text);
  g_object_unref(part);
  return TRUE;
}

bool allowed_location(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  std::string_view origin(kOrigin);
  return u == origin || (u.size() > origin.size() && u.substr(0, origin.size()) == origin && u[origin.size()] == '/');
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!allowed_location(uri) && !(uri && std::strcmp(uri, "about:blank") == 0)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The window manager's close: while our own page listens (it said so after
// installing its close guard) and answers, the page decides (it asks about
// unsaved changes and then closes the window itself). Otherwise, and on a
// second request the page has not answered, the window closes at once.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer user) {
  return static_cast<WebWindow*>(user)->hold_close_request() ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user) {
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) static_cast<WebWindow*>(user)->forget_page();
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer user) {
  static_cast<WebWindow*>(user)->forget_page();
}

gboolean on_close_timer(gpointer user) {
  static_cast<WebWindow*>(user)->close_unanswered();
  return G_SOURCE_REMOVE;
}

void on_destroy(GtkWidget*, gpointer user) { static_cast<WebWindow*>(user)->on_destroyed(); }

gboolean flush_idle(gpointer user) {
  static_cast<WebWindow*>(user)->flush();
  return G_SOURCE_REMOVE;
}

gboolean flush_timer(gpointer user) {
  static_cast<WebWindow*>(user)->on_flush_timer();
  return G_SOURCE_REMOVE;
}

// Messages reach the page at most once every kFlushGapUs, in scripts of at
// most kFlushBytes (a longer message goes alone, parked when large): a fast
// stream of small messages (an AI reply arriving in thousands of deltas)
// then costs the page a few scripts per frame rather than dozens, each
// compiled and run as a task of its own, and no one script holds a frame.
constexpr gint64 kFlushGapUs = 8000;
constexpr std::size_t kFlushBytes = 128 * 1024;

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer user) {
  auto* app = static_cast<GtkApp*>(user);
  app->ensure_windows();
  auto* w = app->find_window("main");
  return w && w->view() ? w->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user) {
  auto* app = static_cast<GtkApp*>(user);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->config().product_name.c_str());
  webkit_application_info_set_version(info, 1, 9, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
}

void set_default_icon(const Icon& icon) {
  if (icon.width <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width * icon.height * 4)) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

// ---- WebWindow ----

namespace {

// The page is a 2-D drawing: painting it straight into the view's buffer beats compositing
// layers through GL, which without a GPU (a virtual display, a remote desktop) runs in
// software and made every camera step of a large tree several times slower. Measured again
// with the canvas showing tiles of its drawing during a pan or zoom (bench/README.md): at
// 1920 x 1080 on demand moved the drawing as one composited layer at pan p95 33 ms against
// 19-23 ms for the tiles painted without compositing, and always lost the page under load
// before. The tiles are copies made while the view rests, with or without a GPU, so painting
// without compositing is kept everywhere: on a machine with a GPU it is what it was, never
// slower, where compositing on demand is unmeasured there and measured slower here.
// KOLVE_COMPOSITING (never, on-demand, always) overrides it, for measuring the choice; the
// page is told when layers are composited (it then moves the drawing as one layer instead).
WebKitHardwareAccelerationPolicy compositing_policy() {
  const char* asked = g_getenv("KOLVE_COMPOSITING");
  if (asked && std::strcmp(asked, "on-demand") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  if (asked && std::strcmp(asked, "always") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

}  // namespace

WebWindow::WebWindow(GtkApp& app, const WindowConfig& config) : app_(app), config_(config) {
  queue_ = std::make_shared<OutboundQueue>([this] { g_idle_add_full(G_PRIORITY_DEFAULT, flush_idle, this, nullptr); });

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<gint>(config.width), static_cast<gint>(config.height));
  gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), config.decorations);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), TRUE);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, (std::string("script-message-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(ucm, kMessageHandler);
  g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + kParkedHandler).c_str(),
                   G_CALLBACK(on_parked_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kParkedHandler, nullptr);
  const WebKitHardwareAccelerationPolicy compositing = compositing_policy();
  if (compositing != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
    // The page moves a drawing as one layer only where layers are composited (copied, not painted again).
    WebKitUserScript* announce =
        webkit_user_script_new("window.__kolveCompositing = true;", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, announce);
    webkit_user_script_unref(announce);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_html5_local_storage(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, app.automation());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (g_getenv("KOLVE_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings, compositing);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(), "user-content-manager",
                                       ucm, "settings", settings, "is-controlled-by-automation",
                                       app.automation() ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  g_object_unref(settings);

  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  gtk_container_add(GTK_CONTAINER(window_), wrap_with_resize_edges(GTK_WIDGET(view_), resize_handles_));
  std::string url = std::string(kOrigin) + "/" + config.url;
  webkit_web_view_load_uri(view_, url.c_str());
  if (config.visible) gtk_widget_show_all(window_);
  if (config.focused) gtk_window_present(GTK_WINDOW(window_));
}

bool WebWindow::showing_local_content() const { return view_ && allowed_location(webkit_web_view_get_uri(view_)); }

void WebWindow::set_decorations(bool on) {
  if (!window_) return;
  gtk_window_set_decorated(GTK_WINDOW(window_), on);
  update_resize_edges();
}

void WebWindow::update_resize_edges() {
  if (!window_) return;
  bool frameless = !gtk_window_get_decorated(GTK_WINDOW(window_));
  bool resizable = gtk_window_get_resizable(GTK_WINDOW(window_));
  show_resize_edges(resize_handles_, frameless && resizable && !is_maximized());
}
bool WebWindow::is_decorated() const { return window_ && gtk_window_get_decorated(GTK_WINDOW(window_)); }
void WebWindow::minimize() {
  if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}
void WebWindow::maximize() {
  if (window_) gtk_window_maximize(GTK_WINDOW(window_));
}
void WebWindow::unmaximize() {
  if (window_) gtk_window_unmaximize(GTK_WINDOW(window_));
}
void WebWindow::toggle_maximize() { is_maximized() ? unmaximize() : maximize(); }
bool WebWindow::is_maximized() const { return window_ && gtk_window_is_maximized(GTK_WINDOW(window_)); }
void WebWindow::close() {
  // Not through delete-event: the page has already decided to close.
  if (window_) gtk_widget_destroy(window_);
}
void WebWindow::start_dragging() {
  if (!window_) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press_button_), static_cast<gint>(press_x_),
                             static_cast<gint>(press_y_), press_time_);
}

bool WebWindow::hold_close_request() {
  if (!close_guard_ || close_timer_ != 0 || !showing_local_content()) return false;
  if (view_ && !webkit_web_view_get_is_web_process_responsive(view_)) return false;
  close_timer_ = g_timeout_add_seconds(kCloseAnswerSeconds, on_close_timer, this);
  app_.emit("kolve://close-requested", nullptr);
  return true;
}

void WebWindow::set_close_guard(bool listening) {
  close_guard_ = listening;
  if (close_timer_ != 0) {
    g_source_remove(close_timer_);
    close_timer_ = 0;
  }
}

void WebWindow::forget_close_guard() { set_close_guard(false); }

void WebWindow::forget_page() {
  forget_close_guard();
  parked_.clear();
}

void WebWindow::close_unanswered() {
  close_timer_ = 0;
  close();
}

void WebWindow::on_destroyed() {
  if (close_timer_ != 0) g_source_remove(close_timer_);
  close_timer_ = 0;
  if (flush_timer_ != 0) g_source_remove(flush_timer_);
  flush_timer_ = 0;
  close_guard_ = false;
  queue_->close();
  parked_.clear();
  window_ = nullptr;
  view_ = nullptr;
  app_.on_window_destroyed();
}

void WebWindow::on_flush_timer() {
  flush_timer_ = 0;
  flush();
}

void WebWindow::flush() {
  if (flush_timer_ != 0 || !window_) return;  // the timer sends it
  const gint64 now = g_get_monotonic_time();
  if (last_flush_us_ != 0 && now - last_flush_us_ < kFlushGapUs) {
    const auto wait_ms = static_cast<guint>((kFlushGapUs - (now - last_flush_us_)) / 1000 + 1);
    flush_timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, wait_ms, flush_timer, this, nullptr);
    return;
  }
  std::string batch = queue_->take_batch(kFlushBytes);
  if (batch.empty()) return;
  last_flush_us_ = now;
  if (!queue_->empty())
    flush_timer_ =
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(kFlushGapUs / 1000), flush_timer, this, nullptr);
  if (!view_) return;
  // A large batch waits for the page to ask for it (see parked_batches.hpp);
  // when it cannot be parked it goes as a script after all.
  std::string script;
  if (batch.size() >= ParkedBatches::kParkFrom)
    if (auto token = parked_.park(std::move(batch))) script = fetch_parked_script(*token);
  if (script.empty()) script = "window.__kolveReceive&&window.__kolveReceive(" + batch + ")";
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// ---- GtkApp ----

GtkApp::GtkApp(Context context, Builder::Parts parts, std::unique_ptr<SingleInstance> guard,
               std::vector<std::string> args, bool automation)
    : context_(std::move(context)),
      parts_(std::move(parts)),
      guard_(std::move(guard)),
      args_(std::move(args)),
      automation_(automation) {
  const std::string& id = context_.config.identifier;
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", user_folder(g_get_user_data_dir(), id).c_str(),
                                      "base-cache-directory", user_folder(g_get_user_cache_dir(), id).c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_content_scheme(*this, web_context_);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  set_default_icon(context_.icon);
  context_.assets->setup();
  if (guard_ && parts_.on_second_instance) {
    guard_->listen([this](SecondLaunch launch) {
      parts_.on_second_instance(*this, std::move(launch.args), std::move(launch.working_directory));
    });
  }
}

GtkApp::~GtkApp() = default;

std::shared_ptr<void> GtkApp::state_of(std::type_index type) const {
  auto it = parts_.state.find(type);
  return it == parts_.state.end() ? nullptr : it->second;
}

void GtkApp::emit(std::string_view event, const json& payload) {
  std::string text = event_message(event, payload.dump(-1, ' ', false, json::error_handler_t::replace));
  std::lock_guard lock(windows_mutex_);
  for (auto& w : windows_) w->queue()->push(text);
}

Window* GtkApp::window(std::string_view label) { return find_window(label); }

WebWindow* GtkApp::find_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  for (auto& w : windows_)
    if (w->label() == label && w->open()) return w.get();
  return nullptr;
}

void GtkApp::ensure_windows() {
  if (windows_created_) return;
  windows_created_ = true;
  for (const auto& config : context_.config.windows) {
    auto w = std::make_unique<WebWindow>(*this, config);
    std::lock_guard lock(windows_mutex_);
    windows_.push_back(std::move(w));
  }
}

void GtkApp::on_window_destroyed() {
  std::lock_guard lock(windows_mutex_);
  for (auto& w : windows_)
    if (w->open()) return;
  gtk_main_quit();
}

gboolean GtkApp::on_ready(gpointer user) {
  auto* self = static_cast<GtkApp*>(user);
  self->ensure_windows();
  if (self->windows_.empty()) {
    std::fprintf(stderr, "Kolve: setting up the window failed: no window could be created\n");
    exit_process(101);
  }
  if (!self->setup_done_ && self->parts_.setup) {
    self->setup_done_ = true;
    try {
      auto r = self->parts_.setup(*self);
      if (!r) {
        std::fprintf(stderr, "Kolve: the setup hook failed: %s\n", r.error().c_str());
        exit_process(101);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Kolve: the setup hook failed: %s\n", e.what());
      exit_process(101);
    }
  }
  return G_SOURCE_REMOVE;
}

int GtkApp::run() {
  g_idle_add(on_ready, this);
  gtk_main();
  return 0;
}

void GtkApp::dispatch(WebWindow& from, const std::string& text) {
  if (json_nesting_exceeds(text, kMaxCallNesting)) {
    // Keep only the message's own members (id, cmd) so the call can be refused.
    json head = json::parse(
        text, [](int depth, json::parse_event_t, json&) { return depth <= 1; }, false);
    if (head.is_object() && head.contains("id") && head["id"].is_number_unsigned() && head.contains("cmd") &&
        head["cmd"].is_string()) {
      const std::string command = head["cmd"].get<std::string>();
      Resolver(command, head["id"].get<std::uint64_t>(), from.queue(), nullptr)
          .reject(Error::coded(codes::kInvalidArguments, nested_too_deeply_text(command)));
    }
    return;
  }
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded()) {
    // Unreadable (a lone surrogate in an argument, ...): refused when the
    // call can still be named, so that its caller does not wait for ever.
    if (auto head = recover_call_head(text))
      Resolver(head->command, head->id, from.queue(), nullptr)
          .reject(Error::coded(codes::kInvalidArguments, unreadable_call_text(*head)));
    return;
  }
  if (!message.is_object() || !message.contains("id") || !message["id"].is_number_unsigned() ||
      !message.contains("cmd") || !message["cmd"].is_string())
    return;  // nothing to answer to
  std::uint64_t id = message["id"].get<std::uint64_t>();
  std::string command = message["cmd"].get<std::string>();
  json args = message.contains("args") && message["args"].is_object() ? message["args"] : json::object();
  Invocation call{command, std::move(args),
                  Resolver(command, id, from.queue(), [this](std::string_view e, const json& p) { emit(e, p); })};
  try {
    bool local = from.showing_local_content();
    if (!local || from.label() != "main") {
      call.resolver.reject(Error::coded(codes::kNotAllowed,
                                        "calls are accepted only from the program's own content in window \"main\""));
      return;
    }
    if (command.rfind("plugin:", 0) == 0) {
      if (!capability_allows(command, from.label(), local)) {
        call.resolver.reject(Error::coded(codes::kNotAllowed, builtin_refused_text(command)));
        return;
      }
      handle_builtin(*this, from, call);
      return;
    }
    if (!parts_.invoke || !parts_.invoke(*this, call)) call.resolver.reject(command_not_found_error(command));
  } catch (const std::exception& e) {
    call.resolver.reject(Error::coded(codes::kInternal, "command " + command + " failed: " + e.what()));
  } catch (...) {
    call.resolver.reject(Error::coded(codes::kInternal, "command " + command + " failed"));
  }
}

}  // namespace gtk
}  // namespace kolve::platform
