#pragma once
// The temporary files a save makes beside its target: ".<name>.<16 hex>.tmp".
// A save holds an exclusive lock on its temporary until it is renamed or
// removed, so one that nobody locks (and that is not brand new) was left by a
// save that died and can go.
#include <string>

namespace kolve::commands {

// The temporary's path for the target's folder, file name and a random suffix.
std::string temporary_path_for(const std::string& folder, const std::string& name, unsigned long long suffix);
// True when `entry` is a temporary of ours for the file `name`.
bool is_temporary_of(const std::string& entry, const std::string& name);

// Removes the stale temporaries of the file `name` in `folder`: ours by name,
// not locked by a running save and older than `min_age_seconds`. Returns how
// many went. Failures are ignored.
int remove_stale_temporaries(const std::string& folder, const std::string& name, int min_age_seconds = 10);

}  // namespace kolve::commands
