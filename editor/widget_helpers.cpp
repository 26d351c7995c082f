/*
 * Shared helpers for menus, panels, scroll boxes and text placement. A menu item is marked
 * document-dependent by an integer property, so items added elsewhere can take part.
 * EnableDocumentItems walks the menu bar and every submenu, and switches only the items marked 1.
 */
#include "editor/widget_helpers.h"

#include "editor/event_loop/guarded.h"
#include "editor/model/text_helpers.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>


namespace movinta::editor {

int FindMenuItemByCaption(const QMenu* menu, const QString& text) {
  if (!menu) return -1;
  const QList<QAction*> actions = menu->actions();
  for (int i = 0; i < actions.size(); ++i) {
    QString caption = actions[i]->text();
    caption.remove(QLatin1Char('&'));
    // The caption is matched both with and without its '&' marks, so "Open" and "&Op" both find
    // "&Open"; the first match wins.
    if (caption.contains(text) || actions[i]->text().contains(text)) return i;
  }
  return -1;
}

void SetDocumentDependent(QAction* item, bool dependent) {
  // Unmarking stores -1 instead of removing the property; any value other than 1 reads as not
  // dependent.
  if (item) item->setProperty(kHelpContextProperty, dependent ? 1 : -1);
}

bool IsDocumentDependent(const QAction* item) { return item && item->property(kHelpContextProperty).toInt() == 1; }

namespace {
void EnableDocumentItems(const QList<QAction*>& items, bool enabled) {
  for (QAction* item : items) {
    if (IsDocumentDependent(item)) item->setEnabled(enabled);
    // The items of a submenu are walked too, so marked items at any depth follow.
    if (const QMenu* sub = item->menu()) EnableDocumentItems(sub->actions(), enabled);
  }
}
}  // namespace

void EnableDocumentItems(const QMenuBar& bar, bool enabled) { EnableDocumentItems(bar.actions(), enabled); }

QAction* AddMenuItem(QMenu* parent, const QString& caption, const std::function<void()>& handler,
                     const QString& hint) {
  if (!parent) return nullptr;
  QAction* item = parent->addAction(caption);
  item->setStatusTip(hint);
  // The menu is the context of the connection, so the handler is disconnected when the menu is
  // destroyed.
  if (handler) QObject::connect(item, &QAction::triggered, parent, Guarded(handler));
  return item;
}

void SetPanelEnabled(QWidget* panel, bool enabled) {
  if (!panel) return;
  for (QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) control->setEnabled(enabled);
}

void CenterInScrollBox(QScrollArea* box, QWidget* control) {
  if (!box || !control) return;
  box->horizontalScrollBar()->setValue(0);
  box->verticalScrollBar()->setValue(0);
  box->setAlignment(Qt::AlignCenter);
}

void SetRedraw(QWidget* box, bool suspend) {
  if (!box) return;
  box->setUpdatesEnabled(!suspend);
  if (!suspend) box->update();
}

int CenterTextX(const QRect& rect, const QFontMetrics& metrics, const QString& text) {
  // QRect::right() is inclusive, so right() + 1 is the end past the last pixel: a rect at left 10
  // with width 100 spans 10 to 110.
  return CenterOffset(rect.left(), rect.right() + 1, metrics.horizontalAdvance(text));
}

int CenterTextY(const QRect& rect, const QFontMetrics& metrics, const QString& text) {
  (void)text;
  return CenterOffset(rect.top(), rect.bottom() + 1, metrics.height());
}

}  // namespace movinta::editor
