/*
 * Speaks the OpenAI-compatible chat format, which select_provider uses for whatever does not go to
 * DashScope's native interface. build_chat_body adjusts the common body for a few provider names,
 * and parse_stream_line turns each payload into StreamItem values for stream_step. Here the stream
 * announces its own end with a "[DONE]" payload, which becomes item::Done and leads stream_step to
 * finish_stream.
 */
#include "kolve/ai/openai.hpp"

#include "kolve/ai/text.hpp"

namespace kolve::ai {

const ChatProvider& openai_provider() {
  static const OpenAiProvider provider;
  return provider;
}

std::vector<std::string> OpenAiProvider::chat_urls(std::string_view base, std::string_view) const {
  return {trim_trailing_slashes(base) + "/chat/completions"};
}

std::vector<std::pair<std::string, std::string>> OpenAiProvider::extra_headers() const { return {}; }

Json OpenAiProvider::build_chat_body(const ChatBodyArgs& args) const {
  Json body = Json::object();
  // Only qwen gets this field; the providers handled further down use a "thinking" object instead.
  if (args.provider == "qwen") body["enable_thinking"] = args.thinking;
  body["max_tokens"] = 8192;
  body["messages"] = build_message_list(args.messages);
  body["model"] = args.model;
  if (args.json) body["response_format"] = {{"type", "json_object"}};
  body["stream"] = true;
  // Asks for token counts in the stream, which otherwise carries none. They usually arrive in a
  // last chunk with empty choices, so parse_stream_line reads usage apart from the choices.
  body["stream_options"] = {{"include_usage", true}};
  bool thinking_field = args.provider == "siliconflow";
  // For deepseek the field depends on the model: "deepseek-reasoner" and "deepseek-r1" get it,
  // "deepseek-chat" does not. Where it is sent, it says "disabled" outright when thinking is off
  // rather than being left out.
  if (args.provider == "deepseek") {
    std::string model = lower_unicode(args.model);
    thinking_field = contains(model, "reasoner") || contains(model, "-v4") || contains(model, "deepseek-r");
  }
  if (thinking_field) body["thinking"] = {{"type", args.thinking ? "enabled" : "disabled"}};
  if (args.tool_choice) body["tool_choice"] = *args.tool_choice;
  if (args.tools) body["tools"] = *args.tools;
  return body;
}

std::vector<StreamItem> OpenAiProvider::parse_stream_line(std::string_view payload) const {
  std::vector<StreamItem> items;
  // This must be tested before parsing, because "[DONE]" is not valid JSON and would be dropped as
  // unreadable. The comparison is exact; stream_step has already trimmed the payload.
  if (payload == "[DONE]") {
    items.emplace_back(item::Done{});
    return items;
  }
  auto parsed = parse_payload(payload);
  if (!parsed || !parsed->is_object()) return items;
  const Json& chunk = *parsed;
  const Json& usage = member(chunk, "usage");
  if (!usage.is_null()) {
    item::Usage u;
    u.prompt = non_negative_integer(member(usage, "prompt_tokens")).value_or(0);
    u.completion = non_negative_integer(member(usage, "completion_tokens")).value_or(0);
    auto hit = non_negative_integer(member(usage, "prompt_cache_hit_tokens"));
    // Two places can hold the cached count. prompt_cache_hit_tokens wins whenever it is readable,
    // even at 0, and the nested cached_tokens is used only without it.
    u.cached =
        hit ? *hit : non_negative_integer(member(member(usage, "prompt_tokens_details"), "cached_tokens")).value_or(0);
    items.emplace_back(u);
  }
  const Json& choices = member(chunk, "choices");
  if (choices.is_array() && !choices.empty()) {
    const Json& first = choices[0];
    const Json& finish = member(first, "finish_reason");
    // While the answer is running the reason is JSON null, which the string test passes over.
    if (finish.is_string()) items.emplace_back(item::FinishReason{finish.get<std::string>()});
    const Json& delta = member(first, "delta");
    if (!delta.is_null()) {
      const Json& calls = member(delta, "tool_calls");
      if (calls.is_array() && !calls.empty()) {
        item::ToolCallDeltas deltas;
        for (const Json& element : calls) deltas.deltas.push_back(read_tool_call_delta(element));
        items.emplace_back(std::move(deltas));
      }
      const Json& reasoning = member(delta, "reasoning_content");
      // Reasoning is added before content, so a chunk with both shows them in that order.
      if (reasoning.is_string() && !reasoning.get_ref<const std::string&>().empty())
        items.emplace_back(item::Reasoning{reasoning.get<std::string>()});
      const Json& content = member(delta, "content");
      if (content.is_string() && !content.get_ref<const std::string&>().empty())
        items.emplace_back(item::Delta{content.get<std::string>()});
    }
  }
  return items;
}

// The list comes in one piece, so the page number is ignored and max_model_pages is 1.
std::string OpenAiProvider::models_url(std::string_view base, uint32_t) const {
  return trim_trailing_slashes(base) + "/models";
}

uint32_t OpenAiProvider::max_model_pages() const { return 1; }

std::vector<std::string> OpenAiProvider::parse_models(const Json& response) const {
  std::vector<std::string> ids;
  const Json& data = member(response, "data");
  if (!data.is_array()) return ids;
  for (const Json& element : data) {
    const Json& id = member(element, "id");
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

// chat_urls gives a single address, so there is no other one to try.
bool OpenAiProvider::try_next_endpoint(std::string_view) const { return false; }

// Leaves out "stream", so the reply comes as one JSON document, limited to one token.
Json OpenAiProvider::ping_body(std::string_view model) const {
  Json body = Json::object();
  body["max_tokens"] = 1;
  body["messages"] = Json::array({Json{{"content", "ping"}, {"role", "user"}}});
  body["model"] = std::string(model);
  return body;
}

}  // namespace kolve::ai
