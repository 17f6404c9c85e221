#pragma once
// Saves that must write over the file where it stands (a file with further
// hard links, one whose owner a new file could not keep, one in a folder that
// allows no new file). Before the first byte is written over, a journal with
// the old content is made whole and flushed in the user's cache folder
// ($XDG_CACHE_HOME/kolve/saves, else ~/.cache/kolve/saves; without a home of
// the user's own, no journal and no in-place save); it goes once the
// new content is flushed. A save that fails part-way writes the old content
// back; one that died (killed, power lost) is finished by the next start or
// file command: the file is left as the new content when that arrived whole,
// and gets the old content back otherwise. A running save holds a lock on its
// journal, so no other process takes it for a dead one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/file_errors.hpp"

namespace kolve::commands {

// The folder of the journals (not created here).
std::string save_journal_folder();

// Writes `bytes` over the regular file open (and locked) as `fd`, found at
// `path` (resolved, no link), under a journal; `readable` says whether `fd`
// may be read. Returns the refusal (naming `shown_path`, the path the caller
// asked for) on failure, the file then holding its old content, or, should
// even that write fail, its journal.
std::optional<FileFault> write_in_place_journaled(int fd, bool readable, const std::string& path,
                                                  std::string_view bytes, const std::string& shown_path);

// What became of the journal of a save that died.
struct SaveRecovery {
  enum class Outcome {
    nothing_to_do,  // the file held the old or the new content whole
    mended,         // the cut file got its old content back
    copy_beside,    // the file is no longer the save's own: left alone, the old content put beside it
    file_missing,   // the file is not where it was saved: the journal waits
    unreachable,    // the file could not be opened or written for now: the journal waits
  };
  Outcome outcome = Outcome::nothing_to_do;
  std::string path;  // the saved file
  std::string copy;  // where the old content is now (copy_beside, file_missing, unreachable)
};

// Settles the journals of saves that died, file by file: a cut file gets its
// old content back only when its content proves it is the save's own (each
// byte the old or the new one) and it is still the file saved (device, inode
// and owner); anything else is left as it is and the old content is written
// beside it ("<name>.recovered.kol"). A journal whose file is missing or
// closed is kept, with a copy of the old content that can be opened beside
// it. Returns what was done, except where nothing was.
std::vector<SaveRecovery> recover_interrupted_saves();

// The sentence telling the user of one recovery (empty for nothing_to_do).
std::string save_recovery_text(const SaveRecovery& recovery);

}  // namespace kolve::commands
