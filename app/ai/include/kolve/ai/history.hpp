#pragma once
// What a chat request carries of a conversation's earlier turns: a long
// message from before the latest user message is cut to its first part with
// a marked note, so one huge reply is not sent again with every later
// request. The system prompt and the current turn go whole.
#include <cstddef>
#include <vector>

#include "kolve/ai/wire.hpp"

namespace kolve::ai {

// Bytes of UTF-8 kept of each earlier message's text.
inline constexpr std::size_t kEarlierMessageBytes = 32 * 1024;

std::vector<ChatMsg> bound_earlier_messages(std::vector<ChatMsg> messages);

}  // namespace kolve::ai
