/*
 * Speaks DashScope's native chat format: it lists the addresses to try, builds request bodies and
 * turns reply chunks into StreamItem values. parse_stream_line gives its items in a fixed order
 * (usage, sources, finish reason, tool calls, reasoning, text), and stream_step acts on them in
 * that order. No item::Done comes from here, so stream_step does not call finish_stream for this
 * provider; its caller has to do so when the stream ends. The methods work from their arguments
 * alone, which lets one shared object serve many requests.
 */
#include "kolve/ai/dashscope.hpp"

#include "kolve/ai/text.hpp"

namespace kolve::ai {
namespace {

std::string text_member(const Json& value, const char* key) {
  const Json& m = member(value, key);
  // The type test comes first because get<std::string>() throws on a number or null; such values
  // become empty text.
  return m.is_string() ? m.get<std::string>() : std::string();
}

// "+123" or "123" → 123; anything else (or more than 64 bits) → none.
std::optional<uint64_t> decimal_text(const std::string& text) {
  size_t i = !text.empty() && text[0] == '+' ? 1 : 0;
  // Both empty text and a lone "+" end here, as no digit is left to read.
  if (i == text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. With value 1844674407370955161, digit 5 still fits
    // (it gives UINT64_MAX), but for digit 6 the bound drops to 1844674407370955160 and the text
    // is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// The object is built on the first call, which C++ makes thread-safe, and lives until the program
// exits. Callers borrow it and must not delete it.
const ChatProvider& dashscope_provider() {
  static const DashScopeProvider provider;
  return provider;
}

// Decides which endpoint chat_urls puts first. Besides "-vl" and "omni" names, a qwen model counts
// when its version has a dot and the name lacks "max": "qwen3.5-plus" gives version "3.5" and
// true, "qwen3.5-max" gives false.
bool multimodal_first(std::string_view model_id) {
  std::string model = lower_unicode(model_id);
  if (contains(model, "-vl") || contains(model, "omni")) return true;
  std::string version;
  if (model.rfind("qwen", 0) == 0) {
    std::string rest = model.substr(4);
    // The version ends at the first dash, or at the end of the name if there is none. "qwen-plus"
    // therefore has an empty version, and a dot after the first dash does not count.
    version = rest.substr(0, rest.find('-'));
  }
  return contains(version, ".") && !contains(model, "max");
}

// Both addresses are returned whatever the model; only the order differs. A wrong guess can thus
// be made good by moving to the second one, which is what try_next_endpoint is asked about.
std::vector<std::string> DashScopeProvider::chat_urls(std::string_view base, std::string_view model) const {
  std::string root = trim_trailing_slashes(base);
  std::string text = root + std::string(kDashScopeTextPath);
  std::string multimodal = root + std::string(kDashScopeMultimodalPath);
  if (multimodal_first(model)) return {multimodal, text};
  return {text, multimodal};
}

std::vector<std::pair<std::string, std::string>> DashScopeProvider::extra_headers() const {
  return {{"X-DashScope-SSE", "enable"}};
}

Json DashScopeProvider::build_chat_body(const ChatBodyArgs& args) const {
  Json parameters = Json::object();
  if (args.search) parameters["enable_search"] = true;
  parameters["enable_thinking"] = args.thinking;
  // Each chunk must carry only new text, because parse_stream_line passes its text on as a Delta
  // to be appended. Cumulative chunks would repeat the start of the answer.
  parameters["incremental_output"] = true;
  parameters["max_tokens"] = 8192;
  if (args.json) parameters["response_format"] = {{"type", "json_object"}};
  parameters["result_format"] = "message";
  if (args.search) {
    // Search is forced only when the last message is the user's. If a tool result comes last, the
    // model may decide for itself whether to search.
    bool forced = !args.messages.empty() && args.messages.back().role == "user";
    parameters["search_options"] = {{"citation_format", "[ref_<number>]"},
                                    {"enable_citation", true},
                                    {"enable_source", true},
                                    {"forced_search", forced}};
  }
  if (args.tool_choice) parameters["tool_choice"] = *args.tool_choice;
  if (args.tools) parameters["tools"] = *args.tools;
  Json body = Json::object();
  body["input"] = {{"messages", build_message_list(args.messages)}};
  body["model"] = args.model;
  body["parameters"] = std::move(parameters);
  return body;
}

// The index is accepted as a number or as decimal text, so 3, "3" and "+3" give the same source
// number. An index that cannot be read becomes 0, and the mask keeps the low 32 bits of larger
// values.
SearchSource read_search_source(const Json& element) {
  SearchSource source;
  const Json& index = member(element, "index");
  std::optional<uint64_t> value = non_negative_integer(index);
  if (!value && index.is_string()) value = decimal_text(index.get<std::string>());
  source.index = static_cast<uint32_t>(value.value_or(0) & 0xFFFFFFFFu);
  source.title = text_member(element, "title");
  source.url = text_member(element, "url");
  source.site_name = text_member(element, "site_name");
  return source;
}

// Joins the parts with no separator, since they are pieces of one running text. Parts without a
// string "text" are skipped, and a value that is not an array gives empty text.
std::string join_text_parts(const Json& parts) {
  std::string text;
  if (!parts.is_array()) return text;
  for (const Json& part : parts) {
    const Json& t = member(part, "text");
    if (t.is_string()) text += t.get_ref<const std::string&>();
  }
  return text;
}

std::vector<StreamItem> DashScopeProvider::parse_stream_line(std::string_view payload) const {
  std::vector<StreamItem> items;
  auto parsed = parse_payload(payload);
  if (!parsed) return items;
  const Json& chunk = *parsed;
  const Json& code = member(chunk, "code");
  // A non-empty code marks the chunk as an error and nothing else in it is read. An empty code
  // string does not count as an error.
  if (code.is_string() && !code.get_ref<const std::string&>().empty()) {
    items.emplace_back(item::ProviderError{code.get<std::string>() + "\xEF\xBC\x9A" + text_member(chunk, "message")});
    return items;
  }
  const Json& usage = member(chunk, "usage");
  // Usage may come with several chunks; stream_step overwrites the earlier figures, so the last
  // ones count. A count that is missing or not a non-negative integer becomes 0.
  if (!usage.is_null()) {
    item::Usage u;
    u.prompt = non_negative_integer(member(usage, "input_tokens")).value_or(0);
    u.completion = non_negative_integer(member(usage, "output_tokens")).value_or(0);
    u.cached = non_negative_integer(member(member(usage, "prompt_tokens_details"), "cached_tokens")).value_or(0);
    items.emplace_back(u);
  }
  const Json& output = member(chunk, "output");
  if (!output.is_null()) {
    const Json& results = member(member(output, "search_info"), "search_results");
    if (results.is_array() && !results.empty()) {
      item::Sources sources;
      for (const Json& element : results) sources.sources.push_back(read_search_source(element));
      items.emplace_back(std::move(sources));
    }
    const Json& choices = member(output, "choices");
    if (choices.is_array() && !choices.empty()) {
      const Json& first = choices[0];
      const Json& finish = member(first, "finish_reason");
      // The service can send the word "null" as text while the answer is still running. Without
      // this test stream_step would store it as the finish reason.
      if (finish.is_string() && finish.get_ref<const std::string&>() != "null")
        items.emplace_back(item::FinishReason{finish.get<std::string>()});
      const Json& message = member(first, "message");
      if (!message.is_null()) {
        const Json& calls = member(message, "tool_calls");
        if (calls.is_array() && !calls.empty()) {
          item::ToolCallDeltas deltas;
          for (const Json& element : calls) deltas.deltas.push_back(read_tool_call_delta(element));
          items.emplace_back(std::move(deltas));
        }
        const Json& reasoning = member(message, "reasoning_content");
        if (reasoning.is_string() && !reasoning.get_ref<const std::string&>().empty())
          items.emplace_back(item::Reasoning{reasoning.get<std::string>()});
        const Json& content = member(message, "content");
        std::string text;
        // Content comes either as plain text or as an array of parts; both end up as one Delta,
        // and empty text adds no item.
        if (content.is_string()) text = content.get<std::string>();
        else if (content.is_array()) text = join_text_parts(content);
        if (!text.empty()) items.emplace_back(item::Delta{std::move(text)});
      }
    }
  }
  return items;
}

// Pages hold 100 entries, so the limit of 10 from max_model_pages covers at most 1000 models.
std::string DashScopeProvider::models_url(std::string_view base, uint32_t page) const {
  return trim_trailing_slashes(base) + "/models?page_size=100&page_no=" + std::to_string(page);
}

uint32_t DashScopeProvider::max_model_pages() const { return 10; }

std::vector<std::string> DashScopeProvider::parse_models(const Json& response) const {
  std::vector<std::string> ids;
  const Json& models = member(member(response, "output"), "models");
  // An answer of another shape gives an empty list, which looks the same to the caller as a page
  // without models.
  if (!models.is_array()) return ids;
  for (const Json& element : models) {
    const Json& id = member(element, "model");
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

// Both phrases must be present, in this exact case. An invalid parameter alone would fail at the
// other address too, so it does not cause a second try.
bool DashScopeProvider::try_next_endpoint(std::string_view text) const {
  return contains(text, "InvalidParameter") && contains(text, "url error");
}

// Uses the same input, model and parameters layout as build_chat_body, with the reply held to one
// token to keep the check cheap.
Json DashScopeProvider::ping_body(std::string_view model) const {
  Json body = Json::object();
  body["input"] = {{"messages", Json::array({Json{{"content", "ping"}, {"role", "user"}}})}};
  body["model"] = std::string(model);
  body["parameters"] = {{"max_tokens", 1}, {"result_format", "message"}};
  return body;
}

}  // namespace kolve::ai
