/*
 * Makes the marshaler on first use and shares it between threads through one atomic pointer, which
 * the destructor releases.
 */
#include "free_threaded_marshaler.hpp"

#include "guids.hpp"

namespace kolve::shellext {

FreeThreadedMarshaler::~FreeThreadedMarshaler() {
  if (IUnknown* inner = inner_.load(std::memory_order_acquire)) inner->Release();
}

HRESULT FreeThreadedMarshaler::query_marshal(IUnknown* outer, void** ppv) {
  IUnknown* inner = inner_.load(std::memory_order_acquire);
  if (!inner) {
    IUnknown* created = nullptr;
    const HRESULT hr = CoCreateFreeThreadedMarshaler(outer, &created);
    if (FAILED(hr) || !created) {
      *ppv = nullptr;
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    // Two threads may race to make it; the loser drops its own.
    if (inner_.compare_exchange_strong(inner, created, std::memory_order_acq_rel)) inner = created;
    else created->Release();
  }
  // After a lost race the failed exchange has loaded the winner's pointer into inner, so either
  // way the stored marshaler is asked.
  return inner->QueryInterface(kIidIMarshal, ppv);
}

}  // namespace kolve::shellext
