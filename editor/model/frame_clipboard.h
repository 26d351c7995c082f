// The frames copied to the clipboard and comments pasted from it. A copy of frames is a GIF file
// of them in a private temporary file, offered on the clipboard as the first frame's picture beside
// a marker that only this program's own copy carries: a picture another program put there since
// then is pasted alone.
#pragma once

#include "editor/model/frame_editing.h"
#include "gif/color/bitmap.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace movinta::editor {

// What the clipboard holds of a frame copy: the first frame as a picture, and a marker that only
// this program's own copy carries.
inline constexpr const char* kBitmapMimeType = "image/png";
inline constexpr const char* kFrameCopyMimeType = "application/x-movinta-frame-copy";

// A picture from the clipboard, as 32 bits.
gif::Bitmap QImageToBitmap(const QImage& image);

class TFrameClipboard {
public:
  TFrameClipboard() = default;
  ~TFrameClipboard();
  TFrameClipboard(const TFrameClipboard&) = delete;
  TFrameClipboard& operator=(const TFrameClipboard&) = delete;

  // The frames of source (by index; empty ones left out) copied, with their places, tables and
  // control blocks, and put on the clipboard. False when nothing could be written.
  bool Copy(TGIFImage& source, const std::vector<int>& frames);
  // The clipboard still holds the copy this made last.
  bool HoldsOwnCopy() const;
  // The clipboard holds text and the inspector shows the comments, or a picture, or a copy was made.
  bool CanPaste(bool commentsPageShown) const;
  QString File() const { return file_; }
  void Delete();

private:
  QString file_;
  QByteArray token_;
  int serial_ = 0;
};

// Puts one picture of a frame copy in as a new frame of the active animation where added frames
// go; the picture holds the copied frame's own indices, transparentIndex the one its transparent
// pixels hold (-1 for none). The new frame's index, -1 when it was refused or cancelled.
using CopiedFrameInsert = std::function<int(const gif::Bitmap& picture, int transparentIndex)>;

// The frames of copy (a frame copy read back) pasted into the active animation, one after another
// through insert, under one undo group: each new frame takes the copied place (kept on the
// animation's screen), delay and disposal, and, under local palettes (paletteType 2), the copied
// table, pixels and transparent index; the other palette rules bring the copy onto one palette
// first. The first frame that does not go in ends the paste. The last new frame's index, -1 when
// none went in.
int PasteFrameCopy(TFrameEditing& editing, TGIFImage& copy, int paletteType, const CopiedFrameInsert& insert);

// text (cut to 255 characters) as a new comment of the active animation's first frame, with its
// undo entry. False when the animation has no frame.
bool AddFirstFrameComment(TFrameEditing& editing, const QString& text);

}  // namespace movinta::editor
