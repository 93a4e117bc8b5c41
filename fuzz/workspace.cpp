// The workspace entries of a profile from outside (a hand-edited settings
// file): any text must read without a crash; what reads back is written and
// read again to the same records once its numbers have their written form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/workspace_entries.h"
#include "platform/profile/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mosaro;
  const Profile profile = Profile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<WorkspaceViewRecord> views;
  std::vector<WorkspaceDocumentRecord> documents;
  if (!ReadWorkspace(profile, views, documents)) {
    if (!views.empty() || !documents.empty()) std::abort();
    return 0;
  }
  // Once written, the records read back as they were written.
  Profile first = Profile::Parse("");
  WriteWorkspace(first, views, documents);
  std::vector<WorkspaceViewRecord> views2, views3;
  std::vector<WorkspaceDocumentRecord> documents2, documents3;
  if (!ReadWorkspace(first, views2, documents2)) std::abort();
  Profile second = Profile::Parse("");
  WriteWorkspace(second, views2, documents2);
  if (!ReadWorkspace(second, views3, documents3)) std::abort();
  if (views3 != views2 || documents3 != documents2) std::abort();
  return 0;
}
