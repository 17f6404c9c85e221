// The dialog group: native open and save choosers and a message box.
#include <string>

#include <kolve/error_codes.hpp>

#include "platform/args.hpp"
#include "platform/capability.hpp"
#include "platform/dialog_filters.hpp"
#include "platform/gtk/backend.hpp"
#include "platform/gtk/held_keys.hpp"

namespace kolve::platform::gtk {
namespace {

// One shown chooser: its call, answered once. Owned by the response handler's
// closure, so it lives exactly as long as the handler is connected.
struct Pending {
  Resolver resolver;
  bool multiple;
  bool save;
  bool answered = false;
};

void free_pending(gpointer data, GClosure*) { delete static_cast<Pending*>(data); }

std::string json_string(const json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool json_bool(const json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

void add_filters(GtkFileChooser* chooser, const json& options) {
  auto it = options.find("filters");
  if (it == options.end() || !it->is_array()) return;
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, json_string(f, "name").c_str());
    auto exts = f.find("extensions");
    if (exts != f.end() && exts->is_array())
      for (const auto& e : *exts)
        if (e.is_string()) gtk_file_filter_add_pattern(filter, extension_glob(e.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

constexpr const char* kDestroyedKey = "kolve-destroyed";

void mark_destroyed(GtkWidget* widget, gpointer) {
  g_object_set_data(G_OBJECT(widget), kDestroyedKey, GINT_TO_POINTER(1));
}

// Runs with a reference of its own on the dialog: GTK may have destroyed it
// meanwhile (an Escape closes the window beside the response), and then
// only that reference goes.
gboolean destroy_dialog(gpointer dialog) {
  if (!g_object_get_data(G_OBJECT(dialog), kDestroyedKey)) gtk_widget_destroy(GTK_WIDGET(dialog));
  return G_SOURCE_REMOVE;
}

// The chooser is a GtkFileChooserDialog of our own (not GtkFileChooserNative,
// whose fallback window outlived its wrapper: after an Escape delivered as a
// sent event, later choosers could close at once without showing). It answers
// once; it is hidden at its answer and destroyed once the events already
// queued for it (a close queued beside the response) have run, unless GTK
// destroyed it first.
void on_response(GtkDialog* dialog, gint response, gpointer user) {
  auto* pending = static_cast<Pending*>(user);
  if (pending->answered) return;
  pending->answered = true;
  json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (pending->multiple) {
      result = json::array();
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* f = files; f; f = f->next) {
        gchar* utf8 = g_filename_to_utf8(static_cast<char*>(f->data), -1, nullptr, nullptr, nullptr);
        if (utf8) result.push_back(utf8);
        g_free(utf8);
      }
      g_slist_free_full(files, g_free);
    } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      gchar* utf8 = g_filename_to_utf8(name, -1, nullptr, nullptr, nullptr);
      if (utf8) result = utf8;
      g_free(utf8);
      g_free(name);
    }
  }
  pending->resolver.resolve(result);
  g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(on_response), pending);
  gtk_widget_hide(GTK_WIDGET(dialog));
  g_signal_connect(dialog, "destroy", G_CALLBACK(mark_destroyed), nullptr);
  g_idle_add_full(G_PRIORITY_LOW, destroy_dialog, g_object_ref(dialog), g_object_unref);
}

void open_chooser(WebWindow& caller, Invocation& call, bool save) {
  json options =
      call.args.contains("options") && call.args["options"].is_object() ? call.args["options"] : json::object();
  bool directory = !save && json_bool(options, "directory");
  bool multiple = !save && json_bool(options, "multiple");
  std::string title = json_string(options, "title");
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title.empty() ? (save ? "保存" : "打开") : title.c_str(), caller.gtk_window(), action,
                                  "取消", GTK_RESPONSE_CANCEL, save ? "保存" : "打开", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options);
  std::string default_path = json_string(options, "defaultPath");
  if (!default_path.empty()) {
    gchar* dir = g_path_get_dirname(default_path.c_str());
    gchar* base = g_path_get_basename(default_path.c_str());
    bool has_dir = default_path.find('/') != std::string::npos;
    if (has_dir) gtk_file_chooser_set_current_folder(chooser, dir);
    if (save) gtk_file_chooser_set_current_name(chooser, has_dir ? base : default_path.c_str());
    else if (!has_dir || g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR))
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    g_free(dir);
    g_free(base);
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  auto* pending = new Pending{call.resolver, multiple, save};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending, free_pending, GConnectFlags(0));
  ignore_keys_held_now(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  // A chooser that could not be shown says so instead of leaving its call
  // waiting for a window nobody can see.
  if (!pending->answered && !gtk_widget_get_visible(dialog)) {
    pending->answered = true;
    pending->resolver.reject(Error::shown(dialog_not_shown_text()));
    g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(on_response), pending);
    gtk_widget_destroy(dialog);
  }
}

void on_message_response(GtkDialog* dialog, gint response, gpointer user) {
  auto* resolver = static_cast<Resolver*>(user);
  resolver->resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  delete resolver;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(WebWindow& caller, Invocation& call) {
  ArgReader in(call.command, call.args);
  auto message = in.string("message");
  if (!message) return call.resolver.reject(message.error());
  std::string title = json_string(call.args, "title");
  std::string kind = json_string(call.args, "kind");
  GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                        : kind == "warning" ? GTK_MESSAGE_WARNING
                                            : GTK_MESSAGE_INFO;
  GtkWidget* dialog =
      gtk_message_dialog_new(caller.gtk_window(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", message->c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new Resolver(call.resolver));
  ignore_keys_held_now(dialog);
  gtk_widget_show_all(dialog);
}

}  // namespace

void handle_dialog(GtkApp&, WebWindow& caller, Invocation& call, std::string_view command) {
  if (command == "open") return open_chooser(caller, call, false);
  if (command == "save") return open_chooser(caller, call, true);
  if (command == "message") return show_message(caller, call);
  call.resolver.reject(Error::coded(codes::kUnknownCommand, builtin_unsupported_text(call.command)));
}

}  // namespace kolve::platform::gtk
