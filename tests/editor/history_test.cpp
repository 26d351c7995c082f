/*
 * Tests of THistoryList's undo entries against the working animation. SetUp makes a three-frame
 * animation the working image before each test, with frame delays 10, 20 and 30. Each test records
 * an entry with AddByKind before it makes the edit, because the entry captures the state it will
 * restore at that moment; it then calls UndoLast and checks what comes back. Some entries write
 * snapshot files into tmp_, which the tests count to check that freeing an entry also removes its
 * file. Snapshots of an animation read from a file are copied on another thread, so the byte
 * comparisons call WaitForCopiesAside first.
 */
#include "editor/model/history.h"
#include "gif_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace movinta::editor {
namespace {

using gif::TGIFAppExtNSLoop;
using gif::TGIFCommentExtension;
using gif::TGIFGraphicControlExtension;
using testing::Delays;
using testing::MakeAnimation;

class HistoryTest : public ::testing::Test {
protected:
  void SetUp() override { testing::UseAsWorkingImage(MakeAnimation(3)); }
  void TearDown() override { SharedImage(1); }
  gif::TGIFSubImage& Frame(int i) { return *SharedImage()->Images().GetFrame(i); }
  testing::ScopedTmpDir tmp_;
};

// The 52 additions run under the default limit and leave 51 entries, so the list holds the limit
// plus one. The oldest, "Edit 0", is freed with its file, and Trimmed counts that one entry. Each
// Animation entry owns exactly one file, so the file count tracks the entry count.
TEST_F(HistoryTest, HoldsLimitPlusOneAndFreesTheOldestWithItsFile) {
  THistoryList history;
  EXPECT_EQ(history.LastFrameIndex(), -1);
  EXPECT_TRUE(history.LastCaption().isEmpty());
  for (int i = 0; i < 52; ++i)
    history.AddByKind(TUndoKind::Animation, TUndoOperation::Added, -1, -1, -1, QStringLiteral("Edit %1").arg(i));
  EXPECT_EQ(history.Count(), 51);
  EXPECT_EQ(history.Item(0)->Caption, QStringLiteral("Edit 1"));
  EXPECT_EQ(history.Trimmed(), 1);
  EXPECT_EQ(tmp_.Files().size(), 51);

  // A lowered limit trims the excess at the next addition.
  history.SetLimit(5);
  history.AddByKind(TUndoKind::Animation, TUndoOperation::Added, -1, -1, -1, QStringLiteral("Last"));
  EXPECT_EQ(history.Count(), 6);
  EXPECT_EQ(tmp_.Files().size(), 6);
  // Clear frees every entry and its file, and sets the trimmed count back to zero.
  history.Clear();
  EXPECT_EQ(history.Trimmed(), 0);
  EXPECT_TRUE(tmp_.Files().isEmpty());
}

TEST_F(HistoryTest, UnknownKindsAddNothing) {
  THistoryList history;
  // These values are not among the kinds AddByKind handles. It neither throws nor records anything
  // for them.
  for (int kind : {0, 6, 8, 255})
    history.AddByKind(static_cast<TUndoKind>(kind), TUndoOperation::Added, 0, 0, 0, QStringLiteral("x"));
  EXPECT_EQ(history.Count(), 0);
}

TEST_F(HistoryTest, OperationZeroRaisesAndTheCommandStays) {
  THistoryList history;
  // Recording with operation None succeeds. The error only appears at undo time, and the failed
  // undo leaves the entry on the list.
  history.AddByKind(TUndoKind::GraphicControl, TUndoOperation::None, -1, -1, 0, QStringLiteral("Delay"));
  try {
    history.UndoLast();
    FAIL() << "expected ECommandError";
  } catch (const ECommandError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unknown Action Type from TGCExt!"));
  }
  EXPECT_EQ(history.Count(), 1);
}

TEST_F(HistoryTest, GraphicControlUndoRemovesAddsAndRewrites) {
  THistoryList history;
  // Operation 1: the edit adds an extension to a frame that had none.
  delete Frame(0).GraphicControlExtension();
  history.AddByKind(TUndoKind::GraphicControl, TUndoOperation::Added, -1, -1, 0, QStringLiteral("Add Delay"));
  SetFrameDelay(Frame(0), 55);
  history.UndoLast();
  EXPECT_EQ(Frame(0).GraphicControlExtension(), nullptr);

  // Operation 2: the edit removes one; it comes back with all its values.
  TGIFGraphicControlExtension* gce = Frame(1).GraphicControlExtension();
  gce->SetDisposal(2);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(3);
  gce->SetUserInput(true);
  history.AddByKind(TUndoKind::GraphicControl, TUndoOperation::Removed, -1, -1, 1,
                    QStringLiteral("Remove Transparent"));
  delete gce;
  // Without its graphic control the frame reports itself not transparent, so the frame reads its
  // transparency from the extension.
  EXPECT_FALSE(Frame(1).Transparent());
  history.UndoLast();
  gce = Frame(1).GraphicControlExtension();
  ASSERT_NE(gce, nullptr);
  EXPECT_EQ(gce->GetDelay(), 20);
  EXPECT_EQ(gce->GetDisposal(), 2);
  EXPECT_TRUE(gce->GetTransparent());
  EXPECT_TRUE(Frame(1).Transparent());
  EXPECT_EQ(gce->GetTransparentColorIndex(), 3);
  EXPECT_TRUE(gce->GetUserInput());

  // Operation 3: values are written back into the existing extension.
  history.AddByKind(TUndoKind::GraphicControl, TUndoOperation::Changed, -1, -1, 1, QStringLiteral("Change Delay"));
  gce->SetDelay(1);
  gce->SetTransparent(false);
  history.UndoLast();
  EXPECT_EQ(gce->GetDelay(), 20);
  EXPECT_TRUE(gce->GetTransparent());
  EXPECT_EQ(history.Count(), 0);
}

TEST_F(HistoryTest, LoopUndoReturnsToTheRecordedBlockOrToNone) {
  struct Case {
    // A non-negative value is the loop count the block holds, and it is set up with storedBefore +
    // 1, except that 0 is passed unchanged. For example, case {1, Changed, 4, 1} creates the block
    // with 2, sets 5 as the edit, and expects GetLoops() to return 1 after the undo.
    int storedBefore;  // -1: no block
    TUndoOperation operation;
    int storedAfterEdit;  // -1: the edit deletes the block
    int expected;         // -1: no block after undo
  };
  constexpr auto kAdded = TUndoOperation::Added, kRemoved = TUndoOperation::Removed, kChanged = TUndoOperation::Changed;
  // Changed with no block before the edit and Added both undo to no block. Removed brings the
  // deleted block back with its 0. Changed over an existing block restores that block's count,
  // including when the edit sets 0.
  for (const Case c : {Case{-1, kChanged, 4, -1}, Case{1, kChanged, 4, 1}, Case{0, kRemoved, -1, 0},
                       Case{5, kChanged, 0, 5}, Case{-1, kAdded, 2, -1}}) {
    testing::UseAsWorkingImage(MakeAnimation(2));
    if (c.storedBefore >= 0) AddLoopExtension(*SharedImage(), 0, c.storedBefore == 0 ? 0 : c.storedBefore + 1);
    THistoryList history;
    history.AddByKind(TUndoKind::Loop, c.operation, -1, 0, 0, QStringLiteral("Loop"));
    if (c.storedAfterEdit < 0)
      delete FindLoopExtension(Frame(0));
    else
      SetLoopCount(*SharedImage(), c.storedAfterEdit == 0 ? 0 : c.storedAfterEdit + 1);
    history.UndoLast();
    TGIFAppExtNSLoop* loop = FindLoopExtension(Frame(0));
    if (c.expected < 0) {
      EXPECT_EQ(loop, nullptr) << c.storedBefore << "/" << int(c.operation);
    } else {
      ASSERT_NE(loop, nullptr) << c.storedBefore << "/" << int(c.operation);
      EXPECT_EQ(loop->GetLoops(), c.expected);
    }
  }
}

TEST_F(HistoryTest, PaletteUndoOfALocalTableLeavesAFilledTableAlone) {
  // The first half records a one-colour local table and grows it to two, and the undo keeps both
  // colours. The second half records an empty table and leaves it empty, and it stays empty.
  // Removed and Changed behave alike here.
  for (TUndoOperation op : {TUndoOperation::Removed, TUndoOperation::Changed}) {
    testing::UseAsWorkingImage(MakeAnimation(2));
    Frame(1).ColorMap().Add(0x123456);
    THistoryList history;
    history.AddByKind(TUndoKind::Palette, op, -1, 0, 1, QStringLiteral("Local Palette"));
    Frame(1).ColorMap().Add(0x654321);
    history.UndoLast();
    EXPECT_EQ(Frame(1).ColorMap().GetCount(), 2) << int(op);
    Frame(1).ColorMap().Clear();
    history.AddByKind(TUndoKind::Palette, op, -1, 0, 1, QStringLiteral("Local Palette"));
    Frame(1).ColorMap().Clear();
    history.UndoLast();
    EXPECT_EQ(Frame(1).ColorMap().GetCount(), 0) << int(op);
  }
  // The global table is put back whatever it holds.
  THistoryList history;
  // The global table is restored whatever the edit did to it: back to MakeAnimation's four
  // entries, with black at index 0.
  history.AddByKind(TUndoKind::Palette, TUndoOperation::Changed, -1, 0, -1, QStringLiteral("Change Global Palette"));
  SharedImage()->GetGlobalColorMap().SetColor(0, 0xABCDEF);
  SharedImage()->GetGlobalColorMap().Add(0x010101);
  history.UndoLast();
  EXPECT_EQ(SharedImage()->GetGlobalColorMap().GetCount(), 4);
  EXPECT_EQ(SharedImage()->GetGlobalColorMap().GetColor(0), 0x000000u);
}

TEST_F(HistoryTest, PaletteColourOperations) {
  THistoryList history;
  gif::TGIFColorMap& global = SharedImage()->GetGlobalColorMap();
  // ColorRemoved needs a colour index. With -1 it throws at record time and records nothing.
  EXPECT_THROW(
      history.AddByKind(TUndoKind::Palette, TUndoOperation::ColorRemoved, -1, 0, -1, QStringLiteral("Delete Color")),
      ECommandError);
  history.AddByKind(TUndoKind::Palette, TUndoOperation::ColorRemoved, 2, 0, -1, QStringLiteral("Delete Color"));
  global.Delete(2);
  history.UndoLast();
  EXPECT_EQ(global.GetCount(), 4);
  // The removed colour comes back appended, not at its old position. From four colours, deleting
  // index 2 and undoing puts that colour, 0x0000FF, at index 3.
  EXPECT_EQ(global.GetColor(3), 0x0000FFu) << "the deleted colour returns at the end";
  history.AddByKind(TUndoKind::Palette, TUndoOperation::ColorAdded, -1, 0, -1, QStringLiteral("Add Color"));
  global.Add(0x777777);
  history.UndoLast();
  EXPECT_EQ(global.GetCount(), 4);
  // For ColorChanged, the index is 1 and the value to restore is 0xFFFFFF. The undo writes that
  // value back over whatever the edit set.
  history.AddByKind(TUndoKind::Palette, TUndoOperation::ColorChanged, 1, 0xFFFFFF, -1, QStringLiteral("Change Color"));
  global.SetColor(1, 0x101010);
  history.UndoLast();
  EXPECT_EQ(global.GetColor(1), 0xFFFFFFu);
}

TEST_F(HistoryTest, DeletedFrameReturnsAndAFailedReturnRaisesAndStays) {
  THistoryList history;
  history.AddByKind(TUndoKind::Frame, TUndoOperation::Removed, -1, -1, 1, QStringLiteral("Delete Frame"));
  // A Removed frame entry is a TFrame whose snapshot file exists as soon as the entry is recorded,
  // before the frame is deleted.
  auto* frame = dynamic_cast<TFrame*>(history.Last());
  ASSERT_NE(frame, nullptr);
  const QString snapshot = frame->TempFileName;
  EXPECT_TRUE(QFile::exists(snapshot));
  ASSERT_TRUE(DeleteFrameAt(*SharedImage(), 1));
  history.UndoLast();
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));
  EXPECT_FALSE(QFile::exists(snapshot)) << "the snapshot goes with its command";

  history.AddByKind(TUndoKind::Frame, TUndoOperation::Removed, -1, -1, 0, QStringLiteral("Delete Frame"));
  ASSERT_TRUE(DeleteFrameAt(*SharedImage(), 0));
  {
    // Written over in place by another program: nothing holds what it held.
    QFile f(dynamic_cast<TFrame*>(history.Last())->TempFileName);
    // Truncating and rewriting the snapshot through its own name keeps the same file but destroys
    // its contents. The undo then throws, keeps its entry and leaves the two remaining frames as
    // they were.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    f.write("not a gif");
  }
  EXPECT_THROW(history.UndoLast(), ECommandError);
  EXPECT_EQ(history.Count(), 1);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{20, 30}));

  // The animation has only three frames, so a Changed frame entry for index 9 is refused when it
  // is recorded.
  EXPECT_THROW(history.AddByKind(TUndoKind::Frame, TUndoOperation::Changed, -1, -1, 9, QStringLiteral("Width")),
               ECommandError);
}

TEST_F(HistoryTest, FrameMoveAndGeometryUndo) {
  THistoryList history;
  // The argument 2 is the position frame 0 is moved to. The undo moves it back, restoring the
  // order 10, 20, 30.
  history.AddByKind(TUndoKind::Frame, TUndoOperation::Moved, -1, 2, 0, QStringLiteral("Move Frame"));
  MoveFrameTo(*SharedImage(), 0, 2);
  history.UndoLast();
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));

  history.AddByKind(TUndoKind::Frame, TUndoOperation::Changed, -1, -1, 1, QStringLiteral("X-Offset"));
  // Each frame is four pixels wide, so a left offset of 3 widens the screen to 7. The undo
  // restores the offset and the interlace flag, and also shrinks the screen back to 4.
  Frame(1).SetLeft(3);  // widens the screen to 7
  Frame(1).SetInterlaced(true);
  history.UndoLast();
  EXPECT_EQ(Frame(1).GetLeft(), 0);
  EXPECT_FALSE(Frame(1).GetInterlaced());
  EXPECT_EQ(SharedImage()->GetWidth(), 4);
}

TEST_F(HistoryTest, CommentUndo) {
  THistoryList history;
  history.AddByKind(TUndoKind::Comment, TUndoOperation::Added, -1, 0, 0, QStringLiteral("Add Comment"));
  // Extension 0 of a frame is its graphic control. An Added comment entry at that index fails at
  // undo, and Clear drops the entry so the rest of the test starts with an empty list.
  EXPECT_THROW(history.UndoLast(), ECommandError) << "index 0 is the graphic control, not a comment";
  history.Clear();

  AddCommentExtension(Frame(0), QStringLiteral("first line\nsecond"));
  const int index = Frame(0).Extensions().GetCount() - 1;
  history.AddByKind(TUndoKind::Comment, TUndoOperation::Changed, -1, index, 0, QStringLiteral("Edit Comment"));
  auto* comment = dynamic_cast<TGIFCommentExtension*>(Frame(0).Extensions().GetExtension(index));
  // The text given as one string with a newline is held as two lines, and those two lines are what
  // the Changed undo restores.
  comment->Text() = {"changed"};
  history.UndoLast();
  EXPECT_EQ(comment->Text(), (gif::TStrings{"first line", "second"}));

  history.AddByKind(TUndoKind::Comment, TUndoOperation::Removed, -1, index, 0, QStringLiteral("Delete Comment"));
  delete comment;
  // The Removed undo recreates the deleted comment at its recorded extension index.
  history.UndoLast();
  auto* back = dynamic_cast<TGIFCommentExtension*>(Frame(0).Extensions().GetExtension(index));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Text(), (gif::TStrings{"first line", "second"}));
}

TEST_F(HistoryTest, WholeAnimationSnapshotRestoresEverything) {
  THistoryList history;
  history.AddByKind(TUndoKind::Animation, TUndoOperation::Added, -1, -1, -1, QStringLiteral("Resize"));
  DeleteFrameAt(*SharedImage(), 0);
  SetFrameDelay(Frame(0), 99);
  history.UndoLast();
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));
  // A whole-animation undo restores the frame count and the delays, and also frees its snapshot
  // file.
  EXPECT_TRUE(tmp_.Files().isEmpty());

  // With the temp folder unusable, the snapshot cannot be written. AddByKind throws and leaves no
  // entry behind.
  tmp_.MakeUnusable();
  EXPECT_THROW(history.AddByKind(TUndoKind::Animation, TUndoOperation::Added, -1, -1, -1, QStringLiteral("Resize")),
               ECommandError);
  EXPECT_EQ(history.Count(), 0);
}

// The snapshot of an animation read from a file copies the frames' data from that file on a thread
// of its own after the entry is made: once copied it holds what writing the animation gives, an
// undo made at once waits for it, and an entry whose snapshot finds no room is refused at once.
TEST_F(HistoryTest, WholeAnimationSnapshotIsCopiedAsideAndAnUndoWaitsForIt) {
  // The animation is read from a file so that its snapshot is copied aside on a thread rather than
  // written at once.
  const QString path = tmp_.Path + QStringLiteral("/read.gif");
  testing::WriteAnimation(*testing::MakeRealisticAnimation(5), path);
  std::unique_ptr<gif::TGIFImage> read = ReadGifAside(path).Image;
  ASSERT_NE(read, nullptr);
  testing::UseAsWorkingImage(std::move(read));
  gif::TGIFImage& image = *SharedImage();
  const std::vector<int> delays = Delays(image);
  THistoryList history;
  history.AddByKind(TUndoKind::Animation, TUndoOperation::Replaced, -1, -1, 0, QStringLiteral("Resize"));
  auto* whole = dynamic_cast<TActiveAnimation*>(history.Last());
  ASSERT_NE(whole, nullptr);
  // Waiting for the copy first is needed because the snapshot file can only be compared with
  // WriteGifFile's output once the copy has finished.
  WaitForCopiesAside();
  const QString written = tmp_.Path + QStringLiteral("/written.gif");
  QString error;
  ASSERT_TRUE(WriteGifFile(image, written, true, &error)) << error.toStdString();
  EXPECT_EQ(testing::FileBytes(whole->TempFileName), testing::FileBytes(written));

  history.AddByKind(TUndoKind::Animation, TUndoOperation::Replaced, -1, -1, 0, QStringLiteral("Resize"));
  DeleteFrameAt(image, 0);
  SetFrameDelay(Frame(0), 99);
  // No wait before this undo. It must block until the copy is done, or it would restore a partial
  // snapshot.
  history.UndoLast();  // at once, the copy perhaps still going
  EXPECT_EQ(Delays(*SharedImage()), delays);

  const int entries = history.Count();
  const QStringList files = tmp_.Files();
  {
    // ReadOnlyFolder leaves no room inside this scope. The entry is refused at once instead of
    // failing later on the copying thread, and it leaves no partial file.
    testing::ReadOnlyFolder full(tmp_.Path);
    EXPECT_THROW(history.AddByKind(TUndoKind::Animation, TUndoOperation::Replaced, -1, -1, 0, QStringLiteral("Resize")),
                 ECommandError);
  }
  EXPECT_EQ(history.Count(), entries);
  EXPECT_EQ(tmp_.Files(), files) << "a refused snapshot leaves no file";
}

// Whether the process has the file mapped into its memory (/proc/self/maps names its device and
// inode).
bool Mapped(const struct stat& file) {
  // If the maps file cannot be opened, this reports the file as not mapped.
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  // In each maps line, field 3 is the device as major:minor, each in two-digit lowercase hex, and
  // field 4 is the inode. Both are built from the stat result so they can be matched against a
  // line.
  const QString device = QStringLiteral("%1:%2").arg(major(file.st_dev), 2, 16, QLatin1Char('0')).arg(minor(file.st_dev), 2, 16, QLatin1Char('0'));
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 5 && QString::fromLatin1(fields[3]) == device && fields[4].toULongLong() == file.st_ino) return true;
  }
  return false;
}

// An undo reads the whole animation back from its snapshot in parts, as Open reads a file: the
// snapshot, held open afterwards for the working copy to take, is never mapped whole into the
// process's memory, where its pages would count beside the frames' pixels.
TEST_F(HistoryTest, WholeAnimationUndoReadsItsSnapshotInParts) {
  const QString path = tmp_.Path + QStringLiteral("/read.gif");
  testing::WriteAnimation(*testing::MakeRealisticAnimation(5), path);
  std::unique_ptr<gif::TGIFImage> read = ReadGifAside(path).Image;
  ASSERT_NE(read, nullptr);
  testing::UseAsWorkingImage(std::move(read));
  const std::vector<int> delays = Delays(*SharedImage());
  THistoryList history;
  history.AddByKind(TUndoKind::Animation, TUndoOperation::Replaced, -1, -1, 0, QStringLiteral("Resize"));
  auto* whole = dynamic_cast<TActiveAnimation*>(history.Last());
  ASSERT_NE(whole, nullptr);
  WaitForCopiesAside();
  // The snapshot's device and inode are taken before the undo, while the entry still names the
  // file, so that Mapped can look for it afterwards.
  struct stat snapshot {};
  ASSERT_EQ(::stat(QFile::encodeName(whole->TempFileName).constData(), &snapshot), 0);
  DeleteFrameAt(*SharedImage(), 0);
  SetFrameDelay(Frame(0), 99);

  // UndoLast hands back the undone command. Its ReadSnapshot is kept open for the working copy,
  // which is why the mapping check runs while the file is still in use.
  const std::unique_ptr<TCommand> undone = history.UndoLast();
  EXPECT_EQ(Delays(*SharedImage()), delays);
  auto* restored = dynamic_cast<TActiveAnimation*>(undone.get());
  ASSERT_TRUE(restored && restored->ReadSnapshot() && restored->ReadSnapshot()->IsOpen());
  EXPECT_FALSE(Mapped(snapshot)) << "the snapshot is mapped into memory whole";
}

TEST_F(HistoryTest, WholeAnimationUndoGivesEveryTableItsOwnLength) {
  // Lengths a GIF file cannot hold as they are: it pads each table to a power of two.
  const std::vector<int> lengths = {3, 1, 5, 0};  // global, then frames 0-2
  gif::TGIFImage& image = *SharedImage();
  // The global table loses its fourth entry, leaving three. Frames 0, 1 and 2 then get 1, 5 and no
  // colours, per the lengths above. The colours 0x102030 * (k + 1) + i are distinct within and
  // across frames.
  image.GetGlobalColorMap().Delete(3);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < lengths[static_cast<std::size_t>(i) + 1]; ++k)
      Frame(i).ColorMap().Add(static_cast<gif::TColor>(0x102030 * (k + 1) + i));
  auto tables = [](gif::TGIFImage& im) {
    std::vector<std::vector<gif::TColor>> out;
    out.push_back({});
    for (int k = 0; k < im.GetGlobalColorMap().GetCount(); ++k)
      out.back().push_back(im.GetGlobalColorMap().GetColor(k));
    for (int i = 0; i < im.Images().GetCount(); ++i) {
      gif::TGIFColorMap& map = im.Images().GetFrame(i)->ColorMap();
      out.push_back({});
      for (int k = 0; k < map.GetCount(); ++k) out.back().push_back(map.GetColor(k));
    }
    return out;
  };
  const auto before = tables(image);
  THistoryList history;
  history.AddByKind(TUndoKind::Animation, TUndoOperation::Replaced, -1, -1, 0, QStringLiteral("Delete Color"));
  // Each edit changes one table's length. The undo must bring back 3 and 5, not the 4 and 8 a GIF
  // file would pad them to.
  image.GetGlobalColorMap().Add(0x777777);
  Frame(1).ColorMap().Delete(4);
  Frame(2).ColorMap().Add(0x010101);
  history.UndoLast();
  const auto after = tables(*SharedImage());
  EXPECT_EQ(after, before);
  for (std::size_t t = 0; t < after.size(); ++t) EXPECT_EQ(static_cast<int>(after[t].size()), lengths[t]) << t;
}

// Sorted tables are flagged so in the file; a whole-animation undo brings the flags back with the
// rest, so that the animation writes the same bytes as before the edit, and so does the snapshot
// (which becomes the working copy after the undo).
TEST_F(HistoryTest, WholeAnimationUndoKeepsTheTablesSortedFlags) {
  gif::TGIFImage& image = *SharedImage();
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) Frame(i).ColorMap().Add(static_cast<gif::TColor>(0x203040 * (k + 1) + i));
  // The frames get four local colours each before the flags are set. The global table and frame
  // 0's table are marked sorted.
  image.GetGlobalColorMap().SetOptimized(true);
  Frame(0).ColorMap().SetOptimized(true);  // frame 1's stays unsorted
  const QString before = tmp_.Path + QStringLiteral("/before.gif");
  QString error;
  ASSERT_TRUE(WriteGifFile(image, before, true, &error)) << error.toStdString();
  const QByteArray bytes = testing::FileBytes(before);
  // Offset 10 of a GIF file is the packed byte of the logical screen descriptor, and 0x08 is its
  // sort flag for the global table.
  ASSERT_TRUE(static_cast<std::uint8_t>(bytes[10]) & 0x08) << "the global table is written sorted";

  THistoryList history;
  history.AddByKind(TUndoKind::Animation, TUndoOperation::Replaced, -1, -1, 0, QStringLiteral("Delete Color"));
  auto* whole = dynamic_cast<TActiveAnimation*>(history.Last());
  ASSERT_NE(whole, nullptr);
  WaitForCopiesAside();
  EXPECT_EQ(testing::FileBytes(whole->TempFileName), bytes) << "the snapshot holds the flags";
  image.GetGlobalColorMap().Add(0x777777);
  Frame(0).ColorMap().Add(0x010101);
  // The edit also marks frame 1's table sorted, so the undo must clear that flag as well as
  // restoring the two set ones.
  Frame(1).ColorMap().SetOptimized(true);
  history.UndoLast();

  gif::TGIFImage& undone = *SharedImage();
  EXPECT_TRUE(undone.GetGlobalColorMap().GetOptimized());
  EXPECT_TRUE(undone.Images().GetFrame(0)->ColorMap().GetOptimized());
  EXPECT_FALSE(undone.Images().GetFrame(1)->ColorMap().GetOptimized());
  const QString after = tmp_.Path + QStringLiteral("/after.gif");
  ASSERT_TRUE(WriteGifFile(undone, after, true, &error)) << error.toStdString();
  // The bytes written after the undo equal those written before the edit, so the restored tables
  // and flags match the original exactly.
  EXPECT_EQ(testing::FileBytes(after), bytes);
}

}  // namespace
}  // namespace movinta::editor
