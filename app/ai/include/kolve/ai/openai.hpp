/*
 * Declares the chat provider that select_provider falls back to when DashScope's native protocol
 * does not apply. The class adds no data members and its methods are const, so one shared instance
 * can serve several calls; whatever a stream accumulates belongs in StreamState.
 */
#pragma once
// The OpenAI-compatible chat-completions protocol.
#include "kolve/ai/provider.hpp"

namespace kolve::ai {

class OpenAiProvider final : public ChatProvider {
 public:
  std::vector<std::string> chat_urls(std::string_view base, std::string_view model) const override;
  std::vector<std::pair<std::string, std::string>> extra_headers() const override;
  Json build_chat_body(const ChatBodyArgs& args) const override;
  std::vector<StreamItem> parse_stream_line(std::string_view payload) const override;
  std::string models_url(std::string_view base, uint32_t page) const override;
  uint32_t max_model_pages() const override;
  std::vector<std::string> parse_models(const Json& response) const override;
  bool try_next_endpoint(std::string_view failure_text) const override;
  Json ping_body(std::string_view model) const override;
};

}  // namespace kolve::ai
