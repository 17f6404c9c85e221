// The codes of the host's refusals, each named once here; the engine names
// its own (cancelled, node_budget, work_budget, out_of_memory, internal) in
// kolve/engine_error.hpp. The page decides by these (ui/platform/commandError.ts).
#pragma once

#include <kolve/engine_error.hpp>

namespace kolve::codes {

// The program has no command of that name (or the built-in command is not
// provided by this host).
inline constexpr const char* kUnknownCommand = "unknown_command";
// The caller is not granted the command: a built-in the window may not use,
// or any call from content that is not the program's own.
inline constexpr const char* kNotAllowed = "not_allowed";
// The call's arguments do not fit the command (a key missing, a value of the
// wrong type, a call that cannot be read): a fault of the caller, never of
// the user's data.
inline constexpr const char* kInvalidArguments = "invalid_arguments";
// A tree that fails validation; its details are the array of problems, which
// the page receives bare (Error::invalid_tree).
inline constexpr const char* kInvalidTree = "invalid_tree";
// An exception caught at a boundary of the host, a thread that could not be
// started or that failed: the engine's code for the same fault.
inline constexpr const char* kInternal = failure_code_name(FailureCode::internal);

// The downloaded installer is not the file the manifest announced; details
// {expected, actual}.
inline constexpr const char* kChecksumMismatch = "checksum_mismatch";
// The transfer of a download failed or broke off; the message says which in
// its first words ("下载失败：…", "下载中断：…").
inline constexpr const char* kDownloadFailed = "download_failed";

// The credential store refused to keep or drop an API key: it cannot be
// reached, it stayed locked (its unlock prompt was cancelled), or it failed
// otherwise. The message is the store's own text.
inline constexpr const char* kKeyStoreUnreachable = "key_store_unreachable";
inline constexpr const char* kKeyStoreLocked = "key_store_locked";
inline constexpr const char* kKeyStoreFailed = "key_store_failed";

// read_file's refusals (details {cause}): no such file, a folder, a FIFO or
// device, a file over the cap, bytes that are not UTF-8, any other system
// error.
inline constexpr const char* kFileMissing = "file_missing";
inline constexpr const char* kIsFolder = "is_folder";
inline constexpr const char* kNotRegularFile = "not_regular_file";
inline constexpr const char* kTooLarge = "too_large";
inline constexpr const char* kNotUtf8 = "not_utf8";
inline constexpr const char* kReadFailed = "read_failed";

}  // namespace kolve::codes
