/*
 * Keeps a tab bar in step with the documents' list and forwards the user's tab choices to
 * callbacks. Tab i stands for the i-th document of Shown. Sync rebuilds the tab texts, tooltips
 * and current tab from the list, optionally leaving out a document that is closing; the syncing_
 * flag keeps Qt's currentChanged signal from sending these changes back as activations. Painting
 * draws each tab's shape through the style, then draws a bullet for modified documents and the
 * name by hand. The hovered tab, noted on mouse moves, presses and context-menu events, is what
 * the context menu's Close acts on.
 */
#include "editor/document_tabs.h"

#include "editor/event_loop/guarded.h"
#include "editor/model/files.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>

namespace movinta::editor {

namespace {
// The mark of a modified document, before its name.
const QChar kBullet(0x2022);
// The name's x offset from the tab's left edge, also used for the width hint: a name 80 px wide
// gives a tab at least 9 + 80 + 12 = 101 px.
constexpr int kTextLeft = 9;
}  // namespace

TDocumentTabs::TDocumentTabs(TDocuments& documents, QWidget* parent) : QTabBar(parent), documents_(documents) {
  setObjectName(QStringLiteral("tabMDI"));
  setMouseTracking(true);
  setDrawBase(true);
  setExpanding(false);
  setUsesScrollButtons(true);
  setElideMode(Qt::ElideNone);
  // Guarded keeps an exception from tabMDIChange out of Qt's signal code.
  connect(this, &QTabBar::currentChanged, this, Guarded(this, &TDocumentTabs::tabMDIChange));

  popTab_ = new QMenu(this);
  popTab_->setObjectName(QStringLiteral("popTab"));
  // Each menu entry runs its callback only when one is set.
  mnuNextDoc = popTab_->addAction(QStringLiteral("&Next Document"), this, Guarded([this] {
    if (NextDocument) NextDocument();
  }));
  mnuPrevDoc = popTab_->addAction(QStringLiteral("&Previous Document"), this, Guarded([this] {
    if (PreviousDocument) PreviousDocument();
  }));
  popTab_->addSeparator();
  popTabClose = popTab_->addAction(QStringLiteral("&Close"), this, Guarded(this, &TDocumentTabs::popTabCloseClick));
  popTabClose->setObjectName(QStringLiteral("popTabClose"));
  connect(popTab_, &QMenu::aboutToShow, this, Guarded(this, &TDocumentTabs::popTabPopup));
}

// Keeps list order and drops leaving; nullptr keeps every document.
std::vector<TMDIChild*> TDocumentTabs::Shown(const TMDIChild* leaving) const {
  std::vector<TMDIChild*> out;
  for (int i = 0; i < documents_.Count(); ++i)
    if (documents_.At(i) != leaving) out.push_back(documents_.At(i));
  return out;
}

// Tabs are added or removed only at the end and then all relabelled: for 3 tabs and 2 documents,
// tab 2 is removed and tabs 0 and 1 get the documents' names.
void TDocumentTabs::Sync(const TMDIChild* leaving) {
  // While this flag is set, currentChanged caused by removeTab or setCurrentIndex does not reach
  // ActivateDocument.
  syncing_ = true;
  const std::vector<TMDIChild*> shown = Shown(leaving);
  const int n = static_cast<int>(shown.size());
  while (count() > n) removeTab(count() - 1);
  while (count() < n) addTab(QString());
  int active = -1;
  for (int i = 0; i < n; ++i) {
    const TMDIChild* d = shown[static_cast<std::size_t>(i)];
    setTabText(i, d->DisplayName());
    setTabToolTip(i, d->FileName);
    if (d == documents_.Active()) active = i;
  }
  // When the active document is not shown (for instance, it is the one leaving), the current tab
  // is left where Qt put it.
  if (active >= 0 && currentIndex() != active) setCurrentIndex(active);
  // A hover index past the new end is cleared, so Close cannot pick a tab that no longer exists.
  if (hoverTab_ >= n) hoverTab_ = -1;
  syncing_ = false;
  // The bar's height comes from its tabs; the panel around it follows.
  updateGeometry();
  update();
}

int TDocumentTabs::FindOpenDocumentTab(const QString& fileName) const {
  // Maps the document's list index to its tab: with documents A, B and C shown and B matching, the
  // result is 1; -1 when no document matches or it has no tab.
  const int index = documents_.FindOpenDocument(fileName);
  if (index < 0) return -1;
  const std::vector<TMDIChild*> shown = Shown(nullptr);
  for (int i = 0; i < static_cast<int>(shown.size()) && i < count(); ++i)
    if (shown[static_cast<std::size_t>(i)] == documents_.At(index)) return i;
  return -1;
}

TMDIChild* TDocumentTabs::DocumentAt(int index) const {
  const std::vector<TMDIChild*> shown = Shown(nullptr);
  // Both the tab count and the list are checked, since they can differ between Syncs.
  if (index < 0 || index >= count() || index >= static_cast<int>(shown.size())) return nullptr;
  return shown[static_cast<std::size_t>(index)];
}

bool TDocumentTabs::ShowsBullet(int index) const {
  const TMDIChild* d = DocumentAt(index);
  return d && d->Modified;
}

void TDocumentTabs::tabMDIChange(int index) {
  if (syncing_) return;
  // A tab chosen by the user asks for its document through ActivateDocument, when that callback is
  // set.
  if (TMDIChild* d = DocumentAt(index); d && ActivateDocument) ActivateDocument(d);
}

QSize TDocumentTabs::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  const int text = fontMetrics().horizontalAdvance(tabText(index));
  size.setWidth(std::max(size.width(), kTextLeft + text + 12));
  return size;
}

void TDocumentTabs::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  // Each tab is painted under its own guard, so a tab that throws stays blank and the others are
  // still drawn.
  for (int i = 0; i < count(); ++i) PaintGuarded([&] {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    const QString name = option.text;
    // Clearing the text makes the style draw only the shape; the name is drawn by hand below.
    option.text.clear();
    painter.drawControl(QStyle::CE_TabBarTabShape, option);
    const QRect r = option.rect;
    const bool active = i == currentIndex();
    const QFontMetrics metrics(font());
    // Centred, and lowered by 2 on the tabs behind.
    const int baseline = r.top() + (r.height() - metrics.height()) / 2 + metrics.ascent() + (active ? 0 : 2);
    if (ShowsBullet(i)) {
      painter.setPen(palette().color(QPalette::Highlight));
      // The bullet sits at left + 3 on the current tab and left + 1 on the others.
      painter.drawText(r.left() + (active ? 2 : 0) + 1, baseline, QString(kBullet));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // The name starts at left + 11 on the current tab and left + 7 on the others.
    painter.drawText(r.left() + kTextLeft - (active ? 0 : 4) + 2, baseline, name);
  });
}

void TDocumentTabs::mouseMoveEvent(QMouseEvent* event) {
  hoverTab_ = tabAt(event->position().toPoint());
  // Hovering over a tab sends its document's path to ShowPath; off the tabs, nothing is sent.
  if (const TMDIChild* d = DocumentAt(hoverTab_); d && ShowPath) ShowPath(d->FileName);
  QTabBar::mouseMoveEvent(event);
}

void TDocumentTabs::mousePressEvent(QMouseEvent* event) {
  hoverTab_ = tabAt(event->position().toPoint());
  // A left click on a tab first calls RestoreActiveIfMinimized, before QTabBar handles the press.
  if (event->button() == Qt::LeftButton && hoverTab_ >= 0 && RestoreActiveIfMinimized) RestoreActiveIfMinimized();
  QTabBar::mousePressEvent(event);
}

void TDocumentTabs::contextMenuEvent(QContextMenuEvent* event) {
  // The tab under the click is noted for Close; off the tabs it is -1 and Close does nothing.
  hoverTab_ = tabAt(event->pos());
  popTab_->popup(event->globalPos());
}

void TDocumentTabs::popTabPopup() {
  // CanClose, when set, decides for itself; otherwise Close needs at least one open document.
  popTabClose->setEnabled(CanClose ? CanClose() : documents_.Count() > 0);
  const bool any = documents_.Count() > 0;
  mnuNextDoc->setEnabled(any);
  mnuPrevDoc->setEnabled(any);
}

void TDocumentTabs::popTabCloseClick() {
  // The hovered tab is looked up now: the menu may have run while documents changed.
  TMDIChild* d = DocumentAt(hoverTab_);
  if (!d || !CloseDocument) return;
  CloseDocument(d);
}

}  // namespace movinta::editor
