// Internal types of the GTK 3 / WebKitGTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app.hpp"
#include "platform/parked_batches.hpp"
#include "platform/single_instance.hpp"

namespace kolve::platform::gtk {

inline constexpr const char* kScheme = "kolve";
inline constexpr const char* kOrigin = "kolve://localhost";
inline constexpr const char* kMessageHandler = "kolve";
inline constexpr const char* kParkedHandler = "kolveParked";

class GtkApp;

class WebWindow final : public Window {
 public:
  WebWindow(GtkApp& app, const WindowConfig& config);
  const std::string& label() const override { return config_.label; }
  void set_decorations(bool on) override;
  bool is_decorated() const override;
  void minimize() override;
  void maximize() override;
  void unmaximize() override;
  void toggle_maximize() override;
  bool is_maximized() const override;
  void close() override;
  void start_dragging() override;

  GtkApp& app() const { return app_; }
  bool open() const { return window_ != nullptr; }
  bool showing_local_content() const;
  std::shared_ptr<OutboundQueue> queue() const { return queue_; }
  // Large batches waiting for this window's page to fetch them.
  ParkedBatches& parked() { return parked_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  const WindowConfig& config() const { return config_; }

  // Called by the backend's signal handlers.
  void on_press(const GdkEventButton* e) {
    press_button_ = e->button;
    press_x_ = e->x_root;
    press_y_ = e->y_root;
    press_time_ = e->time;
  }
  void on_destroyed();
  // Sends what the queue holds to the page, paced (see backend.cpp).
  void flush();
  void on_flush_timer();
  void update_resize_edges();

  // The window manager's close. Held back (true) only while our own page has
  // said that it listens and no earlier request is still unanswered; the page
  // then answers within kCloseAnswerSeconds or the window closes.
  bool hold_close_request();
  // The page's ready message: it listens for close requests (again), which
  // also answers a pending one; `listening` false withdraws it.
  void set_close_guard(bool listening);
  // A new page, or none: it has not said anything yet.
  void forget_close_guard();
  // A new page, or none: batches parked for the one before are dropped.
  void forget_page();
  void close_unanswered();

  static constexpr unsigned kCloseAnswerSeconds = 10;

 private:
  GtkApp& app_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<OutboundQueue> queue_;
  ParkedBatches parked_;
  std::vector<GtkWidget*> resize_handles_;
  guint press_button_ = 1;
  double press_x_ = 0, press_y_ = 0;
  guint32 press_time_ = GDK_CURRENT_TIME;
  bool close_guard_ = false;
  guint close_timer_ = 0;  // a request is waiting for the page's answer
  guint flush_timer_ = 0;  // the next batch waits for its turn
  gint64 last_flush_us_ = 0;
};

class GtkApp final : public App, public Application {
 public:
  GtkApp(Context context, Builder::Parts parts, std::unique_ptr<SingleInstance> guard, std::vector<std::string> args,
         bool automation);
  ~GtkApp() override;

  // App
  void emit(std::string_view event, const json& payload) override;
  Window* window(std::string_view label) override;
  const std::vector<std::string>& args() const override { return args_; }
  const Config& config() const override { return context_.config; }
  bool automation() const override { return automation_; }

  // Application
  int run() override;

  // Backend internals.
  WebKitWebContext* web_context() const { return web_context_; }
  const AssetSource& assets() const { return *context_.assets; }
  bool dialogs_enabled() const { return parts_.dialogs; }
  void ensure_windows();
  void on_window_destroyed();
  void dispatch(WebWindow& from, const std::string& message_text);
  WebWindow* find_window(std::string_view label);

 protected:
  std::shared_ptr<void> state_of(std::type_index type) const override;

 private:
  static gboolean on_ready(gpointer self);

  Context context_;
  Builder::Parts parts_;
  std::unique_ptr<SingleInstance> guard_;
  std::vector<std::string> args_;
  bool automation_;
  WebKitWebContext* web_context_ = nullptr;
  std::mutex windows_mutex_;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  bool windows_created_ = false;
  bool setup_done_ = false;
};

// Built-in "plugin:" commands (capability already checked).
void handle_builtin(GtkApp& app, WebWindow& caller, Invocation& call);
// The dialog group: open, save, message.
void handle_dialog(GtkApp& app, WebWindow& caller, Invocation& call, std::string_view command);

// The serving of the content scheme.
void register_content_scheme(GtkApp& app, WebKitWebContext* context);

}  // namespace kolve::platform::gtk
