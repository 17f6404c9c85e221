/*
 * Builds a chain of WIC objects, from memory stream to decoder, frame, scaler and format
 * converter, and copies its end result into a new DIB section. Each stage draws on the one before
 * it, and ComPtr releases them all on every return. The bitmap is the one resource without such a
 * holder, so it is made last and deleted by hand if the copy fails.
 */
#include "thumbnail_bitmap.hpp"

#include <wincodec.h>

#include "com_ptr.hpp"
#include "guids.hpp"
#include "thumbnail_size.hpp"

namespace kolve::shellext {
namespace {

// A DIB section of the given size, rows from the top; its pixels in *bits.
HRESULT make_dib_section(PixelSize size, HBITMAP* bitmap, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(size.width);
  // A negative height makes the DIB top-down, matching the row order in which WIC delivers pixels.
  info.bmiHeader.biHeight = -static_cast<LONG>(size.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  *bits = nullptr;
  // Cleared so that an error left by an earlier call is not mistaken for the reason of this one;
  // if none is set, E_FAIL stands in.
  SetLastError(ERROR_SUCCESS);
  *bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
  if (!*bitmap) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  if (!*bits) {
    DeleteObject(*bitmap);
    *bitmap = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

HRESULT make_thumbnail_bitmap(const std::vector<std::uint8_t>& png, UINT edge, HBITMAP* bitmap) {
  *bitmap = nullptr;
  // InitializeFromMemory takes the length as a DWORD, so a longer size would be cut by the cast.
  if (png.size() > MAXDWORD) return E_OUTOFMEMORY;

  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(kClsidWicImagingFactory, nullptr, CLSCTX_INPROC_SERVER, kIidIWicImagingFactory,
                                factory.put_void());
  if (FAILED(hr)) return hr;

  ComPtr<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(stream.put()))) return hr;
  // The stream does not copy the bytes, so png must stay unchanged until the pixels have been
  // copied; the const_cast is only for the signature.
  if (FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()))))
    return hr;

  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.put())))
    return hr;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(0, frame.put()))) return hr;
  UINT width = 0, height = 0;
  if (FAILED(hr = frame->GetSize(&width, &height))) return hr;
  if (width == 0 || height == 0) return E_FAIL;

  const PixelSize size = fit_thumbnail_size({width, height}, edge);
  // The picture is never enlarged, so this only trips for PNGs whose pixels
  // would not fit one buffer anyway.
  const std::uint64_t stride = std::uint64_t(size.width) * 4;
  // Computed in 64 bits so that the product cannot wrap before the check. A picture of 256 by 144
  // has a stride of 1024 and needs 147456 bytes.
  const std::uint64_t buffer_size = stride * size.height;
  if (buffer_size > MAXDWORD) return E_OUTOFMEMORY;

  ComPtr<IWICBitmapScaler> scaler;
  if (FAILED(hr = factory->CreateBitmapScaler(scaler.put()))) return hr;
  if (FAILED(hr = scaler->Initialize(frame.get(), size.width, size.height, WICBitmapInterpolationModeFant))) return hr;

  ComPtr<IWICFormatConverter> converter;
  if (FAILED(hr = factory->CreateFormatConverter(converter.put()))) return hr;
  if (FAILED(hr = converter->Initialize(scaler.get(), kWicPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom)))
    return hr;

  HBITMAP made = nullptr;
  void* bits = nullptr;
  if (FAILED(hr = make_dib_section(size, &made, &bits))) return hr;
  // The null rectangle asks for the whole picture. Four bytes per pixel already end each row on
  // the DWORD boundary a DIB needs, so the stride has no padding.
  hr = converter->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(buffer_size),
                             static_cast<BYTE*>(bits));
  if (FAILED(hr)) {
    DeleteObject(made);
    return hr;
  }
  *bitmap = made;
  return S_OK;
}

}  // namespace kolve::shellext
