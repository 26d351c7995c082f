// The image browser window and the commands that own its thumbnails, as each sees the other: the
// window draws what the commands hold and hands them its events; the commands fill the window's
// tree, label and grid. Tests replace either side.
#pragma once

#include "editor/image_browser_scan.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

namespace movinta::editor {

inline constexpr int kDefaultThumbSize = 100;

// The image browser window as the commands see it.
class IThumbView {
public:
  virtual ~IThumbView() = default;
  virtual bool BrowserVisible() const = 0;
  virtual void SetBrowserVisible(bool visible) = 0;
  // The folder tree's current folder, and selecting one (which scans it while the window shows).
  virtual QString TreeFolder() const = 0;
  virtual void SelectTreeFolder(const QString& folder) = 0;
  virtual void SetFolderLabel(const QString& text) = 0;
  // The grid: its client width, the height of a line of its text, its cells and its selection.
  virtual int GridClientWidth() const = 0;
  virtual int GridTextHeight() const = 0;
  virtual void SetGridLayout(const ThumbGridLayout& layout) = 0;
  // One empty cell, nothing selected.
  virtual void ClearGrid() = 0;
  // Index of the selected cell, -1 for none.
  virtual int SelectedThumb() const = 0;
  virtual void RepaintGrid() = 0;
};

// The image browser's commands as the window sees them.
class IThumbCommands : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // The window the commands fill; null for none.
  virtual void SetView(IThumbView* view) = 0;
  virtual IThumbView* View() const = 0;

  // The thumbnails: one record and one picture each, in grid order.
  virtual const QList<QImage>& Thumbnails() const = 0;
  virtual int ThumbCount() const = 0;
  virtual const TThumbRecord* Record(int index) const = 0;
  // The edge of a thumbnail picture.
  virtual int ThumbSize() const = 0;
  // The folder whose thumbnails are shown (empty before the first scan).
  virtual QString CurrentFolder() const = 0;
  // The thumbnail's file; empty for no thumbnail.
  virtual QString PathOf(int index) const = 0;

  // The window's events.
  // A thumbnail was selected: its file's name, size and bytes go to the status bar.
  virtual void ThumbSelected(int index) = 0;
  // A press on the grid: the thumbnail items are enabled exactly when it hit a thumbnail.
  virtual void ThumbPressed(bool onThumb) = 0;
  // The pop-up menu of the thumbnails, at a point of the screen.
  virtual void PopupThumbMenu(const QPoint& globalPoint) = 0;
  // A thumbnail was double-clicked or chosen with Enter: it opens.
  virtual void OpenSelectedThumb() = 0;
  // The tree moved to another folder: one the user chose, or one the browser fell back on.
  virtual void TreeFolderChanged(const QString& folder, bool chosen = true) = 0;
  // The window closed with its caption button.
  virtual void BrowserClosed() = 0;
  // The folder tree was shown or hidden.
  virtual void ExplorerToggled(bool visible) = 0;

signals:
  // The browser's tree is to be shown or hidden (the Explorer Tree item).
  void explorerRequested(bool visible);
};

}  // namespace movinta::editor
