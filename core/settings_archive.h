#pragma once
// The archive form of a settings table: how macro files, the clipboard and
// drag and drop carry settings. Every byte is fixed (CArchive gives the
// number and text forms):
//
//   table block  WORD present (0: no table, the block ends; a reader takes any
//                other value as 1), WORD count, then count entries in the
//                table's key order
//   entry        text key, WORD tag, then the value by tag:
//                0 LONG: the short, sign-extended (a reader uses the low 16 bits)
//                1 DOUBLE
//                2 text (a null text is written as the empty text)
//                3 three bytes red, green, blue
//                4 four bytes red, green, blue, alpha
//                5 table block: the nested table
//                6 LONG count, then per sample DOUBLE x, y, time, pressure
//                7 table block: the start/end table ("start" and "end")
//                8 LONG length, sign-extended from 16 bits (a reader uses the
//                  low 16 bits as an unsigned length), then the bytes
//
// Nesting is limited: a table may hold tables to kMaxSettingsNesting levels
// below it. Storing raises CArchiveException (kGeneric) for a table nested
// deeper, a table that contains itself, more than 65535 entries or an
// over-long text, and then adds nothing to the archive. Loading checks every
// length against the data: data that ends early raises CArchiveException
// (kEndOfFile); an unknown tag, a missing nested table, a start/end table
// without both entries, a point count out of range or too deep a nesting
// raise CArchiveException (kInvalidFormat). A failed load gives no table.

#include "core/archive.h"
#include "core/settings_table.h"

namespace mosaro {

inline constexpr int kMaxSettingsNesting = 32;

// Storing: writes the table (a null table gives the single WORD 0). Loading:
// reads a table block and sets table to the new table (one reference, owned
// by the holder) or to null for a block whose present word is 0.
void SerializeSettingsTable(CSettingsTablePtr& table, CArchive& archive);

}  // namespace mosaro
