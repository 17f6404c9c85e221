// Decoding of the AI commands' arguments.
#include "kolve/ai/commands.hpp"

namespace kolve::ai {
namespace {

// Reads the named arguments of one command in order; the first failure is kept.
class ArgReader {
 public:
  ArgReader(const Json& args, std::string command) : args_(args), command_(std::move(command)) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  void text(const char* key, std::string& out) {
    const Json* v = required(key);
    if (!v) return;
    if (!v->is_string()) return fail(key, invalid_type_text(*v, "a string"));
    out = v->get<std::string>();
  }
  void optional_text(const char* key, std::optional<std::string>& out) {
    const Json* v = optional(key);
    if (!v) return;
    if (!v->is_string()) return fail(key, invalid_type_text(*v, "a string"));
    out = v->get<std::string>();
  }
  void boolean(const char* key, bool& out) {
    const Json* v = required(key);
    if (!v) return;
    if (!v->is_boolean()) return fail(key, invalid_type_text(*v, "a boolean"));
    out = v->get<bool>();
  }
  void optional_boolean(const char* key, std::optional<bool>& out) {
    const Json* v = optional(key);
    if (!v) return;
    if (!v->is_boolean()) return fail(key, invalid_type_text(*v, "a boolean"));
    out = v->get<bool>();
  }
  void optional_value(const char* key, std::optional<Json>& out) {
    const Json* v = optional(key);
    if (v) out = *v;
  }
  void messages(const char* key, std::vector<ChatMsg>& out) {
    const Json* v = required(key);
    if (!v) return;
    if (!v->is_array()) return fail(key, invalid_type_text(*v, "a sequence"));
    for (const Json& element : *v) {
      ChatMsgRead read = read_chat_msg(element);
      if (!read.msg) return fail(key, read.error);
      out.push_back(std::move(*read.msg));
    }
  }

 private:
  const Json* lookup(const char* key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
  }
  const Json* required(const char* key) {
    if (failed()) return nullptr;
    const Json* v = lookup(key);
    if (!v) fail(key, missing_key_text(command_, key));
    return v;
  }
  const Json* optional(const char* key) {
    if (failed()) return nullptr;
    const Json* v = lookup(key);
    if (!v || v->is_null()) return nullptr;
    return v;
  }
  void fail(const char* key, const std::string& cause) { error_ = argument_error_text(command_, key, cause); }

  const Json& args_;
  std::string command_;
  std::string error_;
};

template <class T>
Decoded<T> finish(ArgReader& reader, T&& args) {
  Decoded<T> decoded;
  if (reader.failed()) decoded.error = reader.error();
  else decoded.args = std::forward<T>(args);
  return decoded;
}

}  // namespace

std::string argument_error_text(const std::string& command, const std::string& key, const std::string& cause) {
  return "invalid args `" + key + "` for command `" + command + "`: " + cause;
}

std::string missing_key_text(const std::string& command, const std::string& key) {
  return "command " + command + " missing required key " + key;
}

Decoded<AiChatArgs> decode_ai_chat_args(const Json& json) {
  ArgReader r(json, "ai_chat");
  AiChatArgs a;
  r.text("docId", a.doc_id);
  r.text("provider", a.provider);
  r.text("model", a.model);
  r.text("baseUrl", a.base_url);
  r.messages("messages", a.messages);
  r.optional_text("key", a.key);
  r.boolean("thinking", a.thinking);
  r.boolean("json", a.json);
  r.optional_value("tools", a.tools);
  r.optional_text("toolChoice", a.tool_choice);
  r.optional_boolean("search", a.search);
  r.optional_text("proxy", a.proxy);
  return finish(r, std::move(a));
}

Decoded<AiTestArgs> decode_ai_test_args(const Json& json) {
  ArgReader r(json, "ai_test");
  AiTestArgs a;
  r.text("provider", a.provider);
  r.text("model", a.model);
  r.text("baseUrl", a.base_url);
  r.optional_text("key", a.key);
  r.optional_text("proxy", a.proxy);
  return finish(r, std::move(a));
}

Decoded<AiListModelsArgs> decode_ai_list_models_args(const Json& json) {
  ArgReader r(json, "ai_list_models");
  AiListModelsArgs a;
  r.text("provider", a.provider);
  r.text("baseUrl", a.base_url);
  r.optional_text("key", a.key);
  r.optional_text("proxy", a.proxy);
  return finish(r, std::move(a));
}

Decoded<AiCancelArgs> decode_ai_cancel_args(const Json& json) {
  ArgReader r(json, "ai_cancel");
  AiCancelArgs a;
  r.text("docId", a.doc_id);
  return finish(r, std::move(a));
}

}  // namespace kolve::ai
