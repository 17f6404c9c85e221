#pragma once
// DashScope's native generation protocol: text and multimodal endpoints,
// server-sent events on request, web search with citations.
#include "kolve/ai/provider.hpp"

namespace kolve::ai {

inline constexpr std::string_view kDashScopeTextPath = "/services/aigc/text-generation/generation";
inline constexpr std::string_view kDashScopeMultimodalPath = "/services/aigc/multimodal-generation/generation";

class DashScopeProvider final : public ChatProvider {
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

// True when the model goes to the multimodal endpoint first.
bool multimodal_first(std::string_view model);

// One search result as a source: index (number or decimal text, low 32 bits),
// title, url, site_name.
SearchSource read_search_source(const Json& element);

// The `text` members of the parts, joined without separator.
std::string join_text_parts(const Json& parts);

}  // namespace kolve::ai
