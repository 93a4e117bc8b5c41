// The category pages of a tool dialog.
//
// - page_build: the paintbrush dialog (template 126) with its two pages,
//   "PAINTBRUSH_GENERAL" and "PAINT_TIME_ACTION", built through the page
//   host (the dialog's controls, every page's controls over the anchor, the
//   tab row, the first page shown) and the dialog shown, then destroyed;
//   against Qt's QUiLoader building the same widgets from a .ui document
//   written from the same templates (in memory, the same pixel rectangles,
//   the second page's controls hidden, our own control classes as their
//   nearest Qt classes) and the widget shown, then destroyed. Before timing,
//   both give the same number of controls with the same rectangles.

#include <QApplication>
#include <QBuffer>
#include <QUiLoader>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dialogs/dialog_controls.h"
#include "dialogs/tab_control.h"
#include "dialogs/tool_properties_dialog.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/resource_set.h"
#include "resources/program_resources.h"

namespace {

using namespace mosaro;

const dialogs::PageList kPages = {{0, dialogs::kGeneralCategoryButton, "PAINTBRUSH_GENERAL"},
                                  {1, dialogs::kTimeActionCategoryButton, "PAINT_TIME_ACTION"}};

std::unique_ptr<dialogs::PagedDialog> BuildOurs() {
  auto dialog = std::make_unique<dialogs::PagedDialog>(ProgramResources().Dialog("126"), nullptr);
  if (!dialog->CreatePageHost(kPages, dialogs::kPageAnchorId)) return nullptr;
  dialog->show();
  return dialog;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

// The nearest Qt class of a template control.
const char* QtClassOf(const ui::ControlTemplate& c) {
  const QString name = QString::fromStdString(c.class_name).toLower();
  if (name == "static") return "QLabel";
  if (name == "numbercombo" || name == "edit") return "QLineEdit";
  if (name == "wispslider") return "QScrollBar";
  if (name == "button") {
    switch (c.style & ui::kBsTypeMask) {
      case ui::kBsAutoCheckBox:
      case ui::kBsCheckBox:
        return "QCheckBox";
      case ui::kBsAutoRadioButton:
      case ui::kBsRadioButton:
        return "QRadioButton";
      case ui::kBsGroupBox:
        return "QGroupBox";
      default:
        return "QPushButton";
    }
  }
  return "QPushButton";
}

void AppendWidget(std::string& xml, const ui::ControlTemplate& c, const QRect& r, int index, bool visible) {
  const char* cls = QtClassOf(c);
  xml += "  <widget class=\"" + std::string(cls) + "\" name=\"c" + std::to_string(index) + "\">\n";
  xml += "   <property name=\"geometry\"><rect><x>" + std::to_string(r.x()) + "</x><y>" + std::to_string(r.y()) +
         "</y><width>" + std::to_string(r.width()) + "</width><height>" + std::to_string(r.height()) +
         "</height></rect></property>\n";
  const std::string text_property = std::string(cls) == "QGroupBox" ? "title" : "text";
  if (std::string(cls) != "QScrollBar" && visible)
    xml += "   <property name=\"" + text_property + "\"><string>" + Escaped(c.text) + "</string></property>\n";
  if (std::string(cls) == "QScrollBar")
    xml += "   <property name=\"orientation\"><enum>Qt::Horizontal</enum></property>\n";
  if (!visible) xml += "   <property name=\"visible\"><bool>false</bool></property>\n";
  xml += "  </widget>\n";
}

// The .ui document of the dialog and its pages, in the rectangles the page
// host gives them.
std::string WriteUi(std::vector<QRect>& rects) {
  const ui::ResourceSet& resources = ProgramResources();
  const ui::DialogTemplate& dialog = resources.Dialog("126");
  const ui::BaseUnits base = ui::BaseUnitsOf(ui::DialogFont(&dialog));
  const QRect size = ui::DialogUnitsToPixels(QRect(0, 0, dialog.width, dialog.height), base);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>Paintbrush</class>\n"
      " <widget class=\"QDialog\" name=\"Paintbrush\">\n"
      "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>" +
      std::to_string(size.width()) + "</width><height>" + std::to_string(size.height()) +
      "</height></rect></property>\n  <property name=\"windowTitle\"><string>" + Escaped(dialog.caption) +
      "</string></property>\n";
  int index = 0;
  QPoint origin;
  for (const ui::ControlTemplate& c : dialog.controls) {
    QRect r = ui::DialogUnitsToPixels(QRect(c.x, c.y, c.width, c.height), base);
    if (c.id == dialogs::kPageAnchorId) origin = r.topLeft();
    if (c.id == dialogs::kGeneralCategoryButton || c.id == dialogs::kTimeActionCategoryButton) r = QRect(-2, -2, 0, 0);
    rects.push_back(r);
    AppendWidget(xml, c, r, index++, true);
  }
  bool first = true;
  for (const dialogs::PageRecord& page : kPages) {
    for (const ui::ControlTemplate& c : resources.Dialog(page.template_name).controls) {
      const QRect r = ui::DialogUnitsToPixels(QRect(c.x, c.y, c.width, c.height), base).translated(origin);
      rects.push_back(r);
      AppendWidget(xml, c, r, index++, first);
    }
    first = false;
  }
  xml += " </widget>\n</ui>\n";
  return xml;
}

std::unique_ptr<QWidget> BuildReference(QUiLoader& loader, const QByteArray& xml) {
  QBuffer buffer;
  buffer.setData(xml);
  buffer.open(QIODevice::ReadOnly);
  std::unique_ptr<QWidget> widget(loader.load(&buffer));
  if (widget) widget->show();
  return widget;
}

// The template controls of a built dialog, in creation order (the tab
// control is the page host's own).
std::vector<QWidget*> Controls(QWidget* dialog) {
  std::vector<QWidget*> controls;
  for (QObject* child : dialog->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || qobject_cast<dialogs::TabControl*>(w)) continue;
    controls.push_back(w);
  }
  return controls;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  dialogs::RegisterDialogControls();
  std::vector<QRect> rects;
  const QByteArray xml = QByteArray::fromStdString(WriteUi(rects));
  QUiLoader loader;

  {
    std::unique_ptr<dialogs::PagedDialog> ours = BuildOurs();
    std::unique_ptr<QWidget> ref = BuildReference(loader, xml);
    if (!ours || !ref) {
      bench::ReportMismatch("page_build", ours ? "the .ui document did not load" : "the page host failed");
      return 1;
    }
    const std::vector<QWidget*> a = Controls(ours.get()), b = Controls(ref.get());
    if (a.size() != b.size() || a.size() != rects.size()) {
      bench::ReportMismatch("page_build", "control counts " + std::to_string(a.size()) + " and " +
                                              std::to_string(b.size()));
      return 1;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i]->geometry() != b[i]->geometry() || a[i]->geometry() != rects[i]) {
        bench::ReportMismatch("page_build", "control " + std::to_string(i) + " is placed differently");
        return 1;
      }
      if (a[i]->isVisibleTo(ours.get()) != b[i]->isVisibleTo(ref.get())) {
        bench::ReportMismatch("page_build", "control " + std::to_string(i) + " differs in visibility");
        return 1;
      }
    }
    bench::ReportNote("page_build: " + std::to_string(a.size()) + " controls each");
  }

  const bench::PairedSeconds seconds = bench::TimePaired(
      [] {
        std::unique_ptr<dialogs::PagedDialog> ours = BuildOurs();
        QApplication::processEvents();
      },
      [&] {
        std::unique_ptr<QWidget> ref = BuildReference(loader, xml);
        QApplication::processEvents();
      });
  bench::ReportRatio("page_build", seconds, 1, 1, "QUiLoader");
  return 0;
}
