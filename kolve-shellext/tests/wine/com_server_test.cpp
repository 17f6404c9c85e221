// Loads kolve_shellext.dll the way Explorer does (LoadLibraryW, then its
// exports) and drives the thumbnail provider through its COM interfaces with
// real project files. Runs under wine; exits non-zero when a check fails.
// One program, since each wine start costs seconds: the checks of the
// thumbnail, its registration and its failures share one loaded DLL.

#include <windows.h>
#include <inspectable.h>
#include <objbase.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/png_writer.hpp"
#include "test_harness.hpp"
#include "test_stream.hpp"

namespace {

using namespace kolve::shellext::testing;

// The ids as published for this server and the shell; written out here so
// the test does not share the server's own definitions.
constexpr GUID kProviderClsid = {0xCF033253, 0x7292, 0x4F23, {0x95, 0x99, 0x8D, 0xB4, 0xB8, 0x74, 0x48, 0x5E}};
// Differs from kProviderClsid in its last byte alone (5F against 5E), so a server that compared
// only part of the id would be caught.
constexpr GUID kOtherClsid = {0xCF033253, 0x7292, 0x4F23, {0x95, 0x99, 0x8D, 0xB4, 0xB8, 0x74, 0x48, 0x5F}};
constexpr GUID kIidThumbnailProvider = {0xE357FCCD, 0xA995, 0x4576, {0xB0, 0x1F, 0x23, 0x46, 0x30, 0x15, 0x4E, 0x96}};
constexpr GUID kIidInitializeWithStream = {
    0xB824B49D, 0x22AC, 0x4161, {0xAC, 0x8A, 0x99, 0x16, 0xE8, 0xFA, 0x3F, 0x7F}};
constexpr GUID kIidInspectable = {0xAF86E2E0, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
constexpr GUID kIidAgileObject = {0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
constexpr GUID kIidUnrelated = {0x12345678, 0x1234, 0x1234, {0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}};

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(const CLSID*, const IID*, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

// The loaded DLL and its two entry points. wmain fills them in before it runs the tests, so the
// checks use the pointers without testing them again.
struct Server {
  HMODULE module = nullptr;
  GetClassObjectFn get_class_object = nullptr;
  CanUnloadNowFn can_unload_now = nullptr;
};

Server& server() {
  static Server s;
  return s;
}

std::wstring directory_of_this_program() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// Owns one COM reference and releases it at the end of the scope. Assigning to p takes over a
// reference the caller already has, without an AddRef; copying is deleted because two owners would
// release the same reference twice.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  // Hands out the address of p for calls that return an interface. A pointer already held would be
  // overwritten without a Release, so use it on an empty Ref only.
  void** out() { return reinterpret_cast<void**>(&p); }
};

// The caller owns the returned reference. The result stays null when the export fails, which is
// why callers test it before going on.
IClassFactory* new_factory() {
  IClassFactory* factory = nullptr;
  CHECK_HR(S_OK, server().get_class_object(&kProviderClsid, &IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  return factory;
}

// The factory is released on return, so the provider has to live on without it. The caller owns
// the result, which is null when either step fails.
IThumbnailProvider* new_provider() {
  Ref<IClassFactory> factory;
  factory.p = new_factory();
  IThumbnailProvider* provider = nullptr;
  if (factory.p)
    CHECK_HR(S_OK, factory->CreateInstance(nullptr, kIidThumbnailProvider, reinterpret_cast<void**>(&provider)));
  return provider;
}

// Asks the same object for its other interface, which adds a reference that the caller must
// release. The provider must not be null.
IInitializeWithStream* initializer_of(IThumbnailProvider* provider) {
  IInitializeWithStream* init = nullptr;
  CHECK_HR(S_OK, provider->QueryInterface(kIidInitializeWithStream, reinterpret_cast<void**>(&init)));
  return init;
}

// The reference is given back at once, so the result serves only for comparing addresses while the
// caller keeps the object alive. COM requires one object to answer IID_IUnknown with the same
// pointer through each of its interfaces.
IUnknown* identity_of(IUnknown* object) {
  IUnknown* identity = nullptr;
  CHECK_HR(S_OK, object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  if (identity) identity->Release();
  return identity;
}

// Release returns the count left after the extra reference is dropped, which is the count from
// before the call. The number means something only while no other thread is using the object.
ULONG reference_count(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Builds the input in the order the provider has to undo it: pixels to PNG, PNG to base64, base64
// to a JSON string, and that string into the project text.
std::string project_with_png(const Image& image) {
  return project_file_text(json_string(encode_base64(encode_png(image))));
}

// Writes a project file into the prefix's temporary directory.
std::wstring write_project_file(const wchar_t* name, const std::string& text) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + name;
  // CREATE_ALWAYS replaces a file left by an earlier run. The share mode of 0 keeps others from
  // opening it while this handle is open, so the handle has to be closed before a test can read
  // the file through a stream.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(file != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  CHECK(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  CHECK(written == text.size());
  CloseHandle(file);
  return path;
}

// Feeds bytes to the provider through a memory stream and returns what Initialize answered, so
// tests can expect success or failure. The stream is released before the return, so a later
// GetThumbnail cannot count on this function keeping it alive.
HRESULT initialize_with_bytes(IThumbnailProvider* provider, const std::vector<std::uint8_t>& bytes) {
  Ref<IInitializeWithStream> init;
  init.p = initializer_of(provider);
  IStream* stream = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  CHECK(stream != nullptr);
  const HRESULT hr = init->Initialize(stream, STGM_READ);
  stream->Release();
  return hr;
}

// Owns a bitmap returned by GetThumbnail, which the caller has to delete. Copying is deleted so
// that the handle is freed once.
struct Bitmap {
  HBITMAP handle = nullptr;
  Bitmap() = default;
  Bitmap(const Bitmap&) = delete;
  ~Bitmap() {
    if (handle) DeleteObject(handle);
  }
};

struct BitmapPixels {
  LONG width = 0, height = 0;
  WORD bits_per_pixel = 0;
  const std::uint8_t* bits = nullptr;  // BGRA, premultiplied, rows from the top
};

// GetObjectW fills a whole DIBSECTION only for a DIB section; for another bitmap or a null handle
// the result keeps zero sizes and null bits, which callers check. The bits belong to the bitmap
// and are valid only until it is deleted.
BitmapPixels pixels_of(HBITMAP bitmap) {
  DIBSECTION section{};
  BitmapPixels p;
  if (GetObjectW(bitmap, sizeof section, &section) != sizeof section) return p;
  p.width = section.dsBm.bmWidth;
  p.height = section.dsBm.bmHeight;
  p.bits_per_pixel = section.dsBm.bmBitsPixel;
  p.bits = static_cast<const std::uint8_t*>(section.dsBm.bmBits);
  return p;
}

// The premultiplied BGRA form of a pixel, within one step of rounding.
bool same_premultiplied(const std::uint8_t* bgra, Rgba expected) {
  // Allows one step either way because implementations round the premultiplication differently.
  // Red 100 at alpha 195 gives 100 * 195 / 255 = 76, so 75 to 77 pass; alpha itself is not scaled
  // and must match exactly.
  const auto close = [](int got, int want) { return got - want <= 1 && want - got <= 1; };
  const int a = expected.a;
  return close(bgra[0], expected.b * a / 255) && close(bgra[1], expected.g * a / 255) &&
         close(bgra[2], expected.r * a / 255) && bgra[3] == expected.a;
}

void check_whole_picture(const BitmapPixels& got, const Image& image) {
  CHECK(got.width == LONG(image.width) && got.height == LONG(image.height));
  // A wrong size ends the comparison here, since the loop indexes the bitmap by the image's
  // dimensions and could run past its memory.
  if (!got.bits || got.width != LONG(image.width) || got.height != LONG(image.height)) return;
  int wrong = 0;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x)
      if (!same_premultiplied(got.bits + (std::size_t(y) * image.width + x) * 4, image.at(x, y))) {
        // Prints the first three bad pixels only, while wrong goes on counting the rest. Rows of
        // 32-bit pixels need no padding, so in a 48-wide picture pixel 2,1 starts at byte (1 * 48
        // + 2) * 4 = 200.
        if (wrong++ < 3) {
          const std::uint8_t* b = got.bits + (std::size_t(y) * image.width + x) * 4;
          std::printf("  pixel %u,%u: BGRA %d %d %d %d\n", x, y, b[0], b[1], b[2], b[3]);
        }
      }
  CHECK(wrong == 0);
}

// A picture whose every row and column differ, so that flipped or shifted
// rows show; some pixels are partly transparent.
Image gradient_image(std::uint32_t width, std::uint32_t height) {
  // Alpha repeats 255, 195, 135, 75 down the rows. At the largest sizes used here, 64 columns and
  // 48 rows, x * 3 reaches 189 and y * 5 reaches 235, so the colour bytes do not wrap.
  return make_image(width, height, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{std::uint8_t(x * 3), std::uint8_t(y * 5), std::uint8_t(x + y), std::uint8_t(255 - (y % 4) * 60)};
  });
}

// ---------------------------------------------------------------- exports

WINE_TEST(ServesOnlyItsTwoExports) {
  CHECK(server().get_class_object != nullptr);
  CHECK(server().can_unload_now != nullptr);
  // The server has no self-registration entry points, so its registry entries have to be written
  // from outside, as ComLoadsTheServerFromItsRegistration does.
  CHECK(GetProcAddress(server().module, "DllRegisterServer") == nullptr);
  CHECK(GetProcAddress(server().module, "DllUnregisterServer") == nullptr);
}

WINE_TEST(GetClassObjectChecksPointersBeforeTheClassId) {
  void* out = reinterpret_cast<void*>(1);
  CHECK_HR(E_INVALIDARG, server().get_class_object(nullptr, &IID_IClassFactory, &out));
  // This call and the next have two things wrong, an unknown class and a null pointer.
  // E_INVALIDARG rather than CLASS_E_CLASSNOTAVAILABLE shows that the pointers are looked at
  // first.
  CHECK_HR(E_INVALIDARG, server().get_class_object(&kOtherClsid, nullptr, &out));
  CHECK_HR(E_INVALIDARG, server().get_class_object(&kOtherClsid, &IID_IClassFactory, nullptr));
  CHECK_HR(CLASS_E_CLASSNOTAVAILABLE, server().get_class_object(&kOtherClsid, &IID_IClassFactory, &out));
  CHECK_HR(CLASS_E_CLASSNOTAVAILABLE, server().get_class_object(&CLSID_NULL, &IID_IClassFactory, &out));
}

WINE_TEST(GetClassObjectHandsOutTheFactoryForItsInterfaces) {
  for (const GUID* iid : {&IID_IClassFactory, &IID_IUnknown, &kIidInspectable, &kIidAgileObject}) {
    IUnknown* factory = nullptr;
    CHECK_HR(S_OK, server().get_class_object(&kProviderClsid, iid, reinterpret_cast<void**>(&factory)));
    CHECK(factory != nullptr);
    if (factory) CHECK(factory->Release() == 0);  // the only reference
  }
  // Starts at a non-null value so that the check for null proves the server cleared it on failure.
  // The class id is right here and only the interface is wrong, hence E_NOINTERFACE.
  void* out = reinterpret_cast<void*>(1);
  CHECK_HR(E_NOINTERFACE, server().get_class_object(&kProviderClsid, &kIidThumbnailProvider, &out));
  CHECK(out == nullptr);
}

// ------------------------------------------------------ object count

WINE_TEST(CanUnloadNowFollowsProvidersAndServerLocks) {
  // The tests share one loaded DLL, so this holds only if the tests run before this one released
  // their providers and locks. A leak elsewhere can therefore show up here.
  CHECK_HR(S_OK, server().can_unload_now());
  Ref<IClassFactory> factory;
  factory.p = new_factory();
  if (!factory.p) return;
  CHECK_HR(S_OK, server().can_unload_now());  // factories are not counted

  CHECK_HR(S_OK, factory->LockServer(TRUE));
  CHECK_HR(S_FALSE, server().can_unload_now());
  // Locks nest: two locks and one unlock still leave the server in use, and only the second unlock
  // lets it go. A plain on/off flag would fail the S_FALSE check that follows.
  CHECK_HR(S_OK, factory->LockServer(TRUE));
  CHECK_HR(S_OK, factory->LockServer(FALSE));
  CHECK_HR(S_FALSE, server().can_unload_now());
  CHECK_HR(S_OK, factory->LockServer(FALSE));
  CHECK_HR(S_OK, server().can_unload_now());

  IThumbnailProvider* a = nullptr;
  IInitializeWithStream* b = nullptr;
  CHECK_HR(S_OK, factory->CreateInstance(nullptr, kIidThumbnailProvider, reinterpret_cast<void**>(&a)));
  CHECK_HR(S_OK, factory->CreateInstance(nullptr, kIidInitializeWithStream, reinterpret_cast<void**>(&b)));
  // Two separate providers are alive, each with a single reference. Releasing the first must not
  // make the server unloadable; that comes only with the second.
  CHECK_HR(S_FALSE, server().can_unload_now());
  if (a) CHECK(a->Release() == 0);
  CHECK_HR(S_FALSE, server().can_unload_now());
  if (b) CHECK(b->Release() == 0);
  CHECK_HR(S_OK, server().can_unload_now());
}

WINE_TEST(CreateInstanceRefusalsLeaveNothingBehind) {
  Ref<IClassFactory> factory;
  factory.p = new_factory();
  if (!factory.p) return;
  void* out = reinterpret_cast<void*>(1);
  // The factory may have to build a provider before it learns that the interface is not supported.
  // The S_OK from can_unload_now below shows that no such object stays counted.
  CHECK_HR(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, &out));
  CHECK(out == nullptr);
  CHECK_HR(S_OK, server().can_unload_now());
  // The factory merely stands in as a non-null outer object; the request for aggregation is
  // refused whatever the outer object is.
  CHECK_HR(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory.p, kIidThumbnailProvider, &out));
  CHECK_HR(S_OK, server().can_unload_now());
}

// ------------------------------------------------------ identity

WINE_TEST(ProviderInterfacesShareOneIdentity) {
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  if (!provider.p) return;
  Ref<IInitializeWithStream> init;
  init.p = initializer_of(provider.p);
  // The two interfaces sit at different addresses within one object, so the pointers are compared
  // as plain addresses. What makes them one object in COM's eyes is the IUnknown compared below.
  CHECK(static_cast<void*>(init.p) != static_cast<void*>(provider.p));
  IUnknown* identity = identity_of(provider.p);
  CHECK(identity != nullptr);
  CHECK(identity_of(init.p) == identity);
  for (const GUID* iid : {&kIidInspectable, &kIidAgileObject}) {
    IUnknown* same = nullptr;
    CHECK_HR(S_OK, init->QueryInterface(*iid, reinterpret_cast<void**>(&same)));
    CHECK(same == identity);
    if (same) same->Release();
  }
  // Goes back from the second interface to the first. The same pointer has to come out, or casts
  // inside QueryInterface would be picking the wrong base.
  IThumbnailProvider* again = nullptr;
  CHECK_HR(S_OK, init->QueryInterface(kIidThumbnailProvider, reinterpret_cast<void**>(&again)));
  CHECK(again == provider.p);
  if (again) again->Release();

  void* out = reinterpret_cast<void*>(1);
  CHECK_HR(E_NOINTERFACE, provider->QueryInterface(kIidUnrelated, &out));
  CHECK(out == nullptr);
  CHECK_HR(E_NOINTERFACE, provider->QueryInterface(IID_IClassFactory, &out));
  CHECK_HR(E_POINTER, provider->QueryInterface(kIidThumbnailProvider, nullptr));
  // Reading the pointer through volatile keeps the compiler from seeing a constant null, so the
  // call really hands the provider a null interface id.
  const GUID* volatile no_iid = nullptr;
  CHECK_HR(E_POINTER, provider->QueryInterface(*no_iid, &out));

  // AddRef and Release answer the new count of the one object.
  const ULONG count = reference_count(provider.p);
  // provider and init hold one reference each, so count is 2: AddRef through one interface answers
  // 3, and Release through the other answers 2. Separate counters for each interface would fail
  // this.
  CHECK(init->AddRef() == count + 1);
  CHECK(provider->Release() == count);
}

WINE_TEST(FactoryAnswersItsInterfacesAndRefusesOthers) {
  Ref<IClassFactory> factory;
  factory.p = new_factory();
  if (!factory.p) return;
  IUnknown* identity = identity_of(factory.p);
  CHECK(identity != nullptr && static_cast<void*>(identity) != static_cast<void*>(factory.p));
  void* out = reinterpret_cast<void*>(1);
  CHECK_HR(E_NOINTERFACE, factory->QueryInterface(kIidThumbnailProvider, &out));
  CHECK(out == nullptr);
  CHECK_HR(E_POINTER, factory->QueryInterface(IID_IUnknown, nullptr));
  IMarshal* marshal = nullptr;
  CHECK_HR(S_OK, factory->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
  if (marshal) {
    // The marshaler is a part of the factory and has to pass identity questions on to it. If it
    // answered with its own IUnknown, COM would take the two for different objects.
    CHECK(identity_of(marshal) == identity);
    marshal->Release();
  }
}

WINE_TEST(InspectableAnswersNoIidsEmptyNameAndBaseTrust) {
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  Ref<IClassFactory> factory;
  factory.p = new_factory();
  if (!provider.p || !factory.p) return;
  // The provider and the factory have to give the same answers, so both go through one loop.
  for (IUnknown* object : {static_cast<IUnknown*>(provider.p), static_cast<IUnknown*>(factory.p)}) {
    Ref<IInspectable> inspectable;
    CHECK_HR(S_OK, object->QueryInterface(kIidInspectable, inspectable.out()));
    if (!inspectable.p) continue;
    // The values set before each call, here 7 and 1 and further down 1 and FullTrust, differ from
    // the expected answers, so an output left untouched is noticed. A null HSTRING is the regular
    // form of an empty string.
    ULONG count = 7;
    IID* iids = reinterpret_cast<IID*>(1);
    CHECK_HR(S_OK, inspectable->GetIids(&count, &iids));
    CHECK(count == 0 && iids == nullptr);
    CHECK_HR(E_POINTER, inspectable->GetIids(nullptr, &iids));
    CHECK_HR(E_POINTER, inspectable->GetIids(&count, nullptr));
    HSTRING name = reinterpret_cast<HSTRING>(1);
    CHECK_HR(S_OK, inspectable->GetRuntimeClassName(&name));
    CHECK(name == nullptr);
    CHECK_HR(E_POINTER, inspectable->GetRuntimeClassName(nullptr));
    TrustLevel level = FullTrust;
    CHECK_HR(S_OK, inspectable->GetTrustLevel(&level));
    CHECK(level == BaseTrust);
    CHECK_HR(E_POINTER, inspectable->GetTrustLevel(nullptr));
  }
}

WINE_TEST(ProviderPassesBetweenApartmentsWithoutProxy) {
  // Made on a single-threaded apartment's thread, marshalled to this
  // multithreaded one: the free-threaded marshaler hands over the very same
  // pointer.
  IThumbnailProvider* original = nullptr;
  IStream* marshalled = nullptr;
  std::thread sta([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    original = new_provider();
    if (original) CHECK_HR(S_OK, CoMarshalInterThreadInterfaceInStream(kIidThumbnailProvider, original, &marshalled));
    CoUninitialize();
  });
  // Joining first makes both pointers visible to this thread and ends the single-threaded
  // apartment. A proxy into that apartment would have nothing left to call, so only a direct
  // pointer can work from here on.
  sta.join();
  if (!original || !marshalled) return;
  IThumbnailProvider* here = nullptr;
  // The call releases the stream, so only the two provider references are left to drop. The final
  // can_unload_now shows that marshalling kept no reference of its own.
  CHECK_HR(S_OK, CoGetInterfaceAndReleaseStream(marshalled, kIidThumbnailProvider, reinterpret_cast<void**>(&here)));
  CHECK(here == original);
  if (here) here->Release();
  original->Release();
  CHECK_HR(S_OK, server().can_unload_now());
}

// ------------------------------------------------------ thumbnails

WINE_TEST(ThumbnailOfARealProjectFileMatchesItsPng) {
  // At 48 by 40 the picture is smaller than the 256 requested, so it comes back unscaled and can
  // be compared pixel by pixel.
  const Image image = gradient_image(48, 40);
  const std::wstring path = write_project_file(L"kolve-shellext-test.kol", project_with_png(image));
  IStream* stream = nullptr;
  CHECK_HR(S_OK, SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                        nullptr, &stream));
  if (!stream) return;
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  if (!provider.p) return;
  Ref<IInitializeWithStream> init;
  init.p = initializer_of(provider.p);
  // Taken just before Initialize, because the file stream's own count is not known in advance;
  // only a change across the call matters.
  const ULONG stream_refs = reference_count(stream);
  CHECK_HR(S_OK, init->Initialize(stream, STGM_READ));
  CHECK(reference_count(stream) == stream_refs);  // borrowed, not kept
  // The test drops its stream before asking for a picture, so GetThumbnail has to work from what
  // Initialize read.
  stream->Release();

  for (int round = 0; round < 2; ++round) {  // asking twice gives the same picture
    Bitmap bitmap;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    CHECK_HR(S_OK, provider->GetThumbnail(256, &bitmap.handle, &alpha));
    CHECK(alpha == WTSAT_ARGB);
    const BitmapPixels got = pixels_of(bitmap.handle);
    CHECK(got.bits_per_pixel == 32);
    // The gradient differs from row to row, so this also shows that the
    // first row in memory is the picture's top row.
    check_whole_picture(got, image);
  }
}

WINE_TEST(ThumbnailIsShrunkToFitButNeverEnlarged) {
  const struct {
    std::uint32_t width, height, cx, want_width, want_height;
  } cases[] = {
      {512, 256, 256, 256, 128},
      {512, 256, 1024, 512, 256},
      {256, 512, 100, 50, 100},
      {1000, 1, 96, 96, 1},
  };
  for (const auto& c : cases) {
    const Image image = quadrant_image(c.width, c.height);
    Ref<IThumbnailProvider> provider;
    provider.p = new_provider();
    if (!provider.p) return;
    CHECK_HR(S_OK, initialize_with_bytes(provider.p, bytes_of(project_with_png(image))));
    Bitmap bitmap;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    CHECK_HR(S_OK, provider->GetThumbnail(c.cx, &bitmap.handle, &alpha));
    const BitmapPixels got = pixels_of(bitmap.handle);
    if (got.width != LONG(c.want_width) || got.height != LONG(c.want_height))
      std::printf("  %ux%u at %u gave %ldx%ld\n", c.width, c.height, c.cx, got.width, got.height);
    CHECK(got.width == LONG(c.want_width) && got.height == LONG(c.want_height));
    // The 96 by 1 result has no separate quadrants to sample, so only its size is checked.
    if (!got.bits || c.want_height < 4) continue;
    // The centre of each quadrant keeps its colour whatever the filter.
    for (const auto& [fx, fy] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}, std::pair{3, 3}}) {
      // Samples matching points in result and source. For 512 by 256 shrunk to 256 by 128, fx = 3
      // and fy = 1 compare pixel 192,32 with source pixel 384,64.
      const std::uint32_t x = c.want_width * fx / 4, y = c.want_height * fy / 4;
      const Rgba want = image.at(c.width * fx / 4, c.height * fy / 4);
      CHECK(same_premultiplied(got.bits + (std::size_t(y) * c.want_width + x) * 4, want));
    }
  }
}

WINE_TEST(StreamDeliveredInSmallPiecesIsReadWhole) {
  const Image image = quadrant_image(256, 256);  // a file of several 64 KiB chunks
  const std::string file = project_with_png(image);
  // Guards the test's premise: with a smaller file the read would not cross several chunks and the
  // test would prove less.
  CHECK(file.size() > 3 * 65536);
  PieceStream stream(bytes_of(file), 1000);
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  if (!provider.p) return;
  Ref<IInitializeWithStream> init;
  init.p = initializer_of(provider.p);
  CHECK_HR(S_OK, init->Initialize(&stream, STGM_READ));
  // Counts the full pieces, one shorter last piece and one read that finds the end: 263500 bytes
  // would take 263 + 1 + 1 reads. The sum does not hold for a length that is an exact multiple of
  // 1000, so keep this in mind when changing the picture.
  CHECK(stream.reads() == file.size() / 1000 + 2);
  // The stream lives on this function's stack, so a reference kept by the provider would outlast
  // it. One is the test's own.
  CHECK(stream.references() == 1);
  Bitmap bitmap;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  CHECK_HR(S_OK, provider->GetThumbnail(256, &bitmap.handle, &alpha));
  check_whole_picture(pixels_of(bitmap.handle), image);
}

WINE_TEST(HugeProjectFileIsReadWhole) {
  // 40 MiB of drawing markup ahead of the thumbnail, read from a real file.
  const Image image = gradient_image(64, 48);
  std::string file = project_with_png(image);
  const std::string member = "\"thumbnailSvg\": \"";
  // Inserts 41943040 characters right after the opening quote of the member's value. The letter A
  // needs no JSON escaping, so the file stays valid and the thumbnail behind it has to be found
  // across all that text.
  file.insert(file.find(member) + member.size(), std::string(40u << 20, 'A'));
  const std::wstring path = write_project_file(L"kolve-shellext-huge.kol", file);
  IStream* stream = nullptr;
  CHECK_HR(S_OK, SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                        nullptr, &stream));
  if (!stream) return;
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  if (!provider.p) return;
  Ref<IInitializeWithStream> init;
  init.p = initializer_of(provider.p);
  CHECK_HR(S_OK, init->Initialize(stream, STGM_READ));
  stream->Release();
  Bitmap bitmap;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  CHECK_HR(S_OK, provider->GetThumbnail(64, &bitmap.handle, &alpha));
  check_whole_picture(pixels_of(bitmap.handle), image);
  // The stream was released above, so the test no longer holds the file open. A run that returns
  // early leaves the file behind, and the next one overwrites it.
  DeleteFileW(path.c_str());
}

WINE_TEST(StreamIsReadFromItsCurrentPosition) {
  const Image image = quadrant_image(16, 16);
  const std::string file = "leading bytes that are not ours" + project_with_png(image);
  IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(file.data()), UINT(file.size()));
  if (!stream) return;
  LARGE_INTEGER offset;
  // The length of the leading text above; change both together. A provider that rewound the stream
  // would meet that text first instead of the project.
  offset.QuadPart = 31;
  CHECK_HR(S_OK, stream->Seek(offset, STREAM_SEEK_SET, nullptr));
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  Ref<IInitializeWithStream> init;
  init.p = initializer_of(provider.p);
  CHECK_HR(S_OK, init->Initialize(stream, STGM_READ));
  stream->Release();
  Bitmap bitmap;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  CHECK_HR(S_OK, provider->GetThumbnail(16, &bitmap.handle, &alpha));
  check_whole_picture(pixels_of(bitmap.handle), image);
}

WINE_TEST(FailedReadKeepsThePreviousContents) {
  const Image image = quadrant_image(32, 32);
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  if (!provider.p) return;
  CHECK_HR(S_OK, initialize_with_bytes(provider.p, bytes_of(project_with_png(image))));
  Ref<IInitializeWithStream> init;
  init.p = initializer_of(provider.p);
  // The failing file holds an 8 by 8 picture and the earlier one 32 by 32, so the size alone tells
  // which contents survived. Initialize has to return the stream's own error and replace the old
  // contents only after a complete read.
  PieceStream failing(bytes_of(project_with_png(quadrant_image(8, 8))), 4096, 100, STG_E_READFAULT);
  CHECK_HR(STG_E_READFAULT, init->Initialize(&failing, STGM_READ));
  Bitmap bitmap;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  CHECK_HR(S_OK, provider->GetThumbnail(256, &bitmap.handle, &alpha));
  check_whole_picture(pixels_of(bitmap.handle), image);
}

// ------------------------------------------------------ error paths

WINE_TEST(CallsOverlappingAnInitializeAreRefused) {
  // A stream that calls back into the provider while it is being read: the
  // host never overlaps calls on one object, and the provider answers such a
  // call with an error instead of touching the contents it is replacing.
  const Image image = quadrant_image(16, 16);
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  if (!provider.p) return;
  CHECK_HR(S_OK, initialize_with_bytes(provider.p, bytes_of(project_with_png(image))));
  Ref<IInitializeWithStream> init;
  init.p = initializer_of(provider.p);
  PieceStream inner(bytes_of(project_file_text(std::nullopt)), 4096);
  PieceStream outer(bytes_of(project_with_png(quadrant_image(8, 8))), 4096);
  // Both start as S_OK, so the checks for ERROR_BUSY also fail if the callback never runs.
  HRESULT nested_get = S_OK, nested_init = S_OK;
  HBITMAP nested_bitmap = nullptr;
  // Runs on the same thread, inside the outer Initialize. A provider that waited for the outer
  // call to finish would wait for itself and hang, so it has to refuse at once.
  outer.before_read = [&] {
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    nested_get = provider->GetThumbnail(256, &nested_bitmap, &alpha);
    nested_init = init->Initialize(&inner, STGM_READ);
  };
  CHECK_HR(S_OK, init->Initialize(&outer, STGM_READ));
  CHECK_HR(HRESULT_FROM_WIN32(ERROR_BUSY), nested_get);
  CHECK_HR(HRESULT_FROM_WIN32(ERROR_BUSY), nested_init);
  CHECK(nested_bitmap == nullptr);
  // The refusal comes before the inner stream is touched, so a rejected call uses up none of the
  // caller's data.
  CHECK(inner.reads() == 0);
  // The outer call went through: the object now shows its 8 x 8 picture.
  Bitmap bitmap;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  CHECK_HR(S_OK, provider->GetThumbnail(256, &bitmap.handle, &alpha));
  check_whole_picture(pixels_of(bitmap.handle), quadrant_image(8, 8));
}

WINE_TEST(InitializeWithoutStreamIsAPointerError) {
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  if (!provider.p) return;
  Ref<IInitializeWithStream> init;
  init.p = initializer_of(provider.p);
  CHECK_HR(E_POINTER, init->Initialize(nullptr, STGM_READ));
}

WINE_TEST(FilesWithoutAUsableThumbnailGiveEFail) {
  const std::vector<std::uint8_t> png = encode_png(quadrant_image(16, 9));
  std::string b64 = encode_base64(png);
  std::string unpadded = b64.substr(0, b64.find('='));
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0};
  const struct {
    std::string file;
    const char* why;
  } cases[] = {
      {"", "empty file"},
      {project_file_text(std::nullopt), "saved before any thumbnail existed"},
      {project_file_text("null"), "thumbnail null"},
      {project_file_text("512"), "thumbnail a number"},
      {project_file_text(json_string(b64.substr(0, 40) + "\\n" + b64.substr(40))), "line break inside"},
      {project_file_text(json_string(unpadded)), "padding left out"},
      {project_file_text(json_string(encode_base64(jpeg))), "a JPEG"},
      {"\xEF\xBB\xBF" + project_file_text(json_string(b64)), "byte-order mark"},
      {project_file_text(json_string(b64)).substr(0, 300), "truncated"},
  };
  // The padding case needs a PNG whose base64 ends in '='. Without one, find returns npos,
  // unpadded equals b64, and that case would hold a valid file. Check this when changing the
  // picture's size.
  CHECK(unpadded != b64);
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  if (!provider.p) return;
  {
    // Has to come before the loop, since the same provider is reused and counts as initialized
    // from the first case on.
    Bitmap never_initialized;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    CHECK_HR(E_FAIL, provider->GetThumbnail(256, &never_initialized.handle, &alpha));
    CHECK(never_initialized.handle == nullptr);
  }
  for (const auto& c : cases) {
    // Initialize accepts even an empty or malformed file, as it only reads the bytes. Whether they
    // hold a usable thumbnail is answered by GetThumbnail.
    CHECK_HR(S_OK, initialize_with_bytes(provider.p, bytes_of(c.file)));
    Bitmap bitmap;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    const HRESULT hr = provider->GetThumbnail(256, &bitmap.handle, &alpha);
    if (hr != E_FAIL) std::printf("  case: %s\n", c.why);
    CHECK_HR(E_FAIL, hr);
    CHECK(bitmap.handle == nullptr);
  }
  // The object stays usable after every refusal.
  CHECK_HR(S_OK, initialize_with_bytes(provider.p, bytes_of(project_file_text(json_string(b64)))));
  Bitmap bitmap;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  CHECK_HR(S_OK, provider->GetThumbnail(256, &bitmap.handle, &alpha));
}

WINE_TEST(PngThatCannotBeDecodedGivesTheDecodersError) {
  std::vector<std::uint8_t> broken = encode_png(quadrant_image(16, 16));
  // The signature takes 8 bytes and the header chunk 25, so 40 bytes end 7 bytes into the next
  // chunk.
  broken.resize(40);  // signature and header, the pixels cut off
  std::vector<std::uint8_t> garbage = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  garbage.insert(garbage.end(), 64, 0x5A);
  for (const auto& png : {broken, garbage}) {
    Ref<IThumbnailProvider> provider;
    provider.p = new_provider();
    if (!provider.p) return;
    CHECK_HR(S_OK, initialize_with_bytes(provider.p, bytes_of(project_file_text(json_string(encode_base64(png))))));
    Bitmap bitmap;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    const HRESULT hr = provider->GetThumbnail(256, &bitmap.handle, &alpha);
    std::printf("  undecodable PNG of %zu bytes: %s\n", png.size(), hex(hr).c_str());
    // The exact code comes from the decoder and may vary, so any failure passes and the code is
    // only printed. The bitmap must stay null all the same.
    CHECK(FAILED(hr));
    CHECK(bitmap.handle == nullptr);
  }
}

WINE_TEST(GetThumbnailWithoutOutPointersIsAPointerError) {
  Ref<IThumbnailProvider> provider;
  provider.p = new_provider();
  if (!provider.p) return;
  // Loads a good picture first, so the null pointers are the only reason left for a refusal.
  CHECK_HR(S_OK, initialize_with_bytes(provider.p, bytes_of(project_with_png(quadrant_image(8, 8)))));
  HBITMAP bitmap = nullptr;
  WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
  CHECK_HR(E_POINTER, provider->GetThumbnail(256, nullptr, &alpha));
  CHECK_HR(E_POINTER, provider->GetThumbnail(256, &bitmap, nullptr));
}

// ------------------------------------------------------ threads

WINE_TEST(ProvidersWorkOnManyThreadsAtOnce) {
  const std::vector<std::uint8_t> file = bytes_of(project_with_png(quadrant_image(64, 32)));
  Ref<IClassFactory> factory;
  factory.p = new_factory();
  if (!factory.p) return;
  // One provider made here and used on another thread, plus several threads
  // making and dropping their own through the one factory.
  Ref<IThumbnailProvider> shared;
  CHECK_HR(S_OK, factory->CreateInstance(nullptr, kIidThumbnailProvider, shared.out()));
  std::vector<std::thread> threads;
  // One slot for each thread, so the counters need no lock; they are read only after the joins.
  std::vector<int> successes(6, 0);
  for (int t = 0; t < 6; ++t) {
    // t is copied because the loop goes on changing it. The rest is captured by reference and
    // stays alive, since the threads are joined before the function ends.
    threads.emplace_back([&, t] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int i = 0; i < 15; ++i) {
        IThumbnailProvider* provider = nullptr;
        // Only thread 0 uses the shared provider, so calls on one object do not overlap and are
        // not answered with ERROR_BUSY. Its AddRef is matched by the Release at the end of each
        // round.
        if (t == 0) {
          provider = shared.p;
          provider->AddRef();
        } else if (FAILED(
                       factory->CreateInstance(nullptr, kIidThumbnailProvider, reinterpret_cast<void**>(&provider)))) {
          continue;
        }
        HBITMAP bitmap = nullptr;
        WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
        if (SUCCEEDED(initialize_with_bytes(provider, file)) &&
            SUCCEEDED(provider->GetThumbnail(32, &bitmap, &alpha)) && pixels_of(bitmap).width == 32)
          ++successes[t];
        if (bitmap) DeleteObject(bitmap);
        provider->Release();
      }
      CoUninitialize();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 6; ++t) CHECK(successes[t] == 15);
  // The shared provider is the only one left, which keeps the server in use. It is released by
  // hand to see the count drop, then set to null so that Ref does not release it again.
  CHECK_HR(S_FALSE, server().can_unload_now());
  shared.p->Release();
  shared.p = nullptr;
  CHECK_HR(S_OK, server().can_unload_now());
}

// ------------------------------------------------------ activation by COM

bool set_registry_text(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  // The size is in bytes and includes the terminating null: "Both" is (4 + 1) * 2 = 10. The call
  // creates a missing key, and a null name sets the key's default value.
  return RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

WINE_TEST(ComLoadsTheServerFromItsRegistration) {
  // What an installer writes (the DLL registers nothing itself): the class
  // with its in-process server and threading model, and the thumbnail
  // handler of both project file extensions. The prefix is this run's own.
  const std::wstring clsid = L"{CF033253-7292-4F23-9599-8DB4B874485E}";
  const std::wstring server_key = L"CLSID\\" + clsid + L"\\InprocServer32";
  CHECK(set_registry_text(HKEY_CLASSES_ROOT, server_key, nullptr, directory_of_this_program() + L"kolve_shellext.dll"));
  // "Both" lets COM create the object directly in the caller's apartment, whether single-threaded
  // or multithreaded, so the lambda below is run once from each kind.
  CHECK(set_registry_text(HKEY_CLASSES_ROOT, server_key, L"ThreadingModel", L"Both"));
  for (const wchar_t* extension : {L".kol", L".kolve"})
    CHECK(set_registry_text(HKEY_CLASSES_ROOT,
                            std::wstring(extension) + L"\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}", nullptr,
                            clsid));

  const std::vector<std::uint8_t> file = bytes_of(project_with_png(quadrant_image(40, 20)));
  const auto create_and_draw = [&](const char* where) {
    Ref<IThumbnailProvider> provider;
    CHECK_HR(S_OK,
             CoCreateInstance(kProviderClsid, nullptr, CLSCTX_INPROC_SERVER, kIidThumbnailProvider, provider.out()));
    if (!provider.p) {
      std::printf("  no provider on the %s thread\n", where);
      return;
    }
    CHECK_HR(S_OK, initialize_with_bytes(provider.p, file));
    Bitmap bitmap;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    CHECK_HR(S_OK, provider->GetThumbnail(20, &bitmap.handle, &alpha));
    const BitmapPixels got = pixels_of(bitmap.handle);
    // 40 by 20 fitted to an edge of 20 gives a height of 20 * 20 / 40 = 10.
    CHECK(got.width == 20 && got.height == 10);
  };
  create_and_draw("multithreaded");
  std::thread sta([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    create_and_draw("single-threaded");
    CoUninitialize();
  });
  sta.join();
  // COM loads the DLL from the same path as wmain did, so both share one module and one object
  // count, and this export sees the providers that COM created.
  CHECK_HR(S_OK, server().can_unload_now());
}

}  // namespace

// Returns 2 when the DLL or an export cannot be loaded, otherwise the result of run_all_tests.
// This thread stays in the multithreaded apartment throughout, which the apartment test relies on.
int wmain() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const std::wstring dll = directory_of_this_program() + L"kolve_shellext.dll";
  server().module = LoadLibraryW(dll.c_str());
  if (!server().module) {
    std::printf("cannot load %ls (error %lu)\n", dll.c_str(), GetLastError());
    return 2;
  }
  // The step through void* avoids the warning some compilers give for a direct cast between
  // unrelated function types.
  server().get_class_object =
      reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(server().module, "DllGetClassObject")));
  server().can_unload_now =
      reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(server().module, "DllCanUnloadNow")));
  if (!server().get_class_object || !server().can_unload_now) {
    std::printf("the DLL lacks its exports\n");
    return 2;
  }
  const int result = run_all_tests();
  // The DLL is unloaded only when it reports no live objects or locks; otherwise a leaked object
  // would be left pointing at code that is gone.
  if (server().can_unload_now() == S_OK) FreeLibrary(server().module);
  CoUninitialize();
  return result;
}
