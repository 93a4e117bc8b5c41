#pragma once
// Reading a whole file with the system's calls. A stream would do as well,
// but the first stream of a process builds the standard locale's facets,
// whose code an editor that reads only its start-up files has no other use
// for.

#include <string>

namespace mosaro {

struct WholeFile {
  std::string bytes;
  bool opened = false;  // false: the file could not be opened
  int error = 0;        // errno of the open or read that failed; 0 when read
};

// The bytes of the file at `path` (a /proc file too: its size is not asked).
WholeFile ReadWholeFile(const char* path);

}  // namespace mosaro
