#include "app/help_pages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace mosaro {
namespace {

constexpr const char* kContentsPage = "index.html";

struct HelpPage {
  std::uint32_t id;
  const char* page;
};

// Help ids and their pages: the Help menu's items, every menu command, the
// tools and palettes (by their prompt ids) and every dialog by its template.
constexpr HelpPage kHelpPages[] = {
    {30133, "index.html#topics"},  // Help > Search
    {30139, "index.html#overview"},  // Help > Overview
    {57666, "index.html#topics"},  // Help > Index
    {57670, "index.html#topics"},  // Help > Index
    {30135, "index.html#overview"},  // Help > How To
    {30136, "index.html"},  // Help > Notes
    {30138, "index.html#topics"},  // Help > Glossary
    {32977, "index.html"},  // Help > Using Help
    {57668, "index.html"},  // context help
    {58062, "palettes.html#paint-control"},
    {58070, "palettes.html#tool-panel"},
    {58096, "palettes.html#color-selector"},
    {58099, "palettes.html#premixed-colors"},
    {58071, "tools.html#t58071"},
    {58072, "tools.html#t58072"},
    {58073, "tools.html#t58073"},
    {58074, "tools.html#t58074"},
    {58075, "tools.html#t58075"},
    {58076, "tools.html#t58076"},
    {58077, "tools.html#t58077"},
    {58079, "tools.html#t58079"},
    {58080, "tools.html#t58080"},
    {58081, "tools.html#t58081"},
    {58082, "tools.html#t58082"},
    {58083, "tools.html#t58083"},
    {58084, "tools.html#t58084"},
    {58085, "tools.html#t58085"},
    {58086, "tools.html#t58086"},
    {58087, "tools.html#t58087"},
    {58088, "tools.html#t58088"},
    {58089, "tools.html#t58089"},
    {58090, "tools.html#t58090"},
    {58091, "tools.html#t58091"},
    {57600, "menus.html#c57600"},  // File > New...
    {57601, "menus.html#c57601"},  // File > Open...
    {57602, "menus.html#c57602"},  // File > Close
    {33091, "menus.html#c33091"},  // File > Browser...
    {30083, "menus.html#c30083"},  // File > Load as Sprite...
    {57603, "menus.html#c57603"},  // File > Save
    {57604, "menus.html#c57604"},  // File > Save As...
    {33074, "menus.html#c33074"},  // File > Save All
    {57607, "menus.html#c57607"},  // File > Print...
    {57608, "menus.html#c57608"},  // File > Print Preview
    {57606, "menus.html#c57606"},  // File > Print Setup...
    {57616, "menus.html#c57616"},  // File > Recent File
    {57665, "menus.html#c57665"},  // File > Exit
    {30001, "menus.html#c30001"},  // Edit > Undo
    {30002, "menus.html#c30002"},  // Edit > Redo
    {57640, "menus.html#c57640"},  // Edit > Repeat
    {57635, "menus.html#c57635"},  // Edit > Cut
    {57634, "menus.html#c57634"},  // Edit > Copy
    {57637, "menus.html#c57637"},  // Edit > Paste
    {30007, "menus.html#c30007"},  // Edit > Delete
    {30010, "menus.html#c30010"},  // Edit > Clear
    {30074, "menus.html#c30074"},  // Edit > Duplicate
    {30081, "menus.html#c30081"},  // Edit > Apply Ink
    {30011, "menus.html#c30011"},  // Edit > Select All of the Frame
    {30013, "menus.html#c30013"},  // Edit > Select from Mask
    {30014, "menus.html#c30014"},  // Edit > Select from Alpha Channel
    {33102, "menus.html#c33102"},  // Edit > Invert Selection
    {30016, "menus.html#c30016"},  // Edit > Deselect All
    {30026, "menus.html#c30026"},  // View > Zoom In
    {30027, "menus.html#c30027"},  // View > Zoom Out
    {30030, "menus.html#c30030"},  // View > Zoom To Full Size (1x)
    {30031, "menus.html#c30031"},  // View > Zoom in to 2x
    {30033, "menus.html#c30033"},  // View > Zoom in to 4x
    {30037, "menus.html#c30037"},  // View > Zoom in to 8x
    {30038, "menus.html#c30038"},  // View > Zoom in to 16x
    {30039, "menus.html#c30039"},  // View > Zoom in to 32x
    {30040, "menus.html#c30040"},  // View > Zoom out to 1/2
    {30042, "menus.html#c30042"},  // View > Zoom out to 1/4
    {30029, "menus.html#c30029"},  // View > Size Window to Movie
    {30023, "menus.html#c30023"},  // View > Grid
    {30094, "menus.html#c30094"},  // View > Snap to Grid
    {30095, "menus.html#c30095"},  // View > Define Grid...
    {30022, "menus.html#c30022"},  // View > Onionskin
    {30024, "menus.html#c30024"},  // View > Alpha
    {30025, "menus.html#c30025"},  // View > Mask
    {30018, "menus.html#c30018"},  // View > Film Strip
    {30021, "menus.html#c30021"},  // View > Hide All Controls
    {32982, "menus.html#c32982"},  // View > Zoom Full Screen
    {32887, "menus.html#c32887"},  // Time > Play Movie
    {32892, "menus.html#c32892"},  // Time > Play Segment
    {33064, "menus.html#c33064"},  // Time > Stop Playback
    {30070, "menus.html#c30070"},  // Time > Preview Motion
    {32889, "menus.html#c32889"},  // Time > Go To Movie First Frame
    {32891, "menus.html#c32891"},  // Time > Go To Previous Frame
    {32890, "menus.html#c32890"},  // Time > Go To Next Frame
    {32888, "menus.html#c32888"},  // Time > Go To Movie Last Frame
    {32835, "menus.html#c32835"},  // Time > Go to Frame..
    {30052, "menus.html#c30052"},  // Time > Frame Mode
    {40000, "menus.html#c40000"},  // Time > Time Mode
    {32894, "menus.html#c32894"},  // Time > Edit 1st Keyframe
    {32893, "menus.html#c32893"},  // Time > Edit 2nd Keyframe
    {32972, "menus.html#c32972"},  // Time > Edit Both Keyframes
    {32984, "menus.html#c32984"},  // Time > Reverse Keyframe Action
    {32985, "menus.html#c32985"},  // Time > Set Keyframes to Current Frame
    {32833, "menus.html#c32833"},  // Time > Define Segment...
    {32829, "menus.html#c32829"},  // Time > Put All of Movie in Segment
    {32831, "menus.html#c32831"},  // Time > Shift Segment Back
    {32832, "menus.html#c32832"},  // Time > Shift Segment Forward
    {30071, "menus.html#c30071"},  // Action > Render
    {30072, "menus.html#c30072"},  // Action > Render and Continue
    {32988, "menus.html#c32988"},  // Action > Render and Use Last
    {30073, "menus.html#c30073"},  // Action > Float
    {30075, "menus.html#c30075"},  // Action > Modify
    {30076, "menus.html#c30076"},  // Action > Stretch
    {30077, "menus.html#c30077"},  // Action > Rotate
    {30078, "menus.html#c30078"},  // Action > Adjust Center Point
    {30090, "menus.html#c30090"},  // Action > Edit Motion Path
    {33069, "menus.html#c33069"},  // Action > Rotate 90°
    {33068, "menus.html#c33068"},  // Action > Clear Transformations
    {30091, "menus.html#c30091"},  // Action > Action Envelope...
    {30096, "menus.html#c30096"},  // Utilities > Mask On
    {30099, "menus.html#c30099"},  // Utilities > Clear Mask
    {30111, "menus.html#c30111"},  // Utilities > Mask Selection
    {33109, "menus.html#c33109"},  // Utilities > Mask Non-Selection
    {30112, "menus.html#c30112"},  // Utilities > Add Selection to Mask
    {30113, "menus.html#c30113"},  // Utilities > Subtract Selection from Mask
    {30114, "menus.html#c30114"},  // Utilities > Mask the Foreground
    {30115, "menus.html#c30115"},  // Utilities > Mask Lightness
    {30116, "menus.html#c30116"},  // Utilities > Mask Alpha Channel
    {30117, "menus.html#c30117"},  // Utilities > Invert Mask
    {30118, "menus.html#c30118"},  // Utilities > To Lightness
    {30119, "menus.html#c30119"},  // Utilities > To Alpha Channel
    {30120, "menus.html#c30120"},  // Utilities > To Selection
    {30105, "menus.html#c30105"},  // Utilities > Create Cropped...
    {33063, "menus.html#c33063"},  // Utilities > Create Resized...
    {30108, "menus.html#c30108"},  // Utilities > Stretch Time...
    {32989, "menus.html#c32989"},  // Utilities > Ping-Pong Movie
    {33034, "menus.html#c33034"},  // Utilities > Fade Segment In
    {33035, "menus.html#c33035"},  // Utilities > Fade Segment Out
    {30102, "menus.html#c30102"},  // Utilities > Record Macro
    {33031, "menus.html#c33031"},  // Utilities > Run Macro
    {40001, "menus.html#c40001"},  // Utilities > Repeat Macro...
    {30085, "menus.html#c30085"},  // Settings > Tool Properties...
    {30086, "menus.html#c30086"},  // Settings > Ink Properties...
    {32903, "menus.html#c32903"},  // Settings > Current Color...
    {33065, "menus.html#c33065"},  // Settings > Background...
    {33071, "menus.html#c33071"},  // Settings > Key Color...
    {30092, "menus.html#c30092"},  // Settings > Color Interpolation...
    {33067, "menus.html#c33067"},  // Settings > Onionskin...
    {30107, "menus.html#c30107"},  // Settings > Movie Length...
    {33037, "menus.html#c33037"},  // Settings > Playback Speed...
    {33090, "menus.html#c33090"},  // Settings > Compression...
    {33070, "menus.html#c33070"},  // Settings > 256 Color Output...
    {33038, "menus.html#c33038"},  // Settings > Film Strip Preferences...
    {30000, "menus.html#c30000"},  // Settings > Preferences...
    {57648, "menus.html#c57648"},  // Window > New Window
    {30125, "menus.html#c30125"},  // Window > Tool Panel
    {30128, "menus.html#c30128"},  // Window > Premixed Colors
    {30127, "menus.html#c30127"},  // Window > Color Selector
    {30126, "menus.html#c30126"},  // Window > Paint Control Panel
    {30129, "menus.html#c30129"},  // Window > File Browser
    {30133, "menus.html#c30133"},  // Help > Search
    {30139, "menus.html#c30139"},  // Help > Overview
    {57664, "menus.html#c57664"},  // Help > About Omberly Mosaro Studio...
    {129, "dialogs.html#d129"},  // Tool Properties: Airbrush
    {132, "dialogs.html#d132"},  // Tool: Spray
    {116, "dialogs.html#d116"},  // Brushes
    {258, "dialogs.html#d258"},  // Airbrushes
    {257, "dialogs.html#d257"},  // Gradients
    {250, "dialogs.html#d250"},  // 256 Color Output
    {105, "dialogs.html#d105"},  // Working
    {209, "dialogs.html#d209"},  // General Number Picker
    {262, "dialogs.html#d262"},  // Reminder
    {263, "dialogs.html#d263"},  // Reminder
    {306, "dialogs.html#d306"},  // Reminder
    {280, "dialogs.html#d280"},  // Key Color
    {148, "dialogs.html#d148"},  // Action Envelope
    {305, "dialogs.html#d305"},  // Preferences
    {307, "dialogs.html#d307"},  // Frame Mode Selection Options
    {309, "dialogs.html#d309"},  // Time Mode Selection Options
    {339, "dialogs.html#d339"},  // Warning Message
    {102, "dialogs.html#d102"},  // Define Segment
    {192, "dialogs.html#d192"},  // Create Cropped
    {196, "dialogs.html#d196"},  // Create Resized Movie
    {197, "dialogs.html#d197"},  // New Movie
    {308, "dialogs.html#d308"},  // About Mosaro
    {208, "dialogs.html#d208"},  // Onionskin Settings
    {198, "dialogs.html#d198"},  // Color Interpolation
    {199, "dialogs.html#d199"},  // Define Grid
    {206, "dialogs.html#d206"},  // Background Color
    {146, "dialogs.html#d146"},  // Edit Text
    {147, "dialogs.html#d147"},  // Tool: Text
    {190, "dialogs.html#d190"},  // Film Strip Preferences
    {338, "dialogs.html#d338"},  // Time Mode Selection Options
    {127, "dialogs.html#d127"},  // Tool: Marquee
    {130, "dialogs.html#d130"},  // Tool: Lasso
    {139, "dialogs.html#d139"},  // Tool: Magic Wand
    {131, "dialogs.html#d131"},  // Tool: Separator
    {137, "dialogs.html#d137"},  // Tool: Flood Fill
    {138, "dialogs.html#d138"},  // Tool: Edge Fill
    {128, "dialogs.html#d128"},  // Tool: Rectangle
    {140, "dialogs.html#d140"},  // Tool: Ellipse
    {134, "dialogs.html#d134"},  // Tool: Polygon
    {135, "dialogs.html#d135"},  // Tool: Curve
    {136, "dialogs.html#d136"},  // Tool: Closed Curve
    {143, "dialogs.html#d143"},  // Tool: Star
    {144, "dialogs.html#d144"},  // Tool: Regular Polygon
    {133, "dialogs.html#d133"},  // Tool Properties: Line
    {310, "dialogs.html#d310"},  // Tool Properties: Polyline
    {193, "dialogs.html#d193"},  // Floating Selection
    {126, "dialogs.html#d126"},  // Tool: Paintbrush
    {141, "dialogs.html#d141"},  // Tool: Sprite
};

HelpUrlOpener& Opener() {
  static HelpUrlOpener opener;
  return opener;
}

bool HoldsGuide(const QString& folder) { return QFileInfo(QDir(folder).filePath(kContentsPage)).isFile(); }

}  // namespace

std::string HelpPageFor(std::uint32_t help_id) {
  if (help_id >= 0x10000 && help_id < 0x30000) help_id &= 0xFFFF;
  for (const HelpPage& row : kHelpPages) {
    if (row.id == help_id) return row.page;
  }
  return kContentsPage;
}

std::vector<std::string> AllHelpPages() {
  std::vector<std::string> pages;
  for (const HelpPage& row : kHelpPages) pages.emplace_back(row.page);
  return pages;
}

QString HelpFolder() {
  const QString installed =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/doc/mosaro"));
  if (HoldsGuide(installed)) return QDir::cleanPath(installed);
#ifdef MOSARO_SOURCE_DOCS
  const QString source = QStringLiteral(MOSARO_SOURCE_DOCS);
  if (HoldsGuide(source)) return QDir::cleanPath(source);
#endif
  return {};
}

QUrl HelpUrlFor(std::uint32_t help_id) {
  const QString folder = HelpFolder();
  if (folder.isEmpty()) return {};
  const QString page = QString::fromStdString(HelpPageFor(help_id));
  const qsizetype hash = page.indexOf(u'#');
  QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(hash < 0 ? page : page.left(hash)));
  if (hash >= 0) url.setFragment(page.mid(hash + 1));
  return url;
}

void SetHelpUrlOpener(HelpUrlOpener opener) { Opener() = std::move(opener); }

bool OpenHelpTopic(std::uint32_t help_id) {
  const QUrl url = HelpUrlFor(help_id);
  if (url.isEmpty()) return false;
  if (Opener()) return Opener()(url);
  return QDesktopServices::openUrl(url);
}

}  // namespace mosaro
