#pragma once
// What both of our classes answer through IInspectable on their identity
// interface: no interface ids, an empty class name, base trust.

#include <inspectable.h>

#include "guids.hpp"

namespace kolve::shellext {

inline bool is_identity_iid(const GUID& riid) {
  return same_guid(riid, kIidIUnknown) || same_guid(riid, kIidIInspectable) || same_guid(riid, kIidIAgileObject);
}

inline HRESULT inspectable_get_iids(ULONG* count, IID** iids) {
  if (!count || !iids) return E_POINTER;
  *count = 0;
  *iids = nullptr;
  return S_OK;
}

inline HRESULT inspectable_get_runtime_class_name(HSTRING* name) {
  if (!name) return E_POINTER;
  *name = nullptr;  // the null HSTRING is the empty string
  return S_OK;
}

inline HRESULT inspectable_get_trust_level(TrustLevel* level) {
  if (!level) return E_POINTER;
  *level = BaseTrust;
  return S_OK;
}

}  // namespace kolve::shellext
