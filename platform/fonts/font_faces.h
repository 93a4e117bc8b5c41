#pragma once
// Outline font faces by name and by number, over fontconfig.
//
// The face list is every family name of the installed outline (scalable)
// fonts, without duplicates, sorted by byte value; a face's number is its
// position in that list, from 0. The list is read once, on first use, so the
// numbers stay the same for the whole run.
//
// A name is looked up the way fontconfig substitutes it: the name itself and
// the families it is strongly bound to (the metric-compatible aliases, so that
// "Arial" finds "Liberation Sans"), in that order; the first of them that is in
// the face list gives the face. Names compare without regard to ASCII case.
// Fontconfig's weak fallbacks (a default family for any name) do not count: a
// name that has no such face gives -1.

#include <string>
#include <string_view>
#include <vector>

namespace mosaro {

// The face list described above.
const std::vector<std::string>& OutlineFaceNames();

// The face number of the named face, or -1 when there is no such face.
int FindFaceByName(std::string_view name);

// The name of face number face; false (and name untouched) for a number not
// in the face list.
bool GetFaceName(int face, std::string* name);

// The face of "Arial" (its metric-compatible face), or 0 when there is none:
// the face of a new story.
int DefaultFaceNumber();

}  // namespace mosaro
