#pragma once
// The class factory of the thumbnail provider. Factories are not counted as
// live objects; only the providers they make and the server locks are.

#include <inspectable.h>
#include <unknwn.h>

#include <atomic>

#include "free_threaded_marshaler.hpp"

namespace kolve::shellext {

class ThumbnailProviderFactory final : public IInspectable, public IClassFactory {
 public:
  ThumbnailProviderFactory() = default;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IInspectable
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override;
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override;
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override;

  // IClassFactory
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~ThumbnailProviderFactory() = default;
  IUnknown* identity() { return static_cast<IInspectable*>(this); }

  std::atomic<ULONG> references_{1};
  FreeThreadedMarshaler marshaler_;
};

}  // namespace kolve::shellext
