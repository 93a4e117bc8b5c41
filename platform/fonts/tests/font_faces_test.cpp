/*
 * Checks that the face names are strictly ordered and that name lookup gives an index into that
 * list, or -1 for no match.
 */
#include "platform/fonts/font_faces.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mosaro {
namespace {

// Turns a negative index into text, so a failed lookup reports a mismatch instead of making at()
// throw.
std::string FaceName(int face) { return face < 0 ? "(none)" : OutlineFaceNames().at(face); }

TEST(FontFacesTest, FaceListIsSortedWithoutDuplicates) {
  const auto& names = OutlineFaceNames();
  ASSERT_FALSE(names.empty());
  // greater_equal also matches equal neighbours, so a duplicate fails here too.
  EXPECT_TRUE(std::ranges::adjacent_find(names, std::greater_equal<>()) == names.end());
}

TEST(FontFacesTest, NamesTheProgramUsesResolveToTheirMetricCompatibleFaces) {
  struct Case {
    const char* name;
    const char* face;
  } cases[] = {
      {"Arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"liberation sans", "Liberation Sans"},
      {"DejaVu Sans", "DejaVu Sans"},
  };
  for (const Case& c : cases) EXPECT_EQ(FaceName(FindFaceByName(c.name)), c.face) << c.name;
}

TEST(FontFacesTest, UnknownNamesHaveNoFace) {
  EXPECT_EQ(FindFaceByName("No Such Face Anywhere"), -1);
  // An empty name gets no default face.
  EXPECT_EQ(FindFaceByName(""), -1);
}

}  // namespace
}  // namespace mosaro
