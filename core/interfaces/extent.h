#pragma once
// IExtent: a pixel rectangle as a reference-counted component, so that it can
// be handed through interfaces and kept by more than one owner (the area an
// operation changed, the bounds of a shape, the selection extent, the
// rectangle to invalidate). Right and bottom are exclusive; the union and
// intersection rules are those of core/int_rect.h.
//
// Operations that combine with another extent read its rectangle through
// GetRect, so any implementation can be combined with any other.

#include "core/com_ptr.h"
#include "core/int_rect.h"

namespace mosaro {

class IExtent : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("4602b960-27e7-101b-8f22-04021c007002");

  // The rectangle becomes (0, 0, 0, 0).
  virtual void SetEmpty() = 0;
  virtual void SetRect(const IntRect& rect) = 0;
  virtual IntRect GetRect() const = 0;
  // right - left and bottom - top; negative for a reversed rectangle.
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  // A new extent holding the union of both.
  virtual ComPtr<IExtent> Union(const IExtent& other) const = 0;
  // A new extent holding the intersection, or an empty holder when the
  // rectangles do not overlap.
  virtual ComPtr<IExtent> Intersect(const IExtent& other) const = 0;
  // A new, independent extent with the same rectangle.
  virtual ComPtr<IExtent> Clone() const = 0;
  // In place; an empty intersection stores (0, 0, 0, 0).
  virtual void UnionWith(const IExtent& other) = 0;
  virtual void UnionWithRect(const IntRect& rect) = 0;
  virtual void IntersectWith(const IExtent& other) = 0;
  virtual void IntersectWithRect(const IntRect& rect) = 0;
  // right <= left or bottom <= top.
  virtual bool IsEmpty() const = 0;

 protected:
  ~IExtent() = default;
};

using CExtentPtr = ComPtr<IExtent>;

}  // namespace mosaro
