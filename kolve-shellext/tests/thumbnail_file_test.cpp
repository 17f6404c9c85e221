// The Linux thumbnailer's file work: real project files on disk in, PNG files
// out, read back with gdk-pixbuf.
#include "thumbnail_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "support/png_writer.hpp"

namespace fs = std::filesystem;
using namespace kolve::shellext;
using namespace kolve::shellext::testing;

namespace {

// Gives back one reference. unique_ptr skips the deleter for a null pointer, so a failed load can
// be held in a Pixbuf too.
struct Unref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// Gives each test its own new folder under /tmp and removes it afterwards, so a file found at
// out() comes from the running test.
class ThumbnailFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kolve-thumbnailer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  fs::path project_with(const Image& image) {
    return write("tree.kol", project_file_text(json_string(encode_base64(encode_png(image)))));
  }
  // Returns write_thumbnail's message; the tests take an empty one for success.
  std::string run(const fs::path& input, std::uint32_t size) {
    return write_thumbnail({input.string(), out().string(), size});
  }
  fs::path out() const { return dir_ / "out.png"; }

  fs::path dir_;
};

// Gives a null Pixbuf when the file can't be read as a picture; the error object belongs to the
// caller and is freed here.
Pixbuf load(const fs::path& p) {
  GError* err = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(p.c_str(), &err);
  if (err) g_error_free(err);
  return Pixbuf(pb);
}

Pixbuf pixbuf_of(const Image& image) {
  std::vector<std::uint8_t> bytes = encode_png(image);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  // The loader drops its own reference to the pixbuf when it is released below, so another one is
  // taken first for `pb` to hold.
  Pixbuf pb(GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader))));
  g_object_unref(loader);
  return pb;
}

// Every pixel of two RGBA pictures, byte for byte.
bool same_pixels(GdkPixbuf* a, GdkPixbuf* b) {
  const int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a);
  if (w != gdk_pixbuf_get_width(b) || h != gdk_pixbuf_get_height(b)) return false;
  // Both pictures need an alpha channel, since the row comparison below counts four bytes per
  // pixel.
  if (!gdk_pixbuf_get_has_alpha(a) || !gdk_pixbuf_get_has_alpha(b)) return false;
  for (int y = 0; y < h; ++y) {
    // Rows are located by rowstride because they may end in padding; the 4 * w limit keeps those
    // bytes out of the comparison.
    const guchar* ra = gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a);
    const guchar* rb = gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b);
    if (!std::equal(ra, ra + 4 * w, rb)) return false;
  }
  return true;
}

}  // namespace

TEST_F(ThumbnailFile, WritesTheEmbeddedPictureShrunkToTheRequestedSize) {
  const Image image = quadrant_image(512, 320);
  const fs::path project = project_with(image);
  const Pixbuf original = pixbuf_of(image);
  struct Case {
    std::uint32_t size, width, height;
  };
  // The longer side is 512, so size 128 means a factor of 0.25 and 128x80. Size 1024 must leave
  // the picture at 512x320, as thumbnails are not enlarged.
  for (const Case c : {Case{128, 128, 80}, Case{256, 256, 160}, Case{512, 512, 320}, Case{1024, 512, 320}}) {
    SCOPED_TRACE(c.size);
    // Without this, a run that wrote nothing could pass on the file from the previous round.
    fs::remove(out());
    ASSERT_EQ(run(project, c.size), "");
    Pixbuf written = load(out());
    ASSERT_TRUE(written);
    EXPECT_EQ(gdk_pixbuf_get_width(written.get()), int(c.width));
    EXPECT_EQ(gdk_pixbuf_get_height(written.get()), int(c.height));
    // At full width the pixels must equal the original's; otherwise they must match gdk-pixbuf's
    // bilinear scaling. The extra reference balances the one that `expected` gives back.
    Pixbuf expected(c.width == 512
                        ? GDK_PIXBUF(g_object_ref(original.get()))
                        : gdk_pixbuf_scale_simple(original.get(), int(c.width), int(c.height), GDK_INTERP_BILINEAR));
    EXPECT_TRUE(same_pixels(written.get(), expected.get()));
  }
  // The thumbnail is private to its owner, like the cache it goes into.
  struct stat st {};
  ASSERT_EQ(::stat(out().c_str(), &st), 0);
  // The mask 0077 picks the group and other permission bits.
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(ThumbnailFile, DamagedOrForeignInputWritesNothing) {
  const std::string jpeg = encode_base64({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00});
  std::string nul_text = project_file_text(json_string(encode_base64(encode_png(quadrant_image(8, 8)))));
  // The explicit length of 14 is needed because the text holds a NUL, where a plain literal would
  // end. The rest of the file stays a good project with a good thumbnail.
  nul_text.insert(nul_text.find("\"thumbnail\""), std::string("\"x\": \"a\0b\",\n  ", 14));
  std::string garbage(10 * 1024 * 1024, '\0');
  // Computed from the index and not random, so a failure can be repeated.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 2654435761u) >> 13);
  std::string cut_png = encode_base64(encode_png(quadrant_image(64, 64)));
  // Rounds down to whole base64 groups, so the text still decodes and starts with the PNG
  // signature. The 22024 characters become 11012, or 8259 of the 16516 picture bytes, and the
  // refusal has to come from decoding the image.
  cut_png.resize(cut_png.size() / 2 / 4 * 4);
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"no thumbnail", project_file_text(std::nullopt)},
      {"bad base64", project_file_text(json_string("iVBORw0KGgo*"))},
      {"a JPEG", project_file_text(json_string(jpeg))},
      {"a cut PNG", project_file_text(json_string(cut_png))},
      {"a NUL byte", nul_text},
      {"10 MB of garbage", garbage},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(run(write("bad.kol", c.text), 128), "");
    // The cases share one output path, so a file written by one of them would also fail the later
    // ones.
    EXPECT_FALSE(fs::exists(out()));
  }
  EXPECT_NE(run(dir_ / "missing.kol", 128), "");
  EXPECT_NE(run(dir_, 128), "");  // a folder
  // Opening a pipe for reading normally waits for a writer, and there is none here; an
  // implementation that waited would hang the test.
  const fs::path fifo = dir_ / "pipe.kol";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(run(fifo, 128), "");  // answered at once, never blocking on the pipe
  EXPECT_FALSE(fs::exists(out()));
  // Nothing half-written is left beside the output either.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find("out.png"), std::string::npos) << entry.path();
}

// Two refusals of a good project: an output whose folder does not exist, and a requested size of
// 0.
TEST_F(ThumbnailFile, AnUnwritableOutputLeavesNoFileBehind) {
  const fs::path project = project_with(quadrant_image(64, 64));
  EXPECT_NE(write_thumbnail({project.string(), (dir_ / "no-such-folder" / "out.png").string(), 128}), "");
  EXPECT_NE(run(project, 0), "");
  EXPECT_FALSE(fs::exists(out()));
}
