/*
 * Reduces a provider's model list to sorted, unique chat models, judging each one by its name
 * alone.
 */
#include "kolve/ai/models.hpp"

#include <algorithm>
#include <array>

#include "kolve/ai/text.hpp"

namespace kolve::ai {
namespace {

constexpr std::array<std::string_view, 26> kNonChatModelWords{
    "embed", "whisper", "tts",   "cosyvoice",   "sambert", "paraformer", "asr",      "audio",      "speech",
    "voice", "dall-e",  "image", "wanx",        "ocr",     "-math",      "-coder",   "moderation", "rerank",
    "bge",   "gte",     "-mt-",  "translation", "video",   "tokenizer",  "realtime", "background"};

}  // namespace

bool is_chat_model(std::string_view raw) {
  std::string id = lower_unicode(raw);
  // Words match anywhere in the lowercased name, so a short new entry can hide unrelated models.
  for (std::string_view word : kNonChatModelWords)
    if (contains(id, word)) return false;
  // Drops dated snapshots such as "qwen-plus-2025-04-28".
  if (contains(id, "-202")) return false;
  auto dash = id.rfind('-');
  std::string_view last = dash == std::string::npos ? std::string_view(id) : std::string_view(id).substr(dash + 1);
  // A last part of four or more digits is also a snapshot: "gpt-4-0613" is dropped, while "gpt-4"
  // stays.
  if (last.size() >= 4 && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return true;
}

std::vector<std::string> chat_models(std::vector<std::string> ids) {
  ids.erase(std::remove_if(ids.begin(), ids.end(), [](const std::string& id) { return !is_chat_model(id); }),
            ids.end());
  // std::unique removes only neighbouring duplicates, so sorting must come first.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace kolve::ai
