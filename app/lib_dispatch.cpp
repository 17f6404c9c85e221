/*
 * Routes a call from the page to its entry in the command table. invoke_handler() finds the entry
 * by name; a sync entry is checked and run on the calling thread, while the others go through
 * run_entry_async() to a thread or queue picked by mode. Either way check_args() runs before the
 * body, and a failed argument or an escaping exception becomes a rejection through the call's
 * resolver.
 */
#include <kolve/error_codes.hpp>

#include "lib.hpp"
#include "platform/worker_pool.hpp"

namespace kolve::host {

// Tries the declared arguments in order and stops at the first that fails. The decoded values are
// dropped, since the body gets the raw JSON again; arguments that no spec names pass unnoticed.
platform::Result<bool> check_args(std::string_view command, std::span<const ArgSpec> specs, const json& args,
                                  const platform::Resolver* resolver) {
  platform::ArgReader in(command, args);
  for (const auto& spec : specs) {
    std::optional<platform::Error> failure;
    switch (spec.type) {
      case ArgType::string:
        if (auto r = in.string(spec.key); !r) failure = r.error();
        break;
      case ArgType::optional_string:
        if (auto r = in.optional_string(spec.key); !r) failure = r.error();
        break;
      case ArgType::boolean:
        if (auto r = in.boolean(spec.key); !r) failure = r.error();
        break;
      case ArgType::optional_boolean:
        if (auto r = in.optional_boolean(spec.key); !r) failure = r.error();
        break;
      case ArgType::count:
        if (auto r = in.count(spec.key); !r) failure = r.error();
        break;
      case ArgType::value:
        if (auto r = in.value(spec.key); !r) failure = r.error();
        break;
      case ArgType::optional_value: break;
      case ArgType::channel:
        if (!resolver) {
          failure = in.invalid(spec.key, "channels need a caller");
        } else if (auto r = platform::read_channel(in, spec.key, *resolver); !r) {
          failure = r.error();
        }
        break;
    }
    if (failure) return platform::err(std::move(*failure));
  }
  return true;
}

namespace {

// The text of a call whose thread could not be started.
constexpr const char* kNoThreadText = "无法启动后台线程";

// An exception that left a body: the program's own fault.
platform::Error failed_command(std::string_view command, const char* what) {
  std::string text = "command " + std::string(command) + " failed";
  // With "disk full" as what, a command named save gives "command save failed: disk full"; a null
  // what ends the text after "failed".
  if (what) text += std::string(": ") + what;
  return platform::Error::coded(codes::kInternal, std::move(text));
}

// The task holds a reference to entry, so the command table must outlive it. resolver is copied
// into the task, which leaves this function's own copy usable for the rejection when no thread
// starts.
void run_entry_async(const CommandEntry& entry, json args, platform::Resolver resolver) {
  auto task = [&entry, args = std::move(args), resolver]() {
    try {
      auto checked = check_args(entry.name, entry.args, args, &resolver);
      if (!checked) return resolver.reject(checked.error());
      entry.async(args, resolver);
    } catch (const std::exception& e) {
      resolver.reject(failed_command(entry.name, e.what()));
    } catch (...) {
      resolver.reject(failed_command(entry.name, nullptr));
    }
  };
  switch (entry.mode) {
    case Mode::long_running:
      if (!platform::run_detached(std::move(task)))
        resolver.reject(platform::Error::coded(codes::kInternal, kNoThreadText));
      return;
    case Mode::key_store: return platform::run_in_order("key_store", std::move(task));
    case Mode::key_status: return platform::run_in_order("key_status", std::move(task));
    default: return platform::run_on_worker(std::move(task));
  }
}

}  // namespace

// False means no entry has this exact name and the call is still unanswered; true means it was
// taken on, even if it ended in a rejection.
bool invoke_handler(platform::App& app, platform::Invocation& call) {
  const auto& table = command_table(app);
  const CommandEntry* entry = nullptr;
  for (const auto& e : table)
    if (e.name.size() == call.command.size() && e.name == call.command) {
      entry = &e;
      break;
    }
  if (!entry) return false;
  if (entry->mode != Mode::sync) {
    run_entry_async(*entry, std::move(call.args), call.resolver);
    return true;
  }
  try {
    auto checked = check_args(entry->name, entry->args, call.args, &call.resolver);
    if (!checked) {
      call.resolver.reject(checked.error());
      return true;
    }
    call.resolver.answer(entry->sync(call.args));
  } catch (const std::exception& e) {
    call.resolver.reject(failed_command(call.command, e.what()));
  } catch (...) {
    call.resolver.reject(failed_command(call.command, nullptr));
  }
  return true;
}

}  // namespace kolve::host
