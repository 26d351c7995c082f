/*
 * Implements the image browser's tool window and the scrolling thumbnail grid inside it. The grid
 * works out cells, scrolling and key movement from a ThumbGridLayout and passes drawing, presses,
 * double-clicks and drags to the window. The window forwards those events to its IThumbCommands
 * and, as their IThumbView, lets them set the tree folder, the label and the grid layout. A folder
 * change in the shell tree goes through tvShellChange and ShowFolder to the commands only while
 * the window is visible and the folder differs. A tree node outside the file system queues a
 * fallback to a real folder. Placement and the tree's width are stored in the "ThumbNails"
 * section, and the stored width waits until the splitter first has a size.
 */
#include "editor/thumb_window.h"
#include "platform/modal_windows/modal_windows.h"

#include "controls/shell/widgets/ptshelltree.h"
#include "editor/event_loop/guarded.h"
#include "editor/forms/window_places.h"
#include "editor/frame_strip.h"
#include "editor/help_commands.h"
#include "editor/widget_helpers.h"
#include "platform/program_folders/program_folders.h"

#include <QEvent>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

namespace movinta::editor {

// QPointer sets this to null when the window is destroyed, so holders must test it before use.
QPointer<TfrmThumbWin> the_frmThumbWin;

namespace {
// Manhattan distance in viewport pixels the pointer must travel with the left button held before a
// drag starts: from (10,10), (14,15) is 9 and no drag starts, while (15,15) is 10 and one does.
constexpr int kDragDistance = 10;
constexpr const char* kSection = "ThumbNails";

QString Section() { return QString::fromLatin1(kSection); }
// Folder comparisons go through this, so "/a/b/" and "/a/./b" both match "/a/b"; an empty folder
// stays empty.
QString Clean(const QString& folder) { return folder.isEmpty() ? folder : QDir::cleanPath(folder); }
}  // namespace

// ---- the grid

TThumbGrid::TThumbGrid(TfrmThumbWin& window) : QAbstractScrollArea(&window), window_(window) {
  setObjectName(QStringLiteral("grdThumbs"));
  setFocusPolicy(Qt::StrongFocus);
  // Columns are fitted to the width, so nothing ever needs a horizontal scroll.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always there, so that the columns a width holds never depend on the rows they make.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->setTracking(true);
  // Cells past the last thumbnail are not drawn, so they show this background.
  viewport()->setAutoFillBackground(true);
}

// Counts below 1 are raised to 1: CellRect divides by ColCount, and an empty folder still has one
// cell, as ClearGrid sets.
void TThumbGrid::SetLayout(const ThumbGridLayout& layout) {
  layout_ = layout;
  layout_.ColCount = std::max(1, layout_.ColCount);
  layout_.RowCount = std::max(1, layout_.RowCount);
  UpdateScrollBar();
  viewport()->update();
}

void TThumbGrid::UpdateScrollBar() {
  // Example: 5 rows of 130 px in a 200 px viewport give a range of 0..450, a page step of 200 and
  // an arrow step of one row.
  const int total = layout_.RowCount * std::max(1, layout_.RowHeight);
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, std::max(0, total - viewport()->height()));
  bar->setPageStep(std::max(1, viewport()->height()));
  bar->setSingleStep(std::max(1, layout_.RowHeight));
}

void TThumbGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The thumbnails flow into as many columns as the new width holds.
  if (event->size().width() != event->oldSize().width()) window_.RefreshThumbnails();
  UpdateScrollBar();
}

int TThumbGrid::CellAt(const QPoint& point) const {
  // Example: ColWidth 110, RowHeight 130, scroll 260, ColCount 3 and point (230,50) give column 2
  // and row 310/130=2, so index 8. The last row may hold cells past ThumbCount, so callers check
  // the result against it.
  if (layout_.ColWidth <= 0 || layout_.RowHeight <= 0 || point.x() < 0 || point.y() < 0) return -1;
  const int col = point.x() / layout_.ColWidth;
  const int row = (point.y() + verticalScrollBar()->value()) / layout_.RowHeight;
  if (col >= layout_.ColCount || row >= layout_.RowCount) return -1;
  return row * layout_.ColCount + col;
}

QRect TThumbGrid::CellRect(int index) const {
  if (index < 0) return {};
  // The rect is in viewport coordinates, with the scroll subtracted, so rows above the view have a
  // negative top.
  const int col = index % layout_.ColCount, row = index / layout_.ColCount;
  return {col * layout_.ColWidth, row * layout_.RowHeight - verticalScrollBar()->value(), layout_.ColWidth,
          layout_.RowHeight};
}

void TThumbGrid::SetSelected(int index) {
  // Reselecting the same cell neither scrolls nor repaints, but grdThumbsSelectCell still reports
  // it to the commands.
  if (index == selected_) return;
  selected_ = index;
  if (index >= 0) {
    // Keep the selected row in view.
    const QRect r = CellRect(index);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls by exactly the part that is cut off. A top of -40 lowers the value by 40, and a
    // bottom 30 px below the viewport raises it by 30.
    if (r.top() < 0) bar->setValue(bar->value() + r.top());
    else if (r.bottom() > viewport()->height()) bar->setValue(bar->value() + r.bottom() - viewport()->height());
  }
  viewport()->update();
}

void TThumbGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (layout_.ColWidth <= 0 || layout_.RowHeight <= 0) return;
  // Only rows meeting the viewport are painted. With scroll 260, height 200 and rows of 130, rows
  // 2 to 3 are painted.
  const int first = verticalScrollBar()->value() / layout_.RowHeight;
  const int last = (verticalScrollBar()->value() + viewport()->height()) / layout_.RowHeight;
  for (int row = first; row <= last && row < layout_.RowCount; ++row)
    for (int col = 0; col < layout_.ColCount; ++col) {
      const int index = row * layout_.ColCount + col;
      PaintGuarded([&] { window_.grdThumbsDrawCell(painter, index, CellRect(index)); });
    }
}

void TThumbGrid::mousePressEvent(QMouseEvent* event) {
  // Focus moves to the grid so the arrow keys reach keyPressEvent after a click.
  setFocus();
  const QPoint p = event->position().toPoint();
  dragArmed_ = false;
  // The window selects the pressed cell first, so a drag picture and the right-button menu both
  // concern the pressed thumbnail.
  window_.grdThumbsMouseDown(event->button(), p);
  if (event->button() == Qt::LeftButton) {
    pressAt_ = p;
    IThumbCommands* c = window_.Commands();
    const int cell = CellAt(p);
    // A drag can only start from a left press on an actual thumbnail, not on an empty cell in the
    // last row.
    dragArmed_ = c && cell >= 0 && cell < c->ThumbCount();
  } else if (event->button() == Qt::RightButton) {
    if (IThumbCommands* c = window_.Commands()) c->PopupThumbMenu(event->globalPosition().toPoint());
  }
}

void TThumbGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!dragArmed_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - pressAt_).manhattanLength() < kDragDistance) return;
  // Disarmed before the drag, so one press starts at most one drag. The path comes from the
  // pressed cell, not from where the pointer is now.
  dragArmed_ = false;
  IThumbCommands* c = window_.Commands();
  const QString path = c ? c->PathOf(CellAt(pressAt_)) : QString();
  if (!path.isEmpty() && window_.StartDrag) window_.StartDrag(path);
}

void TThumbGrid::mouseReleaseEvent(QMouseEvent*) { dragArmed_ = false; }

void TThumbGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) window_.grdThumbsDblClick();
}

void TThumbGrid::keyPressEvent(QKeyEvent* event) {
  IThumbCommands* c = window_.Commands();
  const int count = c ? c->ThumbCount() : 0;
  // With nothing selected, movement starts from cell 0. Example: ColCount 4, selected 2, Down
  // gives 6; with 5 thumbnails it is clamped to 4.
  int target = selected_ < 0 ? 0 : selected_;
  switch (event->key()) {
    case Qt::Key_Left: target -= 1; break;
    case Qt::Key_Right: target += 1; break;
    case Qt::Key_Up: target -= layout_.ColCount; break;
    case Qt::Key_Down: target += layout_.ColCount; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      window_.grdThumbsDblClick();
      return;
    // Other keys go to the scroll area's own handling.
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  // An empty grid ignores movement; clamping to 0..-1 would give an empty range.
  if (count == 0) return;
  window_.grdThumbsSelectCell(std::clamp(target, 0, count - 1));
}

// ---- the window

TfrmThumbWin::TfrmThumbWin(QWidget* parent, IThumbCommands* commands)
    : QWidget(parent, Qt::Tool), commands_(commands) {
  // Commands are looked up only among the parent's direct children.
  if (!commands_ && parent) commands_ = parent->findChild<IThumbCommands*>(QString(), Qt::FindDirectChildrenOnly);
  setObjectName(QStringLiteral("frmThumbWin"));
  setWindowTitle(QStringLiteral("Image Browser"));
  InstallDialogHelp(*this, help_contexts::kImageBrowser);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* pnlThumbs = new QFrame(this);
  pnlThumbs->setObjectName(QStringLiteral("pnlThumbs"));
  pnlThumbs->setFixedHeight(22);
  auto* top = new QHBoxLayout(pnlThumbs);
  top->setContentsMargins(4, 0, 4, 0);
  lblCurrFolder = new QLabel(QStringLiteral("Current Folder:"), pnlThumbs);
  lblCurrFolder->setObjectName(QStringLiteral("lblCurrFolder"));
  top->addWidget(lblCurrFolder, 1);
  btnTVClose = new QToolButton(pnlThumbs);
  btnTVClose->setObjectName(QStringLiteral("btnTVClose"));
  btnTVClose->setFixedSize(14, 14);
  btnTVClose->setAutoRaise(true);
  btnTVClose->setToolTip(QStringLiteral("Show/Hide Explorer"));
  btnTVClose->setStatusTip(QStringLiteral("Show or Hide Explorer Window"));
  btnTVClose->setIcon(QIcon(QStringLiteral(":/glyphs/ARROW_EX_RIGHT")));
  connect(btnTVClose, &QToolButton::clicked, this, Guarded([this] { btnTVCloseClick(); }));
  top->addWidget(btnTVClose);
  layout->addWidget(pnlThumbs);

  vspThumbs = new QSplitter(Qt::Horizontal, this);
  vspThumbs->setObjectName(QStringLiteral("vspThumbs"));
  vspThumbs->setChildrenCollapsible(false);
  tvShell = new ptshell::TPTShellTree(vspThumbs);
  tvShell->setObjectName(QStringLiteral("tvShell"));
  tvShell->OnChange = Guarded([this](ptshell::TPTCustomShellTree*, ptshell::TPTTreeNode*) { tvShellChange(); });
  grdThumbs = new TThumbGrid(*this);
  vspThumbs->addWidget(tvShell);
  vspThumbs->addWidget(grdThumbs);
  vspThumbs->setStretchFactor(1, 1);
  // The first split assumes the 566 px width below. The stored width is applied once the splitter
  // is shown, in eventFilter.
  vspThumbs->setSizes({explorerWidth_, 566 - explorerWidth_});
  vspThumbs->installEventFilter(this);
  layout->addWidget(vspThumbs, 1);
  resize(566, 201);

  // The first layout holds no thumbnails and is computed before the window is shown, using the
  // commands' thumbnail size or the default.
  ThumbGridLayout first = ThumbLayout(grdThumbs->viewport()->width(), GridTextHeight(),
                                      commands_ ? commands_->ThumbSize() : kDefaultThumbSize, 0);
  grdThumbs->SetLayout(first);

  // The drag carries the path as UTF-8 under kThumbnailMimeType. Its picture is the selected
  // thumbnail scaled to fit 48×48, and exec blocks until the drop ends.
  StartDrag = [this](const QString& path) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kThumbnailMimeType), path.toUtf8());
    auto* drag = new QDrag(grdThumbs);
    drag->setMimeData(data);
    if (commands_) {
      const int index = grdThumbs->Selected();
      if (index >= 0 && index < commands_->Thumbnails().size())
        drag->setPixmap(QPixmap::fromImage(commands_->Thumbnails()[index]).scaled(48, 48, Qt::KeepAspectRatio));
    }
    const platform::DragScope dragging;
    drag->exec(Qt::CopyAction);
  };

  if (commands_) {
    // The destructor unregisters only if this window is still the view, so a window registered
    // later is not cut off.
    commands_->SetView(this);
    connect(commands_, &IThumbCommands::explorerRequested, this, Guarded([this](bool on) {
      // btnTVCloseClick toggles the tree, so it is called only when the asked-for state differs.
      if (on != ExplorerVisible()) btnTVCloseClick();
    }));
  }
}

TfrmThumbWin::~TfrmThumbWin() {
  if (commands_ && commands_->View() == this) commands_->SetView(nullptr);
}

QString TfrmThumbWin::ProgramFolder() const { return platform::SampleImagesFolder(); }

bool TfrmThumbWin::ExplorerVisible() const { return explorerVisible_; }

void TfrmThumbWin::SetExplorerVisible(bool visible) {
  // Goes through the toggle so that the icon, the splitter handle and the commands all follow.
  if (visible != explorerVisible_) btnTVCloseClick();
}

int TfrmThumbWin::ExplorerWidth() const {
  if (!splitterSized_) return explorerWidth_;
  const QList<int> sizes = vspThumbs->sizes();
  // QSplitter reports 0 for a hidden tree, so the tree's own width is used instead and a hidden
  // tree's width still gets saved.
  return sizes.isEmpty() || sizes.front() <= 0 ? tvShell->width() : sizes.front();
}

void TfrmThumbWin::SetExplorerWidth(int width) {
  explorerWidth_ = width;
  if (!splitterSized_) return;
  // The grid keeps at least 1 px: a 400 px splitter with 161 gives {161,239}, and a 100 px one
  // gives total 162, so {161,1}.
  const int total = std::max(vspThumbs->width(), width + 1);
  vspThumbs->setSizes({width, std::max(1, total - width)});
}

bool TfrmThumbWin::eventFilter(QObject* watched, QEvent* event) {
  const bool sized = event->type() == QEvent::Show || event->type() == QEvent::Resize;
  // Runs only for the first Show or Resize while the splitter is visible; after that the splitter
  // keeps the user's sizes.
  if (watched == vspThumbs && sized && !splitterSized_ && vspThumbs->isVisible()) {
    splitterSized_ = true;
    SetExplorerWidth(explorerWidth_);
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmThumbWin::RefreshThumbnails() {
  if (!grdThumbs) return;
  // Without commands there is no count to lay out, so the grid is only repainted.
  if (commands_) {
    ThumbGridLayout layout =
        ThumbLayout(GridClientWidth(), GridTextHeight(), commands_->ThumbSize(), commands_->ThumbCount());
    grdThumbs->SetLayout(layout);
  }
  grdThumbs->viewport()->update();
}

void TfrmThumbWin::SavePlacement(SettingsStore& store, bool visible) const {
  const QRect g = FramePlace(*this);
  // The key names here must match those LoadPlacement reads.
  WriteRegInt(store, Section(), QStringLiteral("Left"), g.left());
  WriteRegInt(store, Section(), QStringLiteral("Top"), g.top());
  WriteRegInt(store, Section(), QStringLiteral("WindowHeight"), g.height());
  WriteRegInt(store, Section(), QStringLiteral("WindowWidth"), g.width());
  WriteRegInt(store, Section(), QStringLiteral("Visible"), visible ? 1 : 0);
  WriteRegInt(store, Section(), QStringLiteral("ExplorerWidth"), ExplorerWidth());
  WriteRegInt(store, Section(), QStringLiteral("ExplorerVisible"), ExplorerVisible() ? 1 : 0);
}

void TfrmThumbWin::Place(const QRect& wanted) { PlaceFrame(*this, wanted); }

void TfrmThumbWin::PlaceBelow(const QWidget& main) {
  const QRect frame = FramePlace(main);
  // Example: a main frame at (0,0) sized 1000×700 has bottom 699, so the browser goes to (0,729),
  // 950 wide and 220 high.
  Place(QRect(frame.left(), frame.bottom() + 30, frame.width() - 50, 220));
}

bool TfrmThumbWin::LoadPlacement(SettingsStore& store, int defaultWidth) {
  const QRect g = FramePlace(*this);
  // A missing Visible counts as shown. A missing position or height keeps the current one, and a
  // missing width uses defaultWidth.
  const bool visible = ReadRegInt(store, Section(), QStringLiteral("Visible"), 1) != 0;
  const int left = ReadRegInt(store, Section(), QStringLiteral("Left"), g.left());
  const int top = ReadRegInt(store, Section(), QStringLiteral("Top"), g.top());
  const int height = ReadRegInt(store, Section(), QStringLiteral("WindowHeight"), g.height());
  const int width = ReadRegInt(store, Section(), QStringLiteral("WindowWidth"), defaultWidth);
  // A place kept for other screens, or at another text size, is brought back onto these.
  Place(QRect(left, top, std::max(width, 100), std::max(height, 60)));
  SetExplorerWidth(ReadRegInt(store, Section(), QStringLiteral("ExplorerWidth"), ExplorerWidth()));
  // SetExplorerVisible toggles only when the stored state differs from the current one.
  SetExplorerVisible(ReadRegInt(store, Section(), QStringLiteral("ExplorerVisible"), 1) != 0);
  return visible;
}

// ---- handlers

namespace {
bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }
}  // namespace

void TfrmThumbWin::tvShellChange() {
  const QString path = TreeFolder();
  if (!IsFolder(path)) {
    // A tree not filled yet has no node to leave: it selects the folder asked for once it fills.
    if (!tvShell->TopNode()) return;
    // A node outside the file system: the root folder, else the program's sample pictures. The
    // tree is inside its own selection change now, so it moves once that is over.
    if (fallbackQueued_) return;
    // While the tree is still inside one selection change, repeated calls queue a single fallback.
    fallbackQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        Guarded([this] {
          fallbackQueued_ = false;
          // A folder selected meanwhile (the stored one at start-up, the user's) stays.
          if (IsFolder(TreeFolder())) return;
          // "/" is used when it is a folder; otherwise the program's sample images folder is used.
          const QString fallback = IsFolder(QStringLiteral("/")) ? QStringLiteral("/") : ProgramFolder();
          {
            // While this is set, the tvShellChange caused by SelectPath reports the folder as not
            // chosen; the rollback clears it at the end of the block.
            const QScopedValueRollback<bool> falling(fallingBack_, true);
            SelectPath(fallback);
          }
          const QString reached = TreeFolder();
          // If the tree did not reach a folder, the fallback is still offered to the commands,
          // marked as not chosen.
          ShowFolder(IsFolder(reached) ? reached : fallback, false);
        }),
        Qt::QueuedConnection);
    return;
  }
  // A change made by the fallback itself passes chosen as false.
  ShowFolder(path, !fallingBack_);
}

void TfrmThumbWin::ShowFolder(const QString& path, bool chosen) {
  // A hidden window scans nothing; showEvent offers the tree's folder once the window is up.
  if (!isVisible() || !commands_) return;
  // The same folder is not rescanned: "/home/x/" matches "/home/x" once both are cleaned.
  if (Clean(path) == Clean(commands_->CurrentFolder())) return;
  commands_->TreeFolderChanged(path, chosen);
}

void TfrmThumbWin::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A folder selected while the browser was hidden (the stored one, when it starts hidden) is
  // shown once the window is up, whichever command showed it.
  if (event->spontaneous() || firstShowQueued_) return;
  firstShowQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      Guarded([this] {
        if (commands_ && commands_->CurrentFolder().isEmpty() && IsFolder(TreeFolder())) ShowFolder(TreeFolder());
      }),
      Qt::QueuedConnection);
}

void TfrmThumbWin::SelectPath(const QString& path) {
  // toStdString converts the path to UTF-8 for the tree.
  tvShell->SetSelectedPath(path.toStdString());
  // The tree's folder may already have been that one without the node selected.
  if (Clean(TreeFolder()) != Clean(path)) tvShell->SelectFolderPidl(tvShell->CurrentFolder().GetPidl());
}

void TfrmThumbWin::btnTVCloseClick() {
  // Index 1 is the handle between the tree and the grid; it hides with the tree so no handle is
  // left at the edge.
  QWidget* handle = vspThumbs->handle(1);
  if (explorerVisible_) {
    tvShell->hide();
    if (handle) handle->hide();
    btnTVClose->setIcon(QIcon(QStringLiteral(":/glyphs/ARROW_EX_LEFT")));
    explorerVisible_ = false;
  } else {
    if (handle) handle->show();
    tvShell->show();
    btnTVClose->setIcon(QIcon(QStringLiteral(":/glyphs/ARROW_EX_RIGHT")));
    explorerVisible_ = true;
  }
  // The commands hear every toggle, including those from SetExplorerVisible and explorerRequested.
  if (commands_) commands_->ExplorerToggled(explorerVisible_);
}

void TfrmThumbWin::grdThumbsSelectCell(int index) {
  // Selection by key and by press both come through here, so the grid and the status bar stay in
  // step.
  grdThumbs->SetSelected(index);
  if (commands_) commands_->ThumbSelected(index);
}

void TfrmThumbWin::grdThumbsMouseDown(Qt::MouseButton button, const QPoint& point) {
  const int cell = grdThumbs->CellAt(point);
  // Only an index below ThumbCount counts as on a thumbnail. A middle press selects nothing but is
  // still reported.
  const bool onThumb = commands_ && cell >= 0 && cell < commands_->ThumbCount();
  if (button == Qt::LeftButton || button == Qt::RightButton) {
    if (cell >= 0) grdThumbsSelectCell(cell);
  }
  if (commands_) commands_->ThumbPressed(onThumb);
}

void TfrmThumbWin::grdThumbsDblClick() {
  // In an empty folder nothing opens.
  if (commands_ && commands_->ThumbCount() > 0) commands_->OpenSelectedThumb();
}

void TfrmThumbWin::grdThumbsDrawCell(QPainter& painter, int index, const QRect& rect) {
  // Cells past the thumbnails draw nothing and show the viewport background.
  if (!commands_ || index < 0 || index >= commands_->Thumbnails().size()) return;
  const TThumbRecord* record = commands_->Record(index);
  if (!record) return;
  const QPalette& pal = palette();
  painter.fillRect(rect, pal.color(QPalette::Base));
  const QRect inner = rect.adjusted(2, 2, -2, -2);
  const bool selected = index == grdThumbs->Selected();
  painter.fillRect(inner, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
  qDrawShadePanel(&painter, inner, pal, true, 1);
  // The thumbnail's square on the window colour, the picture centred in it.
  const QImage& picture = commands_->Thumbnails()[index];
  const int side = commands_->ThumbSize();
  // The square is centred in the inner cell: an inner cell of 106×126 with side 100 puts it 3 px
  // in from the left and 13 px down.
  const QRect pic(inner.left() + (inner.width() - side) / 2, inner.top() + (inner.height() - side) / 2, side, side);
  painter.fillRect(pic, QGuiApplication::palette().color(QPalette::Base));
  painter.save();
  // The clip cuts off any picture larger than the square.
  painter.setClipRect(pic, Qt::IntersectClip);
  // A 80×100 picture in a 100 square is drawn 10 px in from the left and 0 px down.
  painter.drawImage(pic.left() + (side - picture.width()) / 2, pic.top() + (side - picture.height()) / 2, picture);
  painter.restore();
  qDrawShadePanel(&painter, pic.adjusted(-1, -1, 1, 1), pal, false, 1);
  painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
  painter.setFont(font());
  const QString size = QStringLiteral("%1 x %2").arg(record->Width).arg(record->Height);
  // The size text fills the band above the square; with the square 13 px down, that band is 12 px
  // high, and it never goes below 0.
  const QRect above(inner.left(), inner.top(), inner.width(), std::max(0, pic.top() - 1 - inner.top()));
  painter.drawText(above, Qt::AlignHCenter | Qt::AlignVCenter, size);
  const QRect text = inner.adjusted(4, 2, -4, -2);
  // The file name is cut with an ellipsis to the inner width less 4 px on each side and drawn at
  // the bottom.
  const QString name = painter.fontMetrics().elidedText(record->FileName, Qt::ElideRight, text.width());
  painter.drawText(text, Qt::AlignHCenter | Qt::AlignBottom, name);
}

// ---- IThumbView

QString TfrmThumbWin::TreeFolder() const { return QString::fromStdString(tvShell->GetSelectedPath()); }

void TfrmThumbWin::SelectTreeFolder(const QString& folder) {
  // An empty folder leaves the tree as it is.
  if (folder.isEmpty()) return;
  SelectPath(folder);
  // Selecting the node that is selected already raises no change; the folder is shown all the same.
  tvShellChange();
}

void TfrmThumbWin::SetFolderLabel(const QString& text) { lblCurrFolder->setText(text); }

int TfrmThumbWin::GridClientWidth() const { return grdThumbs->viewport()->width(); }

// "Pq" spans both ascender and descender, so the height fits a full line of text.
int TfrmThumbWin::GridTextHeight() const { return fontMetrics().boundingRect(QStringLiteral("Pq")).height(); }

void TfrmThumbWin::SetGridLayout(const ThumbGridLayout& layout) { grdThumbs->SetLayout(layout); }

void TfrmThumbWin::ClearGrid() {
  // Keeps the column width and row height, so the single empty cell stays the usual size. The
  // repaint happens at once rather than being queued.
  ThumbGridLayout one = grdThumbs->Layout();
  one.ColCount = 1;
  one.RowCount = 1;
  grdThumbs->SetLayout(one);
  grdThumbs->SetSelected(-1);
  grdThumbs->viewport()->repaint();
}

int TfrmThumbWin::SelectedThumb() const {
  const int index = grdThumbs->Selected();
  // Returns -1 when there are no commands, or when the selected cell is an empty one past the
  // thumbnails.
  return commands_ && index >= 0 && index < commands_->ThumbCount() ? index : -1;
}

void TfrmThumbWin::RepaintGrid() { grdThumbs->viewport()->repaint(); }

void TfrmThumbWin::closeEvent(QCloseEvent* event) {
  // The caption's close button only hides the window. Once the main window has closed, the
  // platform may close its tool windows itself (Wayland's does): only the user's close changes
  // what the next start shows.
  hide();
  // Only a close made while the main window is up, or when there is none, is reported as the
  // user's. Ignoring the event keeps the window alive and only hidden.
  if (commands_ && (!parentWidget() || parentWidget()->isVisible())) commands_->BrowserClosed();
  event->ignore();
}

}  // namespace movinta::editor
