// Turning an image file into pixels: a bitmap for a frame, or, for a GIF, its frames added to the
// open animation or the GIF opened as a document of its own. BMP files are read directly, GIF files
// by the GIF library, every other format by the imaging control.
#pragma once

#include "gif/color/bitmap.h"
#include "gif/gifimage.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

class TXpress;

namespace movinta::editor {

class TDocuments;

// Results of ImportImageFile and AskDropImageAction.
inline constexpr int kImportBitmap = 0;       // the bitmap holds the image
inline constexpr int kImportFailed = -1;      // failed or cancelled
inline constexpr int kImportOpenedAsNew = -2; // the GIF was opened as a new document
inline constexpr int kImportAddedFrames = -3; // the GIF's frames were added to the active document

// What the import needs of the main window.
class IImportHost {
public:
  virtual ~IImportHost() = default;
  virtual bool OpenGifDocument(const QString& fileName) = 0;
  // Index of the new frame, -1 when refused or cancelled.
  virtual int InsertBitmapFrame(const gif::Bitmap& bitmap, int position, const QString& caption) = 0;
  // Where added frames go: one after the selected frame, at most the last; -1 without frames.
  virtual int InsertPosition() const = 0;
  virtual bool HasDocument() const = 0;
  // Set when a drop did not land on a document window.
  virtual bool OpenAsNew() const = 0;
  virtual void BringActiveDocumentToFront() = 0;
  // Writes the active document's working copy after frames went in.
  virtual void ActiveDocumentChanged() = 0;
  virtual TXpress* Imaging() = 0;
  // The open documents, whose history takes the added frames as one edit.
  virtual TDocuments& Documents() = 0;
};

// Reads the file by its type code. Never shows a message: on -1, error holds the text to show
// (empty when the user cancelled), so that the caller reports a failure once.
int ImportImageFile(IImportHost& host, const QString& fileName, gif::Bitmap& bitmap, std::uint8_t typeCode,
                    bool asBitmapOnly, QString* error);
// Tells the user, with a message box, of the first frame of image (read from fileName) whose image
// data no decoder reads (its LZW code size refused): the frame holds its fill, and saving writes
// that. Said whatever the warnings setting; nothing when every frame decoded.
void TellRefusedImageData(const gif::TGIFImage& image, const QString& fileName);
// Asks whether the GIF's frames go into the current animation or start a new one (a remembered
// answer is used without asking) and does it. Included, each frame goes in as the GIF shows it
// there (on its screen, over what the frames before it left), and the whole drop is one edit; a
// screen too large for the memory budget leaves the animation as it was, error saying why.
int AskDropImageAction(IImportHost& host, const QString& message, gif::TGIFImage& gifImage, gif::Bitmap& bitmap,
                       const QString& fileName, QString* error = nullptr);

// Every picture that comes in from outside (a file, a DIB, a script's bytes) becomes a frame's
// bitmap here. Frames hold no partial transparency: a picture with an alpha channel becomes what
// the exports show of it, laid over the backdrop of transparent frames (the frame background
// colour); pictures without one keep their pixels. False when it holds nothing.
bool PictureToBitmap(const QImage& picture, gif::Bitmap& bitmap);

// The size a BMP file's own header declares (its first 30 bytes), rows top down or bottom up alike;
// invalid when the header is not one a bitmap can have. Qt's reader declares no size past
// 16384 x 16384 pixels: a picture larger than that is measured here, to be told too large.
QSize DeclaredBmpSize(const QByteArray& head);

// A packed device-independent bitmap (info header, colour table, rows bottom up, or top down under a
// negative height) as a bitmap; false when the bytes do not hold one, or when the picture is past the
// frame limit or the memory budget (then `tooLarge`, when given, takes its size). With alpha, the
// alpha of each 32-bit pixel is its opacity (the bits its alpha mask names under bit fields, else its
// fourth byte) and the picture is laid over the backdrop of transparent frames; without it, those
// bytes mean nothing.
bool PackedDibToBitmap(const QByteArray& dib, gif::Bitmap& bitmap, bool alpha = false, QSize* tooLarge = nullptr);

}  // namespace movinta::editor
