// The server's two exports. They are exported under the names COM looks for
// (DllGetClassObject, DllCanUnloadNow) by kolve_shellext.def; the ids arrive
// as pointers so that null ones can be answered.

#include <objbase.h>

#include <new>

#include "class_factory.hpp"
#include "guids.hpp"
#include "object_count.hpp"

using kolve::shellext::kThumbnailProviderClsid;
using kolve::shellext::object_count;
using kolve::shellext::same_guid;
using kolve::shellext::ThumbnailProviderFactory;

extern "C" HRESULT STDAPICALLTYPE kolve_dll_get_class_object(const CLSID* rclsid, const IID* riid, void** ppv) {
  if (!rclsid || !riid || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!same_guid(*rclsid, kThumbnailProviderClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ThumbnailProviderFactory();
  if (!factory) return E_OUTOFMEMORY;
  // The factory lives on only through the reference handed out.
  const HRESULT hr = factory->QueryInterface(*riid, ppv);
  factory->Release();
  return hr;
}

extern "C" HRESULT STDAPICALLTYPE kolve_dll_can_unload_now() { return object_count() == 0 ? S_OK : S_FALSE; }
