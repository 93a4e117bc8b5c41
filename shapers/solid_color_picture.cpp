/*
 * Answers pixel reads at any position from a single stored row of one colour. CSolidColor owns the
 * row and the colour; OpenAccess opens the row and wraps that access in a CSolidColorAccess, which
 * drops the y of each read and has the owner widen the row when a read reaches past its end. Each
 * change of colour or width ends in Fill, which repaints the whole row, so the row and the stored
 * colour agree. Image and filter requests bypass the row and build a constant from the colour.
 */
#include "shapers/solid_color_picture.h"

#include "core/com_object.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

class CSolidColor;

// Reads of any row answer the colour row; writes are ignored.
class CSolidColorAccess final : public CComObject<IPictAccess> {
 public:
  CSolidColorAccess(CSolidColor* owner, ComPtr<IPictAccess> inner);
  ~CSolidColorAccess() override;

  IPict* GetPicture() override;
  Guid GetKind() override { return inner_->GetKind(); }
  HRESULT ReadRun(std::uint8_t* buffer, std::int32_t x, std::int32_t, std::int32_t count) override {
    // The row must reach the end of the run, not just its start: x 5 and count 3 need a width of
    // 8. The caller's y is replaced by 0, the only row there is.
    return Widen(x + count) ? inner_->ReadRun(buffer, x, 0, count) : E_OUTOFMEMORY;
  }
  const std::uint8_t* GetPixelPointer(std::int32_t x, std::int32_t) override {
    return Widen(x + 1) ? inner_->GetPixelPointer(x, 0) : nullptr;
  }
  const std::uint8_t* GetRunPointer(std::int32_t x, std::int32_t, std::int32_t count) override {
    return Widen(x + count) ? inner_->GetRunPointer(x, 0, count) : nullptr;
  }
  std::uint8_t* GetRunPointerForWrite(std::int32_t, std::int32_t, std::int32_t) override { return nullptr; }
  // A run changed by pointer is put back to the colour.
  HRESULT EndRun() override;
  HRESULT WritePixel(const std::uint8_t*, std::int32_t, std::int32_t) override { return S_OK; }
  HRESULT WriteRun(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t) override { return S_OK; }
  HRESULT FillRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint8_t, std::uint8_t, std::uint8_t,
                   std::uint8_t) override {
    return S_OK;
  }
  HRESULT GetRgb(std::int32_t x, std::int32_t, std::uint8_t* rgb) override {
    return Widen(x + 1) ? inner_->GetRgb(x, 0, rgb) : E_OUTOFMEMORY;
  }

 private:
  bool Widen(std::int32_t width);

  // A bare pointer, but counted: the constructor adds a reference and the destructor releases it,
  // so the owner and its row outlive this access.
  CSolidColor* owner_;
  ComPtr<IPictAccess> inner_;
};

class CSolidColor final : public CComObject<CSolidColorPicture> {
 public:
  HRESULT SetColor(const RGBColor* color, std::uint8_t alpha) override {
    if (HRESULT status = Prepare(); !Succeeded(status)) return status;
    // A null colour leaves the stored one as it is, and alpha is then ignored. By the header's
    // formula, red 255 with alpha 128 is stored as (256 x 128) >> 8 = 128.
    if (color) {
      color_ = RGBAColor(color->red, color->green, color->blue, alpha);
      color_.Premultiply();
    }
    Fill();
    return S_OK;
  }
  RGBAColor GetColor() const override { return color_; }

  std::int32_t GetWidth() override { return -1; }
  std::int32_t GetHeight() override { return -1; }
  std::int32_t GetBytesPerPixel() override { return 4; }
  std::int32_t HasAlpha() override { return 1; }
  Guid GetKind() override { return kPictKindColor; }
  HRESULT OpenAccess(const Guid& id, std::int32_t mode, IPictAccess** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // The row must exist before an access is handed out, because Widen uses it without a null
    // check.
    if (HRESULT status = Prepare(); !Succeeded(status)) return status;
    ComPtr<IPictAccess> inner;
    if (HRESULT status = row_->OpenAccess(id, mode, inner.Out()); !Succeeded(status)) return status;
    *out = NewComObject<CSolidColorAccess>(this, std::move(inner));
    return S_OK;
  }
  // The row takes the width (height is always one row) and the colour.
  HRESULT SetSize(std::int32_t width, std::int32_t) override {
    if (HRESULT status = Prepare(); !Succeeded(status)) return status;
    if (!Succeeded(row_->SetSize(width, 1))) {
      // With the row put back to no width, a later Widen does not take it for wide enough and
      // tries the resize again.
      row_->SetSize(0, 0);
      return E_OUTOFMEMORY;
    }
    // The whole row is painted again, so the pixels gained by widening carry the colour before
    // anyone reads them.
    Fill();
    return S_OK;
  }
  HRESULT CopyFrom(std::int32_t, std::int32_t, std::int32_t, std::int32_t, IPict*, std::int32_t,
                   std::int32_t) override {
    return E_FAIL;
  }
  // The colour never changes under a holder: the copy is the picture itself.
  HRESULT Clone(IPict** out) override {
    if (!out) return E_INVALIDARG;
    // The caller receives a reference of its own and must release it like that of a real copy.
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT Crop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, IPict**) override { return E_FAIL; }
  // Unbounded: every rectangle is inside.
  std::int32_t ClipRect(std::int32_t*, std::int32_t*, std::int32_t* width, std::int32_t* height) override {
    // The rectangle is left untouched; 0 is answered only when the width or height pointer is
    // null.
    return width && height ? 1 : 0;
  }
  HRESULT GetImage(std::int32_t, std::int32_t, std::int32_t width, std::int32_t height, std::int32_t grey,
                   VXIMG* out) override {
    if (!out || width < 0 || height < 0) return E_INVALIDARG;
    // The grey form carries the alpha alone, as one channel; the colour form carries the
    // premultiplied channels with it.
    VXFilterPtr constant = grey ? NEWVXFCONST({width, height}, kVxGray, CSGRAY, VXPIXEL(color_.alpha))
                                : NEWVXFCONST({width, height}, kVxRgba, CSRGB,
                                              VXPIXEL(color_.red, color_.green, color_.blue, color_.alpha));
    if (!constant) return E_OUTOFMEMORY;
    try {
      *out = VXIMG(std::move(constant));
    } catch (const CMemoryException&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT CreateReadFilter(std::int32_t, std::int32_t, std::int32_t width, std::int32_t height, std::int32_t,
                           std::unique_ptr<VXFILTER>* out) override {
    if (!out || width < 0 || height < 0) return E_INVALIDARG;
    *out = NEWVXFCONST({width, height}, kVxRgba, CSRGB, VXPIXEL(color_.red, color_.green, color_.blue, color_.alpha));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT RenderFilter(std::unique_ptr<VXFILTER>, std::int32_t, std::int32_t, std::int32_t) override {
    return E_NOTIMPL;
  }
  HRESULT Draw(DrawTarget&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
               std::int32_t, std::int32_t) override {
    return E_NOTIMPL;
  }

  IPict* Row() const { return row_; }
  void Fill() {
    const std::int32_t width = row_->GetWidth();
    // A row that has not been read yet has no width, so SetColor then only stores the colour and
    // the first widening paints it.
    if (width <= 0) return;
    ComPtr<IPictAccess> access;
    if (Succeeded(row_->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out())))
      access->FillRect(0, 0, width, 1, color_.red, color_.green, color_.blue, color_.alpha);
  }

 private:
  HRESULT Prepare() {
    // Made on first need and kept from then on; it starts at 0 x 0 and grows through SetSize.
    if (row_) return S_OK;
    return CreatePicture(kPictKindColor, 0, 0, row_.Out());
  }

  ComPtr<IPict> row_;
  RGBAColor color_{0, 0, 0, 255};
};

CSolidColorAccess::CSolidColorAccess(CSolidColor* owner, ComPtr<IPictAccess> inner)
    : owner_(owner), inner_(std::move(inner)) {
  owner_->AddRef();
}

CSolidColorAccess::~CSolidColorAccess() { owner_->Release(); }

// Answers the unbounded picture, not the row behind it, with a reference added for the caller.
IPict* CSolidColorAccess::GetPicture() {
  owner_->AddRef();
  return owner_;
}

HRESULT CSolidColorAccess::EndRun() {
  owner_->Fill();
  return S_OK;
}

bool CSolidColorAccess::Widen(std::int32_t width) {
  // The row only grows here: after a read up to 200, one up to 50 finds it wide enough and costs
  // no resize or repaint.
  if (owner_->Row()->GetWidth() >= width) return true;
  return Succeeded(owner_->SetSize(width, 1));
}

}  // namespace

ComPtr<CSolidColorPicture> CreateSolidColorPicture() {
  return ComPtr<CSolidColorPicture>(static_cast<CSolidColorPicture*>(NewComObject<CSolidColor>()));
}

}  // namespace mosaro
