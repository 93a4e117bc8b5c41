/*
 * Checks object lifetime, interface queries, smart holders, aggregation, the mapping from status
 * codes to exceptions, and Guid text and byte forms. The lifetime tests use two small classes
 * whose destructors and final callback raise global counters, which the fixture resets before each
 * test. Comparing those counters with the reference count shows when a reference is taken or
 * dropped and that each object dies exactly once.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/com_object.h"
#include "core/com_ptr.h"

namespace mosaro {
namespace {

// IFirst and ISecond each derive from IUnknown, so an object implementing both can be reached
// through two different IUnknown bases. The identity test depends on that.
class IFirst : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("11111111-0000-0000-0000-000000000001");
  virtual int First() = 0;
};
class ISecond : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("11111111-0000-0000-0000-000000000002");
  virtual int Second() = 0;
};

int g_destroyed = 0;
// Counts calls of the callback that Both passes to its base, apart from the destructor count.
int g_final_calls = 0;

class Both : public CComObject<IFirst, ISecond> {
 public:
  Both() : CComObject([] { ++g_final_calls; }) {}
  ~Both() override { ++g_destroyed; }
  int First() override { return 1; }
  int Second() override { return 2; }
};

// Can live alone or as part of an outer object. It shares g_destroyed with Both, so a test using
// both classes must know which one died.
class Part : public CComAggObject<ISecond> {
 public:
  using CComAggObject::CComAggObject;
  ~Part() override { ++g_destroyed; }
  int Second() override { return 22; }
};

class ComObjectTest : public ::testing::Test {
 protected:
  // The counters are globals and would otherwise carry over from the test before.
  void SetUp() override { g_destroyed = g_final_calls = 0; }
};

TEST_F(ComObjectTest, FactoryHandsOutOneReferenceAndLastReleaseDestroysOnce) {
  // A raw pointer is used so that no holder adds or drops references behind the checks.
  Both* b = NewComObject<Both>();
  EXPECT_EQ(b->RefCountForTesting(), 1);
  EXPECT_EQ(b->AddRef(), 2);
  EXPECT_EQ(b->Release(), 1);
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(b->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(g_final_calls, 1);
}

TEST_F(ComObjectTest, UnknownIdentityIsTheSameThroughEveryInterface) {
  ComPtr<IFirst> first(NewComObject<Both>());
  ComPtr<ISecond> second = QueryAs<ISecond>(first.get());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Second(), 2);
  CUnknownPtr u1 = QueryAs<IUnknown>(first.get());
  CUnknownPtr u2 = QueryAs<IUnknown>(second.get());
  // Asking for IUnknown must give one address whichever interface was asked, since comparing those
  // pointers is how COM tells whether two interfaces belong to one object.
  EXPECT_EQ(u1.get(), u2.get());
  // One reference each for first, second, u1 and u2.
  EXPECT_EQ(static_cast<Both*>(first.get())->RefCountForTesting(), 4);
}

TEST_F(ComObjectTest, UnknownIdGivesNullAndNoInterface) {
  ComPtr<IFirst> first(NewComObject<Both>());
  // Starts non-null so that the test can see the failed query overwrite it.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(first->QueryInterface(Guid::FromText("22222222-0000-0000-0000-000000000000"), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // A failed query must not leave a reference behind.
  EXPECT_EQ(static_cast<Both*>(first.get())->RefCountForTesting(), 1);
}

TEST_F(ComObjectTest, HolderReleasesWhenAnExceptionUnwindsPastIt) {
  try {
    // The throw skips the rest of the block, so only the holder's destructor can release the
    // object.
    ComPtr<IFirst> held(NewComObject<Both>());
    throw CUserException();
  } catch (const CUserException&) {
  }
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComObjectTest, HolderAssignmentReleasesTheFirstBeforeKeepingTheSecond) {
  ComPtr<IFirst> held(NewComObject<Both>());
  held.Reset(NewComObject<Both>());
  EXPECT_EQ(g_destroyed, 1);
  held.Reset(held.get());  // the same pointer: nothing released
  EXPECT_EQ(g_destroyed, 1);
  held = nullptr;
  EXPECT_EQ(g_destroyed, 2);
}

// A factory or a query through a holder that still holds a reference: the old
// one is released, the new one adopted.
TEST_F(ComObjectTest, OutParametersReleaseWhatTheHolderHeld) {
  ComPtr<IFirst> held(NewComObject<Both>());
  Both* second = NewComObject<Both>();
  *held.Out() = second;
  // Calling Out() releases the first object before the new pointer is written; without that the
  // object would leak.
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(held.get(), second);
  // Holds a third object, so that OutVoid() has something to release.
  ComPtr<ISecond> other(NewComObject<Both>());
  EXPECT_EQ(second->QueryInterface(IidOf<ISecond>(), other.OutVoid()), S_OK);
  EXPECT_EQ(g_destroyed, 2);
  // One reference is held by held and one by other, through different interfaces.
  EXPECT_EQ(second->RefCountForTesting(), 2);
  held = nullptr;
  other = nullptr;
  EXPECT_EQ(g_destroyed, 3);
}

// Two holders of one object each own a reference: moving one onto the other
// leaves one reference, not two.
TEST_F(ComObjectTest, MovingAHolderOntoOneOfTheSameObjectKeepsOneReference) {
  Both* object = NewComObject<Both>();
  ComPtr<IFirst> held(object);
  // Share adds a reference, so the count is now 2, while the constructor above adopted the
  // factory's one.
  ComPtr<IFirst> other = ComPtr<IFirst>::Share(object);
  // The moved holder's reference replaces the one held had, which must be released even though the
  // pointers are equal. Skipping the assignment as a self-assignment would leave the count at 2.
  held = std::move(other);
  EXPECT_FALSE(other);
  EXPECT_EQ(object->RefCountForTesting(), 1);
  held = nullptr;
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComObjectTest, AddRefBeforeReturningLeavesTheCallerTheOnlyReference) {
  IFirst* returned = nullptr;
  {
    ComPtr<IFirst> held(NewComObject<Both>());
    // The holder's AddRef returns the pointer with one more reference, which outlives the holder
    // at the end of the block.
    returned = held.AddRef();
  }
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(returned->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComObjectTest, AggregatableObjectWithoutOuterControlsItself) {
  // With no outer object, the part's inner unknown serves as its public identity.
  Part* p = NewComObject<Part>();
  CUnknownPtr inner = QueryAs<IUnknown>(static_cast<ISecond*>(p));
  EXPECT_EQ(inner.get(), p->GetInnerUnknown());
  // Drops the reference the query added, so the Release below is the last.
  inner.Release();
  EXPECT_EQ(p->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComObjectTest, AggregatedPartForwardsIdentityToTheOuterObject) {
  ComPtr<IFirst> outer(NewComObject<Both>());
  // Created with plain new, so no inner reference exists yet. That is why Share, which adds one,
  // is used here instead of adopting the pointer.
  Part* part = new Part(outer.get());
  CUnknownPtr inner = CUnknownPtr::Share(part->GetInnerUnknown());
  // The part's public operations count on the outer object.
  part->AddRef();
  EXPECT_EQ(static_cast<Both*>(outer.get())->RefCountForTesting(), 2);
  part->Release();
  // The part itself has no IFirst. The query succeeds because it is forwarded to the outer object.
  ComPtr<IFirst> back = QueryAs<IFirst>(static_cast<ISecond*>(part));
  EXPECT_EQ(back.get(), outer.get());
  back.Release();
  inner.Release();  // the last inner reference destroys the part
  // Only the part is gone; the outer object is still held.
  EXPECT_EQ(g_destroyed, 1);
}

struct StatusCase {
  HRESULT status;
  const char* kind;
};
// GoogleTest finds this by argument lookup and prints failing parameters as hexadecimal status
// codes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << std::hex << "0x" << static_cast<std::uint32_t>(c.status); }

class ThrowIfFailedTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ThrowIfFailedTest, MapsStatusToException) {
  const StatusCase& c = GetParam();
  std::string kind = "none";
  HRESULT carried = 0;
  // Handlers are tried in order, so kind names the first that matches and stays "none" when
  // nothing is thrown. An exception of another type would escape and fail the test.
  try {
    ThrowIfFailed(c.status);
  } catch (const CNotSupportedException&) {
    kind = "not supported";
  } catch (const CMemoryException&) {
    kind = "memory";
  } catch (const CUserException&) {
    kind = "user";
  } catch (const COleException& e) {
    kind = "ole";
    carried = e.GetStatus();
  }
  EXPECT_EQ(kind, c.kind);
  if (kind == "ole") {
    EXPECT_EQ(carried, c.status);
  }
}

// Zero and positive statuses are success, up to 0x7FFFFFFF. For 0x80100002 the high word 0x8010
// masked with 0x800F is 0x8000, so code 2 maps like E_OUTOFMEMORY; for 0x800E0002 the masked word
// stays 0x800E and the status is carried unchanged.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ThrowIfFailedTest,
    ::testing::Values(StatusCase{0, "none"}, StatusCase{1, "none"}, StatusCase{0x7FFFFFFF, "none"},
                      StatusCase{E_NOTIMPL, "not supported"}, StatusCase{E_OUTOFMEMORY, "memory"},
                      StatusCase{E_ABORT, "user"}, StatusCase{E_INVALIDARG, "ole"}, StatusCase{E_NOINTERFACE, "ole"},
                      StatusCase{E_FAIL, "ole"}, StatusCase{static_cast<HRESULT>(0x80044065u), "ole"},
                      // Facility bits fail the 0x800F mask: no mapping by code.
                      StatusCase{static_cast<HRESULT>(0x800E0002u), "ole"},
                      StatusCase{static_cast<HRESULT>(0x80070007u), "ole"},
                      // Bits the mask ignores still map.
                      StatusCase{static_cast<HRESULT>(0x80100002u), "memory"}));

TEST(GuidTest, TextAndBytesRoundTripInOleOrder) {
  // Being constexpr, this also proves that the text can be parsed at compile time.
  constexpr Guid g = Guid::FromText("29680a40-2250-101b-98a9-04021c007002");
  EXPECT_EQ(g.data1, 0x29680a40u);
  EXPECT_EQ(g.data2, 0x2250);
  EXPECT_EQ(g.data4[0], 0x98);
  EXPECT_EQ(g.ToString(), "29680a40-2250-101b-98a9-04021c007002");
  auto bytes = g.ToBytes();
  // The first three groups are stored low byte first, so 29680a40 becomes 40 0a 68 29 and 2250
  // becomes 50 22. The last eight bytes keep the order of the text.
  EXPECT_EQ(bytes[0], 0x40);
  EXPECT_EQ(bytes[3], 0x29);
  EXPECT_EQ(bytes[4], 0x50);
  EXPECT_EQ(bytes[8], 0x98);
  EXPECT_EQ(Guid::FromBytes(bytes), g);
  // Capital letters are accepted, but the output is in small letters.
  EXPECT_EQ(Guid::Parse("052C27E1-C645-101A-98A9-04021C009402")->ToString(), "052c27e1-c645-101a-98a9-04021c009402");
  // In turn: empty, one digit short, a wrong separator, and a character that is no hex digit.
  for (const char* bad : {"", "29680a40-2250-101b-98a9-04021c00700", "29680a40x2250-101b-98a9-04021c007002",
                          "g9680a40-2250-101b-98a9-04021c007002"}) {
    EXPECT_FALSE(Guid::Parse(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace mosaro
