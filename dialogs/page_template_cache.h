#pragma once
// The pages of a paged dialog: each page is a dialog template of the
// resources whose controls are made as children of the dialog itself, placed
// from the top-left corner of an anchor control, and shown or hidden a whole
// page at a time.
//
// Plain functions over two records; each one answers 0 (false, or -1 where a
// count or an index is asked) for a null cache or record.
//
// Pages and their controls:
// - A page is built (its controls made, hidden) when it is added with
//   kPageBuildNow, else before it is first shown. Control rectangles are
//   converted with the dialog's own base units; each control follows the
//   one before it in the tab order, the first follows the anchor.
// - After a build, when the low limit is above 0, the high limit not below
//   it and more pages than the high limit are built, discardable pages other
//   than the current one lose their controls, in record order, until the low
//   limit is reached.
// - Hiding a page hides its controls and clears their texts, except the
//   texts of edits and of SS_NOPREFIX statics, which the program sets;
//   showing it gives the others their template texts back. So the mnemonics
//   of a hidden page never answer the keyboard.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog_builder.h"

class QWidget;

namespace mosaro::ui {
class Dialog;
class ResourceSet;
}  // namespace mosaro::ui

namespace mosaro::dialogs {

enum PageFlags : int {
  kPageDiscardable = 1,  // its controls may go when the high limit is passed
  kPageBuildNow = 2,     // build its controls when it is added
  // Built as a hidden page is: without the texts the program does not own
  // (the page gets them when shown), not given them only to clear them.
  kPageBuildHidden = 4,
};

struct PageTemplate {
  int page_index = 0;
  int flags = 0;
  const ui::ResourceSet* resources = nullptr;  // where the template is found
  std::string template_name;
  std::intptr_t extra = 0;
  const ui::DialogTemplate* tmpl = nullptr;
  bool built = false;
  std::vector<QPointer<QWidget>> windows;  // the page's controls while built
};

struct PageTemplateCache {
  int tag = 0;
  ui::Dialog* dialog = nullptr;
  int anchor_id = 0;
  int built_count = 0;
  int high_limit = 0;
  int low_limit = 0;
  int current_page = -1;
  std::intptr_t extra = 0;
  std::vector<PageTemplate> pages;
  // Told of every page built (its controls in template order).
  std::function<void(const std::vector<QWidget*>&)> on_build;
};

// False when there is no dialog or it has no control with the anchor id.
bool InitCache(PageTemplateCache* cache, int tag, ui::Dialog* dialog, int anchor_id, std::intptr_t extra);
// Stores the limits, then discards as after a build.
bool SetCacheLimits(PageTemplateCache* cache, int low_limit, int high_limit);
// The new page count, 0 when the name is empty, the resources are missing,
// the template is not there or (with kPageBuildNow) cannot be built.
int AddPage(PageTemplateCache* cache, const ui::ResourceSet* resources, const std::string& template_name,
            int page_index, int flags, std::intptr_t extra);
// Hides the page shown and shows (building when needed) page `page_index`.
// Asking for the current page changes nothing and answers true. An index
// never added hides the page shown, becomes the current page and answers
// false; so does a page that cannot be built.
bool ShowCachedPage(PageTemplateCache* cache, int page_index);
// Hides every built page but the current one, clearing their texts, as if
// each had been shown once and left.
bool HideOtherPages(PageTemplateCache* cache);
// The remaining count, -1 when there is no such page.
int RemovePage(PageTemplateCache* cache, int page_index);
// Destroys every page's controls and forgets the pages.
bool FreeCache(PageTemplateCache* cache);
PageTemplate* FindPage(PageTemplateCache* cache, int page_index);
int GetCacheCurrentPage(const PageTemplateCache* cache);
int GetPageCount(const PageTemplateCache* cache);
std::intptr_t GetCacheExtra(const PageTemplateCache* cache);

}  // namespace mosaro::dialogs
