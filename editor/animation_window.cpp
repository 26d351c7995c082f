#include "editor/animation_window.h"
#include "platform/modal_windows/modal_windows.h"

#include "editor/frame_strip.h"
#include "editor/event_loop/guarded.h"
#include "editor/model/frame_editing.h"
#include "editor/model/playback.h"
#include "editor/model/settings.h"
#include "editor/model/string_tables.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace movinta::editor {

namespace {

QSet<QString>& ReasonsTold() {
  static QSet<QString> reasons;
  return reasons;
}

}  // namespace

std::uint64_t ShownFrameCost(int width, int height) {
  return std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) * 5;
}

void TellPictureNotMade() noexcept {
  try {
    QString reason;
    try {
      throw;
    } catch (const std::bad_alloc&) {
      reason = QString::fromLatin1(gif::texts::MemoryBudgetExceeded);
    } catch (const std::exception& e) {
      reason = QString::fromLocal8Bit(e.what());
    }
    if (ReasonsTold().contains(reason) || !QCoreApplication::instance()) return;
    ReasonsTold().insert(reason);
    QTimer::singleShot(0, QCoreApplication::instance(),
                       Guarded([reason] { ShowMessage(reason, MessageType::Error, kOk); }));
  } catch (...) {
  }
}

QImage RenderFrame(TGIFImage& image, int index) {
  if (index < 0 || index >= image.Images().GetCount()) return {};
  gif::TGIFSubImage& frame = *image.Images().GetFrame(index);
  if (frame.IsEmpty()) return {};
  return FrameImage(frame, QSize(frame.GetWidth(), frame.GetHeight()), true);
}

QImage FrameImage(gif::TGIFSubImage& frame, QSize size, bool transparent) {
  const int w = frame.GetWidth(), h = frame.GetHeight();
  if (frame.IsEmpty() || size.isEmpty()) return {};
  size = size.boundedTo(QSize(w, h));
  QImage out(size, QImage::Format_Indexed8);
  if (out.isNull()) throw std::bad_alloc();
  gif::TGIFColorMap& map = frame.GetActiveColorMap();
  QList<QRgb> table(256, qRgb(0, 0, 0));
  for (int i = 0; i < map.GetCount(); ++i) {
    const gif::TGIFColor& c = map.Entry(i);
    table[i] = qRgb(c.Red, c.Green, c.Blue);
  }
  if (transparent && frame.Transparent() && frame.GraphicControlExtension())
    table[frame.GraphicControlExtension()->GetTransparentColorIndex()] = qRgba(0, 0, 0, 0);
  out.setColorTable(table);
  if (size == QSize(w, h)) {
    const std::uint8_t* pixels = std::as_const(frame).Data();
    for (int y = 0; y < h; ++y) std::copy_n(pixels + static_cast<std::size_t>(y) * w, w, out.scanLine(y));
    return out;
  }
  // The frame's pixel under each pixel's centre, read where it lies: a frame partly held, or
  // waiting for a remap, is not made whole for a few of its pixels.
  std::vector<int> columns(static_cast<std::size_t>(size.width()));
  for (int x = 0; x < size.width(); ++x)
    columns[std::size_t(x)] = int((2 * std::int64_t(x) + 1) * w / (2 * std::int64_t(size.width())));
  for (int y = 0; y < size.height(); ++y) {
    const int row = int((2 * std::int64_t(y) + 1) * h / (2 * std::int64_t(size.height())));
    std::uint8_t* to = out.scanLine(y);
    for (int x = 0; x < size.width(); ++x) to[x] = frame.PeekPixel(columns[std::size_t(x)], row);
  }
  return out;
}

void FrameView::SetFrame(const QImage& image, QSize screen, QPoint offset, bool drawTransparent, QColor background) {
  frame_ = image;
  screen_ = screen.isValid() && !screen.isEmpty() ? screen : image.size();
  offset_ = offset;
  drawTransparent_ = drawTransparent;
  background_ = background;
  setFixedSize(sizeHint());
  update();
}

QSize FrameView::sizeHint() const { return screen_.isEmpty() ? QSize(1, 1) : screen_; }

void FrameView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  try {
    p.fillRect(rect(), background_);
    if (frame_.isNull()) return;
    if (drawTransparent_) p.fillRect(FrameRect(), background_);
    p.drawImage(offset_, frame_);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(FrameRect().adjusted(0, 0, -1, -1));
  } catch (...) {
    // Nothing may leave a paint event; what was drawn stays.
    TellPictureNotMade();
  }
}

void FrameView::mousePressEvent(QMouseEvent* event) {
  dragArmed_ = event->button() == Qt::LeftButton;
  pressAt_ = event->position().toPoint();
  // The press goes on to the window, which comes forward with it.
  event->ignore();
}

void FrameView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragArmed_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - pressAt_).manhattanLength() < 10) return;
  dragArmed_ = false;
  QMimeData* data = DragData ? DragData() : nullptr;
  if (!data) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  const platform::DragScope dragging;
  drag->exec(Qt::CopyAction);
}

namespace {
// The frame's line in a document's status bar: the document's name and the animation's size.
QString FrameLine(const QString& name, const QSize& size) {
  return Tr(play_texts::kFrameStatus).arg(name).arg(size.height()).arg(size.width());
}
}  // namespace

TMDIChildWindow::TMDIChildWindow(IDocumentWindowHost& host, TMDIChild* document, QWidget* parent)
    : QWidget(parent), host_(host), document_(document) {
  // A document opened (again) whose frames cannot be shown says so, whatever was told before.
  ReasonsTold().clear();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  sbox_ = new QScrollArea(this);
  sbox_->setAlignment(Qt::AlignCenter);
  sbox_->setBackgroundRole(QPalette::Dark);
  pb_ = new FrameView;
  sbox_->setWidget(pb_);
  // The frame shown, dragged onto the strip or another document; nothing while it plays.
  pb_->DragData = [this]() -> QMimeData* {
    const TFrameEditing& editing = host_.FrameEditing();
    if (!document_ || editing.Playing() || editing.Active() != document_ || pb_->Picture().isNull()) return nullptr;
    return NewDocumentFrameDrag(document_->FileName, document_->CurrentFrame, pb_->Picture());
  };
  layout->addWidget(sbox_, 1);
  statusBar_ = new QStatusBar(this);
  statusBar_->setSizeGripEnabled(false);
  panel0_ = new QLabel;
  panel0_->setFixedWidth(20);
  panel1_ = new QLabel;
  // As wide as its text in the user's font, no narrower than the 75 pixels it was drawn with.
  panel1_->setFixedWidth(std::max(75, panel1_->fontMetrics().horizontalAdvance(Tr(texts::kModified)) + 6));
  panel2_ = new QLabel;
  panel2_->setMinimumWidth(50);
  statusBar_->addWidget(panel0_);
  statusBar_->addWidget(panel1_);
  statusBar_->addWidget(panel2_, 1);
  layout->addWidget(statusBar_);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAcceptDrops(true);
  UpdateState();
}

void TMDIChildWindow::ShowFrame(int index) {
  if (!document_ || !document_->Loaded) return;
  document_->CurrentFrame = index;
  const SettingsRecord& settings = Settings();
  const QColor back(settings.FrameBackColor & 0xFF, (settings.FrameBackColor >> 8) & 0xFF,
                    (settings.FrameBackColor >> 16) & 0xFF);
  TGIFImage& image = *SharedImage();
  const gif::TGIFSubImage* frame =
      index >= 0 && index < image.Images().GetCount() ? image.Images().GetFrame(index) : nullptr;
  const QPoint offset = frame ? QPoint(frame->GetLeft(), frame->GetTop()) : QPoint();
  pb_->DropPicture();
  shownCharge_.Release();
  QImage picture;
  try {
    if (frame) shownCharge_ = gif::TGIFMemoryCharge(image, ShownFrameCost(frame->GetWidth(), frame->GetHeight()));
    // A big frame takes a while to copy out: aside, while the window stays painted. Another frame
    // shown meanwhile is the one to show.
    const std::uint64_t pixels = frame ? std::uint64_t(frame->GetWidth()) * frame->GetHeight() : 0;
    BusyScope::RunAsideFor(pixels, [&] { picture = RenderFrame(image, index); });
    if (document_->CurrentFrame != index) return;
    if (!picture.isNull()) ReasonsTold().clear();
  } catch (...) {
    // The screen stays empty; the user hears why once.
    shownCharge_.Release();
    picture = QImage();
    TellPictureNotMade();
  }
  pb_->SetFrame(picture, QSize(image.GetWidth(), image.GetHeight()), offset, true, back);
  statusName_ = document_->DisplayName();
  statusSize_ = QSize(image.GetWidth(), image.GetHeight());
  SetStatusText(FrameLine(statusName_, statusSize_));
}

QString TMDIChildWindow::StatusText() const { return panel2_->text(); }

void TMDIChildWindow::SetStatusText(const QString& text) { panel2_->setText(text); }

void TMDIChildWindow::UpdateState() {
  if (!document_) return;
  setWindowTitle(document_->Caption);
  // The frame's line names the document: it follows the name wherever that changes (the first
  // save of an untitled document, Save As, the sample folder's rule), as the title and tab do.
  const QString name = document_->DisplayName();
  if (name != statusName_ && !statusName_.isEmpty() && panel2_->text() == FrameLine(statusName_, statusSize_)) {
    statusName_ = name;
    SetStatusText(FrameLine(statusName_, statusSize_));
  }
  panel0_->setText(document_->Modified ? QStringLiteral("\u25CF") : QString());
  panel1_->setText(document_->Modified ? Tr(texts::kModified) : QString());
  statusBar_->setToolTip(document_->Modified ? Tr(texts::kAnimationModified) : QString());
}

bool TMDIChildWindow::AcceptsFrameDrop(const QMimeData* data) const {
  if (!document_ || !data) return false;
  const TFrameEditing& editing = host_.FrameEditing();
  // From the strip, or from the picture of the document the strip shows.
  if (!data->hasFormat(QString::fromLatin1(kFrameStripMimeType)) && !HoldsShownFrame(data, editing)) return false;
  return editing.Active() && editing.Active() != document_ && !editing.Playing();
}

bool TMDIChildWindow::DropFrame(const QMimeData* data) {
  if (!AcceptsFrameDrop(data)) return false;
  TMDIChild* target = document_;
  if (!host_.DropShownFrameOn(target)) return false;
  // The switch is made by now; raising the window only shows it.
  if (QMdiSubWindow* sub = host_.SubWindowFor(target))
    if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
  return true;
}

bool TMDIChildWindow::AcceptsThumbnailDrop(const QMimeData* data) const {
  return document_ && data && data->hasFormat(QString::fromLatin1(kThumbnailMimeType)) &&
         !host_.FrameEditing().Playing();
}

bool TMDIChildWindow::DropThumbnail(const QMimeData* data) {
  if (!AcceptsThumbnailDrop(data)) return false;
  const QString path = QString::fromUtf8(data->data(QString::fromLatin1(kThumbnailMimeType)));
  // The picture may ask whether it joins this animation: it goes in once the drop has ended, when
  // the question takes the keyboard.
  platform::AfterDrop(this, Guarded([this, path] {
    // The picture joins this animation, so it becomes the active one first.
    TMDIChild* target = document_;
    TDocuments& documents = host_.FrameEditing().Documents();
    if (!target || (documents.Active() != target && !documents.Activate(target))) return;
    if (QMdiSubWindow* sub = host_.SubWindowFor(target))
      if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
    host_.SetOpenAsNew(false);
    BusyScope busy;
    host_.InsertDroppedThumbnail(path);
  }));
  return true;
}

void TMDIChildWindow::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void TMDIChildWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsThumbnailDrop(event->mimeData())) {
    // A GIF dropped here may join this animation: the drop question decides.
    host_.SetOpenAsNew(false);
    event->acceptProposedAction();
  } else if (AcceptsFrameDrop(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TMDIChildWindow::dropEvent(QDropEvent* event) {
  if (DropThumbnail(event->mimeData()) || DropFrame(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TMDIChildWindow::closeEvent(QCloseEvent* event) {
  // The model decides: a cancelled save question keeps the window.
  if (document_ && !host_.CloseDocument(document_)) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace movinta::editor
