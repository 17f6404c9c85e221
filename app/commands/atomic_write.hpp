#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "commands/file_errors.hpp"

namespace kolve::commands {

// Replaces the file at `path` with `bytes` so that no failure, and no crash,
// destroys its old content. The usual road: the bytes go to a new file in
// the same folder, which is flushed and renamed over the target; an existing
// target keeps its owner and permission bits, and the new file is closed to
// others until it is whole. A symbolic link of the user's own is followed
// and its destination replaced; one of another user, or one in a shared
// sticky folder, is refused (trusted_path.hpp). An existing target is locked
// for the whole save: a second save of it waits, or is refused as busy. Where that new file would not be the same file
// (further hard links, an owner a new file cannot keep) or the folder allows
// no new file, the content is written over the file where it stands under a
// journal of the old content (save_journal.hpp). Other targets than regular
// files are refused. A missing folder creates nothing. Before writing, stale
// temporaries of earlier saves of the same file are removed. Returns the
// refusal on failure (file_errors.hpp).
std::optional<FileFault> write_file_replacing(const std::string& path, std::string_view bytes);

// Creates or truncates the file and writes the bytes directly; the system's
// error text on failure. For small files of the program's own.
std::optional<std::string> write_in_place(const std::string& path, std::string_view bytes);

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace kolve::commands
