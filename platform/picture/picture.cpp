/*
 * Keeps pictures of one or four bytes a pixel in shared image-engine images, and converts, copies,
 * crops, renders and draws them. The factories at the end check kind and size and build a
 * CPicture; callers then work on it as a whole or open a CPictAccess, which reads and writes runs
 * of pixels in place. Copies, fills and rendering clip their rectangles first, and pixels change
 * kind through ConvertPictPixels. Row loops that write detach the image before they start, so
 * clones and snapshots keep their old bytes.
 */
#include "platform/picture/picture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/com_object.h"
#include "core/exceptions.h"
#include "platform/imaging/filters.h"
#include "platform/picture/draw_target.h"

namespace mosaro {
namespace {

struct Rect {
  std::int32_t x, y, w, h;
};

// Clips r to a picture of w x h; false when nothing is left.
bool Clip(Rect& r, std::int32_t w, std::int32_t h) {
  // The far edges are summed in 64 bits, since x + w can pass the 32-bit range before min brings
  // it down. With w = 8, {-3, 0, 10, 5} gives x0 = 0 and x1 = 7, so 7 columns are left; {12, 0, 4,
  // 4} gives x1 = 8 below x0 = 12, and the max below makes that 0 instead of -4.
  std::int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  std::int32_t x1 = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{r.x} + r.w, w));
  std::int32_t y1 = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{r.y} + r.h, h));
  r = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  return r.w > 0 && r.h > 0;
}

// Runs body and passes its result on. Both memory exceptions become E_OUTOFMEMORY; other
// exceptions go through to the caller. Pixels that body has already written stay written.
HRESULT Guarded(auto&& body) {
  try {
    return body();
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

class CPicture;

// Access to the pixels of one picture. It keeps no buffer: its pointers lead straight into the
// picture's image, so EndRun has nothing to commit.
class CPictAccess final : public CComObject<IPictAccess> {
 public:
  CPictAccess(CPicture* picture, std::int32_t mode);
  IPict* GetPicture() override;
  Guid GetKind() override;
  HRESULT ReadRun(std::uint8_t* buffer, std::int32_t x, std::int32_t y, std::int32_t count) override;
  const std::uint8_t* GetPixelPointer(std::int32_t x, std::int32_t y) override { return GetRunPointer(x, y, 1); }
  const std::uint8_t* GetRunPointer(std::int32_t x, std::int32_t y, std::int32_t count) override;
  std::uint8_t* GetRunPointerForWrite(std::int32_t x, std::int32_t y, std::int32_t count) override;
  HRESULT EndRun() override { return S_OK; }
  HRESULT WritePixel(const std::uint8_t* value, std::int32_t x, std::int32_t y) override { return WriteRun(value, x, y, 1); }
  HRESULT WriteRun(const std::uint8_t* bytes, std::int32_t x, std::int32_t y, std::int32_t count) override;
  HRESULT FillRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint8_t red,
                   std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) override;
  HRESULT GetRgb(std::int32_t x, std::int32_t y, std::uint8_t* rgb) override;

 private:
  bool Inside(std::int32_t x, std::int32_t y, std::int32_t count) const;
  // The reference keeps the picture alive while the access is in use; picture_ is the same object
  // by its concrete type, needed for Bpp and Image.
  ComPtr<IPict> owner_;
  CPicture* picture_;
  std::int32_t mode_;
};

// A kind and an image that must agree: four-byte pixels for the colour kind, one byte for the
// others. Bpp asks the image while HasAlpha and the conversions ask kind_, so whatever replaces
// image_ has to keep its pixel type.
class CPicture final : public CComObject<IPict, IPictImage> {
 public:
  CPicture(const Guid& kind, VXIMG image) : kind_(kind), image_(std::move(image)) {}

  std::int32_t GetWidth() override { return image_.GetSize().x; }
  std::int32_t GetHeight() override { return image_.GetSize().y; }
  std::int32_t GetBytesPerPixel() override { return Bpp(); }
  std::int32_t HasAlpha() override { return kind_ == kPictKindColor ? 1 : 0; }
  Guid GetKind() override { return kind_; }

  HRESULT OpenAccess(const Guid& id, std::int32_t mode, IPictAccess** out) override {
    *out = nullptr;
    if (mode != kPictAccessRead && mode != kPictAccessWrite) return E_INVALIDARG;
    // kPictAccessRgb opens a picture of any kind, and one-byte kinds stand in for each other, so a
    // gray picture opens as a matte. The id is only a check: the access is not told it, and its
    // runs keep the picture's own layout.
    bool fits = id == kPictAccessRgb || id == kind_ || (Bpp() == 1 && PictKindBytes(id) == 1);
    if (!fits) return E_NOINTERFACE;
    return Guarded([&] {
      *out = NewComObject<CPictAccess>(this, mode);
      return S_OK;
    });
  }

  HRESULT SetSize(std::int32_t width, std::int32_t height) override {
    if (width < 0 || height < 0) return E_INVALIDARG;
    return Guarded([&] {
      // The new image is complete before it replaces the old one, so a memory exception on the way
      // leaves the picture at its former size.
      VXIMG grown(NEWVXFREAD(image_, VXOFFSETORIGIN, {width, height}));
      image_ = grown;
      return S_OK;
    });
  }

  HRESULT CopyFrom(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict* source,
                   std::int32_t sx, std::int32_t sy) override {
    if (!source) return E_INVALIDARG;
    // A copy within this picture reads from a snapshot that shares the pixels.
    ComPtr<IPict> snapshot;
    // Without the snapshot, moving a picture's content down by one row would read rows the loop
    // has just overwritten. Detach below splits the two images, and the snapshot keeps the old
    // pixels.
    if (source == static_cast<IPict*>(this)) {
      if (HRESULT hr = Clone(snapshot.Out()); Failed(hr)) return hr;
      source = snapshot.get();
    }
    // Clip against both pictures, moving the other corner along.
    Rect d{x, y, width, height};
    Rect s{sx, sy, width, height};
    Rect dc = d;
    // The result needs no test: an empty rectangle carries its zero size into the second Clip,
    // which then returns false.
    Clip(dc, GetWidth(), GetHeight());
    s = {sx + dc.x - x, sy + dc.y - y, dc.w, dc.h};
    Rect sc = s;
    if (!Clip(sc, source->GetWidth(), source->GetHeight())) return S_OK;
    // Example for x: 5 columns from sx = -1 to x = 8, in a picture 10 wide. The first clip leaves
    // dc.x = 8, w = 2 and s.x = -1; the second gives sc.x = 0, w = 1; so dc.x becomes 8 + 0 + 1 =
    // 9.
    dc = {dc.x + sc.x - s.x, dc.y + sc.y - s.y, sc.w, sc.h};
    ComPtr<IPictAccess> from;
    if (HRESULT hr = source->OpenAccess(source->GetKind(), kPictAccessRead, from.Out()); Failed(hr)) return hr;
    return Guarded([&] {
      Guid from_kind = source->GetKind();
      image_.Detach();
      std::vector<std::uint8_t> row;
      for (std::int32_t j = 0; j < sc.h; ++j) {
        const std::uint8_t* src = from->GetRunPointer(sc.x, sc.y + j, sc.w);
        // A source that gives no direct pointer has its run copied into row, sized by the source's
        // bytes per pixel because the conversion comes after.
        if (!src) {
          row.resize(static_cast<std::size_t>(sc.w) * static_cast<std::size_t>(source->GetBytesPerPixel()));
          from->ReadRun(row.data(), sc.x, sc.y + j, sc.w);
          src = row.data();
        }
        ConvertPictPixels(from_kind, src, kind_, image_.MutableRow(dc.y + j) + dc.x * Bpp(), sc.w);
      }
      return S_OK;
    });
  }

  HRESULT Clone(IPict** out) override {
    return Guarded([&] {
      *out = NewComObject<CPicture>(kind_, image_);
      return S_OK;
    });
  }

  HRESULT Crop(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict** out) override {
    *out = nullptr;
    // The result can be smaller than asked, and the caller is not told: 10 columns from x = 6 of a
    // picture 8 wide give a picture 2 wide.
    Rect r{x, y, width, height};
    Clip(r, GetWidth(), GetHeight());
    return Guarded([&] {
      // The whole picture shares its pixels until either side writes.
      const bool whole = r.x == 0 && r.y == 0 && r.w == GetWidth() && r.h == GetHeight();
      *out = whole ? NewComObject<CPicture>(kind_, image_)
                   : NewComObject<CPicture>(kind_, VXIMG(NEWVXFREAD(image_, {r.x, r.y}, {r.w, r.h})));
      return S_OK;
    });
  }

  std::int32_t ClipRect(std::int32_t* x, std::int32_t* y, std::int32_t* width, std::int32_t* height) override {
    Rect r{*x, *y, *width, *height};
    // The four values are overwritten even when nothing is left, at least one size then being 0.
    // Callers that clip against two pictures in turn can therefore test only the last result.
    bool left = Clip(r, GetWidth(), GetHeight());
    *x = r.x, *y = r.y, *width = r.w, *height = r.h;
    return left ? 1 : 0;
  }

  HRESULT GetImage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t grey,
                   VXIMG* out) override {
    if (!out || width < 0 || height < 0) return E_INVALIDARG;
    return Guarded([&] {
      // With grey set, a colour picture gives its alpha channel, not its luma, and places outside
      // the picture read as 0. A one-byte picture ignores grey and takes one of the other
      // branches, where a request for exactly the whole picture shares the pixels.
      if (grey && Bpp() == 4) {
        VXIMG alpha({width, height}, CSGRAY, kVxGray);
        alpha.Detach();
        for (std::int32_t j = 0; j < height; ++j) {
          std::uint8_t* dst = alpha.MutableRow(j);
          std::int32_t sy = y + j;
          for (std::int32_t i = 0; i < width; ++i) {
            std::int32_t sx = x + i;
            bool inside = sx >= 0 && sy >= 0 && sx < GetWidth() && sy < GetHeight();
            dst[i] = inside ? image_.Row(sy)[4 * sx + 3] : 0;
          }
        }
        *out = alpha;
      } else if (x == 0 && y == 0 && width == GetWidth() && height == GetHeight()) {
        *out = image_;
      } else {
        *out = VXIMG(NEWVXFREAD(image_, {x, y}, {width, height}));
      }
      return S_OK;
    });
  }

  HRESULT CreateReadFilter(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t,
                           std::unique_ptr<VXFILTER>* out) override {
    if (!out || width < 0 || height < 0) return E_INVALIDARG;
    *out = NEWVXFREAD(image_, {x, y}, {width, height});
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT RenderFilter(std::unique_ptr<VXFILTER> filter, std::int32_t x, std::int32_t y, std::int32_t flag) override {
    // The filter is taken by value, so it is used up even when the call fails.
    if (!filter) return E_INVALIDARG;
    return Guarded([&] { return Render(std::move(filter), x, y, flag); });
  }

  HRESULT Draw(DrawTarget& target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
               std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh) override {
    Rect s{sx, sy, sw, sh};
    if (!Clip(s, GetWidth(), GetHeight())) return S_OK;
    return Guarded([&] {
      // The view only borrows pixels, from image_ or from expanded, and expanded is freed on
      // return.
      PixelsView view{nullptr, s.w, s.h, image_.Stride()};
      std::vector<std::uint8_t> expanded;
      if (Bpp() == 4) {
        view.data = image_.Row(s.y) + 4 * s.x;
      } else {
        expanded.resize(static_cast<std::size_t>(s.w) * 4 * static_cast<std::size_t>(s.h));
        // The source kind is given as gray whatever kind_ is, so a matte or mask is drawn as
        // opaque grey: 128 becomes 128, 128, 128, 255. The widened rows are packed, hence the new
        // stride.
        for (std::int32_t j = 0; j < s.h; ++j)
          ConvertPictPixels(kPictKindGray, image_.Row(s.y + j) + s.x, kPictKindColor, &expanded[static_cast<std::size_t>(j) * s.w * 4], s.w);
        view.data = expanded.data();
        view.stride = static_cast<std::ptrdiff_t>(s.w) * 4;
      }
      target.DrawPixels(view, {x, y, width, height});
      return S_OK;
    });
  }

  HRESULT GetPictureImage(VXIMG* out) override {
    if (!out) return E_INVALIDARG;
    *out = image_;
    return S_OK;
  }
  std::int64_t GetImageBytes() override { return image_.ByteSize(); }

  std::int32_t Bpp() const { return image_.GetPixelType().GetCode() == 4 ? 4 : 1; }
  VXIMG& Image() { return image_; }

 private:
  HRESULT Render(VXFilterPtr filter, std::int32_t x, std::int32_t y, std::int32_t flag) {
    VXPIXTYP own = image_.GetPixelType();
    // Size and channel count are read here because the conversions below take the filter away.
    VXSIZE size = filter->SIZE();
    bool one_channel = filter->PIXTYP().GetCode() == 1 || filter->PIXTYP().GetCode() == 2;
    // The output as a grey or RGBA row source of this picture's kind.
    Guid from_kind = kPictKindColor;
    if (one_channel) {
      filter = NEWVXFCONVERT(std::move(filter), CSGRAY, kVxGray);
      // The flag matters only when the picture is colour: a value of 100 becomes 100, 100, 100,
      // 100 as a matte but 100, 100, 100, 255 as gray. Between one-byte kinds the bytes are copied
      // as they are.
      from_kind = flag ? kPictKindMatte : kPictKindGray;
    } else {
      filter = NEWVXFCONVERT(std::move(filter), CSRGB, kVxRgba);
    }
    if (!filter) return E_OUTOFMEMORY;
    // Output that covers the picture exactly, in its own pixel type, becomes the new image with no
    // row copies. Clones keep the old one.
    if (x == 0 && y == 0 && size == image_.GetSize() && filter->PIXTYP() == own) {
      image_ = std::move(filter);
      return S_OK;
    }
    Rect d{x, y, size.x, size.y};
    // Clipping comes before rendering, so a filter that falls wholly outside is never run.
    if (!Clip(d, GetWidth(), GetHeight())) return S_OK;
    // Rendered in full before image_ is touched, so a filter that reads this same picture sees its
    // old pixels.
    VXIMG rendered(std::move(filter));
    image_.Detach();
    for (std::int32_t j = 0; j < d.h; ++j) {
      // Skips what was clipped off at the top and left: with x = -3, d.x is 0 and reading starts
      // at column 3 of the output.
      const std::uint8_t* src = rendered.Row(d.y - y + j) + (d.x - x) * rendered.GetPixelType().BytesPerPixel();
      ConvertPictPixels(from_kind, src, kind_, image_.MutableRow(d.y + j) + d.x * Bpp(), d.w);
    }
    return S_OK;
  }

  Guid kind_;
  VXIMG image_;
};

CPictAccess::CPictAccess(CPicture* picture, std::int32_t mode)
    : owner_(ComPtr<IPict>::Share(picture)), picture_(picture), mode_(mode) {}

IPict* CPictAccess::GetPicture() { return owner_.AddRef(); }
Guid CPictAccess::GetKind() { return picture_->GetKind(); }

bool CPictAccess::Inside(std::int32_t x, std::int32_t y, std::int32_t count) const {
  // Written as width - x, since x + count could overflow. In a picture 8 wide, x = 6 allows a
  // count of up to 2; a count of 0 passes too.
  return x >= 0 && y >= 0 && count >= 0 && y < picture_->GetHeight() && count <= picture_->GetWidth() - x;
}

HRESULT CPictAccess::ReadRun(std::uint8_t* buffer, std::int32_t x, std::int32_t y, std::int32_t count) {
  const std::uint8_t* run = GetRunPointer(x, y, count);
  // Works in either mode. The buffer must hold count times the picture's own bytes per pixel,
  // whatever id the access was opened with.
  if (!run || !buffer) return E_INVALIDARG;
  std::memcpy(buffer, run, static_cast<std::size_t>(count) * static_cast<std::size_t>(picture_->Bpp()));
  return S_OK;
}

const std::uint8_t* CPictAccess::GetRunPointer(std::int32_t x, std::int32_t y, std::int32_t count) {
  if (!Inside(x, y, count)) return nullptr;
  // Worked out anew at each call, because SetSize and RenderFilter can replace the image. A
  // pointer from before such a call must not be used after it.
  return picture_->Image().Row(y) + x * picture_->Bpp();
}

std::uint8_t* CPictAccess::GetRunPointerForWrite(std::int32_t x, std::int32_t y, std::int32_t count) {
  // Null can mean a read-only access, a run out of range or, below, no memory for the picture's
  // own copy of the pixels.
  if (mode_ != kPictAccessWrite || !Inside(x, y, count)) return nullptr;
  try {
    return picture_->Image().MutableRow(y) + x * picture_->Bpp();
  } catch (const CMemoryException&) {
    return nullptr;
  }
}

HRESULT CPictAccess::WriteRun(const std::uint8_t* bytes, std::int32_t x, std::int32_t y, std::int32_t count) {
  if (!bytes || !Inside(x, y, count)) return E_INVALIDARG;
  std::uint8_t* run = GetRunPointerForWrite(x, y, count);
  // The range was tested above, so a null run leaves two causes, and the mode tells them apart.
  if (!run) return mode_ == kPictAccessWrite ? E_OUTOFMEMORY : E_FAIL;
  std::memcpy(run, bytes, static_cast<std::size_t>(count) * static_cast<std::size_t>(picture_->Bpp()));
  return S_OK;
}

HRESULT CPictAccess::FillRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                              std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
  if (mode_ != kPictAccessWrite) return E_FAIL;
  Rect r{x, y, width, height};
  if (!Clip(r, picture_->GetWidth(), picture_->GetHeight())) return S_OK;
  const std::uint8_t colour[4] = {red, green, blue, alpha};
  std::uint8_t value[4];
  // The colour is converted once for the whole fill: a gray picture gets its luma, a matte or mask
  // its alpha. For these only value[0] is set, and the block goes unused.
  ConvertPictPixels(kPictKindColor, colour, picture_->GetKind(), value, 1);
  const std::int32_t bpp = picture_->Bpp();
  return Guarded([&, r] {
    picture_->Image().Detach();
    // Four-byte pixels are written sixteen at a time from a block of them.
    std::uint8_t block[64];
    for (int i = 0; i < 16; ++i) std::memcpy(block + 4 * i, value, 4);
    const auto bytes = static_cast<std::size_t>(r.w) * static_cast<std::size_t>(bpp);
    for (std::int32_t j = 0; j < r.h; ++j) {
      std::uint8_t* run = picture_->Image().MutableRow(r.y + j) + r.x * bpp;
      if (bpp == 1) {
        std::memset(run, value[0], bytes);
        continue;
      }
      // A run 18 pixels wide has 72 bytes: one block of 64, then the last 8 from the block's
      // start, which fits because done stops on a pixel boundary.
      std::size_t done = 0;
      for (; done + sizeof block <= bytes; done += sizeof block) std::memcpy(run + done, block, sizeof block);
      std::memcpy(run + done, block, bytes - done);
    }
    return S_OK;
  });
}

HRESULT CPictAccess::GetRgb(std::int32_t x, std::int32_t y, std::uint8_t* rgb) {
  const std::uint8_t* p = GetPixelPointer(x, y);
  if (!p || !rgb) return E_INVALIDARG;
  // Colour bytes are given as stored, with the alpha left out and not divided out.
  if (picture_->Bpp() == 4)
    std::memcpy(rgb, p, 3);
  else
    rgb[0] = rgb[1] = rgb[2] = p[0];
  return S_OK;
}

}  // namespace

std::int32_t PictKindBytes(const Guid& kind) {
  if (kind == kPictKindColor) return 4;
  if (kind == kPictKindMatte || kind == kPictKindGray || kind == kPictKindMask) return 1;
  // The 0 also serves as the test for a valid kind in OpenAccess and the factories.
  return 0;
}

void ConvertPictPixels(const Guid& from, const std::uint8_t* src, const Guid& to, std::uint8_t* dst,
                       std::int32_t count) {
  bool from_colour = from == kPictKindColor, to_colour = to == kPictKindColor;
  // One-byte kinds are copied unchanged among themselves. src and dst must not overlap, as memcpy
  // is used.
  if (from_colour == to_colour) {
    std::memcpy(dst, src, static_cast<std::size_t>(count) * (from_colour ? 4u : 1u));
  } else if (from_colour) {
    if (to == kPictKindGray) {
      for (std::int32_t i = 0; i < count; ++i) dst[i] = VxLuma(src[4 * i], src[4 * i + 1], src[4 * i + 2]);
    } else {
      // Matte and mask take the alpha byte and ignore the colour.
      for (std::int32_t i = 0; i < count; ++i) dst[i] = src[4 * i + 3];
    }
  } else {
    bool grey = from == kPictKindGray;
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint8_t v = src[i];
      dst[4 * i] = dst[4 * i + 1] = dst[4 * i + 2] = v;
      // Gray becomes an opaque pixel; a matte or mask value fills all four bytes, which is white
      // premultiplied by that coverage.
      dst[4 * i + 3] = grey ? 255 : v;
    }
  }
}

namespace {

HRESULT MakePicture(const Guid& kind, std::int32_t width, std::int32_t height, bool cleared, IPict** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  std::int32_t bytes = PictKindBytes(kind);
  if (!bytes || width < 0 || height < 0) return E_INVALIDARG;
  return Guarded([&] {
    VXPIXTYP type = bytes == 4 ? kVxRgba : kVxGray;
    *out = cleared ? NewComObject<CPicture>(kind, VXIMG({width, height}, type.ColorSpace(), type))
                   : NewComObject<CPicture>(kind, VXIMG({width, height}, type.ColorSpace(), type, VXIMG::Uncleared{}));
    return S_OK;
  });
}

}  // namespace

HRESULT CreatePicture(const Guid& kind, std::int32_t width, std::int32_t height, IPict** out) {
  return MakePicture(kind, width, height, true, out);
}

HRESULT CreatePictureForOverwrite(const Guid& kind, std::int32_t width, std::int32_t height, IPict** out) {
  return MakePicture(kind, width, height, false, out);
}

HRESULT CreatePictureFromImage(const Guid& kind, const VXIMG& image, IPict** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  std::int32_t bytes = PictKindBytes(kind);
  int code = image.GetPixelType().GetCode();
  // Keeps the rule Bpp depends on: a colour picture holds type 4, the rest type 2.
  if (!bytes || code != (bytes == 4 ? 4 : 2)) return E_INVALIDARG;
  return Guarded([&] {
    *out = NewComObject<CPicture>(kind, image);
    return S_OK;
  });
}

}  // namespace mosaro
