/*
 * Keeps the pages of a dialog as records and makes, shows, hides and destroys their controls a
 * whole page at a time. InitCache comes first, AddPage then appends records, and ShowCachedPage
 * switches between them, calling BuildPage for a page that has no controls yet. A build can push
 * built_count over the high limit; Discard then destroys controls of other pages but leaves their
 * records, so that they are built again when next shown. Controls are held through QPointer
 * because the dialog is their parent and may delete them first.
 */
#include "dialogs/page_template_cache.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "core/exceptions.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resource_set.h"

namespace mosaro::dialogs {
namespace {

// Controls whose text the program owns: what is typed into an edit, and a
// static text shown without mnemonics (a file name, a readout).
bool KeepsItsText(const QWidget* w) {
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
      qobject_cast<const QComboBox*>(w))
    return true;
  return qobject_cast<const QLabel*>(w) && (ui::ControlStyleOf(w) & ui::kSsNoPrefix);
}

// Leaves built_count alone, so each caller has to adjust it. A control already deleted elsewhere
// reads as null, and deleting null does nothing.
void DestroyControls(PageTemplate& page) {
  for (QPointer<QWidget>& w : page.windows) delete w.data();
  page.windows.clear();
  page.built = false;
}

// With limits 2 and 4, a fifth built page starts the sweep, which goes on until two are left or
// the records run out. Pages that are current or not discardable are passed over, so the count can
// stay above the low limit.
void Discard(PageTemplateCache& cache) {
  if (cache.low_limit <= 0 || cache.high_limit < cache.low_limit || cache.built_count <= cache.high_limit) return;
  for (PageTemplate& page : cache.pages) {
    if (cache.built_count <= cache.low_limit) break;
    if (!page.built || !(page.flags & kPageDiscardable) || page.page_index == cache.current_page) continue;
    DestroyControls(page);
    --cache.built_count;
  }
}

bool BuildPage(PageTemplateCache& cache, PageTemplate& page) {
  QWidget* anchor = ui::FindControl(cache.dialog, cache.anchor_id);
  if (!anchor || !page.tmpl) return false;
  std::vector<QWidget*> made;
  try {
    made = ui::BuildControls(*page.tmpl, cache.dialog, anchor->geometry().topLeft(), cache.dialog->Units(), false,
                             (page.flags & kPageBuildHidden) == 0);
  } catch (const CResourceException&) {
    // The controls made before the one that failed stay with the dialog.
    return false;
  }
  const QFont font = cache.dialog->font();
  QWidget* previous = anchor;
  for (QWidget* w : made) {
    if ((page.flags & kPageBuildHidden) && KeepsItsText(w)) ui::SetControlText(w, ui::ControlTemplateText(w));
    if (w->font() != font) w->setFont(font);
    QWidget::setTabOrder(previous, w);
    previous = w;
    page.windows.emplace_back(w);
  }
  page.built = true;
  ++cache.built_count;
  // Comes before Discard, which may delete the controls just made when their page is not the
  // current one; the plain pointers in made are still good here.
  if (cache.on_build) cache.on_build(made);
  Discard(cache);
  return true;
}

void HidePage(PageTemplate& page) {
  for (QPointer<QWidget>& w : page.windows) {
    if (!w) continue;
    w->hide();
    if (!KeepsItsText(w) && !ui::ControlText(w).empty()) ui::SetControlText(w, "");
  }
}

void ShowPage(PageTemplate& page) {
  for (QPointer<QWidget>& w : page.windows) {
    if (!w) continue;
    if (!KeepsItsText(w)) {
      const std::string text = ui::ControlTemplateText(w);
      if (ui::ControlText(w) != text) ui::SetControlText(w, text);
    }
    w->show();
  }
}

}  // namespace

// Also clears the limits, on_build and the records of an earlier use, without destroying those
// pages' controls. Limits and callback therefore have to be set after this call.
bool InitCache(PageTemplateCache* cache, int tag, ui::Dialog* dialog, int anchor_id, std::intptr_t extra) {
  if (!cache || !dialog || !ui::FindControl(dialog, anchor_id)) return false;
  *cache = PageTemplateCache{};
  cache->tag = tag;
  cache->dialog = dialog;
  cache->anchor_id = anchor_id;
  cache->extra = extra;
  return true;
}

bool SetCacheLimits(PageTemplateCache* cache, int low_limit, int high_limit) {
  if (!cache) return false;
  cache->low_limit = low_limit;
  cache->high_limit = high_limit;
  Discard(*cache);
  return true;
}

int AddPage(PageTemplateCache* cache, const ui::ResourceSet* resources, const std::string& template_name,
            int page_index, int flags, std::intptr_t extra) {
  if (!cache || !resources || template_name.empty()) return 0;
  const ui::DialogTemplate* tmpl = resources->FindDialog(template_name);
  if (!tmpl) return 0;
  PageTemplate page;
  page.page_index = page_index;
  page.flags = flags;
  page.resources = resources;
  page.template_name = template_name;
  page.extra = extra;
  // Kept for later rebuilds, so the template must outlive the record.
  page.tmpl = tmpl;
  cache->pages.push_back(std::move(page));
  if ((flags & kPageBuildNow) && !BuildPage(*cache, cache->pages.back())) {
    // The page stays out of the cache; whatever was made goes with the dialog.
    cache->pages.pop_back();
    return 0;
  }
  return static_cast<int>(cache->pages.size());
}

bool ShowCachedPage(PageTemplateCache* cache, int page_index) {
  if (!cache) return false;
  if (page_index == cache->current_page) return true;
  ui::Dialog* dialog = cache->dialog;
  const bool visible = dialog && dialog->isVisible();
  bool ok = true;
  if (visible) dialog->setUpdatesEnabled(false);
  if (cache->current_page != -1) {
    PageTemplate* old = FindPage(cache, cache->current_page);
    if (old) {
      HidePage(*old);
    } else {
      // The current index names no record after a request for an unknown page; the new page is
      // still shown, but the answer is false.
      ok = false;
    }
  }
  // Set before the build, so that the Discard at its end spares the new page.
  cache->current_page = page_index;
  PageTemplate* page = FindPage(cache, page_index);
  if (!page || (!page->built && !BuildPage(*cache, *page))) {
    ok = false;
  } else {
    ShowPage(*page);
  }
  if (visible) {
    dialog->setUpdatesEnabled(true);
    dialog->update();
  }
  return ok && page != nullptr;
}

bool HideOtherPages(PageTemplateCache* cache) {
  if (!cache) return false;
  for (PageTemplate& page : cache->pages) {
    if (page.built && page.page_index != cache->current_page) HidePage(page);
  }
  return true;
}

int RemovePage(PageTemplateCache* cache, int page_index) {
  if (!cache) return -1;
  auto it = std::find_if(cache->pages.begin(), cache->pages.end(),
                         [page_index](const PageTemplate& p) { return p.page_index == page_index; });
  if (it == cache->pages.end()) return -1;
  // Otherwise a page added again under the same index would count as already shown.
  if (cache->current_page == page_index) cache->current_page = -1;
  // The flag has to be read before DestroyControls clears it.
  if (it->built) --cache->built_count;
  DestroyControls(*it);
  cache->pages.erase(it);
  return static_cast<int>(cache->pages.size());
}

// Dialog, anchor, limits and callback stay, so pages can be added again without InitCache.
bool FreeCache(PageTemplateCache* cache) {
  if (!cache) return false;
  for (PageTemplate& page : cache->pages) DestroyControls(page);
  cache->pages.clear();
  cache->built_count = 0;
  cache->current_page = -1;
  return true;
}

// The first record wins when several share an index. The pointer must not be kept across AddPage
// or RemovePage, which may move the records.
PageTemplate* FindPage(PageTemplateCache* cache, int page_index) {
  if (!cache) return nullptr;
  for (PageTemplate& page : cache->pages) {
    if (page.page_index == page_index) return &page;
  }
  return nullptr;
}

int GetCacheCurrentPage(const PageTemplateCache* cache) { return cache ? cache->current_page : -1; }
int GetPageCount(const PageTemplateCache* cache) { return cache ? static_cast<int>(cache->pages.size()) : -1; }
std::intptr_t GetCacheExtra(const PageTemplateCache* cache) { return cache ? cache->extra : 0; }

}  // namespace mosaro::dialogs
