#pragma once
// Where a write of a path really lands, following only symbolic links the
// user may trust: a link is followed when it is the user's own and does not
// sit in a folder that others may write with the sticky bit set (/tmp and
// its like), where anyone could have planted it under the name the user
// then saves. Links on the way to the folder are judged the same.
#include <string>
#include <variant>

#include "commands/file_errors.hpp"

namespace kolve::commands {

struct TrustedTarget {
  std::string folder;  // free of symbolic links when resolved
  std::string name;    // the last component, itself no link when resolved
  std::string path() const { return folder == "/" ? "/" + name : folder + "/" + name; }
};

// Resolves `requested` for writing. A component that does not exist ends
// the walk (the rest is kept as it stands; the write then fails or creates
// the last component). Refuses with FileFaultCode::untrusted_link naming the
// link, and with ELOOP after 40 links.
std::variant<TrustedTarget, FileFault> resolve_for_writing(const std::string& requested);

// True when links in a folder of this mode and owner may be planted by
// another user.
bool folder_lets_others_plant(mode_t folder_mode);

}  // namespace kolve::commands
