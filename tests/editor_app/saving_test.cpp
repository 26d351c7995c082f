// Save, Save As and Save All, the sample-folder rule, the document tabs and the window commands.
#include "app_fixture.h"

#include "controls/shell/dialogs/ptopendlg.h"
#include "editor/document_tabs.h"
#include "editor/wizards.h"
#include "editor/model/save_rules.h"
#include "gif/texts.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>
#include <utility>

namespace movinta::editor {
namespace {

// Registering the Qt environment during static initialisation makes gtest set it up before any
// test here runs; the returned pointer is kept only so that the call happens, which is why it is
// marked maybe_unused.
[[maybe_unused]] auto* const kQt = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);

using testing::AppTest;

// ---- rules without a window

TEST(SaveRules, SampleFolderRuleFindsAFreeNameInTheWorkingFolder) {
  testing::ScopedTmpDir tmp;
  const QString sample = tmp.Path + QStringLiteral("/images");
  const QString working = tmp.Path + QStringLiteral("/working");
  for (const QString& f : {sample, working, sample + QStringLiteral("/deeper")}) QDir().mkpath(f);
  // The random source answers 7 for any range above 7 and 0 otherwise, so the numbered names
  // expected below are predictable: a7 first, then a scan from a0 upward.
  auto seven = [](int n) { return n > 7 ? 7 : 0; };
  const QString inSample = sample + QStringLiteral("/a.gif");
  const QString w = working + QLatin1Char('/');

  // Each case is a file to save, the names already in the working folder, the working folder
  // passed in, and the path SampleFolderSavePath should return; an empty Expected means no path
  // could be found.
  struct Case {
    const char* Why;
    QString File;
    QStringList Existing;  // in the working folder
    QString Working;
    QString Expected;
  };
  const Case cases[] = {
      {"outside the sample folder", tmp.Path + QStringLiteral("/a.gif"), {}, working, tmp.Path + QStringLiteral("/a.gif")},
      {"below the sample folder", sample + QStringLiteral("/deeper/a.gif"), {}, working,
       sample + QStringLiteral("/deeper/a.gif")},
      {"free name", inSample, {}, working, w + QStringLiteral("a.gif")},
      {"taken: the random number", inSample, {QStringLiteral("a.gif")}, working, w + QStringLiteral("a7.gif")},
      {"random one taken too: the first free",
       inSample,
       {QStringLiteral("a.gif"), QStringLiteral("a7.gif"), QStringLiteral("a0.gif")},
       working,
       w + QStringLiteral("a1.gif")},
      {"no working folder", inSample, {}, QString(), QString()},
  };
  for (const Case& c : cases) {
    // The working folder is emptied before each case, so the files it holds are exactly that
    // case's Existing list and nothing is left over from the case before.
    for (const QString& f : QDir(working).entryList(QDir::Files)) QFile::remove(w + f);
    for (const QString& f : c.Existing) testing::WriteBytes(w + f, "x");
    // Trace of the last numbered case: a.gif is taken, the random pick a7.gif is taken, so the
    // search starts at a0.gif, which is taken, and returns a1.gif.
    EXPECT_EQ(SampleFolderSavePath(c.File, sample, c.Working, seven), c.Expected) << c.Why;
  }
}

TEST(SaveRules, HtmlPageIsTheTemplateWithTheNameEncoded) {
  const QString expected = QStringLiteral(
      "<HTML>\r\n<HEAD>\r\n  <META NAME=\"GENERATOR\" CONTENT=\"GIF Movinta - by Larkspur Software\">\r\n"
      "  <TITLE></TITLE>\r\n</HEAD>\r\n\r\n<BODY BGCOLOR=\"#FFFFFF\">\r\n"
      "<IMG SRC=\"my%20anim%20%C3%BC%26%22.gif\" ALT=\"Animated Image\" HEIGHT=\"80\" WIDTH=\"120\">\r\n"
      "</BODY></HTML>\r\n");
  // The expected page shows the name percent-encoded as UTF-8 in SRC (a space becomes %20) and the
  // size written as HEIGHT 80 then WIDTH 120, even though the call passes width first.
  EXPECT_EQ(HtmlPageText(QStringLiteral("my anim \u00FC&\".gif"), 120, 80), expected);
}

TEST(SaveRules, NumberedNamesGoBeforeTheRealSuffix) {
  struct Case {
    const char* Chosen;
    int Frame;
    const char* Suffix;
    const char* Expected;
  };
  // The expected names put a fixed run of characters followed by the frame index just before the
  // suffix, so frame 12 yields ZQ112; a dot in a folder name such as a.b is never taken for a
  // suffix.
  const Case cases[] = {
      {"/t/x.bmp", 0, "bmp", "/t/xZQ10.bmp"},     {"/t/x.bmp", 2, "bmp", "/t/xZQ12.bmp"},
      {"/t/anim.gif", 3, "gif", "/t/animZQ13.gif"}, {"/t/x.jpeg", 3, "jpg", "/t/xZQ13.jpeg"},
      {"/t/x", 3, "bmp", "/t/xZQ13.bmp"},         {"/t/a.b/x", 12, "gif", "/t/a.b/xZQ112.gif"},
      {"x.jpg", 0, "jpg", "xZQ10.jpg"},
      // Another export format's suffix gives way to the chosen one's; other endings are the name's.
      {"/t/x.gif", 1, "jpg", "/t/xZQ11.jpg"},     {"/t/x.JPG", 1, "bmp", "/t/xZQ11.bmp"},
      {"/t/x.Bmp", 1, "bmp", "/t/xZQ11.Bmp"},     {"/t/x.png", 1, "gif", "/t/x.pngZQ11.gif"},
      {"/t/shot.2024", 0, "jpg", "/t/shot.2024ZQ10.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberedExportName(QString::fromUtf8(c.Chosen), c.Frame, QString::fromLatin1(c.Suffix)),
              QString::fromUtf8(c.Expected))
        << c.Chosen;
  // The quality falls with the track position: 100, 75, 50, 25 and finally 1 at position 4.
  const int quality[] = {100, 75, 50, 25, 1};
  for (int position = 0; position < 5; ++position) EXPECT_EQ(JpegQualityForTrack(position), quality[position]);
}

TEST(SaveRules, AnExportsSaveDialogStartsInAFolderItCanWriteTo) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  // HOME is pointed at a fresh temporary folder so that the home and Pictures fallbacks land in
  // known, empty places; it is set back at the end so later tests see the real value.
  qputenv("HOME", home.path().toLocal8Bit());
  const QString saveFolder = home.filePath(QStringLiteral("save")), documents = home.filePath(QStringLiteral("docs"));
  const QString pictures = home.filePath(QStringLiteral("Pictures"));
  QDir().mkpath(saveFolder);
  QDir().mkpath(documents);
  const QString missing = home.filePath(QStringLiteral("installed/images"));
  struct Case {
    QString folder, document, expected;
  };
  // The fallbacks are tried in order: the given folder if it exists, else the document's folder if
  // it exists, else home; two empty strings also end at home.
  const Case cases[] = {
      {saveFolder, documents + QStringLiteral("/a.gif"), saveFolder},
      {missing, documents + QStringLiteral("/a.gif"), documents},
      {missing, missing + QStringLiteral("/a.gif"), home.path()},
      {QString(), QString(), home.path()},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveStartFolder(c.folder, c.document), c.expected) << c.folder.toStdString();
  // Pictures is created only now, so the cases above see home; once it exists it comes before
  // plain home when neither the folder nor the document's folder exists.
  QDir().mkpath(pictures);
  EXPECT_EQ(SaveStartFolder(missing, missing + QStringLiteral("/a.gif")), pictures) << "the user's Pictures folder";
  qputenv("HOME", oldHome);
}

// ---- the commands in the main window

class SavingTest : public AppTest {
protected:
  // An edit of frame 0's delay, recorded as the editor records it.
  void Modify(TMDIChild* d, int delay) {
    // The document is activated first, and the test stops unless it really became the active
    // document, because the edit is made through the editor the way a user would make it.
    main_->ActivateChild(d);
    ASSERT_EQ(main_->ActiveDocument(), d);
    testing::EditDelay(*d, 0, delay);
  }
  static int FirstDelayOnDisk(const QString& path) {
    std::unique_ptr<TGIFImage> image = ReadGifAside(path).Image;
    // An unreadable file yields -1, so a failed save shows up as a mismatch in the delay rather
    // than as a crash.
    return image ? GetFrameDelay(*image, 0) : -1;
  }
  TDocumentTabs& Tabs() { return *main_->DocumentTabs(); }

  testing::ScriptedChooser chooser_;
};

// The file is written on a thread of its own while the window goes on handling events: an event
// posted before Save is handled while the save still runs, and the file is the one saved. A close
// asked for meanwhile waits for the save: the window stays, with its document.
TEST_F(SavingTest, SaveKeepsTheWindowTurningWhileTheFileIsWritten) {
  TfrmMain& main = OpenMain();
  TMDIChild* d = main.OpenFile(Gif(QStringLiteral("a.gif"), 3));
  ASSERT_NE(d, nullptr);
  Modify(d, 44);
  // Had the unsaved document been asked about, the answer No would leave it unsaved, and the empty
  // Shown list checked below would fail as well.
  messages_.Answers = {mrNo};  // were the unsaved document asked about, it would go unsaved
  bool handled = false, stillSaving = false, closed = true;
  QMetaObject::invokeMethod(
      &main,
      [&] {
        handled = true;
        // The queued lambda can only run if the save lets the event loop turn. Modified still
        // being true there shows that the save had not yet finished, and the close it asks for
        // returns false.
        stillSaving = d->Modified;
        closed = main.close();
      },
      Qt::QueuedConnection);
  main.FileSaveExecute();
  EXPECT_TRUE(handled) << "the event waited for the save to end";
  EXPECT_TRUE(stillSaving);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(messages_.Shown.empty());
  ASSERT_EQ(main.Documents().Count(), 1);
  EXPECT_EQ(main.ActiveDocument(), d);
  EXPECT_FALSE(d->Modified);
  // The delay of 44 read back from disk shows that the file holds the edit made before the save,
  // not the original frames.
  EXPECT_EQ(FirstDelayOnDisk(Path(QStringLiteral("a.gif"))), 44);
  EXPECT_TRUE(main.isEnabled());
}

// A document behind the one in front, saved as the editor closes its documents (Close All, Exit),
// is read from its working copy aside, as a switch reads it: the window goes on painting while the
// status bar says it loads, and the file then holds the document's edit.
TEST_F(SavingTest, ClosingSavesADocumentBehindReadingItWhileTheWindowGoesOnPainting) {
  // Both commands go through the same path of closing all documents; each one runs against a fresh
  // main window and ends with CloseMain.
  const std::pair<const char*, std::function<void(TfrmMain&)>> roads[] = {
      {"Close All", [](TfrmMain& main) { main.FileCloseAll->trigger(); }},
      {"Exit", [](TfrmMain& main) { main.FileExit->trigger(); }},
  };
  for (const auto& [road, take] : roads) {
    SCOPED_TRACE(road);
    TfrmMain& main = OpenMain();
    testing::StatusBarProgress progress(main);
    const QString big = Path(QStringLiteral("big.gif"));
    // A 40-frame 640 by 480 animation makes the document behind a real read, which is what the
    // probes below watch. It is opened first, so the second document ends in front, and a stays
    // unloaded, as the ASSERT checks.
    testing::WriteAnimation(*testing::MakeAnimation(40, 640, 480), big);
    TMDIChild* a = main.OpenFile(big);
    ASSERT_NE(a, nullptr);
    Modify(a, 71);
    TMDIChild* b = main.OpenFile(Gif(QStringLiteral("b.gif"), 2));
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(a->Loaded);
    ASSERT_FALSE(b->Modified);

    bool paintedLoading = false, handledLoading = false;
    const QString loading = QString::fromLatin1(gif::texts::Loading);
    testing::PostedProbe posted;
    // The posted event is counted only if it runs while status field 2 reads Loading and a
    // BusyScope is active, i.e. inside the read of the document behind.
    posted.Handled = [&] { handledLoading = main.StatusTextOf(2) == loading && BusyScope::Running(); };
    messages_.Shown.clear();
    // Yes answers the single save question; b is unmodified, so the only question expected is
    // about big.gif.
    messages_.Answers = {mrYes};
    {
      const testing::PaintWatch paints([&](QWidget* w) {
        if (w->window() == &main && main.StatusTextOf(2) == loading) paintedLoading = true;
      });
      posted.Post();
      take(main);
    }
    // Closed windows may be deleted later, so deferred deletes are flushed before the document
    // count and the file are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(handledLoading) << "the event loop had no turn while the document behind was read";
    EXPECT_TRUE(paintedLoading) << "the window was not painted while the document behind was read";
    ASSERT_EQ(messages_.Shown.size(), 1u);
    EXPECT_TRUE(messages_.Shown[0].Text.contains(QStringLiteral("big.gif")));
    EXPECT_EQ(main.Documents().Count(), 0);
    EXPECT_EQ(FirstDelayOnDisk(big), 71);
    CloseMain();
  }
}

TEST_F(SavingTest, SaveAllSavesEveryModifiedDocumentAskingOnlyForUntitledOnes) {
  TfrmMain& main = OpenMain();
  TMDIChild* a = main.OpenFile(Gif(QStringLiteral("a.gif"), 2));
  TMDIChild* b = main.OpenFile(Gif(QStringLiteral("b.gif"), 2));
  // c is a new, untitled document; it gets the two-frame animation and is marked modified, so Save
  // All must ask a name for it alone.
  TMDIChild* c = main.Documents().NewDocument();
  ASSERT_TRUE(a && b && c);
  ReplaceSharedImage(testing::MakeAnimation(2));
  c->SetModified(true);
  TMDIChild* d = main.OpenFile(Gif(QStringLiteral("d.gif"), 1));  // unmodified: left alone
  const QByteArray dBytes = testing::FileBytes(Path(QStringLiteral("d.gif")));
  Modify(a, 71);
  Modify(b, 72);
  // The chooser gives out one scripted name; a second request would find no name left and show up
  // in Asked.
  chooser_.Names.push_back(Path(QStringLiteral("c.gif")));

  main.FileSaveAllExecute();

  // Asked records the suggested names, so this shows that only the untitled document's dialog was
  // opened, and with the default name Untitled1.gif.
  EXPECT_EQ(chooser_.Asked, QStringList{QStringLiteral("Untitled1.gif")});
  // The last Modify activated b, so b was in front when Save All began, even though Save All had
  // to bring the other documents forward to save them.
  EXPECT_EQ(main.ActiveDocument(), b) << "the document active at the start ends in front";
  EXPECT_EQ(FirstDelayOnDisk(Path(QStringLiteral("a.gif"))), 71);
  EXPECT_EQ(FirstDelayOnDisk(Path(QStringLiteral("b.gif"))), 72);
  EXPECT_EQ(FirstDelayOnDisk(Path(QStringLiteral("c.gif"))), 10);
  EXPECT_EQ(testing::FileBytes(Path(QStringLiteral("d.gif"))), dBytes);
  for (TMDIChild* x : {a, b, c, d}) EXPECT_FALSE(x->Modified);
  EXPECT_EQ(c->FileName, Path(QStringLiteral("c.gif")));
  for (const char* name : {"a.gif", "b.gif", "c.gif"})
    EXPECT_TRUE(main.RecentFiles().contains(Path(QString::fromLatin1(name)))) << name;
  // Tabs follow the opening order a, b, c, d, so index 2 is c, whose tab now shows its new file
  // name.
  EXPECT_EQ(Tabs().tabText(2), QStringLiteral("c.gif"));
  EXPECT_FALSE(main.FileSaveAll->isEnabled());
}

TEST_F(SavingTest, SaveKeepsSamplesAsShippedAndSaveAsTakesANewName) {
  TfrmMain& main = OpenMain();
  const QString sample = Path(QStringLiteral("images"));
  const QString working = Path(QStringLiteral("working"));
  QDir().mkpath(sample);
  QDir().mkpath(working);
  TSaveCommands& commands = main.SaveCommands();
  main.Documents().SampleFolder = sample;
  commands.WorkingFolder = [working] { return working; };
  // With working/s.gif already taken and the random pick fixed at 5, a Save of the sample has to
  // land on working/s5.gif.
  commands.Random = [](int) { return 5; };
  const QString samplePath = Gif(QStringLiteral("images/s.gif"), 2);
  const QByteArray sampleBytes = testing::FileBytes(samplePath);
  testing::WriteBytes(working + QStringLiteral("/s.gif"), "someone else's");

  TMDIChild* s = main.OpenFile(samplePath);
  Modify(s, 55);
  main.FileSaveExecute();
  const QString saved = working + QStringLiteral("/s5.gif");
  EXPECT_EQ(s->FileName, saved);
  EXPECT_EQ(FirstDelayOnDisk(saved), 55);
  // The sample file and the unrelated file in the working folder are left byte for byte as they
  // were; Save of a sample writes only the new working-folder copy.
  EXPECT_EQ(testing::FileBytes(samplePath), sampleBytes);
  EXPECT_EQ(testing::FileBytes(working + QStringLiteral("/s.gif")), QByteArray("someone else's"));
  EXPECT_TRUE(main.RecentFiles().contains(saved));
  EXPECT_EQ(Tabs().tabText(0), QStringLiteral("s5.gif"));
  EXPECT_TRUE(chooser_.Asked.isEmpty());

  // Save As: Cancel changes nothing; a name moves the document there.
  Modify(s, 66);
  // No name is queued for the chooser, so this Save As is cancelled: the document stays modified
  // and keeps the working-folder name.
  main.FileSaveAsExecute();
  EXPECT_EQ(chooser_.Asked, QStringList{QString()}) << "Save As starts with an empty name";
  EXPECT_TRUE(s->Modified);
  EXPECT_EQ(s->FileName, saved);
  chooser_.Names.push_back(Path(QStringLiteral("other.gif")));
  main.FileSaveAsExecute();
  EXPECT_FALSE(s->Modified);
  EXPECT_EQ(FirstDelayOnDisk(Path(QStringLiteral("other.gif"))), 66);
  // The Save As writes only other.gif; s5.gif still holds the earlier delay of 55.
  EXPECT_EQ(FirstDelayOnDisk(saved), 55);
  EXPECT_EQ(Tabs().tabText(0), QStringLiteral("other.gif"));
}

// Notes what the save dialog's help button would offer while each name is asked for.
class HelpWatchingChooser : public IFileChooser {
public:
  // The watcher installs itself as the file chooser for its lifetime and restores the previous
  // chooser in its destructor, so it must not outlive the test scope.
  explicit HelpWatchingChooser(const TSaveDialogHelp& help) : help_(help) { previous_ = SetFileChooser(this); }
  ~HelpWatchingChooser() override { SetFileChooser(previous_); }
  // Each request records the help tag in effect, or -1 when no command has help active, and
  // returns no name, which the commands treat as Cancel.
  std::optional<QString> ChooseSaveName(const QString&, const QString&, const QString&) override {
    Seen.push_back(help_.Active ? help_.Tag : -1);
    return std::nullopt;
  }
  std::vector<int> Seen;

private:
  // A reference to the main window's help object, which must outlive this watcher.
  const TSaveDialogHelp& help_;
  IFileChooser* previous_;
};

TEST_F(SavingTest, TheOptimizeButtonBelongsToSaveAndSaveAsOnly) {
  TfrmMain& main = OpenMain();
  TSaveDialogHelp& help = main.SaveCommands().DialogHelp();
  HelpWatchingChooser watch(help);
  TMDIChild* d = main.Documents().NewDocument();
  ReplaceSharedImage(testing::MakeAnimation(2));
  d->SetModified(true);
  main.FileSaveExecute();
  main.FileSaveAsExecute();
  // Save runs its dialog with tag 0 and Save As with tag 1; once each command returns, help is
  // inactive again.
  EXPECT_EQ(watch.Seen, (std::vector<int>{0, 1}));
  EXPECT_FALSE(help.Active);

  // The dialog carries the button only while a command runs and a wizard exists.
  ptshell::TPTSaveDlg dialog;
  // With neither a command scope nor an optimize wizard set, Prepare leaves the help button off.
  help.Prepare(dialog);
  EXPECT_FALSE(dialog.Options() & ptshell::ptofShowHelp);
  std::vector<int> wizardTags;
  bool after = false;
  help.OptimizeWizard = [&wizardTags](int tag) {
    wizardTags.push_back(tag);
    return true;
  };
  help.AfterOptimize = [&after] { after = true; };
  help.Prepare(dialog);
  EXPECT_FALSE(dialog.Options() & ptshell::ptofShowHelp);
  {
    // The scope marks help active with tag 1 for its lifetime; with a wizard now set, Prepare
    // turns the button on.
    SaveDialogHelpScope scope(help, 1);
    help.Prepare(dialog);
    EXPECT_TRUE(dialog.Options() & ptshell::ptofShowHelp);

    ptshell::TPTFrmOpenDlg form;
    form.SetOptions(form.Options() | ptshell::ptofShowHelp);
    help.SaveDlgFormShow(&form);
    EXPECT_EQ(form.HelpBtn->text(), QStringLiteral("Optimi&ze"));
    // The help handler returns false so that the dialog stays open; it runs the wizard with the
    // scope's tag, calls AfterOptimize, and leaves the button disabled until the form is closed.
    EXPECT_FALSE(help.dlgSaveHelp(&form)) << "the dialog stays open";
    EXPECT_EQ(wizardTags, std::vector<int>{1});
    EXPECT_TRUE(after);
    EXPECT_FALSE(form.HelpBtn->isEnabled());
    help.dlgSaveFormClose(&form);
    EXPECT_TRUE(form.HelpBtn->isEnabled());
  }
  EXPECT_FALSE(help.Active);
}

TEST_F(SavingTest, TheOptimizeButtonOffersSaveAndSaveAsEachTheirOwnOutput) {
  TfrmMain& main = OpenMain();
  ASSERT_TRUE(main.OpenFile(Gif(QStringLiteral("a.gif"), 3)));
  TSaveDialogHelp& help = main.SaveCommands().DialogHelp();
  struct Offered {
    bool Replace, CreateNew, ReplaceChecked;
    bool operator==(const Offered&) const = default;
  };
  std::vector<Offered> seen;
  // Every dialog is rejected, so nothing is changed on disk. The wizard is shown briefly, because
  // isVisible on its option buttons is true only while the wizard itself is visible.
  main.RunDialog = [&seen](QDialog& dialog) {
    auto* wizard = qobject_cast<forms::TfrmWizards*>(&dialog);
    if (!wizard) return int(QDialog::Rejected);
    wizard->show();
    seen.push_back({wizard->optReplace->isVisible(), wizard->optCreateNew->isVisible(),
                    wizard->optReplace->isChecked()});
    wizard->hide();
    return int(QDialog::Rejected);
  };
  for (const int tag : {0, 1}) {
    SaveDialogHelpScope scope(help, tag);
    ptshell::TPTFrmOpenDlg form;
    form.SetOptions(form.Options() | ptshell::ptofShowHelp);
    EXPECT_FALSE(help.dlgSaveHelp(&form));
  }
  main.OptimizeActiveDocument();  // as Animation > Optimize runs it
  // Tag 0, which is Save, offers only Replace, checked; tag 1, Save As, offers only Create New;
  // the menu command offers both, with Replace checked.
  EXPECT_EQ(seen, (std::vector<Offered>{{true, false, true}, {false, true, false}, {true, true, true}}))
      << "Save replaces, Save As creates a new animation, the menu offers both";
}

TEST_F(SavingTest, SaveWithoutADocumentSwitchesTheSaveCommandsOff) {
  TfrmMain& main = OpenMain();
  // The actions are switched on by hand first, so the check below shows that Save itself turned
  // them off when it found no document.
  for (QAction* a : {main.FileSave, main.FileSaveAs, main.FileSaveAll}) a->setEnabled(true);
  main.FileSaveExecute();
  for (QAction* a : {main.FileSave, main.FileSaveAs, main.FileSaveAll}) EXPECT_FALSE(a->isEnabled());
}

TEST_F(SavingTest, TabsFollowTheDocuments) {
  TfrmMain& main = OpenMain();
  EXPECT_TRUE(main.MdiTabPanel()->isHidden());
  TMDIChild* a = main.OpenFile(Gif(QStringLiteral("a.gif"), 2));
  TMDIChild* b = main.OpenFile(Gif(QStringLiteral("b.gif"), 2));
  // The tab panel updates through posted events, so they are processed before its visibility and
  // size are checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(main.MdiTabPanel()->isHidden());
  EXPECT_GE(Tabs().height(), Tabs().sizeHint().height()) << "the tabs can be seen";
  ASSERT_EQ(Tabs().count(), 2);
  EXPECT_EQ(Tabs().tabText(0), QStringLiteral("a.gif"));
  EXPECT_EQ(Tabs().tabText(1), QStringLiteral("b.gif"));
  EXPECT_EQ(Tabs().currentIndex(), 1);
  EXPECT_EQ(main.TabIndexForFile(Path(QStringLiteral("a.gif"))), 0);
  EXPECT_EQ(main.TabIndexForFile(Path(QStringLiteral("none.gif"))), -1);

  // The bullet comes with an edit and goes with the save.
  Modify(a, 40);
  EXPECT_TRUE(Tabs().ShowsBullet(0));
  EXPECT_FALSE(Tabs().ShowsBullet(1));
  // Modify activated a, so the current tab moves to index 0 along with the edit.
  EXPECT_EQ(Tabs().currentIndex(), 0);
  main.FileSaveExecute();
  EXPECT_FALSE(Tabs().ShowsBullet(0));

  // Choosing a tab brings its document forward; a click on a tab restores a minimised one.
  Tabs().setCurrentIndex(1);
  EXPECT_EQ(main.ActiveDocument(), b);
  main.SubWindowFor(b)->showMinimized();
  const QPoint on = Tabs().tabRect(1).center();
  // A press on the middle of tab 1 is sent straight to the tab bar, as a user's click would
  // arrive, and that restores b's minimised window.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(on), Tabs().mapToGlobal(QPointF(on)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&Tabs(), &press);
  EXPECT_FALSE(main.SubWindowFor(b)->isMinimized());

  // Hovering shows the full path; the pop-up closes the hovered tab's document.
  const QPoint over = Tabs().tabRect(0).center();
  QMouseEvent move(QEvent::MouseMove, QPointF(over), Tabs().mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&Tabs(), &move);
  EXPECT_EQ(Tabs().HoverTab(), 0);
  // Hovering a tab puts that document's full path into status field 2.
  EXPECT_EQ(main.StatusTextOf(2), Path(QStringLiteral("a.gif")));
  Tabs().popTabPopup();
  EXPECT_TRUE(Tabs().popTabClose->isEnabled());
  // Close acts on the hovered tab, a, not on the current one; the close completes only after
  // events are processed.
  Tabs().popTabCloseClick();
  QCoreApplication::processEvents();
  ASSERT_EQ(main.Documents().Count(), 1);
  EXPECT_EQ(main.Documents().At(0), b);
  ASSERT_EQ(Tabs().count(), 1);
  EXPECT_EQ(Tabs().tabText(0), QStringLiteral("b.gif"));

  main.Documents().Close(b);
  QCoreApplication::processEvents();
  EXPECT_EQ(Tabs().count(), 0);
  EXPECT_TRUE(main.MdiTabPanel()->isHidden());
}

TEST_F(SavingTest, WindowCommandsArrangeTheDocumentWindows) {
  TfrmMain& main = OpenMain();
  main.resize(900, 700);
  std::vector<TMDIChild*> docs;
  for (const char* name : {"a.gif", "b.gif", "c.gif"}) docs.push_back(main.OpenFile(Gif(QString::fromLatin1(name), 1)));
  QCoreApplication::processEvents();
  QMdiArea& area = *main.MdiArea();
  const QRect space = area.viewport()->rect();
  auto geometry = [&](int i) { return main.SubWindowFor(docs[static_cast<std::size_t>(i)])->geometry(); };

  // Mode 0 gives each window the full height and an equal column of width/3, rounded down; for
  // example a viewport 897 wide would put the left edges at 0, 299 and 598.
  main.TileChildren(0);  // side by side
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(geometry(i).top(), space.top());
    EXPECT_EQ(geometry(i).height(), space.height());
    EXPECT_EQ(geometry(i).left(), space.left() + i * (space.width() / 3));
  }
  // Mode 1 is the same split turned on its side: full width, and rows of height/3.
  main.TileChildren(1);  // one above the other
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(geometry(i).left(), space.left());
    EXPECT_EQ(geometry(i).width(), space.width());
    EXPECT_EQ(geometry(i).top(), space.top() + i * (space.height() / 3));
  }

  main.ActivateChild(docs[0]);
  main.WindowNextDocExecute();
  EXPECT_EQ(main.ActiveDocument(), docs[1]);
  main.WindowPrevDocExecute();
  // From docs[1], going back twice reaches docs[0] and then wraps round to the last document,
  // docs[2].
  main.WindowPrevDocExecute();
  EXPECT_EQ(main.ActiveDocument(), docs[2]) << "previous wraps round";

  main.MinimizeAll();
  // The minimised windows are lined up along the bottom of the viewport from its left edge, each
  // starting where the previous one ends.
  main.ArrangeAll();
  int x = space.left();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(main.SubWindowFor(docs[static_cast<std::size_t>(i)])->isMinimized());
    EXPECT_EQ(geometry(i).left(), x);
    EXPECT_EQ(geometry(i).bottom(), space.bottom());
    x += geometry(i).width();
  }
}

}  // namespace
}  // namespace movinta::editor
