/*
 * Checks a byte row stored as runs, both through its public reads and by looking at the stored
 * runs themselves. Small tables fix the encoding and the edits, then a long random sequence
 * applies the same edits to a row and to a plain vector and compares the two after each step. The
 * last part encodes outline flags computed from small masks and asks the row which pixels are
 * selected, with the mask itself as the answer key.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/run_length_row.h"

namespace mosaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

CRunLengthRowPtr Encoded(const Bytes& bytes) {
  CRunLengthRowPtr row(CreateRunLengthRow());
  row->Encode(bytes);
  return row;
}

// The cast reaches the stored bytes behind the interface and is valid only for rows whose concrete
// class is CRunLengthRow, so it is kept to this one helper.
const Bytes& RunsOf(IRunLengthRow& row) { return static_cast<CRunLengthRow&>(row).Runs(); }

// Reads byte by byte through GetAt, so each comparison with a decoded row also exercises the index
// lookup.
Bytes Decoded(IRunLengthRow& row) {
  Bytes out;
  for (std::int32_t i = 0; i < row.GetLength(); ++i) out.push_back(row.GetAt(i));
  return out;
}

TEST(RunLengthRowTest, EncodingTable) {
  struct Case {
    const char* name;
    Bytes bytes;
    Bytes runs;
  };
  // Runs are stored as pairs of count and value. A count of 255 says that the stretch goes on in
  // the next pair, so 300 equal bytes become 255 + 45, and exactly 255 need a closing pair with
  // count 0. That closing pair stays even when another value follows, as in the last case.
  const Case cases[] = {
      {"mixed", {5, 5, 5, 7}, {3, 5, 1, 7}},
      {"empty", {}, {}},
      {"one", {9}, {1, 9}},
      {"255 equal", Bytes(255, 4), {255, 4, 0, 4}},
      {"256 equal", Bytes(256, 4), {255, 4, 1, 4}},
      {"300 equal", Bytes(300, 4), {255, 4, 45, 4}},
      {"255 then other", [] {
         Bytes b(255, 4);
         b.push_back(6);
         return b;
       }(),
       {255, 4, 0, 4, 1, 6}},
  };
  for (const Case& c : cases) {
    CRunLengthRowPtr row = Encoded(c.bytes);
    EXPECT_EQ(RunsOf(*row), c.runs) << c.name;
    EXPECT_EQ(row->GetLength(), static_cast<std::int32_t>(c.bytes.size())) << c.name;
    EXPECT_EQ(Decoded(*row), c.bytes) << c.name;
  }
}

TEST(RunLengthRowTest, ReadsAndEditsOfTheExamples) {
  CRunLengthRowPtr row = Encoded({5, 5, 5, 7});
  EXPECT_EQ(row->GetAt(2), 5);
  // The remainder includes the byte asked about: from index 1, the fives at 1 and 2 are left.
  EXPECT_EQ(row->GetRunRemainder(1), 2);
  EXPECT_EQ(row->GetRunRemainder(3), 1);
  EXPECT_EQ(row->GetAt(4), 0);  // past the end
  EXPECT_EQ(row->GetRunRemainder(-1), 0);
  // Inserting inside a run splits it: one 5 stays in front of the two nines and two fives follow
  // them.
  row->Insert(1, 9, 2);
  EXPECT_EQ(Decoded(*row), (Bytes{5, 9, 9, 5, 5, 7}));
  EXPECT_EQ(row->GetLength(), 6);

  CRunLengthRowPtr other = Encoded({5, 5, 5, 7});
  other->Delete(0, 3);
  EXPECT_EQ(Decoded(*other), (Bytes{7}));
  EXPECT_EQ(other->GetLength(), 1);
  other->SetAt(0, 3);
  EXPECT_EQ(RunsOf(*other), (Bytes{1, 3}));

  CRunLengthRowPtr empty(CreateRunLengthRow());
  EXPECT_EQ(empty->GetLength(), 0);
  EXPECT_EQ(empty->GetAt(0), 0);
  // Index 0 equals the length of an empty row, so this insertion is an append and not an error.
  empty->Insert(0, 8, 3);
  EXPECT_EQ(Decoded(*empty), (Bytes{8, 8, 8}));
  EXPECT_TRUE(QueryAs<IRunLengthRow>(empty.get()));
}

// Reads outside the row give 0, but edits outside it throw. Insert accepts an index equal to the
// length, so 4 is the first refused one here, and Delete(2, 2) fails because only one byte is left
// from index 2. The final comparison shows that a refused edit leaves no partial change.
TEST(RunLengthRowTest, EditsOutsideTheRowChangeNothing) {
  CRunLengthRowPtr row = Encoded({1, 2, 3});
  EXPECT_THROW(row->SetAt(3, 0), COleException);
  EXPECT_THROW(row->SetAt(-1, 0), COleException);
  EXPECT_THROW(row->Insert(4, 0, 1), COleException);
  EXPECT_THROW(row->Insert(0, 0, -1), COleException);
  EXPECT_THROW(row->Delete(2, 2), COleException);
  EXPECT_THROW(row->Delete(-1, 1), COleException);
  EXPECT_EQ(Decoded(*row), (Bytes{1, 2, 3}));
}

// Every edit checked against a plain byte vector, on rows long enough to need
// several full runs and on few values so that runs form.
TEST(RunLengthRowTest, RandomEditsMatchAPlainVector) {
  // The fixed seed makes a failing step number reproducible.
  std::mt19937 rng(20261221);
  // The starting lengths lie on both sides of 255, where a stretch gains its second pair, and
  // include the empty row.
  for (std::size_t start : {0u, 1u, 255u, 256u, 300u}) {
    Bytes plain(start, 3);
    CRunLengthRowPtr row = Encoded(plain);
    // A second row shares the scratch row and must not be disturbed by it.
    Bytes other_plain(700, 1);
    CRunLengthRowPtr other = Encoded(other_plain);
    for (int step = 0; step < 400; ++step) {
      const auto length = static_cast<std::int32_t>(plain.size());
      // Three possible values, 2 to 4, make neighbours often equal, so edits keep joining and
      // splitting runs.
      const auto value = static_cast<std::uint8_t>(rng() % 3 + 2);
      switch (rng() % 5) {
        case 0:
          if (length > 0) {
            const auto i = static_cast<std::int32_t>(rng() % plain.size());
            row->SetAt(i, value);
            plain[static_cast<std::size_t>(i)] = value;
          }
          break;
        case 1: {
          // The added 1 lets the index reach the length, which covers appending as well as
          // inserting into an empty row.
          const auto i = static_cast<std::int32_t>(rng() % (plain.size() + 1));
          const auto n = static_cast<std::int32_t>(rng() % 300);
          row->Insert(i, value, n);
          plain.insert(plain.begin() + i, static_cast<std::size_t>(n), value);
          break;
        }
        case 2:
          if (length > 0) {
            const auto i = static_cast<std::int32_t>(rng() % plain.size());
            // The count runs from 0 to all bytes from i onward, so empty deletions and deletions
            // up to the end both occur.
            const auto n = static_cast<std::int32_t>(rng() % (plain.size() - static_cast<std::size_t>(i) + 1));
            row->Delete(i, n);
            plain.erase(plain.begin() + i, plain.begin() + i + n);
          }
          break;
        case 3: {
          plain.assign(rng() % 600, value);
          for (std::uint8_t& b : plain) {
            // About one byte in 40 is redrawn, which breaks the uniform row into long stretches,
            // some of them over 255.
            if (rng() % 40 == 0) b = static_cast<std::uint8_t>(rng() % 3 + 2);
          }
          row->Encode(plain);
          break;
        }
        default:
          other->SetAt(static_cast<std::int32_t>(rng() % other_plain.size()), value);
          other_plain = Decoded(*other);
          break;
      }
      ASSERT_EQ(row->GetLength(), static_cast<std::int32_t>(plain.size())) << "step " << step;
      ASSERT_EQ(Decoded(*row), plain) << "step " << step;
      const Bytes& runs = RunsOf(*row);
      // The step of two visits the count of each pair. A count of 0 is also accepted right after a
      // 255, where it closes a stretch of exactly 255 bytes.
      for (std::size_t p = 0; p < runs.size(); p += 2) {
        // No run is longer than 255, and only the last may be empty.
        ASSERT_TRUE(runs[p] > 0 || p + 2 == runs.size() || (p > 0 && runs[p - 2] == 255)) << "step " << step;
      }
      if (!plain.empty()) {
        const auto i = static_cast<std::int32_t>(rng() % plain.size());
        // Finds where the equal bytes from i end in the plain vector. The remainder may be smaller
        // than that distance, because a long stretch is split over several pairs.
        std::int32_t run_end = i;
        while (run_end < static_cast<std::int32_t>(plain.size()) && plain[static_cast<std::size_t>(run_end)] == plain[static_cast<std::size_t>(i)]) ++run_end;
        // A remainder never passes the end of the stretch of equal bytes.
        ASSERT_LE(row->GetRunRemainder(i), run_end - i);
        ASSERT_GE(row->GetRunRemainder(i), 1);
      }
    }
  }
}

// Edge flags of a mask as the selection outline stores them: 1 top, 2 right,
// 4 bottom, 8 left side next to an unselected pixel or the border.
std::vector<Bytes> EdgeFlags(const std::vector<std::string>& mask) {
  // Coordinates outside the mask count as unselected, which gives pixels at the border their edge
  // flags. The range tests come first so that the indexing never leaves the mask.
  const auto selected = [&](int x, int y) {
    return y >= 0 && y < static_cast<int>(mask.size()) && x >= 0 && x < static_cast<int>(mask[0].size()) &&
           mask[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
  };
  std::vector<Bytes> rows;
  for (int y = 0; y < static_cast<int>(mask.size()); ++y) {
    Bytes row;
    for (int x = 0; x < static_cast<int>(mask[0].size()); ++x) {
      std::uint8_t flags = 0;
      if (selected(x, y)) {
        // A lone pixel gets all four flags, 15, while a pixel with four selected neighbours gets
        // 0, the same value as an unselected one.
        flags = static_cast<std::uint8_t>((selected(x, y - 1) ? 0 : 1) | (selected(x + 1, y) ? 0 : 2) |
                                          (selected(x, y + 1) ? 0 : 4) | (selected(x - 1, y) ? 0 : 8));
      }
      row.push_back(flags);
    }
    rows.push_back(row);
  }
  return rows;
}

// A flag of 0 is ambiguous, so the answer has to come from the flags around it. The third row of
// the square encodes as 0 8 0 0 2 0: columns 0 and 2 both hold 0, but only column 2 lies between a
// left edge and a right edge and is selected.
TEST(RunLengthRowTest, ProbeBeforeAnswersWhetherThePointIsSelected) {
  const std::vector<std::vector<std::string>> masks = {
      {"...", ".#.", "..."},                                        // one pixel
      {"......", ".####.", ".####.", ".####.", ".####.", "......"},  // a square with an unflagged inside
      {"#####", "#...#", "#.#.#", "#...#", "#####"},                // a ring around an island
      {"##..###.#", "##..###.#", "........."},                      // spans touching the border
      {"#######", "#######", "#######"},                            // everything
      {".......", "......."},                                       // nothing
  };
  for (const auto& mask : masks) {
    const std::vector<Bytes> flags = EdgeFlags(mask);
    for (std::size_t y = 0; y < mask.size(); ++y) {
      CRunLengthRowPtr row = Encoded(flags[y]);
      for (std::size_t x = 0; x < mask[y].size(); ++x) {
        EXPECT_EQ(row->ProbeBefore(static_cast<std::int32_t>(x)), mask[y][x] == '#')
            << "row " << y << " column " << x << " of " << mask[0] << "/" << mask[1];
      }
      // One column past the end must be outside, even when the selection reaches the right border.
      EXPECT_FALSE(row->ProbeBefore(static_cast<std::int32_t>(mask[y].size())));
    }
  }
}

}  // namespace
}  // namespace mosaro
