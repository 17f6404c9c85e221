#pragma once
// Saves that must write over the file where it stands (a file with further
// hard links, one whose owner a new file could not keep, one in a folder that
// allows no new file). Before the first byte is written over, a journal with
// the old content is made whole and flushed in the user's cache folder
// ($XDG_CACHE_HOME/kolve/saves, else ~/.cache/kolve/saves); it goes once the
// new content is flushed. A save that fails part-way writes the old content
// back; one that died (killed, power lost) is finished by the next start or
// file command: the file is left as the new content when that arrived whole,
// and gets the old content back otherwise. A running save holds a lock on its
// journal, so no other process takes it for a dead one.
#include <optional>
#include <string>
#include <string_view>

namespace kolve::commands {

// The folder of the journals (not created here).
std::string save_journal_folder();

// Writes `bytes` over the regular file at `path` (already resolved, no link)
// under a journal. Returns the refusal's sentence (naming `shown_path`, the
// path the caller asked for) on failure, the file then holding its old
// content, or, should even that write fail, its journal.
std::optional<std::string> write_in_place_journaled(const std::string& path, std::string_view bytes,
                                                    const std::string& shown_path);

// Settles the journals of saves that died. Returns how many were settled.
int recover_interrupted_saves();

}  // namespace kolve::commands
