/*
 * A tool window that inspects the active document's current frame. It has a property grid with
 * typed and drop-down cells, the frame's local palette as a colour grid with Add, Edit and Delete,
 * and the image's comments with an editor. Grid edits pass CheckInspectorValue and then
 * ApplyInspectorValue against the shared image; palette and comment edits call their own
 * functions. Afterwards the host is asked to show the frame again or reload the document. filling_
 * is raised around every change the code makes itself, so signal handlers ignore those changes.
 * SelectedRow and EnteredValue hold the selected row and its baseline text, and CommitEdit acts
 * only when the cell's text differs from that baseline.
 */
#include "editor/forms/frame_inspector.h"

#include "editor/forms/palette_editor.h"
#include "editor/event_loop/guarded.h"
#include "editor/forms/window_places.h"
#include "editor/model/document.h"
#include "editor/model/string_tables.h"
#include "editor/model/text_helpers.h"
#include "editor/model/ui_services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QAbstractTableModel>
#include <QTreeView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace movinta::editor::forms {

// The rows of the comment list: the places of the comments, the captions and numbers made as rows
// are shown.
class CommentRows : public QAbstractTableModel {
public:
  using QAbstractTableModel::QAbstractTableModel;
  // Replaces every row at once; views lose their selection and current index with the reset.
  void Reset(std::vector<CommentPlace> places) {
    beginResetModel();
    places_ = std::move(places);
    endResetModel();
  }
  // nullptr for any row outside the list, including -1 from an invalid index.
  const CommentPlace* At(int row) const {
    return row >= 0 && row < rowCount() ? &places_[static_cast<std::size_t>(row)] : nullptr;
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // A flat table: only the root has rows and columns.
    return parent.isValid() ? 0 : static_cast<int>(places_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& index, int role) const override {
    const CommentPlace* place = At(index.row());
    if (role != Qt::DisplayRole || !place) return {};
    switch (index.column()) {
      // Rows are numbered from 1 for display, so row 0 reads "Comment 1".
      case 0: return QStringLiteral("Comment %1").arg(index.row() + 1);
      case 1: return QString::number(place->Frame);
      default: return QString::number(place->Extension);
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kHeaders[] = {"Comment", "Frame", "Index"};
    return section >= 0 && section < 3 ? QString::fromLatin1(kHeaders[section]) : QVariant();
  }

private:
  std::vector<CommentPlace> places_;
};

namespace {
const QString kTitle = QStringLiteral("Frame Inspector");
// Longer comment text is cut to this many characters as it is typed.
constexpr int kMaxCommentLength = 255;

QPixmap Swatch(gif::TColor c) {
  // A 12-pixel square of the colour with a one-pixel black border drawn inside it.
  QPixmap p(12, 12);
  p.fill(QColor(RedOf(c), GreenOf(c), BlueOf(c)));
  QPainter painter(&p);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, 11, 11);
  return p;
}
}  // namespace

// Value cells that open a list carry an arrow at their right edge. The inspector sees the keys of
// each cell opened for typing before the cell does.
class InspectorCellDelegate : public QStyledItemDelegate {
public:
  InspectorCellDelegate(QObject* keys, QObject* parent) : QStyledItemDelegate(parent), keys_(keys) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The filter on each editor lets TfrmFloat::eventFilter see the Undo shortcut before the cell
    // does.
    if (editor) editor->installEventFilter(keys_);
    return editor;
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // Only the value cells of drop-down rows get the arrow, drawn over their rightmost 14 pixels
    // after the normal painting.
    if (index.column() != 1 || !RowHasDropDown(index.row())) return;
    QStyleOption arrow;
    arrow.rect = QRect(option.rect.right() - 14, option.rect.top(), 14, option.rect.height());
    arrow.palette = option.palette;
    option.widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, option.widget);
  }

private:
  QObject* keys_;
};

// ---- PaletteGrid

PaletteGrid::PaletteGrid(TfrmFloat* owner) : QWidget(owner), owner_(owner) { setMinimumSize(64, 64); }

PaletteGridLayout PaletteGrid::Layout() const {
  const gif::TGIFColorMap* map = owner_->Palette();
  // With no local palette the layout has zero cells.
  return LayoutPaletteGrid(map ? map->GetCount() : 0, width(), height());
}

int PaletteGrid::IndexAt(QPoint at) const {
  const gif::TGIFColorMap* map = owner_->Palette();
  if (!map) return -1;
  const PaletteGridLayout l = Layout();
  // Cells with no width or height hit nothing.
  if (l.ColumnWidth <= 0 || l.RowHeight <= 0) return -1;
  // Integer division picks the cell: with 16-pixel columns, x 40 falls in column 2. A negative
  // result means no colour.
  return PaletteCellIndex(l, at.x() / l.ColumnWidth, at.y() / l.RowHeight, map->GetCount());
}

void PaletteGrid::paintEvent(QPaintEvent*) {
  QPainter window(this);
  // Painting goes through kept_, with PaintPalette as the drawing step.
  kept_.Paint(*this, window, rect(), [this](QPainter& p) { PaintPalette(p); });
}

void PaletteGrid::PaintPalette(QPainter& p) {
  p.fillRect(rect(), palette().base());
  const gif::TGIFColorMap* map = owner_->Palette();
  if (!map) {
    p.setPen(palette().color(QPalette::Text));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No Local Palette"));
    return;
  }
  const PaletteGridLayout l = Layout();
  // Cells are filled row by row; where the index is negative, the cell is left as background.
  for (int r = 0; r < l.Rows; ++r)
    for (int c = 0; c < l.Columns; ++c) {
      const int index = PaletteCellIndex(l, c, r, map->GetCount());
      if (index < 0) continue;
      const QRect cell(c * l.ColumnWidth, r * l.RowHeight, l.ColumnWidth, l.RowHeight);
      const gif::TGIFColor& e = map->Entry(index);
      // The colour is inset one pixel inside a dark border. The selected index gets a red frame
      // two pixels further in.
      p.fillRect(cell.adjusted(1, 1, -1, -1), QColor(e.Red, e.Green, e.Blue));
      p.setPen(palette().color(QPalette::Dark));
      p.drawRect(cell.adjusted(0, 0, -1, -1));
      if (index == owner_->SelectedColorIndex) {
        p.setPen(QPen(Qt::red, 2));
        p.drawRect(cell.adjusted(2, 2, -3, -3));
      }
    }
}

void PaletteGrid::mousePressEvent(QMouseEvent* event) {
  const int index = IndexAt(event->position().toPoint());
  if (index >= 0) owner_->SelectColor(index);
}

void PaletteGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click selects first, so the editor opens on the colour under the pointer.
  mousePressEvent(event);
  if (owner_->Palette() && owner_->SelectedColorIndex >= 0) owner_->btnColorEditClick();
}

void PaletteGrid::contextMenuEvent(QContextMenuEvent* event) { owner_->popPalette->popup(event->globalPos()); }

// ---- TfrmFloat

TfrmFloat::TfrmFloat(IInspectorHost* host, QWidget* parent)
    : QWidget(parent, Qt::Tool), host_(host) {
  setWindowTitle(kTitle);
  // The colour buttons show their palette dialogs through RunPalette, which defaults to exec.
  RunPalette = [](TfrmPalette& dialog) { return dialog.exec() == QDialog::Accepted; };
  Build();
  // No smaller than the window was drawn, nor than its tabs and texts in the user's font.
  setMinimumSize(QSize(175, 325).expandedTo(layout()->totalMinimumSize()));
  ClearInspector();
  // The tabs stay disabled until ShowFrameProperties has a frame to show.
  tabImgInfo->setEnabled(false);
}

TfrmFloat::~TfrmFloat() {
  // Focus moving while the window goes must not commit into a half-destroyed window.
  mmoComments->removeEventFilter(this);
  lbDrop->removeEventFilter(this);
  grid->viewport()->removeEventFilter(this);
  grid->disconnect(this);
  lvComments->selectionModel()->disconnect(this);
}

TMDIChild* TfrmFloat::Document() const { return host_ ? host_->ActiveDocument() : nullptr; }

int TfrmFloat::CurrentFrame() const { return frame_; }

gif::TGIFColorMap* TfrmFloat::Palette() const {
  // An empty local table counts as none. The palette page then shows its no-palette text, and Add
  // offers to create a table.
  if (!Document()) return nullptr;
  gif::TGIFImage* image = SharedImage();
  if (frame_ < 0 || frame_ >= image->Images().GetCount()) return nullptr;
  gif::TGIFColorMap& local = image->Images().GetFrame(frame_)->ColorMap();
  return local.GetCount() > 0 ? &local : nullptr;
}

void TfrmFloat::Build() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(2, 2, 2, 2);
  main->setSpacing(2);
  cbFrames = new QComboBox(this);
  connect(cbFrames, &QComboBox::activated, this, Guarded(this, &TfrmFloat::cbFramesChange));
  main->addWidget(cbFrames);
  tabImgInfo = new QTabBar(this);
  for (const char* t : {"Properties", "Palettes", "Comments"}) tabImgInfo->addTab(QString::fromLatin1(t));
  tabImgInfo->setUsesScrollButtons(false);
  // The captions stay whole: the window is never narrower than its tabs.
  tabImgInfo->setElideMode(Qt::ElideNone);
  main->addWidget(tabImgInfo);
  pages = new QStackedWidget(this);
  main->addWidget(pages, 1);

  // One grid row per inspector row; column 0 holds the captions and column 1 the values.
  grid = new QTableWidget(kInspectorRowCount, 2, this);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  grid->setColumnWidth(0, 90);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  QFont bold = grid->font();
  bold.setBold(true);
  for (int r = 0; r < kInspectorRowCount; ++r) {
    auto* caption = new QTableWidgetItem(InspectorRowCaption(r));
    caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    auto* value = new QTableWidgetItem;
    const RowKind kind = InspectorRowKind(r);
    // Only number rows and the local palette row take typed values. The other value cells cannot
    // be typed into, and drop-down rows change through ChooseDropDownItem.
    const bool editable = kind == RowKind::Number || r == rowLocalPalette;
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (editable ? Qt::ItemIsEditable : Qt::NoItemFlags));
    if (kind == RowKind::Header) {
      caption->setBackground(QColor(0x00, 0x80, 0x80));
      caption->setForeground(palette().color(QPalette::HighlightedText));
      caption->setFont(bold);
    }
    grid->setItem(r, 0, caption);
    grid->setItem(r, 1, value);
    // Header rows span both columns, with the caption in teal and bold.
    if (kind == RowKind::Header) grid->setSpan(r, 0, 1, 2);
  }
  grid->setItemDelegate(new InspectorCellDelegate(this, grid));
  // Mouse tracking lets moves without a pressed button reach eventFilter, which sets the cursor.
  grid->viewport()->setMouseTracking(true);
  grid->viewport()->installEventFilter(this);
  // Changes made while filling_ is set come from the code, so they are not taken as the user's
  // selection.
  connect(grid, &QTableWidget::currentCellChanged, this, Guarded([this](int row, int, int, int) {
    if (!filling_ && row >= 0) gridSelectCell(row);
  }));
  connect(grid, &QTableWidget::cellChanged, this, Guarded(this, &TfrmFloat::GridItemChanged));
  connect(grid, &QTableWidget::cellClicked, this, Guarded([this](int row, int column) {
    // A click on a drop-down row's value cell opens the list at once.
    if (column == 1 && RowHasDropDown(row)) OpenDropDown(row);
  }));
  pages->addWidget(grid);

  pnlPalettes = new QWidget(this);
  auto* pl = new QVBoxLayout(pnlPalettes);
  pl->setContentsMargins(0, 0, 0, 0);
  grdPalette = new PaletteGrid(this);
  pl->addWidget(grdPalette, 1);
  lblColor = new QLabel(pnlPalettes);
  pl->addWidget(lblColor);
  auto* pb = new QHBoxLayout;
  btnColorAdd = new QPushButton(QStringLiteral("Add"), pnlPalettes);
  btnColorEdit = new QPushButton(QStringLiteral("Edit"), pnlPalettes);
  btnColorDelete = new QPushButton(QStringLiteral("Delete"), pnlPalettes);
  for (QPushButton* b : {btnColorAdd, btnColorEdit, btnColorDelete}) pb->addWidget(b);
  pl->addLayout(pb);
  connect(btnColorAdd, &QPushButton::clicked, this, Guarded(this, &TfrmFloat::btnColorAddClick));
  connect(btnColorEdit, &QPushButton::clicked, this, Guarded(this, &TfrmFloat::btnColorEditClick));
  connect(btnColorDelete, &QPushButton::clicked, this, Guarded(this, &TfrmFloat::btnColorDeleteClick));
  popPalette = new QMenu(this);
  // The context menu runs the same handlers as the buttons, and UpdatePaletteButtons keeps the
  // enabled states of the two equal.
  mniPopEditColor = popPalette->addAction(QStringLiteral("&Edit Color"), this, Guarded(this, &TfrmFloat::btnColorEditClick));
  mniPopAddColor = popPalette->addAction(QStringLiteral("&Add Color"), this, Guarded(this, &TfrmFloat::btnColorAddClick));
  mniPopDeleteColor = popPalette->addAction(QStringLiteral("&Delete Color"), this, Guarded(this, &TfrmFloat::btnColorDeleteClick));
  pages->addWidget(pnlPalettes);

  pnlComments = new QWidget(this);
  auto* cl = new QVBoxLayout(pnlComments);
  cl->setContentsMargins(0, 0, 0, 0);
  lvComments = new QTreeView(pnlComments);
  comments_ = new CommentRows(lvComments);
  lvComments->setModel(comments_);
  lvComments->setRootIsDecorated(false);
  lvComments->setUniformRowHeights(true);
  lvComments->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvComments->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cl->addWidget(lvComments, 1);
  mmoComments = new QPlainTextEdit(pnlComments);
  // The filter commits the comment when the box loses focus.
  mmoComments->installEventFilter(this);
  connect(mmoComments, &QPlainTextEdit::textChanged, this, Guarded([this] {
    const QString t = mmoComments->toPlainText();
    // setPlainText fires textChanged again, but the text is then within the limit, so the loop
    // stops there: 300 pasted characters leave the first 255.
    if (t.size() > kMaxCommentLength) mmoComments->setPlainText(t.left(kMaxCommentLength));
  }));
  cl->addWidget(mmoComments, 1);
  auto* cb = new QHBoxLayout;
  btnAddComments = new QPushButton(QStringLiteral("Add"), pnlComments);
  btnRemoveComments = new QPushButton(QStringLiteral("Remove"), pnlComments);
  btnRemoveComments->setEnabled(false);
  cb->addWidget(btnAddComments);
  cb->addWidget(btnRemoveComments);
  cl->addLayout(cb);
  connect(lvComments->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          Guarded([this](const QModelIndex& current) {
            if (!filling_) lvCommentsSelect(current.isValid() ? current.row() : -1);
          }));
  connect(btnAddComments, &QPushButton::clicked, this, Guarded(this, &TfrmFloat::btnAddCommentsClick));
  connect(btnRemoveComments, &QPushButton::clicked, this, Guarded(this, &TfrmFloat::btnRemoveCommentsClick));
  pages->addWidget(pnlComments);

  connect(tabImgInfo, &QTabBar::currentChanged, this, Guarded([this](int tab) {
    // Tab index equals page index, because the grid, palette and comment pages were added in that
    // order.
    pages->setCurrentIndex(tab);
    lblField->setText(tabImgInfo->tabText(tab));
    lblHint->setText(InspectorTabHint(tab));
    // Showing the palette page checks its selection against the current table and refreshes the
    // buttons.
    if (tab == 1) LayoutPaletteGrid();
  }));

  pnlHints = new QWidget(this);
  auto* hl = new QVBoxLayout(pnlHints);
  hl->setContentsMargins(2, 2, 2, 2);
  lblField = new QLabel(pnlHints);
  QFont f = lblField->font();
  f.setBold(true);
  lblField->setFont(f);
  lblHint = new QLabel(pnlHints);
  lblHint->setWordWrap(true);
  hl->addWidget(lblField);
  hl->addWidget(lblHint);
  main->addWidget(pnlHints);

  // The drop-down is a plain list over the window. OpenDropDown places it, and it hides when it
  // loses focus, when the window resizes, or when a row is chosen.
  lbDrop = new QListWidget(this);
  lbDrop->hide();
  connect(lbDrop, &QListWidget::itemClicked, this, Guarded([this](QListWidgetItem* item) { ChooseDropDownItem(lbDrop->row(item)); }));
  lbDrop->installEventFilter(this);
}

void TfrmFloat::ClearInspector() {
  // filling_ stops the cleared cells from reaching GridItemChanged as edits.
  filling_ = true;
  SelectedRow = -1;
  EnteredValue.clear();
  HasSwatch = false;
  for (int r = 0; r < kInspectorRowCount; ++r) {
    grid->item(r, 1)->setText(QString());
    grid->item(r, 1)->setData(Qt::DecorationRole, QVariant());
  }
  grid->setCurrentCell(1, 1);
  // The edit triggers stay off until ShowFrameProperties restores them, so empty cells cannot be
  // typed into.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  filling_ = false;
  setWindowTitle(kTitle);
}

void TfrmFloat::ResetInspector() {
  ClearInspector();
  lbDrop->hide();
  tabImgInfo->setCurrentIndex(0);
  tabImgInfo->setEnabled(false);
  filling_ = true;
  comments_->Reset({});
  mmoComments->clear();
  cbFrames->clear();
  filling_ = false;
  SelectedColorIndex = -1;
  ReloadNeeded = false;
  // With selectedOnce_ false, the next ShowFrameProperties selects the first row again.
  frame_ = 0;
  selectedOnce_ = false;
  LayoutPaletteGrid();
}

void TfrmFloat::FillGrid(gif::TGIFSubImage& frame) {
  filling_ = true;
  // A cell still open for typing would show (and later commit) the value the frame no longer has.
  // The cell whose value is being committed is closed by the grid itself once the commit is done:
  // taken away here, the grid would be left closing an editor it no longer has, and the cell it
  // opened again would take the keys meant for the window (Ctrl+Z).
  if (QWidget* focus = QApplication::focusWidget();
      !committingCell_ && focus && grid->viewport()->isAncestorOf(focus)) {
    const int row = grid->currentRow(), column = grid->currentColumn();
    grid->reset();
    grid->setCurrentCell(row, column);
  }
  for (int r = 0; r < kInspectorRowCount; ++r)
    if (InspectorRowKind(r) != RowKind::Header) grid->item(r, 1)->setText(InspectorValueText(frame, r));
  // The swatch needs both the transparent flag and a graphic control extension. A failure while
  // reading the colour only leaves the swatch off.
  HasSwatch = frame.Transparent() && frame.GraphicControlExtension();
  if (HasSwatch) {
    try {
      SwatchColor = frame.GraphicControlExtension()->GetTransparentColor();
    } catch (const std::exception&) {
      HasSwatch = false;
    }
  }
  grid->item(rowTransparent, 1)->setData(Qt::DecorationRole, HasSwatch ? QVariant(Swatch(SwatchColor)) : QVariant());
  filling_ = false;
}

void TfrmFloat::ShowFrameProperties(TMDIChild* document, int index) {
  if (!document) return;
  setWindowTitle(QStringLiteral("%1 - %2").arg(kTitle, document->DisplayName()));
  gif::TGIFImage* image = SharedImage();
  // The title names the document even when the index is out of range and nothing else changes.
  if (index < 0 || index >= image->Images().GetCount()) return;
  gif::TGIFSubImage& frame = *image->Images().GetFrame(index);
  if (index != frame_) SelectedColorIndex = -1;  // a selection in another frame's table means nothing here
  frame_ = index;
  tabImgInfo->setEnabled(true);
  grid->setEnabled(true);
  // Restores the edit triggers that ClearInspector turned off.
  grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  FillGrid(frame);
  // On the first frame shown, the first row is selected. The current cell is set under filling_ so
  // the handler stays out, then gridSelectCell runs once directly; with SelectedRow still -1 it
  // commits nothing.
  if (!selectedOnce_) {
    selectedOnce_ = true;
    filling_ = true;
    grid->setCurrentCell(1, 1);
    filling_ = false;
    gridSelectCell(1);
  } else if (SelectedRow >= 0) {
    // On later frames, the selected row's refreshed text becomes the baseline, so the next
    // CommitEdit does not take a frame change for an edit.
    EnteredValue = ValueText(SelectedRow);
  }
  grid->viewport()->update();
  LayoutPaletteGrid();
  FillComments();

  filling_ = true;
  cbFrames->clear();
  for (int i = 0; i < image->Images().GetCount(); ++i) {
    gif::TGIFSubImage* f = image->Images().GetFrame(i);
    // Empty frames are left out, so combo positions and frame indexes can differ; each item
    // carries its frame index as data.
    if (f->IsEmpty()) continue;
    cbFrames->addItem(QStringLiteral("Frame %1: [%2 x %3]").arg(i).arg(f->GetHeight()).arg(f->GetWidth()), i);
  }
  // For an empty frame, findData gives -1 and the combo shows no item.
  cbFrames->setCurrentIndex(cbFrames->findData(index));
  filling_ = false;
}

void TfrmFloat::FillComments() {
  filling_ = true;
  // Rebuilding the list clears the editor, its saved text and the Remove button, since no row is
  // current any more.
  comments_->Reset(CommentPlaces(*SharedImage()));
  mmoComments->clear();
  commentText_.clear();
  btnRemoveComments->setEnabled(false);
  filling_ = false;
}

QString TfrmFloat::ValueText(int row) const {
  // Rows out of range read as empty text.
  return row >= 0 && row < kInspectorRowCount ? grid->item(row, 1)->text() : QString();
}

void TfrmFloat::SetValueText(int row, const QString& text) {
  if (row < 0 || row >= kInspectorRowCount) return;
  // filling_ keeps cellChanged from committing the text set here.
  filling_ = true;
  grid->item(row, 1)->setText(text);
  filling_ = false;
}

void TfrmFloat::ShowUndoneRow(int row) {
  lbDrop->hide();
  // The row the undo changed is shown, not opened for typing: a cell left open would take the
  // next key pressed as a new value.
  const QAbstractItemView::EditTriggers triggers = grid->editTriggers();
  grid->setEditTriggers(triggers & ~QAbstractItemView::CurrentChanged);
  gridSelectCell(row, false);
  grid->setEditTriggers(triggers);
  // Any value cell that still holds an editor is closed without moving on, so it takes no keys.
  for (int r = 0; r < kInspectorRowCount; ++r)
    if (QWidget* editor = grid->indexWidget(grid->model()->index(r, 1)))
      emit grid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TfrmFloat::gridSelectCell(int row, bool openDropDown) {
  // A changed value in the row being left is committed before the selection moves, while
  // SelectedRow is still the old row.
  if (SelectedRow >= 0 && ValueText(SelectedRow) != EnteredValue) CommitEdit();
  // SelectableRow may move the row; if the result lies outside the grid, the call ends and the old
  // selection stays.
  row = SelectableRow(row);
  if (row < 0 || row >= kInspectorRowCount) return;
  filling_ = true;
  // The selected row is marked by its caption cell's background; header rows keep their teal.
  for (int r = 0; r < kInspectorRowCount; ++r)
    if (InspectorRowKind(r) != RowKind::Header)
      grid->item(r, 0)->setBackground(r == row ? palette().highlight() : palette().base());
  filling_ = false;
  SelectedRow = row;
  // EnteredValue is the baseline that CommitEdit compares against.
  EnteredValue = ValueText(row);
  lblField->setText(InspectorRowCaption(row));
  lblHint->setText(InspectorRowHint(row));
  filling_ = true;
  grid->setCurrentCell(row, 1);
  filling_ = false;
  lbDrop->hide();
  if (openDropDown && RowHasDropDown(row)) OpenDropDown(row);
  if (Document()) {
    // The document remembers the grid position as column 1 and the row.
    Document()->InspectorSelection = QPoint(1, row);
  }
}

void TfrmFloat::OpenDropDown(int row) {
  lbDrop->clear();
  lbDrop->addItems(DropDownItems(row));
  const int rowHeight = grid->rowHeight(row);
  // Each item is as tall as a grid row.
  for (int i = 0; i < lbDrop->count(); ++i) lbDrop->item(i)->setSizeHint(QSize(0, rowHeight));
  const QRect cell = grid->visualItemRect(grid->item(row, 1));
  const QPoint topLeft = grid->viewport()->mapTo(this, cell.topLeft());
  // The list starts just below the value cell and is as wide as the value column; PlaceDropDown
  // fits it to the item count and the viewport height.
  const QRect r = PlaceDropDown(topLeft.x(), topLeft.y() + rowHeight, grid->columnWidth(1), rowHeight,
                                lbDrop->count(), grid->viewport()->height());
  lbDrop->setGeometry(r.translated(0, 8));
  const int current = DropDownItems(row).indexOf(ValueText(row));
  // The current value is preselected, or the first item when the value is not in the list.
  lbDrop->setCurrentRow(current < 0 ? 0 : current);
  lbDrop->show();
  lbDrop->raise();
}

void TfrmFloat::ChooseDropDownItem(int item) {
  if (SelectedRow < 0) return;
  const QStringList items = DropDownItems(SelectedRow);
  // The list hides before the index is checked, so an invalid pick still closes it.
  lbDrop->hide();
  if (item < 0 || item >= items.size()) return;
  // The chosen text is set without signals and committed straight away.
  SetValueText(SelectedRow, items[item]);
  CommitEdit();
}

void TfrmFloat::GridItemChanged(int row, int column) {
  if (filling_ || column != 1) return;
  // The edited cell becomes the selected row, so CommitEdit works on the row that changed.
  if (row != SelectedRow) {
    SelectedRow = row;
  }
  // committingCell_ is set only for this commit and restored afterwards, even if the commit
  // throws. While it is set, FillGrid leaves this cell's editor to the grid.
  const QScopedValueRollback committing(committingCell_, true);
  CommitEdit();
}

void TfrmFloat::CommitEdit() {
  const int row = SelectedRow;
  TMDIChild* document = Document();
  if (row < 0 || !document) return;
  const QString text = ValueText(row);
  // Unchanged text commits nothing, so refreshed values are never written back.
  if (text == EnteredValue) return;
  gif::TGIFImage& image = *SharedImage();
  if (frame_ < 0 || frame_ >= image.Images().GetCount()) return;
  gif::TGIFSubImage& frame = *image.Images().GetFrame(frame_);
  // The text is checked against the frame's own width and height. A failed check restores the old
  // text and shows why.
  const ValueCheck check = CheckInspectorValue(row, text, frame.GetWidth(), frame.GetHeight());
  if (!check.Ok) {
    SetValueText(row, EnteredValue);
    ShowMessage(check.Message, MessageType::Information, kOk);
    return;
  }
  InspectorEdit edit;
  try {
    // An error thrown by the change is reported and the old text restored, in the same way as a
    // refusal below.
    edit = ApplyInspectorValue(*document, image, frame_, row, check.Value);
  } catch (const std::exception& e) {
    SetValueText(row, EnteredValue);
    ShowMessage(QString::fromStdString(e.what()), MessageType::Error, kOk);
    return;
  }
  if (edit.Outcome == EditOutcome::Refused) {
    SetValueText(row, EnteredValue);
    ShowMessage(edit.Message, MessageType::Information, kOk);
    return;
  }
  // The value is written back as CheckInspectorValue gave it, which may differ from the typed
  // text, and it becomes the new baseline.
  SetValueText(row, check.Value);
  EnteredValue = check.Value;
  // Only an applied edit goes further. ReloadNeeded stays set until AfterPaletteEdit or
  // ResetInspector clears it.
  if (edit.Outcome != EditOutcome::Applied) return;
  if (edit.ReloadNeeded) ReloadNeeded = true;
  if (edit.ShowFrameAgain && host_) host_->ShowFrame(frame_);
}

void TfrmFloat::LayoutPaletteGrid() {
  gif::TGIFColorMap* map = Palette();
  // The selection is dropped when there is no local table, or when it lies past the end, as after
  // a delete shrinks the table.
  if (!map) {
    SelectedColorIndex = -1;
    lblColor->clear();
  } else if (SelectedColorIndex >= map->GetCount()) {
    SelectedColorIndex = -1;
    lblColor->clear();
  }
  UpdatePaletteButtons();
  grdPalette->update();
}

void TfrmFloat::UpdatePaletteButtons() {
  gif::TGIFColorMap* map = Palette();
  const bool selected = map && SelectedColorIndex >= 0;
  // Delete needs a selected colour and leaves at least two colours. Add needs a document and
  // either room below 256 colours or no table at all, in which case it creates one.
  btnColorDelete->setEnabled(selected && map->GetCount() > 2);
  btnColorAdd->setEnabled(Document() && (!map || map->GetCount() < 256));
  btnColorEdit->setEnabled(selected);
  // The menu items follow the buttons.
  mniPopDeleteColor->setEnabled(btnColorDelete->isEnabled());
  mniPopAddColor->setEnabled(btnColorAdd->isEnabled());
  mniPopEditColor->setEnabled(btnColorEdit->isEnabled());
}

void TfrmFloat::SelectColor(int index) {
  gif::TGIFColorMap* map = Palette();
  // Indexes outside the table are ignored.
  if (!map || index < 0 || index >= map->GetCount()) return;
  SelectedColorIndex = index;
  lblColor->setText(ColorLabelText(map->GetCount(), map->GetColor(index)));
  UpdatePaletteButtons();
  grdPalette->update();
}

void TfrmFloat::AfterPaletteEdit(const InspectorEdit& edit) {
  if (edit.Outcome == EditOutcome::Refused) {
    ShowMessage(edit.Message, MessageType::Information, kOk);
    return;
  }
  // Refusals are reported. Anything else that was not applied, or an edit with no document,
  // changes nothing on screen.
  if (edit.Outcome != EditOutcome::Applied || !Document()) return;
  if (edit.ReloadNeeded) ReloadNeeded = true;
  // A reload, whether pending from this edit or from an earlier grid commit, takes the place of
  // showing the frame and repainting the strip.
  if (ReloadNeeded && host_) {
    ReloadNeeded = false;
    host_->ReloadActiveDocument();
  } else if (host_) {
    host_->ShowFrame(frame_);
    host_->RepaintFrameStrip();
  }
  LayoutPaletteGrid();
  // Selecting again refreshes the colour label with the edited value.
  if (SelectedColorIndex >= 0) SelectColor(SelectedColorIndex);
}

void TfrmFloat::btnColorAddClick() {
  TMDIChild* document = Document();
  if (!document) return;
  gif::TGIFImage& image = *SharedImage();
  gif::TGIFColorMap* map = Palette();
  if (!map) {
    // With no local table, Add offers to create one instead of adding a colour; a refusal is shown
    // as a warning.
    if (ShowMessage(QStringLiteral("Currently there is no local color map. Would you like to add one?"),
                    MessageType::Confirmation, kYesNo) != mrYes)
      return;
    const InspectorEdit edit = AddLocalPalette(*document, image, frame_);
    if (edit.Outcome == EditOutcome::Refused) {
      ShowMessage(edit.Message, MessageType::Warning, kOk);
      return;
    }
    AfterPaletteEdit(edit);
    return;
  }
  // When the table is full, the button is turned off and nothing is added.
  if (map->GetCount() >= 256) {
    btnColorAdd->setEnabled(false);
    return;
  }
  TfrmPalette dialog(this, PaletteMode::ColorValue, &image, frame_);
  // The new colour starts as white.
  dialog.SetSelectedColor(0xFFFFFF);
  if (!RunPalette(dialog)) return;
  AfterPaletteEdit(AddLocalColor(*document, image, frame_, dialog.Color()));
}

void TfrmFloat::btnColorEditClick() {
  TMDIChild* document = Document();
  gif::TGIFColorMap* map = Palette();
  // Needs a document and a selected index inside the current table.
  if (!document || !map || SelectedColorIndex < 0 || SelectedColorIndex >= map->GetCount()) return;
  const int index = SelectedColorIndex;
  gif::TGIFImage& image = *SharedImage();
  TfrmPalette dialog(this, PaletteMode::ColorValue, &image, frame_);
  dialog.SetSelectedColor(map->GetColor(index));
  if (!RunPalette(dialog)) return;
  AfterPaletteEdit(ChangeLocalColor(*document, image, frame_, index, dialog.Color()));
}

void TfrmFloat::btnColorDeleteClick() {
  TMDIChild* document = Document();
  if (!document || !Palette() || SelectedColorIndex < 0) return;
  const InspectorEdit edit = DeleteLocalColor(*document, *SharedImage(), frame_, SelectedColorIndex);
  // After a delete, a selection past the new end moves to the last colour: with 16 colours and
  // index 15 selected, the table drops to 15 colours and the selection to 14.
  if (edit.Outcome == EditOutcome::Applied && Palette() && SelectedColorIndex >= Palette()->GetCount())
    SelectedColorIndex = Palette()->GetCount() - 1;
  AfterPaletteEdit(edit);
}

const CommentPlace* TfrmFloat::CommentAt(int row) const { return comments_->At(row); }

void TfrmFloat::lvCommentsSelect(int item) {
  const CommentPlace* place = CommentAt(item);
  // Remove is offered only while a comment row is chosen.
  btnRemoveComments->setEnabled(place != nullptr);
  if (!place) return;
  // The view's current row is synced under filling_, so the currentRowChanged handler does not run
  // this again.
  if (lvComments->currentIndex().row() != item) {
    filling_ = true;
    lvComments->setCurrentIndex(comments_->index(item, 0));
    filling_ = false;
  }
  // commentText_ keeps the loaded text; mmoCommentsExit writes only when the box differs from it.
  commentText_ = CommentTextAt(*SharedImage(), *place);
  mmoComments->setPlainText(commentText_);
}

void TfrmFloat::mmoCommentsExit() {
  TMDIChild* document = Document();
  const CommentPlace* place = CommentAt(lvComments->currentIndex().row());
  if (!document || !place) return;
  const QString text = mmoComments->toPlainText();
  if (text == commentText_) return;
  // The saved text moves on only when ChangeComment succeeds, so a failed change is tried again at
  // the next loss of focus.
  if (ChangeComment(*document, *SharedImage(), place->Frame, place->Extension, text)) commentText_ = text;
}

void TfrmFloat::btnAddCommentsClick() {
  TMDIChild* document = Document();
  if (!document) return;
  // The caption is numbered one past the rows listed.
  const QString caption = QStringLiteral("Comment %1").arg(comments_->rowCount() + 1);
  const int extension = AddComment(*document, *SharedImage(), caption);
  // A negative index means no comment was added.
  if (extension < 0) return;
  FillComments();
  // The new comment is looked for on frame 0 with the returned index, from the last row back, and
  // selected.
  for (int i = comments_->rowCount() - 1; i >= 0; --i) {
    const CommentPlace* place = CommentAt(i);
    if (place->Frame == 0 && place->Extension == extension) {
      lvCommentsSelect(i);
      break;
    }
  }
}

void TfrmFloat::btnRemoveCommentsClick() {
  TMDIChild* document = Document();
  const CommentPlace* place = CommentAt(lvComments->currentIndex().row());
  if (!document || !place) return;
  // The place is copied out of the model before the image changes, and the list is rebuilt
  // afterwards.
  const CommentPlace going = *place;
  RemoveComment(*document, *SharedImage(), going.Frame, going.Extension);
  FillComments();
}

void TfrmFloat::cbFramesChange(int comboIndex) {
  if (filling_ || comboIndex < 0) return;
  // The frame is the item data, not the combo position: with frame 1 empty, the second item is
  // frame 2.
  const int index = cbFrames->itemData(comboIndex).toInt();
  // Nothing to do when that frame is both shown here and selected in the editor view.
  if (index == frame_ && EditorView()->SelectedFrame() == index) return;
  EditorView()->SetSelectedFrame(index);
  if (TMDIChild* document = Document()) document->CurrentFrame = index;
  if (host_) host_->ShowFrame(index);
}

void TfrmFloat::LoadPosition(const SettingsStore& store, const QRect& mainWindow) {
  PlaceFrame(*this, LoadInspectorPlacement(store, mainWindow));
}

void TfrmFloat::SavePosition(SettingsStore& store, bool visible) const {
  SaveInspectorPlacement(store, FramePlace(*this), visible);
}

void TfrmFloat::closeEvent(QCloseEvent* event) {
  // Closing only hides the window, so the window and its state remain for the next show.
  event->ignore();
  hide();
  // Once the main window has closed, the platform may close its tool windows itself (Wayland's
  // does): only the user's close changes what the next start shows.
  if (host_ && (!parentWidget() || parentWidget()->isVisible())) host_->InspectorClosed();
}

void TfrmFloat::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The drop-down is placed from cell geometry, so a resize hides it.
  lbDrop->hide();
  LayoutPaletteGrid();
}

void TfrmFloat::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    // Activating the window pauses playback and takes the selected row's current text as the
    // baseline, so values changed elsewhere in the meantime are not committed as edits.
    if (host_) host_->PausePlayback();
    if (TMDIChild* document = Document()) {
      setWindowTitle(QStringLiteral("%1 - %2").arg(kTitle, document->DisplayName()));
      if (SelectedRow >= 0) EnteredValue = ValueText(SelectedRow);
    } else {
      setWindowTitle(kTitle);
    }
  } else {
    // Losing activation closes the drop-down and commits any typed value.
    lbDrop->hide();
    CommitEdit();
  }
}

bool TfrmFloat::eventFilter(QObject* watched, QEvent* event) {
  // A cell opened again with nothing typed into it leaves the Undo shortcut to the window: the
  // value it shows is the document's, and taking back the document's last change is what is meant.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo))
    if (auto* cell = qobject_cast<QLineEdit*>(watched);
        cell && grid->viewport()->isAncestorOf(cell) && cell->text() == EnteredValue) {
      // Ignoring the override and returning true keeps the key from the cell, so the window's Undo
      // shortcut runs.
      event->ignore();
      return true;
    }
  // Leaving the comment box commits it, and the drop-down hides when it loses focus.
  if (watched == mmoComments && event->type() == QEvent::FocusOut) mmoCommentsExit();
  if (watched == lbDrop && event->type() == QEvent::FocusOut) lbDrop->hide();
  if (watched == grid->viewport() && event->type() == QEvent::MouseMove) {
    // An I-beam over the cells that take typed values.
    const QModelIndex at = grid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    const int row = at.row();
    // Only these five rows get the I-beam.
    const bool typed = at.column() == 1 && (row == rowHeight || row == rowWidth || row == rowLeft ||
                                            row == rowTop || row == rowDelay);
    grid->viewport()->setCursor(typed ? Qt::IBeamCursor : Qt::ArrowCursor);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace movinta::editor::forms
