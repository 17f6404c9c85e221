// The application layer the host is written against: a builder configured in
// steps, the running application with managed state and events, its windows,
// and the context of fixed settings it is built from. The backend (GTK 3 with
// WebKitGTK here) lives behind these types.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/assets.hpp"
#include "platform/bridge.hpp"
#include "platform/result.hpp"

namespace kolve::platform {

struct WindowConfig {
  std::string label;
  std::string url;  // relative to the program's own content origin
  std::string title;
  double width = 800, height = 600;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain name: per-user folders, instance guard
  std::vector<WindowConfig> windows;
};

struct Icon {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;  // rows from the top, 4 bytes per pixel
};

// Every fixed setting the application is built from.
struct Context {
  Config config;
  std::unique_ptr<AssetSource> assets;
  Icon icon;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void set_decorations(bool on) = 0;
  virtual bool is_decorated() const = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void toggle_maximize() = 0;
  virtual bool is_maximized() const = 0;
  virtual void close() = 0;
  // Moves the window with the pointer from the last press in the page.
  virtual void start_dragging() = 0;
};

class App {
 public:
  virtual ~App() = default;
  // Sends an event to every page; callable from any thread; a failure is dropped.
  virtual void emit(std::string_view event, const json& payload) = 0;
  virtual Window* window(std::string_view label) = 0;
  // The process's command line, program path first.
  virtual const std::vector<std::string>& args() const = 0;
  virtual const Config& config() const = 0;
  // True when the builder allowed the switch and the process was started
  // with --automation (WebDriver may drive the page).
  virtual bool automation() const = 0;

  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_of(std::type_index(typeid(T))));
  }

 protected:
  virtual std::shared_ptr<void> state_of(std::type_index type) const = 0;
};

using SecondInstanceCallback =
    std::function<void(App& app, std::vector<std::string> args, std::string working_directory)>;
using SetupHook = std::function<Result<bool, std::string>(App& app)>;
using MenuListener = std::function<void(App& app, std::string_view item_id)>;
using AppInvokeHandler = std::function<bool(App& app, Invocation& call)>;

class Application {
 public:
  virtual ~Application() = default;
  // Runs the event loop on this thread; returns its exit code.
  virtual int run() = 0;
};

class Builder {
 public:
  static Builder default_builder();

  Builder& single_instance(SecondInstanceCallback on_second_instance);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    parts_.state[std::type_index(typeid(T))] = std::move(value);
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& on_menu_event(MenuListener listener);
  Builder& dialog_plugin();
  Builder& invoke_handler(AppInvokeHandler handler);
  // Lets the command-line switch --automation hand the page to WebDriver.
  // Only builds made for the end-to-end tests call it; without it the switch
  // is an ordinary argument.
  Builder& automation_switch();

  // Builds the application. A second launch hands its arguments to the
  // running instance and ends the process with exit code 0 here.
  Result<std::unique_ptr<Application>, std::string> build(Context context);

  struct Parts {
    SecondInstanceCallback on_second_instance;
    SetupHook setup;
    MenuListener menu;
    bool dialogs = false;
    AppInvokeHandler invoke;
    bool automation_switch = false;
    std::unordered_map<std::type_index, std::shared_ptr<void>> state;
  };

 private:
  Builder() = default;
  Parts parts_;
};

// The command line of this process, program path first.
std::vector<std::string> process_arguments();

}  // namespace kolve::platform
