#include "resources/program_resources.h"

#include <QDir>
#include <memory>

namespace mosaro {

const ui::ResourceSet& ProgramResources() {
  static std::unique_ptr<ui::ResourceSet> resources;
  if (!resources) {
    auto read = std::make_unique<ui::ResourceSet>();
    const QDir folder(":/mosaro");
    // Picked by their ending rather than by a name filter, which would
    // compile a pattern (and bring in the pattern library's code) at start.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
      if (name.endsWith(".rc")) read->ParseFile(folder.filePath(name).toStdString());
    }
    resources = std::move(read);
  }
  return *resources;
}

}  // namespace mosaro
