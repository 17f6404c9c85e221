/*
 * Creates thumbnail providers for COM and keeps the count of live objects in step with them. A
 * provider is counted here before it is made and taken off by its own destructor, while LockServer
 * moves the same count directly. The factory itself lives by a reference counter that starts at
 * one for its creator.
 */
#include "class_factory.hpp"

#include <new>

#include "identity_interface.hpp"
#include "object_count.hpp"
#include "thumbnail_provider.hpp"

namespace kolve::shellext {

HRESULT ThumbnailProviderFactory::QueryInterface(REFIID riid, void** ppv) {
  if (is_null_reference(riid) || !ppv) return E_POINTER;
  if (is_identity_iid(riid)) {
    *ppv = identity();
  } else if (same_guid(riid, kIidIClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
  } else if (same_guid(riid, kIidIMarshal)) {
    // Returns without AddRef, because the marshaler's QueryInterface has already added the
    // reference handed out.
    return marshaler_.query_marshal(identity(), ppv);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ThumbnailProviderFactory::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG ThumbnailProviderFactory::Release() {
  // The acquire and release order lets the thread that deletes the object see what other threads
  // wrote before dropping their references.
  const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT ThumbnailProviderFactory::GetIids(ULONG* count, IID** iids) { return inspectable_get_iids(count, iids); }
HRESULT ThumbnailProviderFactory::GetRuntimeClassName(HSTRING* name) {
  return inspectable_get_runtime_class_name(name);
}
HRESULT ThumbnailProviderFactory::GetTrustLevel(TrustLevel* level) { return inspectable_get_trust_level(level); }

HRESULT ThumbnailProviderFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  // Raised before the allocation; only when no provider exists to lower it in its destructor must
  // it be undone here.
  object_count_increment();
  auto* provider = new (std::nothrow) ThumbnailProvider();
  if (!provider) {
    object_count_decrement();
    if (ppv) *ppv = nullptr;
    return E_OUTOFMEMORY;
  }
  // When the query fails, this release destroys the provider again (and the
  // count goes back down with it).
  const HRESULT hr = provider->QueryInterface(riid, ppv);
  provider->Release();
  return hr;
}

HRESULT ThumbnailProviderFactory::LockServer(BOOL lock) {
  if (lock) object_count_increment();
  else object_count_decrement();
  return S_OK;
}

}  // namespace kolve::shellext
