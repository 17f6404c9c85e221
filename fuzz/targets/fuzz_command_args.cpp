// The page's call messages and their argument decoding on any text: the
// envelope the dispatcher reads ({"id", "cmd", "args"}; of a text it cannot
// parse, the call's id and name read up to the fault), then every kind of
// argument the commands ask for, under the names they use; and the hand-over
// message a second launch sends to the running instance. (ArgReader::get is
// given only the types the commands read with it: nlohmann's conversion of a
// JSON number to a narrower arithmetic type is undefined when out of range.)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/args.hpp"
#include "platform/bridge.hpp"
#include "platform/single_instance.hpp"

using kolve::platform::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kolve::platform::decode_second_launch(text);

  json message = json::parse(text, nullptr, false);
  if (message.is_discarded()) {
    if (auto head = kolve::platform::recover_call_head(text)) (void)kolve::platform::unreadable_call_text(*head);
    return 0;
  }
  if (!message.is_object()) return 0;
  json args = message.contains("args") && message["args"].is_object() ? message["args"] : json::object();
  std::string command = message.contains("cmd") && message["cmd"].is_string() ? message["cmd"].get<std::string>() : "";
  kolve::platform::ArgReader in(command, args);
  for (const char* key : {"path", "contents", "url", "tree", "numPoints", "model", "messages", "channel", "provider",
                          "version", "base", "key", "data", "title", "name", "enabled", "filters"}) {
    (void)in.string(key);
    (void)in.optional_string(key);
    (void)in.boolean(key);
    (void)in.optional_boolean(key);
    (void)in.count(key);
    (void)in.value(key);
    (void)in.optional_value(key);
    (void)in.get<std::vector<std::string>>(key);
    if (const auto* v = args.contains(key) ? &args[key] : nullptr) (void)kolve::describe_json_value(*v);
  }
  return 0;
}
