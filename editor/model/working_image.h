// The shared working image that the active document edits, the colour-map class used for palette
// editing and undo, and the helpers over frames, extensions, loading and saving.
#pragma once

#include "editor/model/ui_services.h"
#include "gif/color/bitmap.h"
#include "gif/gifimage.h"
#include "gif/held_file.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <span>

namespace movinta::editor {

using gif::TGIFImage;
using gif::TGIFSubImage;

// The working image, created on first request; SharedImage(1) frees it and returns null. Callers do
// not keep the pointer across a document switch: a switch swaps a freshly loaded image in.
TGIFImage* SharedImage(int free = 0);
// Puts image in place of the working image; the one it replaces is stopped playing and freed
// aside (ReleaseImageAside).
void ReplaceSharedImage(std::unique_ptr<TGIFImage> image);
// Image takes from's frames, header and settings, as Assign(TGIFImage&&) does; the frames it held
// are freed aside, not while the window waits.
void ReplaceFrames(TGIFImage& image, std::unique_ptr<TGIFImage> from);

// A free-standing colour table for palette editing and undo: its owner hooks do nothing.
class TCmdColorMap : public gif::TGIFColorMap {
public:
  int Frame = -1;  // the frame whose local table it copies, -1 for the global table

  void Warning(int, const std::string&) override {}
  void BuildHistogram(gif::THistogram&) override {}
  void RemapPixels(const gif::TColormapMap&) override {}
  bool DoOptimize() override { return false; }
  void Changed() override {}

  // Whether the colour at colorIndex may be deleted from this map without changing what
  // frameIndex (-1: the frames that use the global table) of the working image shows.
  bool CanRemoveColor(int colorIndex, int frameIndex) const;
};

// Runs work, which reads or changes image, on a thread of its own while the window is kept painted
// (BusyScope::RunAside, so scripts are refused meanwhile). The image's warnings are shown on the
// GUI thread as they come, an abort thrown there ending the work; its progress is not reported.
// Hold no pointer into the working image across it.
void RunAsideOn(TGIFImage& image, const std::function<void()>& work, const QString& message = QString());

// How a read of ReadGifAside ended.
struct TGifRead {
  enum class Outcome { Read, Unreadable, TooLarge, Invalid };
  std::unique_ptr<TGIFImage> Image;  // null unless Read
  Outcome Result = Outcome::Invalid;
  // The file as it stood when the read began (Stamped false when it could not be held): a later
  // look at the file tells from it whether another program changed the file since.
  gif::TFileStamp Stamp;
  bool Stamped = false;
};
// Reads a GIF file the way a document is opened: the file read in parts as its frames are walked
// and decoded on the load's threads, all of it aside while the window stays painted and the editor
// is busy (RunAsideOn: the user's input waits and scripts are refused). warning, when set, is the
// image's warning handler, asked on the GUI thread. Unreadable: the file cannot be opened;
// TooLarge: a valid file past the memory; Invalid: anything else the library refuses. Every read of
// a GIF file goes this way, but for the editor's own files read back beside the image they were
// written from (ReadOwnGifFile). Called by work already aside, it reads there and then.
TGifRead ReadGifAside(const QString& fileName, gif::TGIFWarningEvent warning = nullptr);
// A file this run wrote for itself (an undo snapshot, a working copy), held open while the object
// lives: what is read from it is the file as it was opened, whatever comes to have its name.
class TOwnFile {
public:
  explicit TOwnFile(const QString& fileName);
  TOwnFile(const TOwnFile&) = delete;
  TOwnFile& operator=(const TOwnFile&) = delete;
  bool IsOpen() const { return held_ != nullptr; }
  // Its length when it was opened.
  std::uint64_t Size() const { return size_; }
  // The file held open: what is read from it is named there rather than copied.
  const std::shared_ptr<gif::THeldFile>& Held() const { return held_; }
  // Why it could not be opened.
  QString Error() const { return error_; }

private:
  std::shared_ptr<gif::THeldFile> held_;
  std::uint64_t size_ = 0;
  QString error_;
};

// Reads a file this editor wrote from `like` (an undo snapshot of it): the frames come back with
// their encoded data in like's cache, so writing them again encodes nothing. With replacing set,
// what is read is to take like's place: frames whose pixels like holds take them from like
// instead of being decoded, and like keeps only its other frames' pixels (once the read succeeds);
// names, kept from when the file was written, know the frames' data where like's cache no longer
// does (the pixels it was written from may since have been recoloured). Callers run it aside; the
// file is read in parts as its frames are walked and decoded on the load's threads, as Open reads
// a file, so that a big animation's file is never in the process's memory whole.
std::unique_ptr<TGIFImage> ReadOwnGifFile(const TOwnFile& file, TGIFImage& like, bool replacing,
                                          QString* error = nullptr, const gif::TGIFDataNames* names = nullptr);
// Loads the file into image, or shows the load error and returns false (image unchanged).
bool LoadGifFile(TGIFImage& image, const QString& fileName);
// Writes the image's GIF stream through a temporary file and a rename; a failure leaves the file on
// disk as it was. Writes only when force is set or the file exists. Shows the save error on failure.
bool SaveGraphicToFile(TGIFImage& graphic, const QString& fileName, bool keepExisting, bool force);
// Writes the image to a working copy of the program's own, as SaveGraphicToFile(graphic, fileName,
// false, false) does, without a message; the reason goes to error.
bool WriteWorkingCopy(TGIFImage& graphic, const QString& fileName, QString* error);
// The same without a message; the reason goes to error.
bool WriteGifFile(TGIFImage& graphic, const QString& fileName, bool privateFile, QString* error);
// Writes the image to fileName, a new private file of the program's own that nothing reads until
// the returned future is ready, as WriteGifFile(graphic, fileName, true) writes it through the
// image's encoded-data cache (made when it has none). Only the planning (frames encoded where the
// cache has no data for them) and the taking of the file's room happen here: the copying of the
// frames' data goes on on a thread of its own after the call returns, the future saying whether it
// succeeded. No future (not valid) when the write failed here, the reason in error.
std::shared_future<bool> WritePrivateFileAside(TGIFImage& graphic, const QString& fileName, QString* error);
// Waits for the copies WritePrivateFileAside started: a write over one of the program's files in
// place could change bytes they are still copying.
void WaitForCopiesAside();
// The image's encoded-data cache, made when it has none: the editor's own writes (working copies,
// undo snapshots) go through it, so that a frame written once is not encoded again.
gif::TGIFEncodedDataCache& EncodedDataOf(TGIFImage& graphic);
// Whether SaveGraphicToFile would write the image as a working copy with exactly the bytes of
// file. Encodes nothing the image's encoded-data cache does not hold already.
bool WritesAsWorkingCopy(TGIFImage& graphic, const TOwnFile& file);
// Puts the program's own file `from` in place of `to` (which need not exist); what `to` held is
// removed. False, with the reason in error, when it cannot. With expected (the file `to` named when
// the write began), a file another program has put at `to` since is left there as it is, and the
// result is false.
bool ReplacePrivateFile(const QString& from, const QString& to, QString* error = nullptr,
                        const gif::TFileStamp* expected = nullptr);
bool IsAnimationFile(const QString& fileName);
bool HasSeveralFrames(const TGIFImage& image);
// The frames the strip shows: every one that is not empty (empty ones lie behind them).
int ShownFrameCount(const TGIFImage& image);

// Frames and extensions. A frame that cannot be reached makes them do nothing.
int GetFrameDelay(TGIFImage& image, int frameIndex);
void SetFrameDelay(TGIFSubImage& frame, int delay);
void AddCommentExtension(TGIFSubImage& frame, const QString& text);
gif::TGIFAppExtNSLoop* FindLoopExtension(TGIFSubImage& frame);
bool HasLoopExtension(TGIFImage& image);
int GetLoopCount(TGIFImage& image);
void AddLoopExtension(TGIFImage& image, int frameIndex, int plays);
bool SetLoopCount(TGIFImage& image, int plays);
void PrepareNewFrame(TGIFImage& image, TGIFSubImage& frame, int loopCount, int delay);
void MoveFrameTo(TGIFImage& image, int from, int to);
// Moves the first loop block of frame from to the head of frame to (0 unless given), in place of
// the one that frame had; nothing when from has none.
void MoveLoopBlock(TGIFImage& image, int from, int to = 0);
bool DeleteFrameAt(TGIFImage& image, int index);
// Puts frame fileIndex (index when -1) of the animation saved in fileName back at index; false
// when it cannot.
bool RestoreFrameFromFile(TGIFImage& image, const QString& fileName, int index, int fileIndex = -1);
int GetRunningTime(const TGIFImage& image);
std::size_t GetEncodedSize(TGIFImage& image);
gif::TColor GetBottomLeftColor(TGIFSubImage& frame);
void FillWebSafe(gif::TGIFColorMap& map);

// Old index to new index of a table's users after an edit.
using IndexMap = std::array<std::uint8_t, 256>;
IndexMap IdentityIndexMap();
bool IsIdentity(const IndexMap& map, int count);
// Rewrites the frame's pixels and its transparent colour index through the map.
void RemapFrame(TGIFSubImage& frame, const IndexMap& map);
// The map from the frame's local table to the global one, or false when the global table lacks
// a colour the frame shows.
bool MapLocalToGlobal(TGIFSubImage& frame, IndexMap& map);

// Frames reaching beyond the bitmap are cut to it (their pixels, extensions and tables are kept),
// then the image takes the bitmap's size.
void FitImageToBitmap(TGIFImage& image, const gif::Bitmap& bitmap);
// The top-left width x height of the bitmap, in place.
void CropBitmap(gif::Bitmap& bitmap, int width, int height);
// The same as a new bitmap: only what is kept is copied.
gif::Bitmap CroppedBitmap(const gif::Bitmap& bitmap, int width, int height);

// Makes the image fit to be written: a global table, one graphic control extension per frame and
// none that carries nothing, the loop block on frame 0 only. Transparency, disposal and the loop
// count are kept. True when it changed (without apply: would change) anything.
bool PrepareForSave(TGIFImage& image, bool adjustBackground, bool apply = true);

// Palette defaults of the settings store for colour reduction; true for palette types 0 and 1.
bool ApplyPaletteDefaults(TGIFImage& image);
// Sorts every colour table by use, then merges them into one global table of
// the colours in use (no local tables remain); returns true.
bool ApplyStandardPalette(TGIFImage& image);

}  // namespace movinta::editor
