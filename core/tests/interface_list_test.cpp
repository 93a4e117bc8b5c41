/*
 * Checks who holds references in the interface list: AddHead takes one, RemoveHead passes it to
 * the caller, and the list's destructor drops those still inside. Tagged objects make this visible
 * by appending their tag to the global g_destroyed when they die, which the fixture clears before
 * each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/com_object.h"
#include "core/interface_list.h"

namespace mosaro {
namespace {

class ITagged : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("11111111-0000-0000-0000-0000000000aa");
  virtual int Tag() const = 0;
};

std::vector<int> g_destroyed;

class Tagged final : public CComObject<ITagged> {
 public:
  explicit Tagged(int tag) : tag_(tag) {}
  ~Tagged() override { g_destroyed.push_back(tag_); }
  int Tag() const override { return tag_; }

 private:
  int tag_;
};

class InterfaceListTest : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed.clear(); }
};

TEST_F(InterfaceListTest, EntriesComeOutNewestFirstWithTheListsReference) {
  CInterfaceListPtr list(CreateInterfaceList());
  for (int tag : {1, 2, 3}) {
    ComPtr<ITagged> t(NewComObject<Tagged>(tag));
    list->AddHead(t.get());
  }
  EXPECT_TRUE(g_destroyed.empty());  // the list keeps references of its own
  EXPECT_EQ(list->GetCount(), 3);
  std::vector<int> order;
  while (list->GetCount() > 0) {
    // The temporary from RemoveHead dies at the end of this statement, after QueryAs took its own
    // reference, so t is then the sole owner.
    ComPtr<ITagged> t = QueryAs<ITagged>(list->RemoveHead().get());
    order.push_back(t->Tag());
    EXPECT_EQ(static_cast<Tagged*>(t.get())->RefCountForTesting(), 1);
  }
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(g_destroyed, (std::vector<int>{3, 2, 1}));
  // An empty list answers null instead of throwing.
  EXPECT_FALSE(list->RemoveHead());
}

TEST_F(InterfaceListTest, DestroyingTheListReleasesEachEntryOnceFromTheHead) {
  ComPtr<ITagged> kept(NewComObject<Tagged>(9));
  {
    CInterfaceListPtr list(CreateInterfaceList());
    for (int tag : {1, 2}) {
      ComPtr<ITagged> t(NewComObject<Tagged>(tag));
      list->AddHead(t.get());
    }
    // kept becomes the head, yet its tag stays out of g_destroyed because the test's own reference
    // outlives the list.
    list->AddHead(kept.get());
    EXPECT_EQ(static_cast<Tagged*>(kept.get())->RefCountForTesting(), 2);
  }
  EXPECT_EQ(g_destroyed, (std::vector<int>{2, 1}));
  EXPECT_EQ(static_cast<Tagged*>(kept.get())->RefCountForTesting(), 1);
}

TEST_F(InterfaceListTest, FlagIsSetOnceAndAnswersItsId) {
  CInterfaceListPtr list(CreateInterfaceList());
  EXPECT_FALSE(list->GetFlag());
  list->SetFlag();
  // A second call must not switch it back.
  list->SetFlag();
  EXPECT_TRUE(list->GetFlag());
  EXPECT_TRUE(QueryAs<IInterfaceList>(list.get()));
  EXPECT_EQ(IInterfaceList::kIid.ToString(), "79fa6bc0-27e0-101b-8f22-04021c007002");
}

}  // namespace
}  // namespace mosaro
