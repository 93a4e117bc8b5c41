/*
 * Wraps one IntRect as a counted, changeable object. Union, Intersect and Clone leave it alone and
 * build a new extent, while the With forms overwrite the held rectangle.
 */
#include "core/extent.h"

#include "core/com_object.h"

namespace mosaro {
namespace {

class CExtent final : public CComObject<IExtent> {
 public:
  explicit CExtent(const IntRect& rect) : rect_(rect) {}

  void SetEmpty() override { rect_ = {}; }
  void SetRect(const IntRect& rect) override { rect_ = rect; }
  IntRect GetRect() const override { return rect_; }
  // The rectangle is stored as given, so a reversed one yields a negative size: left 10, right 4
  // gives -6.
  std::int32_t Width() const override { return rect_.Width(); }
  std::int32_t Height() const override { return rect_.Height(); }
  CExtentPtr Union(const IExtent& other) const override {
    return CExtentPtr(CreateExtent(UnionRect(rect_, other.GetRect())));
  }
  // No overlap gives a null pointer, so test the result before use; IntersectWith instead leaves
  // (0, 0, 0, 0).
  CExtentPtr Intersect(const IExtent& other) const override {
    const IntRect r = IntersectRect(rect_, other.GetRect());
    return r.IsEmpty() ? CExtentPtr() : CExtentPtr(CreateExtent(r));
  }
  CExtentPtr Clone() const override { return CExtentPtr(CreateExtent(rect_)); }
  void UnionWith(const IExtent& other) override { UnionWithRect(other.GetRect()); }
  // An empty rect changes nothing unless the held one is empty too.
  void UnionWithRect(const IntRect& rect) override { rect_ = UnionRect(rect_, rect); }
  void IntersectWith(const IExtent& other) override { IntersectWithRect(other.GetRect()); }
  void IntersectWithRect(const IntRect& rect) override { rect_ = IntersectRect(rect_, rect); }
  bool IsEmpty() const override { return rect_.IsEmpty(); }

 private:
  IntRect rect_;
};

}  // namespace

IExtent* CreateExtent() { return CreateExtent(IntRect{}); }

IExtent* CreateExtent(const IntRect& rect) { return NewComObject<CExtent>(rect); }

}  // namespace mosaro
