#pragma once
// The system's free-threaded marshaler aggregated into one of our objects,
// made on the first request for IMarshal. It lets interface pointers to the
// object pass between apartments without proxies.

#include <objbase.h>

#include <atomic>

namespace kolve::shellext {

class FreeThreadedMarshaler {
 public:
  FreeThreadedMarshaler() = default;
  FreeThreadedMarshaler(const FreeThreadedMarshaler&) = delete;
  FreeThreadedMarshaler& operator=(const FreeThreadedMarshaler&) = delete;
  ~FreeThreadedMarshaler();

  // IMarshal of the marshaler for `outer` (the object's identity) into ppv.
  HRESULT query_marshal(IUnknown* outer, void** ppv);

 private:
  std::atomic<IUnknown*> inner_{nullptr};
};

}  // namespace kolve::shellext
