#pragma once
// The chat protocols behind one interface, and the choice between them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kolve/ai/wire.hpp"

namespace kolve::ai {

// What build_chat_body reads of one ai_chat call.
struct ChatBodyArgs {
  const std::string& provider;
  const std::string& model;
  const std::vector<ChatMsg>& messages;
  bool thinking = false;
  bool json = false;
  const std::optional<Json>& tools;
  const std::optional<std::string>& tool_choice;
  bool search = true;
};

class ChatProvider {
 public:
  virtual ~ChatProvider() = default;
  virtual std::vector<std::string> chat_urls(std::string_view base, std::string_view model) const = 0;
  virtual std::vector<std::pair<std::string, std::string>> extra_headers() const = 0;
  virtual Json build_chat_body(const ChatBodyArgs& args) const = 0;
  virtual std::vector<StreamItem> parse_stream_line(std::string_view payload) const = 0;
  virtual std::string models_url(std::string_view base, uint32_t page) const = 0;
  virtual uint32_t max_model_pages() const = 0;
  virtual std::vector<std::string> parse_models(const Json& response) const = 0;
  virtual bool try_next_endpoint(std::string_view failure_text) const = 0;
  virtual Json ping_body(std::string_view model) const = 0;
};

// The one OpenAI-compatible provider and the one DashScope provider.
const ChatProvider& openai_provider();
const ChatProvider& dashscope_provider();

// DashScope's native protocol for "qwen" at a URL with "dashscope." and
// "/api/"; the OpenAI-compatible protocol for everything else.
const ChatProvider& select_provider(std::string_view provider, std::string_view base_url);

// The base URL without its trailing slashes.
std::string trim_trailing_slashes(std::string_view base);

// Members of a parsed chunk (JSON payload) read by both protocols.
std::optional<Json> parse_payload(std::string_view payload);

}  // namespace kolve::ai
