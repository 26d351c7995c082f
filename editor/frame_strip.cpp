/*
 * A scroll area whose inner FrameCells widget paints one cell per column and turns mouse presses,
 * drags and drops into calls on the strip. The strip holds the state both sides share: the column
 * count, the cell size taken from FrameSize, the shown frame and the selected range; FrameCells
 * reads these as a friend. Pictures come from the frames of SharedImage(). Drops leave through the
 * ThumbnailDropped, FramesDragged and PictureDropped callbacks, and each drop ends with
 * RepaintCells, which recounts the columns from the shared image.
 */
#include "editor/frame_strip.h"
#include "platform/modal_windows/modal_windows.h"

#include "editor/animation_window.h"
#include "editor/forms/kept_paint.h"
#include "editor/event_loop/guarded.h"

#include "gif/qt/qimage_adapter.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace movinta::editor {

// The strip's contents widget, sized by SetColumnCount; its coordinates are the contents
// coordinates that CellAt expects.
class FrameCells : public QWidget {
public:
  explicit FrameCells(TFrameStrip& strip) : QWidget(&strip), strip_(strip) { setAcceptDrops(true); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override { DragMove(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { DragMove(event); }
  void dropEvent(QDropEvent* event) override;

private:
  void DragMove(QDropEvent* event);
  // The frame the active document shows, inserted at target.
  void DropShownFrame(int target);
  void PaintCell(QPainter& p, int cell);

  TFrameStrip& strip_;
  QPoint pressAt_;
  bool dragArmed_ = false;
  TKeptPaint kept_;
};

// The payload is the decimal index, a newline, then the UTF-8 file name; frame 3 of a.gif gives
// "3\na.gif", which HoldsShownFrame splits at the first newline.
QMimeData* NewDocumentFrameDrag(const QString& fileName, int index, const QImage& picture) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kDocumentFrameMimeType), QByteArray::number(index) + '\n' + fileName.toUtf8());
  if (!picture.isNull()) data->setImageData(picture);
  return data;
}

// Another document's frame, or another frame of the active document, is refused, as is a payload
// with no newline or a non-numeric index.
bool HoldsShownFrame(const QMimeData* data, const TFrameEditing& editing) {
  if (!data || !data->hasFormat(QString::fromLatin1(kDocumentFrameMimeType)) || !editing.Active()) return false;
  const QByteArray bytes = data->data(QString::fromLatin1(kDocumentFrameMimeType));
  const qsizetype split = bytes.indexOf('\n');
  if (split < 0) return false;
  bool number = false;
  const int index = bytes.left(split).toInt(&number);
  return number && index >= 0 && index == editing.SelectedFrame() &&
         QString::fromUtf8(bytes.mid(split + 1)) == editing.Active()->FileName;
}

// A function-local static, loaded on the first call and shared by every cell.
const QImage& TFrameStrip::DelayGlyph() {
  static const QImage glyph(QStringLiteral(":/glyphs/DELAY_CLOCK"));
  return glyph;
}

// With frameSize 160, a 400x200 frame becomes 160 by MulDiv(200,160,400), which is 80. A frame no
// larger than 161 on both sides keeps its size. The short side never falls below 1, and a zero or
// negative side gives 0x0.
QSize TFrameStrip::PictureSize(int width, int height, int frameSize) {
  if (width <= 0 || height <= 0) return {0, 0};
  if (width <= frameSize + 1 && height <= frameSize + 1) return {width, height};
  if (height < width) return {frameSize, std::max(1, gif::MulDiv(height, frameSize, width))};
  return {std::max(1, gif::MulDiv(width, frameSize, height)), frameSize};
}

TFrameStrip::TFrameStrip(TFrameEditing& editing, QWidget* parent)
    : QScrollArea(parent), editing_(editing), cells_(new FrameCells(*this)) {
  setObjectName(QStringLiteral("grdFrames"));
  setWidget(cells_);
  // The cells keep the size SetColumnCount gives them, so the area scrolls instead of squeezing
  // them.
  setWidgetResizable(false);
  // A panel made lower than a cell scrolls the cells up and down.
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Reset();
}

QSize TFrameStrip::sizeHint() const {
  // One cell plus the horizontal bar, so a full row shows while the bar is visible.
  const int frame = 2 * frameWidth();
  return {CellWidth() + frame, CellHeight() + horizontalScrollBar()->sizeHint().height() + frame};
}

QSize TFrameStrip::minimumSizeHint() const {
  const int frame = 2 * frameWidth();
  const int bar = horizontalScrollBar()->sizeHint().height();
  return {bar * 3 + frame, bar * 3 + frame};
}

// Calling SetColumnCount with the same count resizes the cells for the new cell width and height.
void TFrameStrip::SetFrameSize(int size) {
  frameSize_ = size;
  SetColumnCount(columns_);
  updateGeometry();
}

void TFrameStrip::Reset() {
  selected_ = first_ = last_ = -1;
  SetColumnCount(0);
}

// With zero columns the widget still keeps one cell's width. A selection past the end moves to the
// last column: if frame 5 is shown and the count drops to 3, the selection becomes 2..2; with no
// columns it becomes -1.
void TFrameStrip::SetColumnCount(int count) {
  columns_ = std::max(0, count);
  cells_->resize(std::max(1, columns_) * CellWidth(), CellHeight());
  if (selected_ >= columns_) SetSelection(columns_ - 1, columns_ - 1);
  cells_->update();
}

// Uses integer division: with CellWidth 198, x=250 gives cell 1. Points above or below the row, or
// past the last column, give -1.
int TFrameStrip::CellAt(const QPoint& p) const {
  if (p.y() < 0 || p.y() >= CellHeight() || p.x() < 0) return -1;
  const int cell = p.x() / CellWidth();
  return cell < columns_ ? cell : -1;
}

// Scrolls so the middle of the first cell shows with half a cell to spare. selectionChanged is
// emitted even when nothing changed; frameSelected is not emitted here.
void TFrameStrip::SetSelection(int first, int last) {
  selected_ = first;
  first_ = first;
  last_ = last;
  if (first >= 0) ensureVisible(first * CellWidth() + CellWidth() / 2, CellHeight() / 2, CellWidth() / 2, 0);
  cells_->update();
  emit selectionChanged();
}

// SetSelection would make frame 0 the shown frame, so the frame shown before is put back
// afterwards (0 if none was shown). Listeners of selectionChanged still see 0 while the signal
// runs.
void TFrameStrip::SelectAll() {
  if (columns_ == 0) return;
  const int keep = std::max(0, selected_);
  SetSelection(0, columns_ - 1);
  selected_ = keep;
}

void TFrameStrip::RepaintCells() {
  SetColumnCount(ShownFrameCount(*SharedImage()));
  cells_->update();
}

// Ctrl+click spans from the shown frame to the clicked cell in either direction without changing
// the shown frame: with 4 shown, Ctrl+click on 1 gives 1..4. A plain click selects that one cell
// and emits frameSelected.
void TFrameStrip::CellPressed(int cell, Qt::KeyboardModifiers modifiers) {
  if (!editing_.Active() || cell < 0) return;
  if ((modifiers & Qt::ControlModifier) && selected_ >= 0) {
    const int anchor = selected_;
    first_ = std::min(anchor, cell);
    last_ = std::max(anchor, cell);
    cells_->update();
    emit selectionChanged();
    return;
  }
  SetSelection(cell, cell);
  emit frameSelected(cell);
}

// Cells beyond the image's frame count draw nothing, and empty frames get only the bare button
// panel. Other cells show the centred picture, a caption at the top with the index and size, a
// delay row at the bottom, and a highlight when the cell lies in the selected range.
void FrameCells::PaintCell(QPainter& p, int cell) {
  TGIFImage& image = *SharedImage();
  if (cell >= image.Images().GetCount()) return;
  TGIFSubImage& frame = *image.Images().GetFrame(cell);
  const int w = strip_.CellWidth(), h = strip_.CellHeight();
  const QRect rect(cell * w, 0, w, h);
  const QRect inset = rect.adjusted(3, 3, -3, -3);
  const QPalette& pal = palette();
  p.fillRect(inset, pal.button());
  qDrawShadePanel(&p, inset, pal, false, 1);
  if (frame.IsEmpty()) return;

  const int captionHeight = p.fontMetrics().height() + 3;
  const int frameWidth = frame.GetWidth(), frameHeight = frame.GetHeight();
  const QSize size = TFrameStrip::PictureSize(frameWidth, frameHeight, strip_.FrameSize());
  QImage picture;
  try {
    // Taken from the frame's pixels at the size the cell shows: a frame of millions of pixels
    // costs the paint no more than the cell's own pixels, and nothing is rendered or kept for it.
    picture = FrameImage(frame, size, false);
    // A null picture goes down the same path as a failed allocation.
    if (picture.isNull()) throw std::bad_alloc();
  } catch (...) {
    // An empty cell; the user hears why once.
    TellPictureNotMade();
    return;
  }
  // Centred in the inset: at frame size 160 the inset is 192 wide, so a 160-wide picture starts 16
  // pixels in.
  const QRect target(inset.left() + (inset.width() - size.width()) / 2,
                     inset.top() + (inset.height() - size.height()) / 2, size.width(), size.height());
  qDrawShadePanel(&p, target.adjusted(-1, -1, 1, 1), pal, true, 1);
  p.drawImage(target, picture);

  const QRect caption(rect.left() + 3, rect.top() + 3, w - 6, captionHeight);
  qDrawShadePanel(&p, caption, pal, true, 1);
  p.drawText(caption.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(cell));
  p.drawText(caption.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("%1 x %2").arg(frameHeight).arg(frameWidth));

  // The row is 18 pixels high and ends 3 pixels above the cell's bottom; its text starts 18 pixels
  // in so it clears the glyph placed by DelayGlyphAt.
  const QRect delay(rect.left() + 3, rect.bottom() - 20, w - 6, 18);
  qDrawShadePanel(&p, delay, pal, true, 1);
  p.drawImage(TFrameStrip::DelayGlyphAt(rect), TFrameStrip::DelayGlyph());
  p.drawText(delay.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
             QString::number(GetFrameDelay(image, cell)));

  if (cell >= strip_.SelectionFirst() && cell <= strip_.SelectionLast()) {
    QPen pen(pal.highlight(), 2);
    p.setPen(pen);
    p.drawRect(target.adjusted(-4, -4, 4, 4));
  }
}

void FrameCells::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), palette().window());
  // Every visible cell, so that what is kept covers what a pump may have to show.
  const QRect area = visibleRegion().boundingRect().united(event->rect());
  kept_.Paint(*this, p, area, [this, &area](QPainter& cells) {
    if (!strip_.editing_.Active()) return;
    // Only the columns that area touches are painted, clipped to the real columns: x 200..599 with
    // width 198 gives cells 1..3.
    const int first = std::max(0, area.left() / strip_.CellWidth());
    const int last = std::min(strip_.ColumnCount() - 1, area.right() / strip_.CellWidth());
    // Nothing may leave a paint event: a cell that fails is left as drawn, the others are drawn.
    // Each cell starts from the painter as it came: the selected one's highlight pen stays its own.
    for (int cell = first; cell <= last; ++cell) {
      cells.save();
      PaintGuarded([&] { PaintCell(cells, cell); });
      cells.restore();
    }
  });
}

// The drag is armed only when the press leaves a single cell selected, so a Ctrl+click that spans
// a range cannot start a drag.
void FrameCells::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int cell = strip_.CellAt(event->position().toPoint());
  strip_.CellPressed(cell, event->modifiers());
  pressAt_ = event->position().toPoint();
  dragArmed_ = cell >= 0 && strip_.SelectionFirst() == strip_.SelectionLast();
}

// A drag starts once the pointer has moved 15 pixels (Manhattan). Disarming first means one press
// starts at most one drag. The payload is the shown frame's index, and DragScope is held while the
// blocking exec runs.
void FrameCells::mouseMoveEvent(QMouseEvent* event) {
  if (!dragArmed_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - pressAt_).manhattanLength() < 15) return;
  dragArmed_ = false;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kFrameStripMimeType), QByteArray::number(strip_.SelectedFrame()));
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  const platform::DragScope dragging;
  drag->exec(Qt::MoveAction);
}

// A thumbnail is accepted anywhere over the cells, but only when ThumbnailDropped is set. The
// strip's own frames and pictures are accepted only over a cell.
void FrameCells::DragMove(QDropEvent* event) {
  // A thumbnail of the image browser goes in wherever it is dropped.
  if (event->mimeData()->hasFormat(QString::fromLatin1(kThumbnailMimeType)) && strip_.ThumbnailDropped) {
    event->acceptProposedAction();
    return;
  }
  const QMimeData* data = event->mimeData();
  const bool ours = data->hasFormat(QString::fromLatin1(kFrameStripMimeType));
  // A document's picture comes only as the frame the active document shows.
  const bool picture = data->hasFormat(QString::fromLatin1(kDocumentFrameMimeType))
                           ? HoldsShownFrame(data, strip_.editing_)
                           : data->hasImage();
  if ((ours || picture) && strip_.CellAt(event->position().toPoint()) >= 0) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

// The bitmap is copied before the callback inserts anything, since the insert changes the
// animation. If the index is out of range, the frame is empty or the copy throws, the drop does
// nothing.
void FrameCells::DropShownFrame(int target) {
  // The frame's own picture, copied before the insert changes the animation.
  TGIFImage& image = *SharedImage();
  const int shown = strip_.editing_.SelectedFrame();
  if (shown < 0 || shown >= image.Images().GetCount()) return;
  TGIFSubImage& frame = *image.Images().GetFrame(shown);
  if (frame.IsEmpty()) return;
  gif::Bitmap copy;
  try {
    copy = frame.GetBitmap();
  } catch (const std::exception&) {
    return;
  }
  if (strip_.PictureDropped) strip_.PictureDropped(copy, target);
}

// Formats are tried in order: thumbnail, then (only over a cell) the strip's own drag, a
// document's frame, and any other image.
void FrameCells::dropEvent(QDropEvent* event) {
  if (event->mimeData()->hasFormat(QString::fromLatin1(kThumbnailMimeType)) && strip_.ThumbnailDropped) {
    event->acceptProposedAction();
    strip_.ThumbnailDropped(QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kThumbnailMimeType))));
    strip_.RepaintCells();
    return;
  }
  const int target = strip_.CellAt(event->position().toPoint());
  if (target < 0) return;
  if (event->mimeData()->hasFormat(QString::fromLatin1(kFrameStripMimeType))) {
    if (strip_.FramesDragged) strip_.FramesDragged(target);
  } else if (event->mimeData()->hasFormat(QString::fromLatin1(kDocumentFrameMimeType))) {
    if (!HoldsShownFrame(event->mimeData(), strip_.editing_)) return;
    DropShownFrame(target);
  } else if (event->mimeData()->hasImage()) {
    // Pictures from other programs are converted to a gif::Bitmap before they reach
    // PictureDropped.
    const QImage image = qvariant_cast<QImage>(event->mimeData()->imageData());
    if (strip_.PictureDropped) strip_.PictureDropped(gif::qt::FromQImage(image), target);
  }
  // The drop is accepted and the columns recounted even when the matching callback is unset.
  event->acceptProposedAction();
  strip_.RepaintCells();
}

}  // namespace movinta::editor
