/*
 * Covers the steps around a chat request that need no server: checking addresses, finding the API
 * key, wording errors, building the HTTP client, choosing the provider, filtering model ids and
 * marking a call as cancelled. The checks return an empty string for valid input and otherwise the
 * text shown to the user, so the Chinese wordings are pinned here as well. Most tests are plain
 * input and output, but the cancel test works on a registry shared by the whole process.
 */
#include <gtest/gtest.h>

#include "kolve/ai/cancel.hpp"
#include "kolve/ai/frame.hpp"
#include "kolve/ai/models.hpp"
#include "kolve/ai/provider.hpp"

using namespace kolve::ai;

// Blanks around the address are ignored, but the scheme must be lower case. An empty address is an
// error here, whereas an empty proxy is accepted.
TEST(CheckBaseUrl, TrimsButCountsLetterCase) {
  EXPECT_EQ(check_base_url("  https://api.deepseek.com  "), "");
  EXPECT_EQ(check_base_url("http://127.0.0.1:1"), "");
  EXPECT_EQ(check_base_url("HTTPS://api.x"), kBaseUrlText);
  EXPECT_EQ(check_base_url("ftp://x"), kBaseUrlText);
  EXPECT_EQ(check_base_url(""), kBaseUrlText);
  EXPECT_EQ(std::string(kBaseUrlText), "接口地址必须以 http:// 或 https:// 开头");
}

// Blank text means no proxy and passes. Of the SOCKS schemes only lower-case socks5 is accepted,
// and an address without a scheme, such as p:8080, is refused.
TEST(CheckProxyUrl, SchemesAndBlanks) {
  for (const char* ok : {"", "   ", "http://p:1", " https://p ", "socks5://127.0.0.1"})
    EXPECT_EQ(check_proxy_url(ok), "") << ok;
  for (const char* bad : {"socks5h://p", "socks4a://p", "SOCKS5://p", "p:8080"})
    EXPECT_EQ(check_proxy_url(bad), kProxyUrlText) << bad;
  EXPECT_EQ(std::string(kProxyUrlText), "代理地址必须以 http://、https:// 或 socks5:// 开头");
}

TEST(ResolveApiKey, TypedKeyThenStoreThenNothing) {
  // Stands in for the key store. An unknown provider gets a lookup with neither key nor failure,
  // which is different from "empty", whose key is present but blank.
  KeySource stored = [](const std::string& p) {
    KeyLookup k;
    if (p == "deepseek") k.key = "stored-key";
    if (p == "empty") k.key = "";
    if (p == "toolong") k.open_failure = "Attribute 'user' is longer than platform limit of 513 chars";
    return k;
  };
  // A typed key wins and is used as it is, with its blanks. An empty typed key counts as not typed
  // and falls back to the store, but an empty stored key counts as found and gives no error.
  EXPECT_EQ(resolve_api_key("deepseek", std::string(" typed "), stored).value, " typed ");
  EXPECT_EQ(resolve_api_key("deepseek", std::string(""), stored).value, "stored-key");
  EXPECT_EQ(resolve_api_key("deepseek", std::nullopt, stored).value, "stored-key");
  EXPECT_EQ(resolve_api_key("empty", std::nullopt, stored).value, "");
  EXPECT_EQ(resolve_api_key("openai", std::nullopt, stored).error, "未配置 API Key");
  // A KeySource holding no function is treated like a store without the key, so it must be tested
  // before it is called.
  EXPECT_EQ(resolve_api_key("openai", std::nullopt, KeySource{}).error, "未配置 API Key");
  EXPECT_EQ(resolve_api_key("toolong", std::nullopt, stored).error,
            "Attribute 'user' is longer than platform limit of 513 chars");
}

TEST(ErrorChainText, OutermostFirstWithoutRepeats) {
  EXPECT_EQ(error_chain_text({"outer", {"middle", "inner"}}), "outer: middle: inner");
  EXPECT_EQ(error_chain_text({"outer: inner", {"inner"}}), "outer: inner");
  // Each cause is compared with the text joined so far, not just with the message before it: "a"
  // and "b" give "a: b", so the third message adds nothing.
  EXPECT_EQ(error_chain_text({"a", {"b", "a: b"}}), "a: b");
  EXPECT_EQ(error_chain_text({"only", {}}), "only");
}

TEST(FailureTexts, StatusAndProviderTexts) {
  EXPECT_EQ(status_failure_text(401, "{\"error\":1}"), "接口 401 Unauthorized：{\"error\":1}");
  // A status without a known name gets a placeholder, and the separator stays even when the body
  // is empty.
  EXPECT_EQ(status_failure_text(599, ""), "接口 599 <unknown status code>：");
  EXPECT_EQ(provider_failure_text("X：y"), "接口报错：X：y");
  EXPECT_EQ(models_status_text(401), "接口返回 401 Unauthorized");
}

TEST(BuildHttpClient, BadProxyUrlGivesTheClientsChainText) {
  AiServices services;
  // This proxy has a scheme but no host, so no client is built and the error text is set instead.
  // The rfind call with position 0 tests only whether the text starts with "builder error".
  BuiltClient bad = build_http_client(kShortLimit, std::string("http://"), services);
  EXPECT_FALSE(bad.client);
  EXPECT_EQ(bad.error.rfind("builder error", 0), 0u) << bad.error;
  BuiltClient blank = build_http_client(kShortLimit, std::string("   "), services);
  ASSERT_TRUE(blank.client);
  EXPECT_FALSE(blank.client->config().proxy);
  BuiltClient socks = build_http_client(kShortLimit, std::string(" socks5://127.0.0.1 "), services);
  ASSERT_TRUE(socks.client);
  // Blanks are trimmed and the port 1080 is filled in when the address names none.
  EXPECT_EQ(socks.client->config().proxy, "socks5://127.0.0.1:1080");
}

// Compares addresses, so dashscope_provider() has to return the same object on every call. The
// provider id and the host must match in exact case, and the compatible-mode path of the same host
// does not select it.
TEST(SelectProvider, NativeDashScopeOnlyForQwenWithApiPath) {
  struct Case {
    const char* provider;
    const char* base;
    bool dashscope;
  } cases[] = {
      {"qwen", "https://dashscope.aliyuncs.com/api/v1", true},
      {"qwen", "https://dashscope.aliyuncs.com/compatible-mode/v1", false},
      {"Qwen", "https://dashscope.aliyuncs.com/api/v1", false},
      {"custom", "https://dashscope.aliyuncs.com/api/v1", false},
      {"qwen", "https://DASHSCOPE.ALIYUNCS.COM/api/v1", false},
      {"deepseek", "https://api.deepseek.com", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(&select_provider(c.provider, c.base) == &dashscope_provider(), c.dashscope)
        << c.provider << " " << c.base;
  EXPECT_EQ(trim_trailing_slashes("https://x//"), "https://x");
  // Only slashes at the very end are cut; here a blank comes last, so the text stays unchanged.
  EXPECT_EQ(trim_trailing_slashes(" https://x/ "), " https://x/ ");
}

// Words for other uses, such as embedding or whisper, exclude an id in any letter case. So does a
// date or a group of four digits at the end: qwen-max-0919 is dropped, while model-123 has too few
// digits and qwen-max-1201x does not end in them.
TEST(ChatModels, FilterSortAndDeduplicate) {
  struct Case {
    const char* id;
    bool chat;
  } cases[] = {
      {"deepseek-chat", true},
      {"text-EMBEDDING-v3", false},
      {"Qwen2.5-Coder-32B", false},
      {"moonshotai/Kimi-K2.7-Code", true},
      {"gpt-4o-2024-08-06", false},
      {"qwen-max-0919", false},
      {"qwen-max-1201x", true},
      {"model-20250101", false},
      {"model-123", true},
      {"whisper-1", false},
      {"qwen-mt-turbo", false},
      {"gte-rerank", false},
      {"qwen-vl-ocr", false},
      {"gpt-realtime", false},
      {"qwen-plus", true},
      {"abcd-1234", false},
      {"1234", false},
      {"tts-1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_chat_model(c.id), c.chat) << c.id;
  EXPECT_EQ(chat_models({"qwen-max", "deepseek-chat", "qwen-max", "deepseek-reasoner"}),
            (std::vector<std::string>{"deepseek-chat", "deepseek-reasoner", "qwen-max"}));
  // Sorting goes by character code: capital Q comes before d, and m-10 before m-9 because 1 is
  // less than 9.
  EXPECT_EQ(chat_models({"deepseek-chat", "Qwen/Qwen3.5-27B", "m-9", "m-10"}),
            (std::vector<std::string>{"Qwen/Qwen3.5-27B", "deepseek-chat", "m-10", "m-9"}));
}

TEST(CancelRegistry, RegisterClearsSetMarksUnknownIdsChangeNothing) {
  // Cancelling an id that was never registered must not create an entry, or stray cancels would
  // pile up in the registry.
  set_cancel_flag("never-used");
  EXPECT_FALSE(CancelRegistry::instance().contains("never-used"));
  CancelFlag a = register_cancel_flag("doc-1");
  set_cancel_flag("doc-1");
  set_cancel_flag("doc-1");
  EXPECT_TRUE(a->load());
  // Registering again returns the same flag and resets it, so it also withdraws a cancel that the
  // earlier holder has not yet noticed.
  CancelFlag b = register_cancel_flag("doc-1");  // a new call clears a pending cancel
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a->load());
  set_cancel_flag("doc-1");
  EXPECT_TRUE(b->load());  // two calls of one id share the flag
}
