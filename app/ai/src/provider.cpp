/*
 * Picks the wire format for a provider and holds small helpers that the formats share.
 */
#include "kolve/ai/provider.hpp"

#include "kolve/ai/text.hpp"

namespace kolve::ai {

const ChatProvider& select_provider(std::string_view provider, std::string_view base_url) {
  // A qwen address without both parts is served in the OpenAI format.
  if (provider == "qwen" && contains(base_url, "dashscope.") && contains(base_url, "/api/"))
    return dashscope_provider();
  return openai_provider();
}

std::string trim_trailing_slashes(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

std::optional<Json> parse_payload(std::string_view payload) {
  // The last argument turns exceptions off; bad JSON comes back as a discarded value instead.
  Json value = Json::parse(payload.begin(), payload.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace kolve::ai
