#pragma once
// Which model ids are chat models, and the answer of ai_list_models.
#include <string>
#include <string_view>
#include <vector>

namespace kolve::ai {

bool is_chat_model(std::string_view id);

// The chat models only, sorted by bytes, without duplicates.
std::vector<std::string> chat_models(std::vector<std::string> ids);

}  // namespace kolve::ai
