// The automation objects over a stand-in for the main window: the model is real (documents,
// working image, undo history, frame commands), the window's side records what it was asked.
#include "automation/automation_objects.h"
#include "automation/service_file.h"
#include "fake_host.h"
#include "editor/commands/frame_commands.h"
#include "editor/model/history.h"
#include "tests/editor/gif_fixture.h"
#include "tests/editor/test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <random>

namespace movinta::automation {
namespace {

using editor::SharedImage;
using editor::TMDIChild;
using editor::testing::MakeAnimation;
using testing::FakeHost;
using testing::StripView;

// Encodes a picture of one solid colour, of the given size, as PNG bytes in memory. The
// picture-taking members are fed these bytes. A width of 65536 gives a picture wider than the
// 16-bit sizes a GIF frame can hold.
QByteArray PngBytes(int width, int height, QColor color) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

// Members are built in declaration order, so the settings and temporary directories exist before
// host_, and app_ is built last over host_. They are destroyed in reverse, so app_ and its handles
// go before the host they read.
class AutomationTest : public ::testing::Test {
protected:
  // Frees the document at index 0 until none is left, so that each test starts with no documents.
  // SharedImage(1) follows, as it does in the enumerator test before the documents there are
  // dropped.
  void TearDown() override {
    while (host_.documents.Count() > 0) host_.documents.FreeChildWindow(host_.documents.At(0));
    SharedImage(1);
  }
  // A document holding frames frames, from a file on disk.
  TMDIChild* Open(const QString& name, int frames) {
    // The file goes into the per-test temporary directory. Tests below rely on the fixture
    // animation being 4 wide and 3 high, with frame 0 delayed 10 and frame 2 delayed 30.
    const QString path = tmp_.Path + QLatin1Char('/') + name;
    editor::testing::WriteAnimation(*MakeAnimation(frames), path);
    return host_.documents.OpenDocument(path);
  }
  // Fails the test when f returns normally. The kind is compared as C-string contents, not as
  // pointers, and the message is compared only when text is given. Exceptions other than
  // AutomationError escape and fail the test.
  template <typename F>
  void ExpectError(const char* kind, F f, const QString& text = QString()) {
    try {
      f();
      ADD_FAILURE() << "no error, expected " << kind;
    } catch (const AutomationError& e) {
      EXPECT_STREQ(e.Kind(), kind);
      if (!text.isEmpty()) {
        EXPECT_EQ(e.Message(), text);
      }
    }
  }

  editor::testing::ScopedSettingsDir settings_;
  editor::testing::ScopedTmpDir tmp_;
  editor::testing::RecordingMessages messages_;
  StripView view_;
  FakeHost host_;
  std::shared_ptr<TGIFApplication> app_ = std::make_shared<TGIFApplication>(host_);
};

TEST_F(AutomationTest, HandlesOnDocumentsAndFramesFailOnceTheirTargetIsGone) {
  TMDIChild* a = Open(QStringLiteral("a.gif"), 3);
  auto docs = app_->DocumentCache();
  auto cacheA = docs->Cache(0);
  auto frames = app_->ActiveDocument()->Frames();
  auto first = frames->Frame(0), last = frames->Frame(2);
  ASSERT_TRUE(cacheA && first && last);
  EXPECT_EQ(first->Delay(), 10);
  // Indexes outside the collection give an empty handle rather than an error: -1, and one past the
  // last of one document or of three frames.
  EXPECT_FALSE(docs->Cache(-1));
  EXPECT_FALSE(docs->Cache(1));
  EXPECT_FALSE(frames->Frame(3));

  // Delete: only the deleted frame's handle goes stale.
  app_->ActiveDocument()->DeleteFrame(2);
  // Once its frame is deleted, any member of the stale handle raises kErrorUnknownObject, while
  // first still reads 10.
  ExpectError(kErrorUnknownObject, [&] { last->Delay(); });
  EXPECT_EQ(first->Delay(), 10);
  // Undo brings a new frame back, which a new handle names; the old one stays gone.
  app_->ActiveDocument()->Undo();
  ASSERT_EQ(frames->Count(), 3);
  EXPECT_EQ(frames->Frame(2)->Delay(), 30);
  // The restored frame sits at the same index with the same delay, yet the handle taken before the
  // delete still fails.
  ExpectError(kErrorUnknownObject, [&] { last->SetDelay(5); });

  // A switch loads the other document: frames of the first are gone, its cache still works.
  TMDIChild* b = Open(QStringLiteral("b.gif"), 2);
  ASSERT_EQ(host_.documents.Active(), b);
  // Opening b makes it active, so every handle to a's frames is stale. The cache handle reads a's
  // own record.
  ExpectError(kErrorUnknownObject, [&] { first->Left(); });
  EXPECT_EQ(cacheA->FileName(), a->FileName);
  cacheA->MakeActive();
  EXPECT_EQ(host_.documents.Active(), a);

  // Closing ends the document's handle even when a new document takes its place in memory.
  host_.documents.Close(a);
  TMDIChild* c = Open(QStringLiteral("c.gif"), 1);
  ASSERT_TRUE(c);
  // c was opened after a closed, so it may take a's place in memory. The cache handle still fails,
  // leaving b and c as the two documents.
  ExpectError(kErrorUnknownObject, [&] { cacheA->FileName(); });
  EXPECT_EQ(docs->Count(), 2);
}

TEST_F(AutomationTest, FrameSettersRecordTheEditedFrameAndUndoPutsItBack) {
  TMDIChild* d = Open(QStringLiteral("a.gif"), 3);
  // The strip selects frame 0 while frame 2 is edited, so the check on LastFrameIndex tells the
  // edited frame apart from the selection.
  view_.selected = 0;
  auto frame = app_->ActiveDocument()->Frames()->Frame(2);

  struct Case {
    const char* What;
    std::function<void()> Set;
    std::function<int()> Get;
    int Before, After;
    // An empty caption marks a set that must change nothing. That covers setting the same left, a
    // delay of 0 (the frame keeps 30) and a width (the frame keeps 4), all without an error.
    const char* Caption;  // empty: nothing is recorded
  };
  const Case cases[] = {
      {"left", [&] { frame->SetLeft(7); }, [&] { return frame->Left(); }, 0, 7, "Change X-Offset"},
      {"top", [&] { frame->SetTop(9); }, [&] { return frame->Top(); }, 0, 9, "Change Y-Offset"},
      {"interlaced", [&] { frame->SetInterlaced(true); }, [&] { return int(frame->Interlaced()); }, 0, 1, "Change Interlaced"},
      {"delay", [&] { frame->SetDelay(77); }, [&] { return frame->Delay(); }, 30, 77, "Change Delay"},
      {"disposal", [&] { frame->SetDisposal(idmBackground); }, [&] { return frame->Disposal(); }, 0, 2, "Change Disposal"},
      {"same left", [&] { frame->SetLeft(0); }, [&] { return frame->Left(); }, 0, 0, ""},
      {"delay 0", [&] { frame->SetDelay(0); }, [&] { return frame->Delay(); }, 30, 30, ""},
      {"width", [&] { frame->SetWidth(1); }, [&] { return frame->Width(); }, 4, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const int entries = d->History.Count();
    // Modified is cleared before each case so that the checks after Set see only that case's
    // change.
    d->Modified = false;
    ASSERT_EQ(c.Get(), c.Before);
    c.Set();
    EXPECT_EQ(c.Get(), c.After);
    // Tests for an empty C string, meaning a case that records nothing.
    if (*c.Caption == 0) {
      EXPECT_EQ(d->History.Count(), entries);
      EXPECT_FALSE(d->Modified);
      continue;
    }
    ASSERT_EQ(d->History.Count(), entries + 1);
    EXPECT_EQ(d->History.LastCaption(), QLatin1String(c.Caption));
    EXPECT_EQ(d->History.LastFrameIndex(), 2) << "the edited frame, not the strip's selection";
    EXPECT_TRUE(d->Modified);
    // The undo removes this case's entry, so the next case starts from the same entry count.
    app_->ActiveDocument()->Undo();
    // Undoing the last entry reads the saved file back, with new frames.
    frame = app_->ActiveDocument()->Frames()->Frame(2);
    EXPECT_EQ(c.Get(), c.Before) << "undo puts the edited frame back";
    // Frame 0 of the shared image keeps its left of 0 through every case.
    EXPECT_EQ(SharedImage()->Images().GetFrame(0)->GetLeft(), 0);
  }
}

TEST_F(AutomationTest, ValuesOutsideWhatAFrameHoldsAreRefused) {
  TMDIChild* d = Open(QStringLiteral("a.gif"), 2);
  auto frame = app_->ActiveDocument()->Frames()->Frame(1);
  // 65536 is one past the largest value a 16-bit GIF offset holds.
  ExpectError(kErrorInvalidValue, [&] { frame->SetLeft(65536); });
  ExpectError(kErrorInvalidValue, [&] { frame->SetTop(-1); });
  ExpectError(kErrorInvalidValue, [&] { frame->SetDisposal(4); });
  // The document has frames 0 and 1, so index 2 is one past the end.
  ExpectError(kErrorInvalidValue, [&] { app_->ActiveDocument()->DeleteFrame(2); });
  ExpectError(kErrorInvalidValue, [&] { app_->Wait(-1); });
  ExpectError(kErrorInvalidValue, [&] { frame->SetBitmap(PngBytes(65536, 1, Qt::red)); });
  // No refused call leaves an entry or marks the document modified.
  EXPECT_EQ(d->History.Count(), 0);
  EXPECT_FALSE(d->Modified);
}

TEST_F(AutomationTest, PicturesComeInAsAnyFormatAndGoOutAsBmp) {
  TMDIChild* d = Open(QStringLiteral("a.gif"), 2);
  auto active = app_->ActiveDocument();
  // Empty bytes give -1 from AddFrame. Bytes that are not a picture give false from
  // AddFrameNoPrompts, and neither adds an entry.
  EXPECT_EQ(active->AddFrame(QByteArray(), 10), -1);
  EXPECT_FALSE(active->AddFrameNoPrompts(QByteArrayLiteral("not a picture"), 10));
  EXPECT_EQ(d->History.Count(), 0);

  EXPECT_TRUE(active->AddFrameNoPrompts(PngBytes(4, 3, Qt::red), 25));
  ASSERT_EQ(active->Frames()->Count(), 3);
  view_.selected = -1;
  EXPECT_EQ(active->AddFrame(PngBytes(4, 3, Qt::blue), 99), 0) << "without a selection the frame goes first";
  ASSERT_EQ(active->Frames()->Count(), 4);

  auto frame = active->Frames()->Frame(1);
  const QByteArray bmp = frame->Bitmap();
  // "BM" is the signature that begins every BMP file.
  ASSERT_TRUE(bmp.startsWith("BM"));
  EXPECT_EQ(QImage::fromData(bmp, "BMP").size(), QSize(4, 3));
  EXPECT_TRUE(active->CurrentBitmap().startsWith("BM"));

  // A new picture keeps the frame's place and timing, and undoes as a whole.
  frame->SetLeft(2);
  const int delay = frame->Delay();
  const int entries = d->History.Count();
  // The new picture is 3 by 2. Width follows the picture, while left stays 2 and delay stays
  // unchanged, all under one "Change Frame Image" entry.
  ASSERT_TRUE(frame->SetBitmap(PngBytes(3, 2, Qt::green)));
  EXPECT_EQ(d->History.Count(), entries + 1);
  EXPECT_EQ(d->History.LastCaption(), QStringLiteral("Change Frame Image"));
  EXPECT_EQ(frame->Width(), 3);
  EXPECT_EQ(frame->Left(), 2);
  EXPECT_EQ(frame->Delay(), delay);
}

// A picture put into a frame under the default palette rule merges its colours and the
// animation's into one table: a smooth picture's colours, each on many pixels, crowd out colours
// the other frames use, so their recolouring joins indices and they are written afresh. Its undo
// takes those frames back as they were before the edit rather than decoding them, and they read
// as they did.
TEST_F(AutomationTest, UndoOfASmoothPictureTakesTheRecolouredFramesBack) {
  // Noise over a table of 256 colours, every one of them in use in every frame.
  auto image = std::make_unique<gif::TGIFImage>();
  // Each c gives a distinct colour, because c itself fills the low byte, so the table holds 256
  // different entries.
  for (int c = 0; c < 256; ++c)
    image->GetGlobalColorMap().Add(static_cast<gif::TColor>(c | (255 - c) << 8 | ((c * 7) & 255) << 16));
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(11);
  for (int i = 0; i < 3; ++i) {
    auto* frame = new gif::TGIFSubImage(image.get());
    frame->SetBounds(0, 0, 64, 48);
    for (std::size_t p = 0; p < frame->DataSize(); ++p)
      frame->Data()[p] = static_cast<std::uint8_t>(p < 256 ? p : random() & 255);
    image->Add(frame);
    editor::SetFrameDelay(*frame, 10);
  }
  const QString path = tmp_.Path + QStringLiteral("/noise.gif");
  editor::testing::WriteAnimation(*image, path);
  TMDIChild* d = host_.documents.OpenDocument(path);
  ASSERT_TRUE(d);
  // Grey steps two columns wide, none of them a colour of the table.
  QImage smooth(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) smooth.setPixel(x, y, qRgb(8 * (x / 2) + 1, 8 * (x / 2) + 1, 8 * (x / 2) + 1));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  smooth.save(&buffer, "PNG");

  // Records each frame's pixel identity and bytes, so a frame taken back from a snapshot can be
  // told from one decoded afresh with equal bytes.
  const auto held = [] {
    std::vector<std::pair<std::uint64_t, QByteArray>> out;
    for (int i = 0; i < SharedImage()->Images().GetCount(); ++i) {
      // Read without writing access, which would give the frame new pixels.
      const gif::TGIFSubImage& f = *SharedImage()->Images().GetFrame(i);
      out.emplace_back(f.PixelsId(), QByteArray(reinterpret_cast<const char*>(f.Data()), static_cast<qsizetype>(f.DataSize())));
    }
    return out;
  };
  // An edit first, so that the undo restores the entry's snapshot rather than reading the file again.
  app_->ActiveDocument()->Frames()->Frame(1)->SetDelay(37);
  ASSERT_EQ(d->History.Count(), 1);
  const auto before = held();
  ASSERT_TRUE(app_->ActiveDocument()->Frames()->Frame(0)->SetBitmap(png));
  ASSERT_TRUE(d->FlushWorkingCopy());
  app_->ActiveDocument()->Undo();
  const auto after = held();
  ASSERT_EQ(after.size(), before.size());
  // Starts at 1 because frame 0 is the frame whose picture was replaced. Only the other frames
  // must come back unchanged.
  for (std::size_t i = 1; i < before.size(); ++i) {
    EXPECT_EQ(after[i].second, before[i].second) << "frame " << i;
    EXPECT_EQ(after[i].first, before[i].first) << "frame " << i << " was decoded, not taken back";
  }
}

TEST_F(AutomationTest, LoopCountFollowsPlays) {
  TMDIChild* d = Open(QStringLiteral("a.gif"), 2);
  auto active = app_->ActiveDocument();
  // A freshly written animation plays once, so 1 is reported and setting 1 adds no entry.
  ASSERT_EQ(active->NSLoop(), 1);
  active->SetNSLoop(1);
  EXPECT_EQ(d->History.Count(), 0) << "once is what an animation without a loop block does";
  active->SetNSLoop(0);
  EXPECT_EQ(active->NSLoop(), 0);
  ASSERT_EQ(d->History.Count(), 1);
  EXPECT_EQ(d->History.LastCaption(), QStringLiteral("Change Animation Loop"));
  active->SetNSLoop(3);
  EXPECT_EQ(active->NSLoop(), 3);
  // Going back to 1 makes a third entry and removes the loop block.
  active->SetNSLoop(1);
  EXPECT_FALSE(editor::HasLoopExtension(*SharedImage()));
  // 70000 neither raises nor records, since the count stays at the three entries from 0, 3 and 1.
  active->SetNSLoop(70000);
  EXPECT_EQ(d->History.Count(), 3);
}

TEST_F(AutomationTest, EnumeratorsReReadTheCountAndClonesStartAfresh) {
  Open(QStringLiteral("a.gif"), 3);
  auto frames = app_->ActiveDocument()->Frames();
  auto items = frames->NewEnum();
  std::vector<std::shared_ptr<TAutomationObject>> got;
  int fetched = -1;
  // Two of three frames are fetched, leaving the position at 2.
  EXPECT_EQ(items->Next(2, got, &fetched), S_OK_);
  EXPECT_EQ(fetched, 2);
  auto clone = items->Clone();
  // A clone starts at 0, not at the position of the enumerator it was cloned from.
  EXPECT_EQ(clone->Position(), 0);
  app_->ActiveDocument()->DeleteFrame(0);
  // After the delete only two frames remain, so position 2 is already at the end.
  EXPECT_EQ(items->Next(5, got, &fetched), S_FALSE_) << "the count is read again";
  EXPECT_EQ(fetched, 0);
  EXPECT_EQ(clone->Skip(5), S_FALSE_);
  // Skip stops at the count: from 0, skipping 5 over 2 frames leaves position 2 and gives
  // S_FALSE_.
  EXPECT_EQ(clone->Position(), 2);
  EXPECT_EQ(clone->Reset(), S_OK_);
  EXPECT_EQ(clone->Skip(2), S_OK_);

  SharedImage(1);
  auto none = app_->DocumentCache();
  while (host_.documents.Count() > 0) host_.documents.FreeChildWindow(host_.documents.At(0));
  // The enumerator over the document cache, taken before the documents were freed, yields nothing
  // afterwards.
  EXPECT_EQ(none->NewEnum()->Next(1, got, &fetched), S_FALSE_);
  EXPECT_EQ(fetched, 0);
}

TEST_F(AutomationTest, WithoutADocumentActiveDocumentMembersGiveTheirInitialValues) {
  EXPECT_FALSE(app_->ActiveDocument());
  // Built directly over the host while no document is open. Each member gives its initial value,
  // and the setters return without raising.
  TActiveDocument active(host_);
  EXPECT_EQ(active.SelectedFrame(), -1);
  EXPECT_FALSE(active.CanUndo());
  EXPECT_TRUE(active.FileName().isEmpty());
  EXPECT_TRUE(active.CurrentBitmap().isEmpty());
  EXPECT_FALSE(active.Close(true));
  active.SetNSLoop(0);
  active.DeleteFrame(0);
  EXPECT_EQ(active.Frames()->Count(), 0);
}

TEST_F(AutomationTest, ApplicationMembersOverTheWindow) {
  struct PathCase {
    const char* In;
    const char* Name;
    const char* Folder;
  };
  // The name is what follows the last '/', and the folder is everything up to and including it.
  // For "/a/" that gives an empty name and "/a/" as the folder.
  for (const PathCase& c : {PathCase{"", "", ""}, PathCase{"b.gif", "b.gif", ""},
                            PathCase{"/a/b.gif", "b.gif", "/a/"}, PathCase{"/a/", "", "/a/"}}) {
    EXPECT_EQ(app_->ExtractFileName(QLatin1String(c.In)), QLatin1String(c.Name)) << c.In;
    EXPECT_EQ(app_->ExtractFilePath(QLatin1String(c.In)), QLatin1String(c.Folder)) << c.In;
  }
  // States 0 to 2 pass through to the host, and any other value, such as 3 or -1, becomes 0.
  for (int state : {3, -1, 2, 1, 0}) {
    app_->SetWindowState(state);
    EXPECT_EQ(host_.state, state >= 0 && state <= 2 ? state : 0) << state;
  }
  app_->SetWidth(640);
  app_->SetLeft(5);
  // Each setter changes only its own field. Top 20 and height 200 are what host_ already held.
  EXPECT_EQ(host_.rect, QRect(5, 20, 640, 200));
  int height = -1, width = -1;
  // A missing file returns false and still overwrites both outputs with 0.
  EXPECT_FALSE(app_->GetImageSize(QStringLiteral("/no/such.png"), height, width));
  EXPECT_EQ(height, 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(app_->VersionText(), QStringLiteral("4.0"));

  Open(QStringLiteral("a.gif"), 2);
  // HEIGHT and WIDTH come from the active document's size of 4 by 3.
  EXPECT_EQ(app_->ActiveDocument()->HTMLCode(QStringLiteral("u"), QStringLiteral("h"), 0),
            QStringLiteral("<A HREF=\"u\"><IMG SRC=\"h\" HEIGHT=\"3\" WIDTH=\"4\" BORDER=\"0\"></A>"));
}

TEST_F(AutomationTest, MenuPathsResolveByCaptionWithoutAmpersandsTheLastMatchWinning) {
  QMenuBar bar;
  QMenu* file = bar.addMenu(QStringLiteral("&File"));
  QAction* saveAs = file->addAction(QStringLiteral("Save &As..."));
  file->addSeparator();
  // Without ampersands this caption equals the first one, so the same path matches both items.
  QAction* twice = file->addAction(QStringLiteral("Sa&ve As..."));
  bar.addMenu(QStringLiteral("&Edit"))->addAction(QStringLiteral("&Undo"));
  host_.menus = bar.actions();

  // When captions repeat, the later item is the one resolved.
  EXPECT_EQ(ResolveMenuPath(host_.menus, QStringLiteral("File|Save As...")), twice);
  EXPECT_NE(ResolveMenuPath(host_.menus, QStringLiteral("File|Save As...")), saveAs);
  EXPECT_TRUE(app_->MenuExists(QStringLiteral("Edit|Undo")));
  EXPECT_TRUE(app_->MenuExists(QStringLiteral("File")));
  // Ampersands are stripped from the captions but not from the path, so "&File" matches nothing.
  EXPECT_FALSE(app_->MenuExists(QStringLiteral("&File")));
  EXPECT_FALSE(app_->MenuExists(QStringLiteral("Edit|Undo|More")));
  EXPECT_EQ(app_->Menu(QStringLiteral("File"))->Item(), bar.actions().front());
  // The message joins "Menu", the path and "does not exist!" with no spaces between them.
  ExpectError(kErrorNoSuchMenu, [&] { app_->Menu(QStringLiteral("Edit|Nothing")); },
              QStringLiteral("MenuEdit|Nothingdoes not exist!"));
}

TEST_F(AutomationTest, DocumentCachesReadTheirOwnDocument) {
  TMDIChild* a = Open(QStringLiteral("a.gif"), 2);
  // Gives a one entry to undo, and marks it modified and read-only, before b opens and takes the
  // front.
  a->AddUndoEntry(editor::TUndoKind::GraphicControl, editor::TUndoOperation::Changed, -1, -1, 0,
                  QStringLiteral("Change Delay"));
  a->Modified = true;
  a->ReadOnly = true;
  Open(QStringLiteral("b.gif"), 2);
  auto cacheA = app_->DocumentCache()->Cache(0);
  auto cacheB = app_->DocumentCache()->Cache(1);
  // After b becomes active, a's cache still reports a's own flags.
  EXPECT_TRUE(cacheA->CanUndo());
  EXPECT_TRUE(cacheA->Modified());
  EXPECT_TRUE(cacheA->ReadOnly());
  EXPECT_FALSE(cacheB->CanUndo());
  EXPECT_FALSE(cacheB->CanRedo());
  EXPECT_FALSE(cacheB->Modified());

  // Comments of a frame, each followed by CR LF.
  editor::AddCommentExtension(*SharedImage()->Images().GetFrame(0), QStringLiteral("a"));
  editor::AddCommentExtension(*SharedImage()->Images().GetFrame(0), QStringLiteral("b"));
  EXPECT_EQ(app_->ActiveDocument()->Frames()->Frame(0)->Comments(), QStringLiteral("a\r\nb\r\n"));
}

// The expected strings show the rule: a plain path is written as it is; a path with a space is
// wrapped in double quotes; inside the quotes, a double quote and a dollar sign are each preceded
// by a backslash.
TEST(ServiceFileTest, TheProgramIsQuotedTheWayTheBusReadsExecLines) {
  struct Case {
    const char* Program;
    const char* Exec;
  };
  const Case cases[] = {
      {"/usr/bin/Movinta6", "/usr/bin/Movinta6"},
      {"/opt/my apps/Movinta6", "\"/opt/my apps/Movinta6\""},
      {"/opt/a\"b$c/Movinta6", "\"/opt/a\\\"b\\$c/Movinta6\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ServiceFileText(QString::fromUtf8(c.Program)),
              QStringLiteral("[D-BUS Service]\nName=com.larkspur.Movinta\nExec=%1 --automation\n").arg(QString::fromUtf8(c.Exec)))
        << c.Program;
}

}  // namespace
}  // namespace movinta::automation
