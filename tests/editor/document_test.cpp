#include "editor/model/document.h"
#include "editor/model/superseded_write.h"
#include "editor/model/string_tables.h"
#include "gif_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

namespace movinta::editor {
namespace {

using testing::Delays;
using testing::FileBytes;
using testing::MakeAnimation;

class RecordingView : public IEditorView {
public:
  RecordingView() { previous_ = SetEditorView(this); }
  ~RecordingView() override { SetEditorView(previous_); }
  void DocumentLoaded(TMDIChild* d) override { Loads.push_back(d); }
  void DocumentRemoved(TMDIChild* d) override { Removed.push_back(d); }
  int SelectedFrame() const override { return selected_; }
  void SetSelectedFrame(int i) override { selected_ = i; }
  std::vector<TMDIChild*> Loads;
  std::vector<TMDIChild*> Removed;

private:
  IEditorView* previous_;
  int selected_ = 0;
};

// Scripted sessions over the documents: every message the user would see is recorded, every
// question answered from a script, and the disk made to fail at chosen steps.
class DocumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    work_ = tmp_.Path + QStringLiteral("/work");
    QDir().mkpath(work_);
  }
  void TearDown() override { SharedImage(1); }

  QString MakeFile(const QString& name, int frames) {
    const QString path = work_ + QLatin1Char('/') + name;
    auto image = MakeAnimation(frames);
    testing::WriteAnimation(*image, path);
    return path;
  }
  // An edit as the editor makes one: record, change the working image, mark modified.
  void EditDelay(TMDIChild* d, int frame, int delay) {
    testing::EditDelay(*d, frame, delay);
  }
  std::vector<int> DelaysOnDisk(const QString& path) {
    auto image = ReadGifAside(path).Image;
    return image ? Delays(*image) : std::vector<int>{};
  }

  testing::ScopedTmpDir tmp_;
  testing::RecordingMessages messages_;
  testing::ScriptedChooser chooser_;
  RecordingView view_;
  QString work_;
};

TEST_F(DocumentTest, OpeningAnImageAlreadyReadDoesNotReadTheFileAgain) {
  TDocuments docs;
  const QString path = MakeFile(QStringLiteral("a.gif"), 2);
  std::unique_ptr<TGIFImage> image = ReadGifAside(path).Image;
  ASSERT_TRUE(image);
  // What is on disk now is not what was read: the document shows what was read.
  testing::WriteAnimation(*MakeAnimation(3), path);
  TMDIChild* a = docs.OpenDocument(path, std::move(image));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->Loaded);
  EXPECT_EQ(a->FileName, path);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20}));
  EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(DocumentTest, NewDocumentsAreNumberedFromOne) {
  TDocuments docs;
  EXPECT_EQ(docs.NewDocument()->FileName, QStringLiteral("Untitled1.gif"));
  TMDIChild* second = docs.NewDocument();
  EXPECT_EQ(second->FileName, QStringLiteral("Untitled2.gif"));
  EXPECT_TRUE(second->Untitled);
  EXPECT_FALSE(second->FromFile);
  EXPECT_EQ(second->DisplayName(), QStringLiteral("Untitled2.gif"));
  EXPECT_EQ(docs.UntitledCounter(), 3);
}

TEST_F(DocumentTest, EditSwitchAndBackReloadsTheEditFromTheWorkingCopy) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
  ASSERT_NE(a, nullptr);
  EditDelay(a, 0, 77);
  EXPECT_TRUE(a->Modified);
  ASSERT_FALSE(a->WorkingCopy.isEmpty());
  EXPECT_TRUE(QFileInfo(a->WorkingCopy).fileName().startsWith(QStringLiteral("~ZQ")));
  EXPECT_EQ(QFileInfo(a->WorkingCopy).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner)
      << "the working copy stays private to the user after it is written";
  // Written again, it takes the place of the old one, which leaves nothing behind.
  const QStringList before = QDir(QFileInfo(a->WorkingCopy).path()).entryList(QDir::Files);
  EditDelay(a, 1, 78);
  EXPECT_EQ(DelaysOnDisk(a->WorkingCopy), (std::vector<int>{77, 78}));
  EXPECT_EQ(QDir(QFileInfo(a->WorkingCopy).path()).entryList(QDir::Files), before);

  TMDIChild* b = docs.OpenDocument(MakeFile(QStringLiteral("b.gif"), 3));
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(a->Loaded);
  EXPECT_TRUE(b->Loaded);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));

  ASSERT_TRUE(docs.Activate(a));
  EXPECT_TRUE(a->Loaded);
  EXPECT_FALSE(b->Loaded);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{77, 78}));
  ASSERT_TRUE(docs.Activate(b));
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));
  EXPECT_TRUE(messages_.Shown.empty());
}

TEST_F(DocumentTest, WithOneDocumentActivationReloadsNothing) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
  const std::size_t loads = view_.Loads.size();
  EXPECT_TRUE(docs.Activate(a));
  EXPECT_TRUE(a->Loaded);
  EXPECT_EQ(view_.Loads.size(), loads);
}

TEST_F(DocumentTest, UndoingEverythingOfASavedFileReloadsItAndClearsModified) {
  TDocuments docs;
  const QString path = MakeFile(QStringLiteral("a.gif"), 2);
  TMDIChild* a = docs.OpenDocument(path);
  EditDelay(a, 0, 77);
  EditDelay(a, 1, 88);
  const QString copy = a->WorkingCopy;
  a->Undo();
  EXPECT_TRUE(a->Modified);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{77, 20}));
  a->Undo();
  EXPECT_FALSE(a->Modified);
  EXPECT_TRUE(a->WorkingCopy.isEmpty());
  EXPECT_FALSE(QFile::exists(copy));
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20}));
  EXPECT_EQ(a->InspectorSelection, QPoint(1, 10)) << "the undone caption names the Delay row";
}

TEST_F(DocumentTest, AnEditThatEmptiesAControlCanStillBeUndone) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
  EditDelay(a, 1, 77);
  EditDelay(a, 1, 0);  // the control now carries nothing; the working copy leaves it out
  EXPECT_NE(SharedImage()->Images().GetFrame(1)->GraphicControlExtension(), nullptr);
  a->Undo();
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 77}));
}

TEST_F(DocumentTest, UndoAfterTrimmingDoesNotRevertToTheFileOnDisk) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
  a->SetMaxUndo(1);
  EditDelay(a, 0, 1);
  EditDelay(a, 0, 2);
  EditDelay(a, 0, 3);  // the first edit is trimmed
  a->Undo();
  a->Undo();
  EXPECT_EQ(a->History.Count(), 0);
  EXPECT_TRUE(a->Modified) << "the first edit is still in the image";
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{1, 20}));
}

// The last undo reads the file back only while it is the file that was read: one another program
// wrote in place, replaced or emptied meanwhile is never taken as the document, which keeps what
// the undo made of it, reads modified, and the user is told once.
TEST_F(DocumentTest, TheLastUndoNeverTakesAFileAnotherProgramChangedAsTheDocument) {
  struct Case {
    const char* Name;
    std::function<void(const QString& path)> Change;
  };
  const Case cases[] = {
      {"written in place",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.write(QByteArray(4096, 'x'));
       }},
      {"replaced by another animation",
       [this](const QString& path) {
         const QString other = MakeFile(QStringLiteral("other.gif"), 3);
         ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
       }},
      {"emptied",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    messages_.Shown.clear();
    TDocuments docs;
    const QString path = MakeFile(QStringLiteral("a.gif"), 2);
    TMDIChild* a = docs.OpenDocument(path);
    ASSERT_NE(a, nullptr);
    EditDelay(a, 0, 77);
    c.Change(path);
    const QByteArray changed = FileBytes(path);
    a->Undo();
    ASSERT_EQ(docs.Count(), 1);
    EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20}));
    EXPECT_TRUE(a->Modified);
    EXPECT_EQ(messages_.Count(QStringLiteral("was changed by another program")), 1);
    EXPECT_TRUE(a->FileChangedSinceRead());
    // Told once: the file as it stands now was told of.
    EditDelay(a, 1, 66);
    a->Undo();
    EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20}));
    EXPECT_EQ(messages_.Count(QStringLiteral("was changed by another program")), 1);
    EXPECT_EQ(FileBytes(path), changed) << "the other program's file is left as it made it";
    a->Modified = false;
  }
}

// An unmodified document, read again from its file on a switch, shows what another program made
// of the file: it has nothing unsaved. The user is told once.
TEST_F(DocumentTest, AnUnmodifiedDocumentShowsItsChangedFileWhenReadAgainAndTheUserIsToldOnce) {
  TDocuments docs;
  const QString path = MakeFile(QStringLiteral("a.gif"), 2);
  TMDIChild* a = docs.OpenDocument(path);
  TMDIChild* b = docs.OpenDocument(MakeFile(QStringLiteral("b.gif"), 1));
  ASSERT_TRUE(a && b);
  testing::WriteAnimation(*MakeAnimation(3), path);
  ASSERT_TRUE(docs.Activate(a));
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));
  EXPECT_FALSE(a->Modified);
  ASSERT_TRUE(docs.Activate(b));
  ASSERT_TRUE(docs.Activate(a));
  EXPECT_EQ(messages_.Count(QStringLiteral("was changed by another program")), 1);
  EXPECT_FALSE(a->FileChangedSinceRead());
}

// An edit whose undo step cannot be kept in the temporary folder is not made, and the message
// says so naming the folder, never the temporary file the editor was writing.
TEST_F(DocumentTest, AnEditWhoseUndoStepFindsNoRoomIsRefusedWithoutNamingATemporaryFile) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 3));
  ASSERT_NE(a, nullptr);
  {
    testing::ReadOnlyFolder full(tmp_.Path);
    a->DeleteFrame(1);
  }
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(a->History.Count(), 0);
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_TRUE(messages_.Shown[0].Text.contains(QStringLiteral("was not made"))) << messages_.Shown[0].Text.toStdString();
  EXPECT_TRUE(messages_.Shown[0].Text.contains(tmp_.Path)) << messages_.Shown[0].Text.toStdString();
  EXPECT_FALSE(messages_.Shown[0].Text.contains(QStringLiteral("~ZQ"))) << messages_.Shown[0].Text.toStdString();
}

TEST_F(DocumentTest, DeletingTheOnlyFrameIsRefusedWithoutAnEntry) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("one.gif"), 1));
  a->DeleteFrame(0);
  EXPECT_EQ(a->History.Count(), 0);
  EXPECT_FALSE(a->Modified);
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_EQ(messages_.Shown[0].Text, QStringLiteral("The image one.gif must have, at least, one frame image."));
  EXPECT_EQ(messages_.Shown[0].Type, MessageType::Information);
}

TEST_F(DocumentTest, DeleteMoveAndUndoThroughTheDocument) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 3));
  a->DeleteFrame(1);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 30}));
  a->MoveFrame(0, 1);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{30, 10}));
  a->MoveFrame(0, 5);  // beyond the last frame: nothing
  EXPECT_EQ(a->History.Count(), 2);
  a->Undo();
  a->Undo();
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));
  EXPECT_FALSE(a->Modified);
}

TEST_F(DocumentTest, CloseAsksAndYesNoCancelDoWhatTheySay) {
  struct Case {
    int answer;
    bool closed;
    bool written;
  };
  for (const Case c : {Case{mrYes, true, true}, Case{mrNo, true, false}, Case{mrCancel, false, false}}) {
    TDocuments docs;
    const QString path = MakeFile(QStringLiteral("a.gif"), 2);
    TMDIChild* a = docs.OpenDocument(path);
    EditDelay(a, 0, 66);
    messages_.Shown.clear();
    messages_.Answers = {c.answer};
    EXPECT_EQ(docs.Close(a), c.closed) << c.answer;
    ASSERT_EQ(messages_.Shown.size(), 1u);
    EXPECT_EQ(messages_.Shown[0].Text, QStringLiteral("Would you like to save changes to a.gif?"));
    EXPECT_EQ(messages_.Shown[0].Buttons, kYesNoCancel);
    EXPECT_EQ(docs.Count(), c.closed ? 0 : 1);
    EXPECT_EQ(DelaysOnDisk(path)[0], c.written ? 66 : 10) << c.answer;
  }
  EXPECT_TRUE(tmp_.Files().isEmpty()) << "closed documents leave no working copies";
}

TEST_F(DocumentTest, CloseAllSavesEachDocumentsOwnContentAndStopsAtCancel) {
  TDocuments docs;
  const QString pa = MakeFile(QStringLiteral("a.gif"), 2);
  const QString pb = MakeFile(QStringLiteral("b.gif"), 3);
  const QString pc = MakeFile(QStringLiteral("c.gif"), 1);
  TMDIChild* a = docs.OpenDocument(pa);
  EditDelay(a, 0, 11);
  TMDIChild* b = docs.OpenDocument(pb);
  EditDelay(b, 0, 22);
  TMDIChild* c = docs.OpenDocument(pc);
  EditDelay(c, 0, 33);
  ASSERT_EQ(docs.Active(), c);

  messages_.Answers = {mrYes, mrNo, mrCancel};  // a: save, b: discard, c: cancel
  EXPECT_FALSE(docs.CloseAll());
  EXPECT_EQ(DelaysOnDisk(pa), (std::vector<int>{11, 20})) << "a inactive document saves its own content";
  EXPECT_EQ(DelaysOnDisk(pb), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(DelaysOnDisk(pc), (std::vector<int>{10}));
  ASSERT_EQ(docs.Count(), 1);
  EXPECT_EQ(docs.At(0), c);
  EXPECT_TRUE(c->Modified);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{33}));

  messages_.Answers = {mrYes};
  EXPECT_TRUE(docs.CloseAll());
  EXPECT_EQ(DelaysOnDisk(pc), (std::vector<int>{33}));
  EXPECT_EQ(docs.Count(), 0);
}

TEST_F(DocumentTest, CloseAllOnAReadOnlyFolderKeepsTheDocumentsItCouldNotSave) {
  TDocuments docs;
  const QString pa = MakeFile(QStringLiteral("a.gif"), 2);
  const QByteArray before = FileBytes(pa);
  TMDIChild* a = docs.OpenDocument(pa);
  EditDelay(a, 0, 19);
  docs.OpenDocument(MakeFile(QStringLiteral("b.gif"), 3));
  messages_.Answers = {mrYes};
  {
    testing::ReadOnlyFolder readOnly(work_);
    EXPECT_FALSE(docs.CloseAll());
  }
  EXPECT_EQ(FileBytes(pa), before);
  ASSERT_EQ(docs.IndexOf(a), 0) << "a document whose save failed stays open";
  EXPECT_TRUE(a->Modified);
  messages_.Answers = {mrYes};
  EXPECT_TRUE(docs.CloseAll());
  EXPECT_EQ(DelaysOnDisk(pa), (std::vector<int>{19, 20}));
}

TEST_F(DocumentTest, UndoWhileTheDiskFailsIsKeptForTheNextSwitch) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
  TMDIChild* b = docs.OpenDocument(MakeFile(QStringLiteral("b.gif"), 2));
  EditDelay(b, 0, 1);
  EditDelay(b, 0, 2);
  {
    testing::ReadOnlyFolder readOnly(tmp_.Path);
    b->Undo();
    EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{1, 20}));
    EXPECT_FALSE(docs.Activate(a)) << "the working copy still holds the undone edit";
  }
  ASSERT_TRUE(docs.Activate(a));
  ASSERT_TRUE(docs.Activate(b));
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{1, 20}));
  EXPECT_TRUE(b->Modified);
}

TEST_F(DocumentTest, UnmodifiedDocumentsCloseWithoutAQuestionOrAWrite) {
  TDocuments docs;
  const QString path = MakeFile(QStringLiteral("a.gif"), 2);
  const QByteArray before = FileBytes(path);
  docs.OpenDocument(path);
  EXPECT_TRUE(docs.CloseAll());
  EXPECT_TRUE(messages_.Shown.empty());
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(DocumentTest, ADocumentWhoseFileWentIsNeitherShownNorSavedEmpty) {
  TDocuments docs;
  const QString pa = MakeFile(QStringLiteral("a.gif"), 2);
  TMDIChild* a = docs.OpenDocument(pa);
  TMDIChild* b = docs.OpenDocument(MakeFile(QStringLiteral("b.gif"), 3));
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(QFile::remove(pa));
  const QString elsewhere = work_ + QStringLiteral("/saved.gif");
  chooser_.Names = {elsewhere};
  EXPECT_FALSE(a->SaveDocument(true, true));
  EXPECT_FALSE(QFile::exists(elsewhere));
  EXPECT_FALSE(docs.Activate(a));
  EXPECT_EQ(docs.Active(), b);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(messages_.Count(pa + QStringLiteral(" is gone")), 2);
  EXPECT_EQ(a->FileName, pa);
}

TEST_F(DocumentTest, SaveAsWritesFirstAndRenamesOnlyOnSuccess) {
  TDocuments docs;
  TMDIChild* d = docs.NewDocument();
  ReplaceSharedImage(MakeAnimation(2));
  d->AddUndoEntry(TUndoKind::Animation, TUndoOperation::Added, -1, -1, -1, QStringLiteral("New Frames"));
  d->SetModified(true);

  const QString bad = tmp_.Path + QStringLiteral("/locked");
  QDir().mkpath(bad);
  chooser_.Names = {bad + QStringLiteral("/new.gif")};
  {
    testing::ReadOnlyFolder readOnly(bad);
    EXPECT_FALSE(d->SaveDocument(true, true));
  }
  EXPECT_EQ(d->FileName, QStringLiteral("Untitled1.gif"));
  EXPECT_TRUE(d->Untitled);
  EXPECT_TRUE(d->Modified);
  EXPECT_EQ(d->History.Count(), 1);
  EXPECT_FALSE(QFile::exists(bad + QStringLiteral("/new.gif")));
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Error saving file!")));

  chooser_.Names = {std::nullopt};
  EXPECT_FALSE(d->SaveDocument(true, true)) << "cancelled";

  chooser_.Names = {work_ + QStringLiteral("/named")};
  EXPECT_TRUE(d->SaveDocument(false, true));
  EXPECT_EQ(chooser_.Asked.back(), QStringLiteral("Untitled1.gif"));
  EXPECT_EQ(d->FileName, work_ + QStringLiteral("/named.gif"));
  EXPECT_FALSE(d->Untitled);
  EXPECT_FALSE(d->Modified);
  EXPECT_EQ(d->History.Count(), 0);
  EXPECT_TRUE(d->WorkingCopy.isEmpty());
  EXPECT_EQ(DelaysOnDisk(d->FileName), (std::vector<int>{10, 20}));
  EXPECT_EQ(docs.SaveFolder, work_);
}

TEST_F(DocumentTest, AFailedSaveKeepsTheUsersFileAndTheDocumentsState) {
  TDocuments docs;
  const QString path = MakeFile(QStringLiteral("a.gif"), 2);
  const QByteArray before = FileBytes(path);
  TMDIChild* a = docs.OpenDocument(path);
  EditDelay(a, 0, 44);
  {
    testing::ReadOnlyFolder readOnly(work_);
    EXPECT_FALSE(a->SaveDocument(false, true));
  }
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_TRUE(a->Modified);
  EXPECT_EQ(a->History.Count(), 1);
  EXPECT_TRUE(a->SaveDocument(false, true));
  EXPECT_EQ(DelaysOnDisk(path), (std::vector<int>{44, 20}));
}

TEST_F(DocumentTest, AFailedWorkingCopyWriteKeepsTheDocumentAndIsRetried) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
  tmp_.MakeUnusable();
  EditDelay(a, 0, 55);
  EXPECT_EQ(docs.Count(), 1);
  EXPECT_TRUE(a->Modified);
  EXPECT_FALSE(a->WorkingCopyCurrent());
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Error saving file!")));
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{55, 20}));

  // The switch cannot put it aside either, so it does not happen.
  TMDIChild* b = docs.NewDocument();
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(docs.Active(), a);
  EXPECT_TRUE(a->Loaded);

  tmp_.MakeUsable();
  EditDelay(a, 1, 56);
  EXPECT_TRUE(a->WorkingCopyCurrent());
  EXPECT_EQ(DelaysOnDisk(a->WorkingCopy), (std::vector<int>{55, 56}));
}

// A working copy write that an edit supersedes stops at its next frame without a message and
// leaves the working copy as it was; the frames it did not reach keep their encoded data, so the
// next write encodes only the frame the edit changed.
TEST_F(DocumentTest, ASupersededWorkingCopyWriteLeavesTheCopyAndKeepsEveryFramesData) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 40));
  ASSERT_NE(a, nullptr);
  EditDelay(a, 0, 55);
  ASSERT_TRUE(a->WorkingCopyCurrent());
  const QByteArray written = testing::FileBytes(a->WorkingCopy);
  // Only frame 0 needs encoding now.
  SharedImage()->Images().GetFrame(0)->Data()[0] = 3;
  {
    const TSupersedableWrite supersedable;
    TSupersedableWrite::Supersede();
    a->SetModified(true);
  }
  EXPECT_FALSE(a->WorkingCopyCurrent());
  EXPECT_TRUE(messages_.Shown.empty());
  EXPECT_EQ(testing::FileBytes(a->WorkingCopy), written);

  const std::uint64_t misses = EncodedDataOf(*SharedImage()).Misses();
  ASSERT_TRUE(a->FlushWorkingCopy());
  EXPECT_EQ(EncodedDataOf(*SharedImage()).Misses(), misses + 1) << "frames left alone were encoded again";
  std::unique_ptr<gif::TGIFImage> copy = ReadGifAside(a->WorkingCopy).Image;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Images().GetFrame(0)->Data()[0], 3);
  EXPECT_EQ(Delays(*copy)[0], 55);
}

TEST_F(DocumentTest, AFailingDiskAtTheSwitchLeavesThePreviousDocumentActive) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
  TMDIChild* b = docs.OpenDocument(MakeFile(QStringLiteral("b.gif"), 3));
  EditDelay(b, 0, 12);
  b->Undo();  // the working copy is no longer current
  EditDelay(b, 1, 13);
  {
    testing::ReadOnlyFolder readOnly(tmp_.Path);
    messages_.Shown.clear();
    // Editing while the disk fails: reported, and the document stays with its edit.
    EditDelay(b, 2, 14);
    EXPECT_TRUE(messages_.Saw(QStringLiteral("Error saving file!")));
    EXPECT_FALSE(docs.Activate(a));
  }
  EXPECT_EQ(docs.Active(), b);
  EXPECT_TRUE(b->Loaded);
  EXPECT_FALSE(a->Loaded);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 13, 14}));
  ASSERT_TRUE(docs.Activate(a));
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20}));
  ASSERT_TRUE(docs.Activate(b));
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 13, 14}));
}

TEST_F(DocumentTest, AnUnreadableWorkingCopyKeepsTheSwitchAndOffersTheFileOnDisk) {
  for (int answer : {mrNo, mrYes}) {
    TDocuments docs;
    TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
    EditDelay(a, 0, 91);
    TMDIChild* b = docs.OpenDocument(MakeFile(QStringLiteral("b.gif"), 3));
    QFile f(a->WorkingCopy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("garbage");
    f.close();
    messages_.Shown.clear();
    messages_.Answers = {answer};
    const bool switched = docs.Activate(a);
    EXPECT_TRUE(messages_.Saw(QStringLiteral("Would you like to reopen the file saved on disk?")));
    if (answer == mrNo) {
      EXPECT_FALSE(switched);
      EXPECT_EQ(docs.Active(), b);
      EXPECT_EQ(docs.Count(), 2) << "the window stays";
      EXPECT_TRUE(a->Modified);
    } else {
      EXPECT_TRUE(switched);
      EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20}));
      EXPECT_FALSE(a->Modified);
    }
  }
}

// A cleaner of the temporary folder removes a working copy's name, while its document is in
// front or behind; another program may then make a file of that name. The document reads back
// its own changes, and the other file is neither read as the document nor removed with it.
TEST_F(DocumentTest, AWorkingCopyWhoseNameWentIsReadFromTheFileHeldOpen) {
  struct Case {
    const char* Name;
    bool RemovedInFront;
    bool NameTakenAfter;
  };
  const Case cases[] = {{"removed behind", false, false},
                        {"removed in front", true, false},
                        {"removed, then its name taken by another file", false, true}};
  const QByteArray other = [&] {
    QByteArray bytes = FileBytes(MakeFile(QStringLiteral("other.gif"), 4));
    EXPECT_FALSE(bytes.isEmpty());
    return bytes;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    messages_.Shown.clear();
    QString copy;
    {
      TDocuments docs;
      TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
      EditDelay(a, 0, 91);
      copy = a->WorkingCopy;
      if (c.RemovedInFront) {
        ASSERT_TRUE(QFile::remove(copy));
      }
      TMDIChild* b = docs.OpenDocument(MakeFile(QStringLiteral("b.gif"), 3));
      ASSERT_NE(b, nullptr);
      if (!c.RemovedInFront) {
        ASSERT_TRUE(QFile::remove(copy));
      }
      if (c.NameTakenAfter) {
        QFile taken(copy);
        ASSERT_TRUE(taken.open(QIODevice::NewOnly));
        taken.write(other);
      }
      ASSERT_TRUE(docs.Activate(a));
      EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{91, 20}));
      EXPECT_TRUE(a->Modified);
      EXPECT_TRUE(messages_.Shown.empty());
      EXPECT_EQ(DelaysOnDisk(a->WorkingCopy), (std::vector<int>{91, 20}));
    }
    EXPECT_EQ(QFileInfo::exists(copy), c.NameTakenAfter);
    if (c.NameTakenAfter) {
      EXPECT_EQ(FileBytes(copy), other);
    }
    QFile::remove(copy);
  }
}

// Five frames of 40 x 30, each of its own pattern, written as this editor writes a file.
QString WritePatterned(const QString& path) {
  auto image = MakeAnimation(5, 40, 30);
  for (int i = 0; i < 5; ++i) {
    gif::TGIFSubImage& f = *image->Images().GetFrame(i);
    for (std::size_t p = 0; p < f.DataSize(); ++p) f.Data()[p] = static_cast<std::uint8_t>((p * (i + 1) + p / 7) % 4);
  }
  testing::WriteAnimation(*image, path);
  return path;
}

// What writing the whole image gives, every frame encoded anew from its pixels.
QByteArray WholeWrite(TGIFImage& image) {
  TGIFImage copy;
  copy.Assign(image);
  PrepareForSave(copy, true);
  const std::vector<std::uint8_t> bytes = copy.SaveToMemory();
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A frame added after `after`, as a copy of frame 0, recorded as the editor records it.
void AddFrameAfter(TMDIChild* d, int after) {
  TGIFImage& image = *SharedImage();
  auto* copy = new gif::TGIFSubImage(&image);
  copy->Assign(*image.Images().GetFrame(0));
  for (std::size_t p = 0; p < copy->DataSize(); p += 3) copy->Data()[p] = 3;
  image.Images().Insert(after + 1, copy);
  d->AddUndoEntry(TUndoKind::Frame, TUndoOperation::Added, -1, -1, after + 1, QStringLiteral("Add Frame"));
  d->SetModified(true);
}

// The working copy takes the blocks of frames no edit changed from the file the animation was
// read from, or from the working copy before it, and holds none of them in memory: whatever the
// edit and wherever the blocks come from, it is byte for byte what writing the whole image gives.
TEST_F(DocumentTest, EachWorkingCopyIsWhatWritingTheWholeImageGivesWithoutEncodingItAgain) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(WritePatterned(work_ + QStringLiteral("/a.gif")));
  ASSERT_NE(a, nullptr);
  // Each step, and the working copy it leaves; encodes: the frames it encodes.
  const auto step = [&](const char* what, int encodes, const std::function<void()>& edit) {
    SCOPED_TRACE(what);
    // A switch reads the animation into an image with a cache of its own.
    const std::uint64_t misses = SharedImage()->EncodedDataCache ? SharedImage()->EncodedDataCache->Misses() : 0;
    edit();
    ASSERT_TRUE(a->FlushWorkingCopy());
    ASSERT_TRUE(a->WorkingCopyCurrent());
    EXPECT_EQ(FileBytes(a->WorkingCopy), WholeWrite(*SharedImage()));
    ASSERT_NE(SharedImage()->EncodedDataCache, nullptr);
    EXPECT_EQ(SharedImage()->EncodedDataCache->Misses() - misses, static_cast<std::uint64_t>(encodes));
    EXPECT_EQ(SharedImage()->EncodedDataCache->DataSize(), 0u) << "encoded data held in memory";
  };
  step("the first edit after the open", 0, [&] { EditDelay(a, 1, 33); });
  const auto inode = [&] {
    struct stat st {};
    return ::stat(QFile::encodeName(a->WorkingCopy).constData(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t first = inode();
  step("a later edit", 0, [&] { EditDelay(a, 2, 34); });
  EXPECT_EQ(inode(), first) << "a delay edit rewrote the whole working copy instead of the bytes it changed";
  step("a frame deleted", 0, [&] { a->DeleteFrame(0); });
  step("a frame added", 1, [&] { AddFrameAfter(a, 1); });
  step("an undo", 0, [&] { a->Undo(); });
  TMDIChild* b = docs.OpenDocument(MakeFile(QStringLiteral("b.gif"), 2));
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(docs.Activate(a));
  step("an edit after a switch back", 0, [&] { EditDelay(a, 0, 35); });
  step("an edit after the working copy was removed", 0, [&] {
    ASSERT_TRUE(QFile::remove(a->WorkingCopy));
    EditDelay(a, 1, 36);
  });
  EXPECT_TRUE(messages_.Shown.empty()) << messages_.Shown.front().Text.toStdString();
}

// Another program writes into the opened file after the open: its bytes are not the frames' any
// more, and the working copy is encoded from the pixels instead, whether the file changed before
// the first edit or between two.
TEST_F(DocumentTest, AFileRewrittenInPlaceAfterTheOpenDoesNotReachTheWorkingCopy) {
  for (const bool beforeFirstEdit : {true, false}) {
    SCOPED_TRACE(beforeFirstEdit ? "before the first edit" : "between edits");
    TDocuments docs;
    const QString path = WritePatterned(work_ + QStringLiteral("/a.gif"));
    TMDIChild* a = docs.OpenDocument(path);
    ASSERT_NE(a, nullptr);
    const QByteArray original = FileBytes(path);
    const auto rewrite = [&] {
      // Same length, every byte past the header changed, in place (the same file, not a new one).
      QByteArray other = original;
      for (qsizetype i = 30; i < other.size() - 1; ++i) other[i] = static_cast<char>(other[i] ^ 0x55);
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_EQ(f.write(other), other.size());
    };
    if (beforeFirstEdit) rewrite();
    EditDelay(a, 1, 33);
    if (!beforeFirstEdit) {
      rewrite();
      EditDelay(a, 2, 34);
    }
    ASSERT_TRUE(a->WorkingCopyCurrent());
    EXPECT_EQ(FileBytes(a->WorkingCopy), WholeWrite(*SharedImage()));
    docs.FreeChildWindow(a);
  }
}

// Another program writes into the working copy, keeping its length: the next edit, which would
// otherwise change only a few bytes of it in place, writes it whole, from the frames' pixels where
// their data lay in it.
TEST_F(DocumentTest, AWorkingCopyWrittenToByAnotherProgramIsWrittenWholeAtTheNextEdit) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(WritePatterned(work_ + QStringLiteral("/a.gif")));
  ASSERT_NE(a, nullptr);
  EditDelay(a, 1, 33);
  {
    QFile copy(a->WorkingCopy);
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    QByteArray bytes = copy.readAll();
    for (qsizetype i = 100; i < bytes.size() - 100; i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    ASSERT_TRUE(copy.seek(0));
    ASSERT_EQ(copy.write(bytes), bytes.size());
  }
  EditDelay(a, 2, 34);
  ASSERT_TRUE(a->WorkingCopyCurrent());
  EXPECT_EQ(FileBytes(a->WorkingCopy), WholeWrite(*SharedImage()));
}

// The temporary folder fills up while a working copy is copied together: the edit stays, the
// user is told, and the next write, with room again, gives the whole image.
TEST_F(DocumentTest, AWorkingCopyThatDoesNotFitIsReportedAndWrittenWholeNextTime) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(WritePatterned(work_ + QStringLiteral("/a.gif")));
  ASSERT_NE(a, nullptr);
  EditDelay(a, 1, 33);
  {
    // Room for the header and the first frame's descriptor, not for its data.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 40;
    setrlimit(RLIMIT_FSIZE, &small);
    EditDelay(a, 2, 34);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Error saving file!")));
  EXPECT_FALSE(a->WorkingCopyCurrent());
  EXPECT_EQ(docs.Count(), 1);
  EditDelay(a, 3, 35);
  ASSERT_TRUE(a->WorkingCopyCurrent());
  EXPECT_EQ(FileBytes(a->WorkingCopy), WholeWrite(*SharedImage()));
  EXPECT_EQ((Delays(*ReadGifAside(a->WorkingCopy).Image)), (std::vector<int>{10, 33, 34, 35, 50}));
}

// An edit that changes every frame moves every block of the working copy, whose new data then
// goes into the new file as it is encoded, the frames after it encoded meanwhile. Written, the
// copy is what writing the whole image gives; a disk that fills part way is reported, leaves the
// copy as it was and no file behind, and the next write is whole.
TEST_F(DocumentTest, AWorkingCopyOfEveryFrameChangedIsWrittenWholeOrNotAtAll) {
  const QString path = work_ + QStringLiteral("/many.gif");
  {
    // Frames enough, and big enough, to be encoded a few at a time on several threads.
    auto image = MakeAnimation(40, 200, 150);
    for (int i = 0; i < 40; ++i) {
      gif::TGIFSubImage& f = *image->Images().GetFrame(i);
      for (std::size_t p = 0; p < f.DataSize(); ++p) f.Data()[p] = static_cast<std::uint8_t>((p * (i + 1) + p / 7) % 4);
    }
    testing::WriteAnimation(*image, path);
  }
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(path);
  ASSERT_NE(a, nullptr);
  EditDelay(a, 0, 33);
  ASSERT_TRUE(a->WorkingCopyCurrent());
  const auto changeEveryFrame = [&](int step) {
    TGIFImage& image = *SharedImage();
    for (int i = 0; i < image.Images().GetCount(); ++i) {
      gif::TGIFSubImage& f = *image.Images().GetFrame(i);
      for (std::size_t p = static_cast<std::size_t>(i % 5); p < f.DataSize(); p += static_cast<std::size_t>(step))
        f.Data()[p] ^= 1;
      f.FreeBitmap();
    }
    a->SetModified(true);
  };
  const QStringList ownFiles{QFileInfo(a->WorkingCopy).fileName()};

  changeEveryFrame(3);
  ASSERT_TRUE(a->WorkingCopyCurrent());
  EXPECT_EQ(FileBytes(a->WorkingCopy), WholeWrite(*SharedImage()));
  EXPECT_EQ(tmp_.Files(), ownFiles);
  EXPECT_TRUE(messages_.Shown.empty());

  const QByteArray before = FileBytes(a->WorkingCopy);
  {
    // Room for about half of the new copy.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit half = old;
    half.rlim_cur = static_cast<rlim_t>(before.size() / 2);
    setrlimit(RLIMIT_FSIZE, &half);
    changeEveryFrame(5);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Error saving file!")));
  EXPECT_FALSE(a->WorkingCopyCurrent());
  EXPECT_EQ(FileBytes(a->WorkingCopy), before);
  EXPECT_EQ(tmp_.Files(), ownFiles);

  ASSERT_TRUE(a->FlushWorkingCopy());
  EXPECT_EQ(FileBytes(a->WorkingCopy), WholeWrite(*SharedImage()));
  EXPECT_EQ(tmp_.Files(), QStringList{QFileInfo(a->WorkingCopy).fileName()});
}

TEST_F(DocumentTest, OpeningACorruptFileReportsAndKeepsTheActiveDocument) {
  TDocuments docs;
  TMDIChild* a = docs.OpenDocument(MakeFile(QStringLiteral("a.gif"), 2));
  const QString bad = work_ + QStringLiteral("/bad.gif");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("GIF89a");
  f.close();
  EXPECT_EQ(docs.OpenDocument(bad), nullptr);
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Error loading %1!").arg(bad)));
  EXPECT_EQ(docs.Active(), a);
  EXPECT_EQ(Delays(*SharedImage()), (std::vector<int>{10, 20}));
}

}  // namespace
}  // namespace movinta::editor
