/*
 * Turns a project file into a PNG thumbnail on disk: write_thumbnail reads the input into memory,
 * has the embedded PNG extracted, decodes it with gdk-pixbuf, scales it when the fitted size
 * differs and saves the result through a temporary file. Helpers report failure as text, an empty
 * string meaning success; decode_png instead returns null and fills its error argument.
 * Descriptors and GObjects sit in unique_ptr holders, so the early returns release them.
 */
#include "thumbnail_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "extract.hpp"
#include "stream_read.hpp"
#include "thumbnail_size.hpp"

namespace kolve::shellext {
namespace {

// A descriptor of -1 marks an open that failed or a file already closed; then only the heap-held
// int is freed.
struct FdCloser {
  void operator()(int* fd) const {
    if (*fd >= 0) ::close(*fd);
    delete fd;
  }
};

struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Reads the whole file in fixed chunks; only regular files are read, so a
// pipe or a device can never block or flood the thumbnailer.
std::string read_project(const std::string& path, std::vector<std::uint8_t>& bytes) {
  // The type can only be checked once the file is open, so O_NONBLOCK keeps the open itself from
  // waiting on a FIFO without a writer. Checking the descriptor rather than the path means the
  // file inspected is the file read.
  std::unique_ptr<int, FdCloser> fd(new int(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)));
  if (*fd < 0) return errno_text("cannot open the project file");
  struct stat st {};
  if (::fstat(*fd, &st) != 0) return errno_text("cannot inspect the project file");
  if (!S_ISREG(st.st_mode)) return "the project file is not a regular file";
  if (static_cast<std::uint64_t>(st.st_size) > kMaxProjectFileBytes) return "the project file is too large";
  // The size from fstat is a snapshot; a file that grows meanwhile is caught by counting the bytes
  // that really arrive.
  std::uint64_t total = 0;
  bool too_large = false;
  StreamContents contents = read_whole_stream([&](std::uint8_t* dst, std::uint32_t capacity) -> ChunkRead {
    // Gives the same answer as the end of the file, so the reading stops without an error and
    // too_large tells the two apart afterwards.
    if (too_large) return ChunkRead{0, 0};
    ssize_t n;
    // A signal can interrupt read before it delivers anything; that is retried, not reported as a
    // failure.
    do n = ::read(*fd, dst, capacity);
    while (n < 0 && errno == EINTR);
    if (n < 0) return ChunkRead{-1, 0};
    total += static_cast<std::uint64_t>(n);
    if (total > kMaxProjectFileBytes) too_large = true;
    return ChunkRead{0, static_cast<std::uint32_t>(n)};
  });
  if (contents.status < 0) return "cannot read the project file";
  if (too_large) return "the project file is too large";
  bytes = std::move(contents.bytes);
  return {};
}

// A complete PNG ends with its IEND chunk; a cut one is refused rather than
// drawn half.
bool ends_with_iend(const std::vector<std::uint8_t>& png) {
  static constexpr std::uint8_t kIend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  // The size is tested first, since stepping back 12 bytes from the end of a shorter vector would
  // leave its bounds.
  return png.size() >= sizeof kIend && std::equal(std::begin(kIend), std::end(kIend), png.end() - sizeof kIend);
}

GObjectPtr<GdkPixbuf> decode_png(const std::vector<std::uint8_t>& png, std::string& error) {
  if (!ends_with_iend(png)) {
    error = "the embedded thumbnail is a cut PNG";
    return nullptr;
  }
  GError* err = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &err));
  if (!loader) {
    error = std::string("no PNG decoder: ") + (err ? err->message : "unknown");
    g_clear_error(&err);
    return nullptr;
  }
  const bool wrote = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &err);
  // The loader has to be closed before its last reference goes, even after a failed write. In that
  // case err already holds the first error and must not be passed in again, so the close gets
  // null.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), wrote ? &err : nullptr);
  if (!wrote || !closed) {
    error = std::string("the embedded thumbnail is not a readable PNG: ") + (err ? err->message : "unknown");
    g_clear_error(&err);
    return nullptr;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf || gdk_pixbuf_get_width(pixbuf) <= 0 || gdk_pixbuf_get_height(pixbuf) <= 0) {
    error = "the embedded thumbnail has no pixels";
    return nullptr;
  }
  // The loader owns the pixbuf it returns and is released on leaving this function; the extra
  // reference keeps the picture alive for the caller.
  return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf)));
}

// Writes beside the target and renames over it, so the output path only
// ever holds a complete PNG.
std::string save_png(GdkPixbuf* pixbuf, const std::string& output) {
  // The same directory means the same file system, which rename needs to replace the target in one
  // step.
  std::string temp = output + ".XXXXXX";
  // mkstemp creates the file and writes its unique name into temp. Only the name is needed
  // afterwards, as gdk_pixbuf_save opens the path itself; the descriptor is set to -1 after
  // closing so that FdCloser does not close that number a second time.
  std::unique_ptr<int, FdCloser> fd(new int(::mkstemp(temp.data())));
  if (*fd < 0) return errno_text("cannot create the thumbnail file");
  ::close(*fd);
  *fd = -1;
  GError* err = nullptr;
  if (!gdk_pixbuf_save(pixbuf, temp.c_str(), "png", &err, nullptr)) {
    std::string reason = std::string("cannot write the thumbnail: ") + (err ? err->message : "unknown");
    g_clear_error(&err);
    ::unlink(temp.c_str());
    return reason;
  }
  if (::rename(temp.c_str(), output.c_str()) != 0) {
    // The text is built before the unlink, which could overwrite errno.
    std::string reason = errno_text("cannot write the thumbnail");
    ::unlink(temp.c_str());
    return reason;
  }
  return {};
}

}  // namespace

// Stops at the first step that fails. The output path is not touched before save_png, so a
// thumbnail already there survives a failed run.
std::string write_thumbnail(const ThumbnailJob& job) {
  if (job.size == 0) return "the requested size must be at least one pixel";
  std::vector<std::uint8_t> bytes;
  if (std::string e = read_project(job.input, bytes); !e.empty()) return e;
  const auto png = extract_thumbnail_png(bytes);
  if (!png) return "the file holds no usable thumbnail";
  std::string error;
  GObjectPtr<GdkPixbuf> picture = decode_png(*png, error);
  if (!picture) return error;
  const PixelSize from{static_cast<std::uint32_t>(gdk_pixbuf_get_width(picture.get())),
                       static_cast<std::uint32_t>(gdk_pixbuf_get_height(picture.get()))};
  const PixelSize to = fit_thumbnail_size(from, job.size);
  if (!(to == from)) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(picture.get(), static_cast<int>(to.width), static_cast<int>(to.height),
                                                GDK_INTERP_BILINEAR);
    if (!scaled) return "out of memory while scaling the thumbnail";
    // Drops the unscaled picture and takes over the reference to the scaled one.
    picture.reset(scaled);
  }
  return save_png(picture.get(), job.output);
}

}  // namespace kolve::shellext
