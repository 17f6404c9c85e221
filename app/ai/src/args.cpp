// Decoding of the AI commands' arguments.
#include "kolve/ai/commands.hpp"

namespace kolve::ai {
namespace {

// Reads the named arguments of one command in order; the first failure is kept.
class ArgsInOrder {
 public:
  ArgsInOrder(const Json& args, std::string_view command) : in_(command, args) {}

  // The read of the key runs before take() looks at error_, so after a failure later keys are
  // still read but their results are dropped.
  void text(const char* key, std::string& out) { take(in_.string(key), out); }
  void optional_text(const char* key, std::optional<std::string>& out) { take(in_.optional_string(key), out); }
  void boolean(const char* key, bool& out) { take(in_.boolean(key), out); }
  void optional_boolean(const char* key, std::optional<bool>& out) { take(in_.optional_boolean(key), out); }
  void optional_value(const char* key, std::optional<Json>& out) { take(in_.optional_value(key), out); }
  // Elements read before a bad one stay in out, but finish() then returns the error instead of the
  // record, so a half-filled list does not leave the decoder.
  void messages(const char* key, std::vector<ChatMsg>& out) {
    if (error_) return;
    const Json* v = in_.find(key);
    if (!v) return fail(in_.missing(key));
    if (!v->is_array()) return fail(in_.wrong_type(key, *v, "a sequence"));
    for (const Json& element : *v) {
      ChatMsgRead read = read_chat_msg(element);
      if (!read.msg) return fail(in_.invalid(key, read.error));
      out.push_back(std::move(*read.msg));
    }
  }

  // Call with an rvalue, as the decoders do: an lvalue would make T a reference type and the
  // result a Result of a reference. The reader is spent afterwards, since the error is moved out.
  template <class T>
  Result<T> finish(T&& args) {
    if (error_) return err(std::move(*error_));
    return std::forward<T>(args);
  }

 private:
  template <class T>
  void take(Result<T> read, T& out) {
    if (error_) return;
    if (!read) return fail(std::move(read).error());
    out = std::move(read).value();
  }
  // Overwrites whatever error_ holds; the first failure survives only because take() and
  // messages() return early once it is set.
  void fail(Error e) { error_ = std::move(e); }

  kolve::ArgReader in_;
  std::optional<Error> error_;
};

}  // namespace

// The order of the calls decides which error is reported: with both docId and model missing, the
// caller hears about docId. Keep it equal to the command's argument list when adding one.
Result<AiChatArgs> decode_ai_chat_args(const Json& json) {
  ArgsInOrder r(json, "ai_chat");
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
  return r.finish(std::move(a));
}

Result<AiTestArgs> decode_ai_test_args(const Json& json) {
  ArgsInOrder r(json, "ai_test");
  AiTestArgs a;
  r.text("provider", a.provider);
  r.text("model", a.model);
  r.text("baseUrl", a.base_url);
  r.optional_text("key", a.key);
  r.optional_text("proxy", a.proxy);
  return r.finish(std::move(a));
}

Result<AiListModelsArgs> decode_ai_list_models_args(const Json& json) {
  ArgsInOrder r(json, "ai_list_models");
  AiListModelsArgs a;
  r.text("provider", a.provider);
  r.text("baseUrl", a.base_url);
  r.optional_text("key", a.key);
  r.optional_text("proxy", a.proxy);
  return r.finish(std::move(a));
}

Result<AiCancelArgs> decode_ai_cancel_args(const Json& json) {
  ArgsInOrder r(json, "ai_cancel");
  AiCancelArgs a;
  r.text("docId", a.doc_id);
  return r.finish(std::move(a));
}

}  // namespace kolve::ai
