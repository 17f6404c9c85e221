#pragma once
// The thumbnail object Explorer makes for each project file: it keeps the
// bytes of the stream it is initialised with and draws the file's embedded
// PNG as a bitmap on request.

#include <inspectable.h>
#include <propsys.h>
#include <thumbcache.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "borrow_flag.hpp"
#include "free_threaded_marshaler.hpp"

namespace kolve::shellext {

class ThumbnailProvider final : public IInspectable, public IThumbnailProvider, public IInitializeWithStream {
 public:
  ThumbnailProvider() = default;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IInspectable
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override;
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override;
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override;

  // IInitializeWithStream
  HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD mode) override;

  // IThumbnailProvider
  HRESULT STDMETHODCALLTYPE GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override;

 private:
  ~ThumbnailProvider();
  IUnknown* identity() { return static_cast<IInspectable*>(this); }
  HRESULT initialize(IStream* stream);
  HRESULT get_thumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha);

  std::atomic<ULONG> references_{1};
  FreeThreadedMarshaler marshaler_;
  BorrowFlag contents_in_use_;
  std::vector<std::uint8_t> contents_;
};

}  // namespace kolve::shellext
