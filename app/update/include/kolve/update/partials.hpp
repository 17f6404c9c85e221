#pragma once
// Partial files of installer downloads. A download writes into a file of its
// own, named after the target with a random mark ("kolve-2.0.deb.kolve-a1B2c3.part"),
// and holds an exclusive lock on it for as long as it runs. A partial file that
// nobody holds was left by a download whose program was killed: it is removed
// when a download starts and when the program starts. Files of any other
// naming (a browser's "x.part", a user's own files) are never touched.
#include <optional>
#include <string>
#include <string_view>

namespace kolve::update {

// Whether `name` (a bare file name) is of the partial files' naming.
bool is_partial_name(std::string_view name);

// Removes the partial files in `folder` that no running download holds:
// regular files of this user, of the partial naming, not locked. Returns how
// many were removed; a folder that cannot be read counts as empty.
size_t remove_stale_partials(const std::string& folder);

// remove_stale_partials over the folders a download may have used (the
// Downloads folder, home/Downloads, the temporary folder); creates none.
size_t remove_stale_partials_everywhere();

// The partial file of one download: created and locked by create(), removed
// on destruction unless keep_as() gave it its final name.
class PartialFile {
 public:
  PartialFile() = default;
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  // Creates a fresh partial file beside `target` and locks it; the system's
  // error text when that fails.
  std::optional<std::string> create(const std::string& target);
  std::optional<std::string> write_all(std::string_view data);
  // Closes the file for writing; the lock holds until the file is kept or removed.
  std::optional<std::string> close_file();
  // Moves the closed, complete file to `target` (replacing a file of that name).
  std::optional<std::string> keep_as(const std::string& target);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;       // for writing
  int lock_fd_ = -1;  // holds the lock
  bool kept_ = false;
};

}  // namespace kolve::update
