// The AI command bodies: ai_chat, ai_test, ai_list_models, ai_cancel.
#include "kolve/ai/commands.hpp"

#include <chrono>

#include <kolve/error_codes.hpp>

#include "kolve/ai/cancel.hpp"
#include "kolve/ai/history.hpp"
#include "kolve/ai/models.hpp"
#include "kolve/ai/provider.hpp"
#include "kolve/ai/stream.hpp"
#include "kolve/ai/text.hpp"

namespace kolve::ai {
namespace {

// A refusal the page only shows.
CommandResult refused(std::string text) { return err(Error::shown(std::move(text))); }

bool success(int status) { return status >= 200 && status <= 299; }

// How long a cancelled chat waits for a silent server before it closes the
// connection (a server that sends anything is left at its next chunk).
constexpr std::chrono::milliseconds kCancelGrace{200};

// The checks every service command runs first, in this order; the first
// failure ends the command.
struct Frame {
  // Usable together with provider only while error is empty; after a failed check provider is
  // still null.
  std::string key;
  const ChatProvider* provider = nullptr;
  std::string error;
};

// The key is looked up first, so a missing key is reported even when the base URL is wrong too. An
// absent proxy is checked as an empty text.
Frame run_checks(const std::string& provider, const std::string& base_url, const std::optional<std::string>& key,
                 const std::optional<std::string>& proxy, const AiServices& services) {
  Frame frame;
  auto resolved = resolve_api_key(provider, key, services.keys);
  if (!resolved.ok()) {
    frame.error = resolved.error;
    return frame;
  }
  frame.key = std::move(*resolved.value);
  if (frame.error = check_base_url(base_url); !frame.error.empty()) return frame;
  if (frame.error = check_proxy_url(proxy.value_or("")); !frame.error.empty()) return frame;
  frame.provider = &select_provider(provider, base_url);
  return frame;
}

// A key that cannot stand in a header value fails like any request that
// cannot be sent; the key itself is never part of the text.
http::Failure bad_header_failure(const std::string& url) {
  return {"error sending request for url (" + url + ")", {"failed to parse header value"}};
}

// Leaves Content-Type to add_content_type, so that ai_chat can put the provider's extra headers
// between it and Authorization.
http::Request post_json(const std::string& url, const std::string& key, const std::string& body) {
  http::Request request;
  request.method = "POST";
  request.url = url;
  request.headers.push_back({"Authorization", bearer(key)});
  request.body = body;
  return request;
}

void add_content_type(http::Request& request) { request.headers.push_back({"Content-Type", "application/json"}); }

// Compact output. The replace handler turns invalid UTF-8 in a string into U+FFFD, where the
// library's default would throw and fail the whole command.
std::string dump_body(const Json& body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }

// What one ai_chat attempt came to.
enum class Attempt { Answered, Rejected, TryNext };

// State of one ai_chat call across its endpoint attempts. The reference members point at the
// caller's arguments and locals, so a run must not outlive the ai_chat call that made it. The
// result stays null unless an attempt is Rejected; failures told through the channel leave it
// null.
struct ChatRun {
  const AiChatArgs& args;
  const ChannelSink& on;
  const ChatProvider& provider;
  const http::Client& client;
  const CancelFlag& cancel;
  std::string key;
  std::string body;
  std::string last_error;
  CommandResult result = CommandResult(Json(nullptr));

  void send(const StreamEvent& event) { send_stream_event(on, event); }

  // Sends the request to one endpoint and streams the reply. Rejected means result holds a
  // refusal, Answered means the outcome went to the channel or the chat was cancelled, and TryNext
  // is returned only when has_next is true.
  Attempt attempt(const std::string& url, bool has_next) {
    http::Request request = post_json(url, key, body);
    for (auto& [name, value] : provider.extra_headers()) request.headers.push_back({name, value});
    add_content_type(request);
    if (!header_value_ok(key)) {
      result = refused(error_chain_text(bad_header_failure(url)));
      return Attempt::Rejected;
    }

    // Why a callback ended the transfer. It is looked at before outcome.failed(), so that a stop
    // made here is not reported as a network failure.
    enum class Stop { None, Cancelled, Finished, LineTooLong, ProviderError, Undelivered };
    Stop stop = Stop::None;
    std::string provider_message;
    std::optional<StreamState> state;
    bool streamed = false;
    ErrorBody error_body;
    bool error_status = false;
    std::string content_type;

    // The page's channel waits while the page is behind; a message it still
    // refuses (the page gone or not reading) ends the stream.
    bool undelivered = false;
    // send_stream_event ignores a failed delivery, so this wrapper remembers it for the check
    // after stream_step.
    ChannelSink delivered = [&](const std::string& text) {
      const bool ok = on(text);
      if (!ok) undelivered = true;
      return ok;
    };

    // Starting at the present moment makes the cancel grace also cover the wait for the response
    // head.
    auto last_data = std::chrono::steady_clock::now();
    http::ResponseHandler handler;
    // Returns true for an error status as well, because the body is needed for the failure text
    // and for the choice of the next endpoint. The stream state is created only for a 2xx answer.
    handler.on_head = [&](const http::ResponseHead& head) {
      error_status = !success(head.status);
      content_type = head.header("content-type").value_or("");
      if (!error_status) {
        state.emplace(provider);
        streamed = false;
      }
      return true;
    };
    handler.on_data = [&](std::string_view chunk) {
      last_data = std::chrono::steady_clock::now();
      // Asked before the chunk is parsed, so text that arrives after a cancel is not forwarded.
      if (cancel->load()) {
        stop = Stop::Cancelled;
        return false;
      }
      if (error_status) return error_body.append(chunk);
      StepOutcome step = stream_step(*state, chunk, streamed, delivered);
      // Takes precedence over the step's own outcome: a chunk that finished the stream still
      // counts as undelivered if the page refused one of its events.
      if (undelivered) {
        stop = Stop::Undelivered;
        return false;
      }
      switch (step.kind) {
        case StepOutcome::Kind::Continue: return true;
        case StepOutcome::Kind::Finished: stop = Stop::Finished; return false;
        case StepOutcome::Kind::LineTooLong: stop = Stop::LineTooLong; return false;
        case StepOutcome::Kind::ProviderError:
          stop = Stop::ProviderError;
          provider_message = std::move(step.message);
          return false;
      }
      return true;
    };
    // A silent server sends nothing to read: the cancel is asked for while
    // the transfer waits too, and ends it with its connection. A stream that
    // sent something just now is left to its next chunk (its end may be on
    // its way).
    handler.keep_going = [&] {
      // With a last chunk at 1000 ms and a cancel at 1050 ms, the transfer goes on until 1200 ms
      // unless another chunk arrives first, in which case on_data stops it.
      if (!cancel->load()) return true;
      if (std::chrono::steady_clock::now() - last_data < kCancelGrace) return true;
      stop = Stop::Cancelled;
      return false;
    };
    http::Outcome outcome = client.send(request, handler);

    // Must come before the next check, which would turn a cancel made before any response head
    // into a refusal.
    if (stop == Stop::Cancelled && !outcome.head) return Attempt::Answered;
    if (!outcome.head) {
      result = refused(error_chain_text(outcome.failure));
      return Attempt::Rejected;
    }
    if (error_status) {
      if (stop == Stop::Cancelled) return Attempt::Answered;
      // When the transfer failed, the partial body is left out: the text then names only the
      // status, and try_next_endpoint judges an empty string.
      std::string text = outcome.failed() ? std::string() : error_body.text();
      last_error = status_failure_text(outcome.head->status, text);
      if (has_next && provider.try_next_endpoint(text)) return Attempt::TryNext;
      // From the response head on, service errors travel as an event and the command itself still
      // resolves with null.
      send(event::Error{last_error});
      return Attempt::Answered;
    }
    switch (stop) {
      // Neither case sends anything more from here; a cancelled chat gets no error event.
      case Stop::Cancelled:
      case Stop::Finished: return Attempt::Answered;
      case Stop::LineTooLong: send(event::Error{std::string(kLineTooLongText)}); return Attempt::Answered;
      // A last try on the channel that has just refused a message; if this fails too, it is
      // ignored.
      case Stop::Undelivered: send(event::Error{std::string(kUndeliveredText)}); return Attempt::Answered;
      case Stop::ProviderError:
        last_error = provider_failure_text(provider_message);
        // Another endpoint is tried only while no event has been sent. After that the page already
        // shows part of this reply, and a second one would be appended to it.
        if (!streamed && has_next && provider.try_next_endpoint(provider_message)) return Attempt::TryNext;
        send(event::Error{last_error});
        return Attempt::Answered;
      case Stop::None: break;
    }
    // The connection broke in the middle of the stream. Events already sent stay with the page,
    // and the command rejects instead of sending an error event.
    if (outcome.failed()) {
      if (cancel->load()) return Attempt::Answered;  // a cancel is noticed at a read failure too
      result = refused(error_chain_text(outcome.failure));
      return Attempt::Rejected;
    }
    if (!state) state.emplace(provider);
    if (auto text = not_a_stream_text(*state, content_type)) {
      send(event::Error{*text});
      return Attempt::Answered;
    }
    // The body ended without a Finished step, so the gathered tool calls, usage and sources are
    // sent now. The plain channel is enough, as no transfer is left to stop.
    finish_stream(*state, streamed, on);
    return Attempt::Answered;
  }
};

// Turns an exception from the body into a kInternal refusal, so that it does not reach the host's
// task.
CommandResult guarded(const std::function<CommandResult()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return CommandResult(err(Error::coded(codes::kInternal, e.what())));
  } catch (...) {
    return CommandResult(err(Error::coded(codes::kInternal, "internal error")));
  }
}

}  // namespace

CommandResult ai_chat(const AiChatArgs& args, const ChannelSink& on, const AiServices& services) {
  return guarded([&] {
    // Registered before the checks, which may take time: a cancel arriving meanwhile finds the id
    // and is kept. Registering later would clear it.
    CancelFlag cancel = register_cancel_flag(args.doc_id);
    Frame frame = run_checks(args.provider, args.base_url, args.key, args.proxy, services);
    if (!frame.error.empty()) return refused(frame.error);
    const ChatProvider& provider = *frame.provider;
    // Needs a name of its own because body_args keeps a reference to the list; a temporary would
    // be gone before build_chat_body reads it.
    const std::vector<ChatMsg> messages = bound_earlier_messages(args.messages);
    // Filled by position, so the order must follow the fields of ChatBodyArgs; thinking and json
    // are both bool and could be swapped without a compile error. Search is on when the argument
    // is absent.
    ChatBodyArgs body_args{args.provider, args.model, messages,         args.thinking,
                           args.json,     args.tools, args.tool_choice, args.search.value_or(true)};
    std::string body = dump_body(provider.build_chat_body(body_args));
    BuiltClient built = build_http_client(kChatLimit, args.proxy, services);
    if (!built.client) return refused(built.error);

    // The body is built once and sent unchanged to each endpoint tried. The initializers follow
    // the field order of ChatRun.
    ChatRun run{
        args, on, provider, *built.client, cancel, frame.key, std::move(body), {}, CommandResult(Json(nullptr))};
    std::vector<std::string> urls = provider.chat_urls(args.base_url, args.model);
    for (size_t i = 0; i < urls.size(); ++i) {
      // With two URLs, the first attempt gets has_next true and may pass on to the second; the
      // second gets false and must end with an answer or a refusal.
      Attempt a = run.attempt(urls[i], i + 1 < urls.size());
      if (a == Attempt::TryNext) continue;
      return run.result;  // answered (null) or rejected
    }
    send_stream_event(on, event::Error{run.last_error});
    return CommandResult(Json(nullptr));
  });
}

// Unlike ai_chat there is no channel, so a failure of any kind becomes a refusal. The status alone
// decides success; the reply's content is not examined.
CommandResult ai_test(const AiTestArgs& args, const AiServices& services) {
  return guarded([&] {
    Frame frame = run_checks(args.provider, args.base_url, args.key, args.proxy, services);
    if (!frame.error.empty()) return refused(frame.error);
    const ChatProvider& provider = *frame.provider;
    BuiltClient built = build_http_client(kShortLimit, args.proxy, services);
    if (!built.client) return refused(built.error);
    std::string body = dump_body(provider.ping_body(args.model));
    std::vector<std::string> urls = provider.chat_urls(args.base_url, args.model);
    std::string last_error;
    for (size_t i = 0; i < urls.size(); ++i) {
      if (!header_value_ok(frame.key)) return refused(error_chain_text(bad_header_failure(urls[i])));
      http::Request request = post_json(urls[i], frame.key, body);
      add_content_type(request);
      bool accepted = false;
      ErrorBody error_body;
      http::ResponseHandler handler;
      handler.on_head = [&](const http::ResponseHead& head) {
        accepted = success(head.status);
        return !accepted;  // a success ends the call without reading the body
      };
      handler.on_data = [&](std::string_view chunk) { return error_body.append(chunk); };
      http::Outcome outcome = built.client->send(request, handler);
      if (!outcome.head) return refused(error_chain_text(outcome.failure));
      // Comes before the use of outcome.failed(), since on success on_head itself broke off the
      // transfer.
      if (accepted) return CommandResult(Json(nullptr));
      std::string text = outcome.failed() ? std::string() : error_body.text();
      last_error = status_failure_text(outcome.head->status, text);
      if (i + 1 < urls.size() && provider.try_next_endpoint(text)) continue;
      return refused(last_error);
    }
    return refused(last_error);
  });
}

// Gathers the ids of all pages before filtering. A failure on any page rejects the whole call, and
// ids from earlier pages are dropped.
CommandResult ai_list_models(const AiListModelsArgs& args, const AiServices& services) {
  return guarded([&] {
    Frame frame = run_checks(args.provider, args.base_url, args.key, args.proxy, services);
    if (!frame.error.empty()) return refused(frame.error);
    const ChatProvider& provider = *frame.provider;
    BuiltClient built = build_http_client(kShortLimit, args.proxy, services);
    if (!built.client) return refused(built.error);
    std::vector<std::string> ids;
    // Pages count from 1 and are requested one after another until the provider's maximum or the
    // first page without ids.
    for (uint32_t page = 1; page <= provider.max_model_pages(); ++page) {
      std::string url = provider.models_url(args.base_url, page);
      if (!header_value_ok(frame.key)) return refused(error_chain_text(bad_header_failure(url)));
      http::Request request;
      request.url = url;
      request.headers.push_back({"Authorization", bearer(frame.key)});
      bool accepted = false;
      bool too_large = false;
      std::string body;
      http::ResponseHandler handler;
      handler.on_head = [&](const http::ResponseHead& head) {
        accepted = success(head.status);
        return accepted;  // an error status is reported without reading its body
      };
      handler.on_data = [&](std::string_view chunk) {
        // Subtracting cannot wrap, because body never grows past the limit. With 4194000 bytes
        // held, a chunk of 304 still fits and one of 305 does not. The assignment yields true, so
        // the callback returns false and stops.
        if (chunk.size() > kModelListLimit - body.size()) return !(too_large = true);
        body.append(chunk);
        return true;
      };
      http::Outcome outcome = built.client->send(request, handler);
      if (!outcome.head) return refused(error_chain_text(outcome.failure));
      // The two stops made by the callbacks are tested before outcome.failed(), so each keeps its
      // own text.
      if (!accepted) return refused(models_status_text(outcome.head->status));
      if (too_large) return refused(std::string(kModelListTooLargeText));
      if (outcome.failed()) return refused(error_chain_text(outcome.failure));
      Json parsed;
      try {
        // An empty or malformed body throws here and is reported as a decoding failure, not as an
        // internal error.
        parsed = Json::parse(body);
      } catch (const std::exception& e) {
        return refused(error_chain_text({"error decoding response body", {e.what()}}));
      }
      std::vector<std::string> page_ids = provider.parse_models(parsed);
      if (page_ids.empty()) break;
      ids.insert(ids.end(), page_ids.begin(), page_ids.end());
    }
    // Starts as an array so that an empty list is answered with [] and not null. Filtering after
    // the last page also removes ids repeated across pages.
    Json answer = Json::array();
    for (std::string& id : chat_models(std::move(ids))) answer.push_back(std::move(id));
    return CommandResult(std::move(answer));
  });
}

// Only sets the flag and does not wait for the chat to stop. An unknown id is answered with null
// as well.
CommandResult ai_cancel(const AiCancelArgs& args) {
  return guarded([&] {
    set_cancel_flag(args.doc_id);
    return CommandResult(Json(nullptr));
  });
}

// A channel is decoded only once the other arguments are good, so their error wins over a bad
// channel. An empty decoder is answered with an argument error instead of being called.
CommandResult ai_chat_command(const Json& json, const ChannelDecoder& decode_on, const AiServices& services) {
  return guarded([&] {
    auto decoded = decode_ai_chat_args(json);
    if (!decoded) return CommandResult(err(std::move(decoded).error()));
    Result<ChannelSink> on =
        decode_on ? decode_on() : Result<ChannelSink>(err(Error::coded(codes::kInvalidArguments, "no channel")));
    if (!on) return CommandResult(err(std::move(on).error()));
    return ai_chat(*decoded, *on, services);
  });
}

// A decoding error is passed on as it is, and no request is sent.
CommandResult ai_test_command(const Json& json, const AiServices& services) {
  auto decoded = decode_ai_test_args(json);
  if (!decoded) return err(std::move(decoded).error());
  return ai_test(*decoded, services);
}

CommandResult ai_list_models_command(const Json& json, const AiServices& services) {
  auto decoded = decode_ai_list_models_args(json);
  if (!decoded) return err(std::move(decoded).error());
  return ai_list_models(*decoded, services);
}

CommandResult ai_cancel_command(const Json& json) {
  auto decoded = decode_ai_cancel_args(json);
  if (!decoded) return err(std::move(decoded).error());
  return ai_cancel(*decoded);
}

}  // namespace kolve::ai
