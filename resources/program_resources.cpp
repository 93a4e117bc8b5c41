#include "resources/program_resources.h"

#include <QDir>
#include <memory>

namespace mosaro {

const ui::ResourceSet& ProgramResources() {
  static std::unique_ptr<ui::ResourceSet> resources;
  if (!resources) {
    auto read = std::make_unique<ui::ResourceSet>();
    const QDir folder(":/mosaro");
    for (const QString& name : folder.entryList({"*.rc"}, QDir::Files, QDir::Name))
      read->ParseFile(folder.filePath(name).toStdString());
    resources = std::move(read);
  }
  return *resources;
}

}  // namespace mosaro
