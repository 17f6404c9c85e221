#pragma once
// A stream over bytes in memory that hands them out in small pieces (short
// reads answer S_FALSE, as many real streams do) and can be told to fail
// after a number of bytes. Only Read does anything.

#include <objidl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace kolve::shellext::testing {

class PieceStream final : public IStream {
 public:
  PieceStream(std::vector<std::uint8_t> data, ULONG piece, std::size_t fail_after = SIZE_MAX,
              HRESULT failure = E_ACCESSDENIED)
      : data_(std::move(data)), piece_(piece), fail_after_(fail_after), failure_(failure) {}

  ULONG references() const { return references_; }
  // Called before each read (a stream that calls back into its reader).
  std::function<void()> before_read;
  std::size_t reads() const { return reads_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream)) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Owned by the test, never deleted through COM.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG capacity, ULONG* delivered) override {
    ++reads_;
    if (before_read) before_read();
    if (delivered) *delivered = 0;
    if (position_ >= fail_after_) return failure_;
    const std::size_t n = std::min<std::size_t>({piece_, capacity, data_.size() - position_});
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    if (delivered) *delivered = static_cast<ULONG>(n);
    return n < capacity ? S_FALSE : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::vector<std::uint8_t> data_;
  ULONG piece_;
  std::size_t fail_after_;
  HRESULT failure_;
  std::size_t position_ = 0;
  std::atomic<ULONG> references_{1};
  std::size_t reads_ = 0;
};

}  // namespace kolve::shellext::testing
