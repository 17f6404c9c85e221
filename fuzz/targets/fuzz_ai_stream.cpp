// The response stream of both chat protocols on any bytes: the first byte
// picks the provider and how the rest is cut into chunks (as the network may
// cut it anywhere, inside a UTF-8 sequence or a line included); every line is
// also given to the provider's line parser directly, and the whole to the
// reader of the model list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kolve/ai/dashscope.hpp"
#include "kolve/ai/openai.hpp"
#include "kolve/ai/stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const kolve::ai::ChatProvider& provider =
      (control & 1) ? static_cast<const kolve::ai::ChatProvider&>(kolve::ai::dashscope_provider())
                    : static_cast<const kolve::ai::ChatProvider&>(kolve::ai::openai_provider());
  const std::size_t cut = 1 + (control >> 1);  // chunk length 1..128

  kolve::ai::StreamState state(provider);
  bool streamed = false;
  std::size_t events = 0;
  kolve::ai::ChannelSink sink = [&events](const std::string&) {
    ++events;
    return true;
  };
  bool stopped = false;
  for (std::size_t at = 0; at < rest.size() && !stopped; at += cut) {
    auto outcome = kolve::ai::stream_step(state, rest.substr(at, cut), streamed, sink);
    stopped = outcome.kind != kolve::ai::StepOutcome::Kind::Continue;
  }
  kolve::ai::finish_stream(state, streamed, sink);
  if (events > 0 && !streamed) __builtin_trap();

  std::size_t begin = 0;
  while (begin <= rest.size()) {
    std::size_t end = rest.find('\n', begin);
    if (end == std::string_view::npos) end = rest.size();
    (void)provider.parse_stream_line(rest.substr(begin, end - begin));
    begin = end + 1;
  }

  // The model list the service answers with.
  kolve::ai::Json models = kolve::ai::Json::parse(rest, nullptr, false);
  if (!models.is_discarded()) (void)provider.parse_models(models);
  return 0;
}
