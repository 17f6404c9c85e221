// The AI commands' argument decoding on any JSON text, then what the commands
// build from the decoded arguments before any request leaves: the provider's
// choice, the checks of the base and proxy addresses, the endpoint list and
// the request body of both protocols.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kolve/ai/frame.hpp"
#include "kolve/ai/commands.hpp"
#include "kolve/ai/provider.hpp"

using kolve::ai::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Json args = Json::parse(text, nullptr, false);
  if (args.is_discarded()) return 0;
  (void)kolve::ai::decode_ai_test_args(args);
  (void)kolve::ai::decode_ai_list_models_args(args);
  (void)kolve::ai::decode_ai_cancel_args(args);
  auto chat = kolve::ai::decode_ai_chat_args(args);
  if (!chat.ok()) {
    // A refusal always names the argument and says by its code what it is.
    if (chat.error().message.empty() || chat.error().code != "invalid_arguments") __builtin_trap();
    return 0;
  }
  const kolve::ai::AiChatArgs& a = *chat;
  (void)kolve::ai::check_base_url(a.base_url);
  if (a.proxy) (void)kolve::ai::check_proxy_url(*a.proxy);
  if (a.key) (void)kolve::ai::header_value_ok(*a.key);
  const kolve::ai::ChatProvider& chosen = kolve::ai::select_provider(a.provider, a.base_url);
  for (const kolve::ai::ChatProvider* provider :
       {&chosen, &kolve::ai::openai_provider(), &kolve::ai::dashscope_provider()}) {
    (void)provider->chat_urls(a.base_url, a.model);
    kolve::ai::ChatBodyArgs body{a.provider, a.model, a.messages,    a.thinking,
                                 a.json,     a.tools, a.tool_choice, a.search.value_or(true)};
    (void)provider->build_chat_body(body).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return 0;
}
