/*
 * Serves a host in two steps: Initialize reads the whole stream into contents_, then GetThumbnail
 * extracts the embedded PNG from it and turns it into a bitmap. A borrow flag guards contents_,
 * exclusively while it is replaced and shared while it is read, and an overlapping call is refused
 * instead of waiting. Both entry points run their work inside guarded, which turns exceptions into
 * HRESULTs.
 */
#include "thumbnail_provider.hpp"

#include <new>
#include <optional>

#include "extract.hpp"
#include "identity_interface.hpp"
#include "object_count.hpp"
#include "stream_read.hpp"
#include "thumbnail_bitmap.hpp"

namespace kolve::shellext {
namespace {

// Answer of a call that overlaps another call on the same object, which the
// host never does.
const HRESULT kContentsInUse = HRESULT_FROM_WIN32(ERROR_BUSY);

// No exception may cross into the host.
template <class Body>
HRESULT guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

// Balances the increment made in the factory's CreateInstance before the provider was constructed.
ThumbnailProvider::~ThumbnailProvider() { object_count_decrement(); }

HRESULT ThumbnailProvider::QueryInterface(REFIID riid, void** ppv) {
  if (is_null_reference(riid) || !ppv) return E_POINTER;
  if (is_identity_iid(riid)) {
    *ppv = identity();
  } else if (same_guid(riid, kIidIThumbnailProvider)) {
    *ppv = static_cast<IThumbnailProvider*>(this);
  } else if (same_guid(riid, kIidIInitializeWithStream)) {
    *ppv = static_cast<IInitializeWithStream*>(this);
  } else if (same_guid(riid, kIidIMarshal)) {
    // The marshaler's QueryInterface adds the reference itself, so AddRef below must not run as
    // well.
    return marshaler_.query_marshal(identity(), ppv);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ThumbnailProvider::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG ThumbnailProvider::Release() {
  // Acquire and release order makes the other threads' earlier writes visible to the one that
  // deletes; left is a local, so it can still be returned afterwards.
  const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT ThumbnailProvider::GetIids(ULONG* count, IID** iids) { return inspectable_get_iids(count, iids); }
HRESULT ThumbnailProvider::GetRuntimeClassName(HSTRING* name) { return inspectable_get_runtime_class_name(name); }
HRESULT ThumbnailProvider::GetTrustLevel(TrustLevel* level) { return inspectable_get_trust_level(level); }

HRESULT ThumbnailProvider::Initialize(IStream* stream, DWORD) {
  return guarded([&] { return initialize(stream); });
}

HRESULT ThumbnailProvider::GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) {
  return guarded([&] { return get_thumbnail(cx, bitmap, alpha); });
}

HRESULT ThumbnailProvider::initialize(IStream* stream) {
  if (!stream) return E_POINTER;
  // Held until the function returns, so no extraction can run while the contents are swapped.
  const auto borrow = contents_in_use_.try_exclusive();
  if (!borrow) return kContentsInUse;
  // The stream is only borrowed for this call: read from its current
  // position to the end, neither kept nor released. A failed read leaves the
  // previous contents in place.
  StreamContents read = read_whole_stream([stream](std::uint8_t* chunk, std::uint32_t capacity) {
    ULONG delivered = 0;
    const HRESULT hr = stream->Read(chunk, capacity, &delivered);
    // The count is used only after a success; S_FALSE counts as one and may come with a last,
    // shorter chunk.
    return ChunkRead{hr, SUCCEEDED(hr) ? delivered : 0};
  });
  if (read.status < 0) return read.status;
  contents_ = std::move(read.bytes);
  return S_OK;
}

HRESULT ThumbnailProvider::get_thumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) {
  if (!bitmap || !alpha) return E_POINTER;
  *bitmap = nullptr;
  // Declared outside the block because it outlives the borrow: the extracted bytes are a vector of
  // their own, so the slower decoding runs without keeping contents_ borrowed.
  std::optional<std::vector<std::uint8_t>> png;
  {
    const auto borrow = contents_in_use_.try_shared();
    if (!borrow) return kContentsInUse;
    png = extract_thumbnail_png(contents_);
  }
  if (!png) return E_FAIL;
  HBITMAP made = nullptr;
  // Goes through a local, so the caller's bitmap stays null on failure and alpha is written only
  // on success.
  const HRESULT hr = make_thumbnail_bitmap(*png, cx, &made);
  if (FAILED(hr)) return hr;
  *bitmap = made;
  *alpha = WTSAT_ARGB;
  return S_OK;
}

}  // namespace kolve::shellext
