#pragma once
// The AI commands: their argument records, the decoding of those records
// from a command call's JSON object of arguments (in the order the command
// lists them) and the command bodies. The bodies block the calling thread
// until the call is answered; the host runs each on its own task.
#include <kolve/arg_reader.hpp>
#include <kolve/result.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kolve/ai/frame.hpp"
#include "kolve/ai/wire.hpp"

namespace kolve::ai {

// The answer of a command: a JSON value, or a refusal (kolve/result.hpp).
using kolve::CommandResult;
using kolve::Result;

struct AiChatArgs {
  std::string doc_id;
  std::string provider;
  std::string model;
  std::string base_url;
  std::vector<ChatMsg> messages;
  std::optional<std::string> key;
  bool thinking = false;
  bool json = false;
  std::optional<Json> tools;
  std::optional<std::string> tool_choice;
  std::optional<bool> search;
  std::optional<std::string> proxy;
  // The channel `on` comes last and is decoded by the host.
};

struct AiTestArgs {
  std::string provider;
  std::string model;
  std::string base_url;
  std::optional<std::string> key;
  std::optional<std::string> proxy;
};

struct AiListModelsArgs {
  std::string provider;
  std::string base_url;
  std::optional<std::string> key;
  std::optional<std::string> proxy;
};

struct AiCancelArgs {
  std::string doc_id;
};

// Decoding in the listed order; the first missing or mistyped argument
// gives the argument error (kolve/arg_reader.hpp). ai_chat's `on` is not
// decoded here: the host decodes it after these succeed (it is the last
// argument).
Result<AiChatArgs> decode_ai_chat_args(const Json& args);
Result<AiTestArgs> decode_ai_test_args(const Json& args);
Result<AiListModelsArgs> decode_ai_list_models_args(const Json& args);
Result<AiCancelArgs> decode_ai_cancel_args(const Json& args);

// One round of conversation: stream events go to the channel; resolves with
// null after the last event, or rejects with a text.
CommandResult ai_chat(const AiChatArgs& args, const ChannelSink& on, const AiServices& services);
// Resolves with null when an endpoint accepted the smallest chat request.
CommandResult ai_test(const AiTestArgs& args, const AiServices& services);
// Resolves with the sorted, de-duplicated chat-model ids.
CommandResult ai_list_models(const AiListModelsArgs& args, const AiServices& services);
// Sets the cancel flag of the conversation; resolves with null.
CommandResult ai_cancel(const AiCancelArgs& args);

// For the dispatcher: decode the call's JSON object of arguments, then run
// the body. ai_chat decodes `on` last, through the host's channel decoder,
// which answers either the channel's sink or the argument error.
using ChannelDecoder = std::function<Result<ChannelSink>()>;

CommandResult ai_chat_command(const Json& args, const ChannelDecoder& decode_on, const AiServices& services);
CommandResult ai_test_command(const Json& args, const AiServices& services);
CommandResult ai_list_models_command(const Json& args, const AiServices& services);
CommandResult ai_cancel_command(const Json& args);

}  // namespace kolve::ai
