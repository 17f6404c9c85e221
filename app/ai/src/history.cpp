/*
 * Shortens long messages from before the latest user message, so that old turns do not fill the
 * request. System messages, content that is not plain text, and everything from that user message
 * on stay whole.
 */
#include "kolve/ai/history.hpp"

#include <string>

namespace kolve::ai {
namespace {

// The longest start of `text` of at most `limit` bytes that ends at a
// character boundary.
std::size_t character_cut(const std::string& text, std::size_t limit) {
  // The limit must not exceed the text size, since text[cut] is read; the size test in
  // bound_earlier_messages ensures this.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string cut_note(std::size_t original, std::size_t kept) {
  return "\n\n[\xE4\xBB\xA5\xE4\xB8\x8B\xE5\xB7\xB2\xE7\x9C\x81\xE7\x95\xA5\xEF\xBC\x9A\xE8\xBF\x99\xE6\x9D\xA1\xE8\xBE"
         "\x83\xE6\x97\xA9\xE7\x9A\x84\xE6\xB6\x88\xE6\x81\xAF\xE5\x85\xB1 " +  // 以下已省略：这条较早的消息共
         std::to_string(original) +
         " \xE5\xAD\x97\xE8\x8A\x82\xEF\xBC\x8C\xE5\x8F\xAA\xE5\x8F\x91\xE9\x80\x81\xE4\xBA\x86\xE5\x89\x8D " +  // 字节，只发送了前
         std::to_string(kept) + " \xE5\xAD\x97\xE8\x8A\x82]";  // 字节
}

}  // namespace

std::vector<ChatMsg> bound_earlier_messages(std::vector<ChatMsg> messages) {
  // Without a user message this stays at the end, so the whole list is open to shortening.
  std::size_t current = messages.size();
  for (std::size_t i = messages.size(); i-- > 0;) {
    if (messages[i].role == "user") {
      current = i;
      break;
    }
  }
  for (std::size_t i = 0; i < current; ++i) {
    ChatMsg& m = messages[i];
    if (m.role == "system" || !m.content.is_string()) continue;
    const std::string& text = m.content.get_ref<const std::string&>();
    if (text.size() <= kEarlierMessageBytes) continue;
    const std::size_t kept = character_cut(text, kEarlierMessageBytes);
    // The new string is complete before the assignment replaces the content that text refers to.
    m.content = text.substr(0, kept) + cut_note(text.size(), kept);
  }
  return messages;
}

}  // namespace kolve::ai
