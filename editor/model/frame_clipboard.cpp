#include "editor/model/frame_clipboard.h"

#include "editor/model/files.h"
#include "editor/model/frame_list.h"
#include "editor/model/string_tables.h"
#include "editor/model/undo_captions.h"
#include "editor/model/undo_records.h"
#include "editor/model/working_image.h"
#include "gif/encode_ahead.h"
#include "gif/texts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

namespace movinta::editor {

using gif::Bitmap;
using gif::PixelFormat;
using gif::TGIFGraphicControlExtension;

namespace {

// The frame's pixels in its own colours, for the clipboard.
QImage FrameToQImage(const TGIFSubImage& frame) {
  QImage out(frame.GetWidth(), frame.GetHeight(), QImage::Format_Indexed8);
  QList<QRgb> colors(256, qRgb(0, 0, 0));
  const gif::TGIFColorMap& map = frame.GetActiveColorMap();
  for (int i = 0; i < map.GetCount(); ++i) {
    const gif::TGIFColor& c = map.Entry(i);
    colors[i] = qRgb(c.Red, c.Green, c.Blue);
  }
  out.setColorTable(colors);
  for (int y = 0; y < frame.GetHeight(); ++y)
    std::copy_n(frame.Data() + static_cast<std::size_t>(y) * frame.GetWidth(), frame.GetWidth(), out.scanLine(y));
  return out;
}

}  // namespace

Bitmap QImageToBitmap(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  Bitmap out(argb.width(), argb.height(), PixelFormat::pf32bit);
  // ARGB32 is blue, green, red, alpha in memory, as the 32-bit bitmap is.
  for (int y = 0; y < argb.height(); ++y)
    std::copy_n(argb.constScanLine(y), static_cast<std::size_t>(argb.width()) * 4, out.Scanline(y));
  return out;
}

TFrameClipboard::~TFrameClipboard() { Delete(); }

void TFrameClipboard::Delete() {
  if (file_.isEmpty()) return;
  DeleteTempFile(file_);
  file_.clear();
  token_.clear();
}

bool TFrameClipboard::Copy(TGIFImage& source, const std::vector<int>& frames) {
  BusyScope busy;
  if (file_.isEmpty() || !QFileInfo::exists(file_)) file_ = NewWorkingTempFile();
  if (file_.isEmpty()) return false;
  TGIFImage copy;
  copy.Header().Assign(source.Header());
  QImage firstPicture;
  StepProgress progress(static_cast<int>(frames.size()));
  for (std::size_t k = 0; k < frames.size(); progress.Step(static_cast<int>(++k))) {
    const TGIFSubImage& from = *source.Images().GetFrame(frames[k]);
    if (from.IsEmpty()) continue;
    auto* to = new TGIFSubImage(&copy);
    copy.Add(to);
    to->SetBounds(from.GetLeft(), from.GetTop(), from.GetWidth(), from.GetHeight());
    std::copy_n(from.Data(), from.DataSize(), to->Data());
    to->SetInterlaced(from.GetInterlaced());
    if (from.ColorMap().GetCount() > 0) to->ColorMap().Assign(from.ColorMap());
    auto* gce = new TGIFGraphicControlExtension(to);
    to->Extensions().Add(gce);
    if (TGIFGraphicControlExtension* own = from.GraphicControlExtension()) {
      // The delay goes too: a paste gives the new frame the copied frame's delay.
      gce->SetDelay(own->GetDelay());
      gce->SetDisposal(own->GetDisposal());
      gce->SetTransparentColorIndex(own->GetTransparentColorIndex());
      gce->SetTransparent(own->GetTransparent());
    }
    if (firstPicture.isNull()) firstPicture = FrameToQImage(from);
  }
  // The frames written and the first one's picture encoded, a long job for a big frame: aside,
  // while the window stays painted.
  bool written = false;
  QByteArray png;
  if (!copy.IsEmpty())
    RunAsideOn(
        copy,
        [&] {
          QString error;
          written = WriteGifFile(copy, file_, true, &error);
          if (!written) return;
          QBuffer buffer(&png);
          buffer.open(QIODevice::WriteOnly);
          firstPicture.save(&buffer, "PNG");
        },
        Tr(gif::texts::Saving));
  if (!written) {
    Delete();
    return false;
  }
  token_ = QStringLiteral("%1:%2:%3")
               .arg(file_)
               .arg(QCoreApplication::applicationPid())
               .arg(++serial_)
               .toUtf8();
  if (IClipboard* clipboard = Clipboard())
    clipboard->SetDataSet({{QString::fromLatin1(kBitmapMimeType), png},
                           {QString::fromLatin1(kFrameCopyMimeType), token_}});
  return true;
}

bool TFrameClipboard::HoldsOwnCopy() const {
  IClipboard* clipboard = Clipboard();
  if (!clipboard || token_.isEmpty() || !QFileInfo::exists(file_)) return false;
  return clipboard->HasFormat(QString::fromLatin1(kFrameCopyMimeType)) &&
         clipboard->Data(QString::fromLatin1(kFrameCopyMimeType)) == token_;
}

bool TFrameClipboard::CanPaste(bool commentsPageShown) const {
  IClipboard* clipboard = Clipboard();
  const bool text = clipboard && clipboard->HasFormat(QStringLiteral("text/plain"));
  if (commentsPageShown && text) return true;
  return (clipboard && clipboard->HasFormat(QString::fromLatin1(kBitmapMimeType))) || !file_.isEmpty();
}

int PasteFrameCopy(TFrameEditing& editing, TGIFImage& copy, int paletteType, const CopiedFrameInsert& insert) {
  int last = -1;
  TWriteBatch batch(editing.Documents());
  // Under a palette rule that merges the tables, every frame that goes in recolours the whole
  // animation, and each frame's own entry would keep all of it again: one entry keeps it once,
  // before the first frame, and its undo takes the whole paste back.
  const int entries = paletteType < 2 ? std::numeric_limits<int>::max() : copy.Images().GetCount();
  const TUndoGroup group(editing.Documents(), entries, Tr(undo_captions::kPasteFrame),
                         std::max(0, editing.SelectedFrame()));
  if (!group.Recorded()) return -1;
  // The merge after each frame rewrites frames that the working copy then has to encode again:
  // they are encoded while the paste goes on, and the working copy waits for them (the window
  // painted meanwhile).
  gif::TEncodeAhead ahead;
  const struct Waited {
    gif::TEncodeAhead& Ahead;
    ~Waited() {
      try {
        if (Ahead.Pending() && std::uncaught_exceptions() == 0)
          BusyScope::RunAside([this] { Ahead.Wait(); }, Tr(gif::texts::Saving));
      } catch (...) {
      }
      Ahead.Wait();  // at once when done above; else the encodings end soon
    }
  } waited{ahead};
  ApplyPaletteDefaults(copy);
  if (paletteType < 2 && copy.Images().GetCount() > 1) ApplyStandardPalette(copy);
  StepProgress progress(copy.Images().GetCount(), Tr(frame_texts::kInsertingFrame));
  for (int i = 0; i < copy.Images().GetCount(); progress.Step(++i)) {
    TGIFSubImage& source = *copy.Images().GetFrame(i);
    if (source.IsEmpty()) continue;
    TGIFGraphicControlExtension* from = source.GraphicControlExtension();
    const int transparent = source.Transparent() && from ? from->GetTransparentColorIndex() : -1;
    // The picture holds the copied frame's own indices, so its transparent pixels come in as such.
    const int index = insert(source.GetBitmap(), transparent);
    if (index < 0) break;
    last = index;
    TGIFImage& image = *SharedImage();
    if (paletteType < 2) ahead.Start(image);
    TGIFSubImage& frame = *image.Images().GetFrame(index);
    // The copied place, moved in as far as needed to keep the frame on this animation's screen,
    // which the paste does not change.
    frame.SetLeft(std::clamp<int>(source.GetLeft(), 0, std::max(0, image.GetWidth() - frame.GetWidth())));
    frame.SetTop(std::clamp<int>(source.GetTop(), 0, std::max(0, image.GetHeight() - frame.GetHeight())));
    TGIFGraphicControlExtension* to = frame.GraphicControlExtension();
    if (paletteType == 2) {
      // Putting the frame in sorted its table by use and its pixels with it; the copied table
      // comes in its own order, and so do the copied pixels (the frame is the copy's top-left
      // part when it was trimmed).
      const gif::TGIFColorMap& table = source.ColorMap().GetCount() > 0
                                           ? static_cast<const gif::TGIFColorMap&>(source.ColorMap())
                                           : static_cast<const gif::TGIFColorMap&>(copy.GetGlobalColorMap());
      frame.ColorMap().Assign(table);
      std::uint8_t* pixels = frame.Data();
      for (int y = 0; y < frame.GetHeight(); ++y)
        std::copy_n(std::as_const(source).Data() + static_cast<std::size_t>(y) * source.GetWidth(), frame.GetWidth(),
                    pixels + static_cast<std::size_t>(y) * frame.GetWidth());
      if (to && frame.Transparent()) to->SetTransparentColorIndex(transparent);
    }
    if (from && to) {
      to->SetDelay(from->GetDelay());
      to->SetDisposal(from->GetDisposal());
    }
    frame.FreeBitmap();
    frame.FreeMask();
    editing.Active()->SetModified(true);
  }
  // The frames were shown as they went in, before they took the copied timing, place and
  // transparency: the panels show the last one as it now is.
  if (last >= 0) editing.Finish(last);
  return last;
}

bool AddFirstFrameComment(TFrameEditing& editing, const QString& text) {
  TGIFSubImage* first = FrameAt(*SharedImage(), 0);
  if (!first) return false;
  AddCommentExtension(*first, text.size() >= 256 ? text.left(255) : text);
  const int index = first->Extensions().GetCount() - 1;
  TMDIChild& document = *editing.Active();
  editing.Record(RecordCommentAdded, document, 0, index);
  document.SetModified(true);
  editing.Finish(editing.SelectedFrame());
  return true;
}

}  // namespace movinta::editor
