#include "app_fixture.h"

#include "editor/document_tabs.h"
#include "editor/animation_window.h"
#include "editor/forms/progress_window.h"
#include "editor/frame_strip.h"
#include "editor/model/files.h"
#include "editor/qt_services.h"
#include "gif/texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

namespace movinta::editor {
namespace {

using testing::AppTest;

// The message names the file without its folder.
QString LoadError(const QString& path) {
  return QStringLiteral("Error loading %1! GIF Movinta does not support the file type or it is a corrupted file.")
      .arg(QFileInfo(path).fileName());
}

// Every frame of the working image holds the pixels the library reads from the file.
void ExpectPixelsOfFile(const QString& path) {
  gif::TGIFImage plain;
  plain.LoadFromFile(path.toStdString());
  ASSERT_EQ(SharedImage()->Images().GetCount(), plain.Images().GetCount());
  for (int i = 0; i < plain.Images().GetCount(); ++i) {
    const gif::TGIFSubImage& ours = *SharedImage()->Images().GetFrame(i);
    const gif::TGIFSubImage& theirs = *plain.Images().GetFrame(i);
    ASSERT_EQ(ours.DataSize(), theirs.DataSize());
    EXPECT_EQ(std::memcmp(ours.Data(), theirs.Data(), ours.DataSize()), 0) << "frame " << i;
  }
}

TEST_F(AppTest, AFailedOpenLeavesTheActiveDocumentAsItWas) {
  TfrmMain& main = OpenMain();
  TMDIChild* a = main.OpenFile(Gif(QStringLiteral("a.gif"), 2));
  ASSERT_TRUE(a);
  testing::EditDelay(*a, 0, 77);
  const QString copy = a->WorkingCopy;
  const QByteArray copyBytes = testing::FileBytes(copy);

  struct Case {
    QString Name;
    QByteArray Bytes;
    QString Message;
    std::uint64_t Budget = 0;
  };
  const Case cases[] = {
      {QStringLiteral("cut.gif"), QByteArray("GIF89a\x04", 7), LoadError(Path(QStringLiteral("cut.gif")))},
      {QStringLiteral("noise.gif"), QByteArray("this is no picture"), LoadError(Path(QStringLiteral("noise.gif")))},
      {QStringLiteral("empty.gif"), QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3B", 14),
       QStringLiteral("Unable to decode %1. The file is could be corrupt.").arg(Path(QStringLiteral("empty.gif")))},
      // A valid 2000 x 2000 picture past a budget of 4 MB is too large, not corrupt.
      {QStringLiteral("large.gif"),
       QByteArray("GIF89a\xD0\x07\xD0\x07\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF"
                  "\x2C\x00\x00\x00\x00\xD0\x07\xD0\x07\x00\x02\x02\x4C\x01\x00\x3B", 35),
       QStringLiteral("large.gif: Image needs more memory than allowed"), 4u << 20},
  };
  const std::uint64_t budget = gif::GIFDefaults().MemoryBudget;
  for (const Case& c : cases) {
    testing::WriteBytes(Path(c.Name), c.Bytes);
    main.AddRecentFile(Path(c.Name));
    messages_.Shown.clear();
    gif::GIFDefaults().MemoryBudget = c.Budget ? c.Budget : budget;
    EXPECT_FALSE(main.OpenGifDocument(Path(c.Name)));
    gif::GIFDefaults().MemoryBudget = budget;
    ASSERT_EQ(messages_.Shown.size(), 1u) << c.Name.toStdString();
    EXPECT_EQ(messages_.Shown[0].Text, c.Message);
    EXPECT_EQ(main.Documents().Count(), 1);
    EXPECT_EQ(main.Documents().Active(), a);
    EXPECT_TRUE(a->Loaded);
    EXPECT_EQ(testing::Delays(*SharedImage()), (std::vector<int>{77, 20}));
    EXPECT_EQ(testing::FileBytes(copy), copyBytes);
  }
  EXPECT_FALSE(main.RecentFiles().contains(Path(QStringLiteral("empty.gif"))))
      << "a GIF without a usable frame leaves the recent files";
  EXPECT_TRUE(main.RecentFiles().contains(Path(QStringLiteral("cut.gif"))));
}

// A frame the budget has no room for leaves the window and the strip's cells empty, never an
// abort, and the user hears why once.
TEST_F(AppTest, AFrameThatCannotBeMadeIsDrawnEmptyAndToldOnce) {
  TfrmMain& main = OpenMain();
  TMDIChild* d = main.OpenFile(Gif(QStringLiteral("a.gif"), 3));
  ASSERT_TRUE(d);
  TGIFImage& image = *SharedImage();
  const std::uint64_t budget = image.MemoryBudget;
  image.MemoryBudget = image.MemoryCost() + 16;
  messages_.Shown.clear();
  main.ShowFrame(1);
  main.RepaintFrameStrip();
  main.WindowFor(d)->grab();
  main.FrameStrip()->grab();
  QCoreApplication::processEvents();
  main.ShowFrame(2);
  main.FrameStrip()->grab();
  QCoreApplication::processEvents();
  EXPECT_TRUE(main.WindowFor(d)->View()->Picture().isNull());
  EXPECT_EQ(messages_.Count(QStringLiteral("Image needs more memory than allowed")), 1);
  EXPECT_EQ(main.Documents().Count(), 1);

  image.MemoryBudget = budget;
  main.ShowFrame(1);
  EXPECT_FALSE(main.WindowFor(d)->View()->Picture().isNull());
}

TEST_F(AppTest, AnOpenFileComesToTheFrontInsteadOfOpeningTwice) {
  TfrmMain& main = OpenMain();
  const QString pa = Gif(QStringLiteral("a.gif"), 2);
  const QString pb = Gif(QStringLiteral("b.gif"), 3);
  TMDIChild* a = main.OpenFile(pa);
  TMDIChild* b = main.OpenFile(pb);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(main.OpenGifDocument(pa));
  EXPECT_EQ(main.Documents().Count(), 2);
  EXPECT_EQ(main.Documents().Active(), a);
  EXPECT_EQ(main.MdiArea()->activeSubWindow(), main.SubWindowFor(a));
  EXPECT_EQ(testing::Delays(*SharedImage()), (std::vector<int>{10, 20}));
  EXPECT_TRUE(messages_.Shown.empty());
}

// The window's own message boxes, each answered as soon as it shows (by the button Answer names
// for its text, else accepted); their texts are kept.
class AnsweredBoxes {
public:
  explicit AnsweredBoxes(QWidget* parent) : routine_(parent) {
    previous_ = SetMessageRoutine(&routine_);
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
        Texts << box->text();
        QAbstractButton* button = Answer ? box->button(Answer(box->text())) : nullptr;
        if (button)
          button->click();
        else
          box->accept();
      }
    });
    timer_.start();
  }
  ~AnsweredBoxes() { SetMessageRoutine(previous_); }
  QStringList Texts;
  std::function<QMessageBox::StandardButton(const QString&)> Answer;

private:
  QtMessageRoutine routine_;
  IMessageRoutine* previous_;
  QTimer timer_;
};

// A file the budget can hold but not show (a 12000 x 12000 GIF under a 1.5 GiB address-space limit)
// opens with an empty window and says why, each time it is opened, in a message box.
TEST_F(AppTest, AFileOpenedAgainThatCannotBeShownIsToldAgain) {
  TfrmMain& main = OpenMain();
  AnsweredBoxes boxes(&main);
  const QString path = Gif(QStringLiteral("unshown.gif"), 2);
  TGIFImage plain;
  plain.LoadFromFile(path.toStdString());
  struct Budget {
    const std::uint64_t Machine = gif::GIFDefaults().MemoryBudget;
    ~Budget() { gif::GIFDefaults().MemoryBudget = Machine; }
  } const keep;
  gif::GIFDefaults().MemoryBudget = plain.MemoryCost() + 16;
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open == 0 ? "first open" : "opened again");
    boxes.Texts.clear();
    TMDIChild* d = main.OpenFile(path);
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    ASSERT_TRUE(d);
    EXPECT_TRUE(main.WindowFor(d)->View()->Picture().isNull());
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("Image needs more memory than allowed")});
    main.Documents().CloseAll();
  }
}

TEST_F(AppTest, SwitchingToADocumentWhoseFileIsGoneIsRefusedAndEmptiesNothing) {
  TfrmMain& main = OpenMain();
  const QString pa = Gif(QStringLiteral("a.gif"), 2);
  const QString pb = Gif(QStringLiteral("b.gif"), 3);
  const QString pc = Gif(QStringLiteral("c.gif"), 4);
  TMDIChild* a = main.OpenFile(pa);
  TMDIChild* b = main.OpenFile(pb);
  TMDIChild* c = main.OpenFile(pc);
  ASSERT_TRUE(a && b && c);
  const QByteArray bBytes = testing::FileBytes(pb);
  ASSERT_TRUE(QFile::remove(pb));
  auto* tabs = main.findChild<TDocumentTabs*>(QStringLiteral("tabMDI"));
  auto* windowMenu = main.findChild<QMenu*>(QStringLiteral("mniWindow"));
  ASSERT_TRUE(tabs && windowMenu);

  const std::pair<const char*, std::function<void()>> roads[] = {
      {"a click on its tab",
       [&] {
         // The pointer resting on the tab puts the tab's file in the status bar first.
         QTest::mouseMove(tabs, tabs->tabRect(1).center());
         ASSERT_EQ(main.StatusTextOf(2).toStdString(), pb.toStdString());
         QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
       }},
      {"its tab made current", [&] { tabs->setCurrentIndex(1); }},
      {"the Window menu",
       [&] {
         emit windowMenu->aboutToShow();
         for (QAction* item : windowMenu->actions())
           if (item->text().endsWith(pb)) item->trigger();
       }},
      {"the open-file test of automation", [&] { EXPECT_TRUE(main.BringOpenDocumentToFront(pb)); }},
  };
  AnsweredBoxes boxes(&main);
  for (const auto& [road, take] : roads) {
    SCOPED_TRACE(road);
    boxes.Texts.clear();
    take();
    QCoreApplication::processEvents();
    const QString told = boxes.Texts.join(QLatin1Char('|'));
    EXPECT_EQ(boxes.Texts.size(), 1) << told.toStdString();
    EXPECT_TRUE(told.contains(pb) && told.contains(QStringLiteral("gone"))) << told.toStdString();
    EXPECT_EQ(main.Documents().Active(), c);
    EXPECT_TRUE(c->Loaded);
    EXPECT_FALSE(b->Loaded);
    EXPECT_FALSE(b->Modified);
    EXPECT_EQ(testing::Delays(*SharedImage()), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(main.FrameStrip()->ColumnCount(), 4);
    EXPECT_EQ(main.MdiArea()->activeSubWindow(), main.SubWindowFor(c));
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(main.StatusTextOf(2).toStdString(), pc.toStdString()) << "the status bar names the document shown";
  }

  // The others switch as before, and the document comes back with its file.
  boxes.Texts.clear();
  main.ActivateChild(a);
  EXPECT_EQ(main.Documents().Active(), a);
  EXPECT_EQ(testing::Delays(*SharedImage()), (std::vector<int>{10, 20}));
  testing::WriteBytes(pb, bBytes);
  tabs->setCurrentIndex(1);
  EXPECT_EQ(main.Documents().Active(), b);
  EXPECT_EQ(testing::Delays(*SharedImage()), (std::vector<int>{10, 20, 30}));
  // The file put back is another file than the one read: the user is told that the document
  // shows what it holds.
  ASSERT_EQ(boxes.Texts.size(), 1);
  EXPECT_TRUE(boxes.Texts[0].contains(pb) && boxes.Texts[0].contains(QStringLiteral("changed by another program")))
      << boxes.Texts[0].toStdString();
}

// A modified document's working copy is its only copy. A cleaner of the temporary folder that
// removes it between two switches takes nothing: by every road back the document shows its
// changes, and the save at the end writes them. Where the copy cannot be made again, the switch
// is refused with a message and the changes wait for a later try.
TEST_F(AppTest, AWorkingCopyRemovedBetweenSwitchesKeepsTheDocumentsChanges) {
  TfrmMain& main = OpenMain();
  const QString pa = Gif(QStringLiteral("a.gif"), 2);
  const QString pc = Gif(QStringLiteral("c.gif"), 4);
  const auto edit = [](TMDIChild* d, int delay) { testing::EditDelay(*d, 0, delay); };
  TMDIChild* a = main.OpenFile(pa);
  TMDIChild* u = main.Documents().NewDocument(testing::MakeAnimation(3));
  ASSERT_TRUE(a && u);
  edit(u, 33);
  TMDIChild* c = main.OpenFile(pc);
  ASSERT_TRUE(c);
  edit(c, 77);
  const QByteArray cBytes = testing::FileBytes(pc);
  auto* tabs = main.findChild<TDocumentTabs*>(QStringLiteral("tabMDI"));
  auto* windowMenu = main.findChild<QMenu*>(QStringLiteral("mniWindow"));
  ASSERT_TRUE(tabs && windowMenu);

  const auto clickTab = [&](TMDIChild* d) {
    const QPoint at = tabs->tabRect(main.TabIndexForFile(d->FileName)).center();
    QTest::mouseMove(tabs, at);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, at);
  };
  const std::pair<const char*, std::function<void(TMDIChild*)>> roads[] = {
      {"a click on its tab", clickTab},
      {"the Window menu",
       [&](TMDIChild* d) {
         emit windowMenu->aboutToShow();
         for (QAction* item : windowMenu->actions())
           if (item->text().endsWith(d->FileName)) item->trigger();
       }},
      {"the open-file test of automation", [&](TMDIChild* d) { EXPECT_TRUE(main.BringOpenDocumentToFront(d->FileName)); }},
  };
  const std::pair<TMDIChild*, std::vector<int>> documents[] = {{c, {77, 20, 30, 40}}, {u, {33, 20, 30}}};
  // Removes the document's working copy while another is in front, as a cleaner would.
  const auto removeCopy = [&](TMDIChild* d) {
    main.ActivateChild(a);
    ASSERT_EQ(main.Documents().Active(), a);
    ASSERT_FALSE(d->Loaded);
    ASSERT_FALSE(d->WorkingCopy.isEmpty());
    ASSERT_TRUE(QFile::remove(d->WorkingCopy));
  };

  AnsweredBoxes boxes(&main);
  for (const auto& [d, delays] : documents) {
    for (const auto& [road, take] : roads) {
      SCOPED_TRACE(d->DisplayName().toStdString() + ", " + road);
      removeCopy(d);
      boxes.Texts.clear();
      take(d);
      QCoreApplication::processEvents();
      EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QLatin1Char('|')).toStdString();
      EXPECT_EQ(main.Documents().Active(), d);
      EXPECT_EQ(testing::Delays(*SharedImage()), delays);
      EXPECT_EQ(main.FrameStrip()->ColumnCount(), static_cast<int>(delays.size()));
      EXPECT_TRUE(d->Modified);
      EXPECT_EQ(main.MdiArea()->activeSubWindow(), main.SubWindowFor(d));
    }
  }

  {
    SCOPED_TRACE("the temporary folder cannot take a file");
    removeCopy(c);
    tmp_.MakeUnusable();
    boxes.Texts.clear();
    clickTab(c);
    QCoreApplication::processEvents();
    const QString told = boxes.Texts.join(QLatin1Char('|'));
    EXPECT_EQ(boxes.Texts.size(), 1) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("working copy of c.gif")) && told.contains(GetTempDirectory()))
        << told.toStdString();
    EXPECT_EQ(main.Documents().Active(), a);
    EXPECT_EQ(testing::Delays(*SharedImage()), (std::vector<int>{10, 20}));
    EXPECT_EQ(main.MdiArea()->activeSubWindow(), main.SubWindowFor(a));
    EXPECT_EQ(main.StatusTextOf(2).toStdString(), pa.toStdString()) << "the status bar names the document shown";
    EXPECT_TRUE(c->Modified);
    tmp_.MakeUsable();
    boxes.Texts.clear();
    clickTab(c);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(main.Documents().Active(), c);
    EXPECT_EQ(testing::Delays(*SharedImage()), (std::vector<int>{77, 20, 30, 40}));
  }

  // Closing the editor saves the documents that are not in front from their working copies.
  removeCopy(c);
  main.ActivateChild(u);
  removeCopy(u);
  EXPECT_EQ(testing::FileBytes(pc), cBytes);
  testing::ScriptedChooser chooser;
  chooser.Names.push_back(Path(QStringLiteral("u.gif")));
  boxes.Texts.clear();
  boxes.Answer = [](const QString& text) {
    return text.startsWith(QStringLiteral("Would you like to save")) ? QMessageBox::Yes : QMessageBox::NoButton;
  };
  EXPECT_TRUE(main.close());
  EXPECT_EQ(boxes.Texts.size(), 2) << boxes.Texts.join(QLatin1Char('|')).toStdString();
  for (const auto& [name, delays] : {std::pair{QStringLiteral("c.gif"), std::vector<int>{77, 20, 30, 40}},
                                     std::pair{QStringLiteral("u.gif"), std::vector<int>{33, 20, 30}}}) {
    std::unique_ptr<TGIFImage> saved = ReadGifAside(Path(name)).Image;
    ASSERT_TRUE(saved) << name.toStdString();
    EXPECT_EQ(testing::Delays(*saved), delays) << name.toStdString();
  }
}

// A switch reads the arriving document, from its working copy or its file, while the window goes
// on painting: an event posted as the user picks the document is handled during the read, with the
// editor busy (scripts are refused) and the document in front still the active and shown one; the
// status bar says what is read, painted meanwhile. The document then comes back whole, by the
// tab and by the Window menu, both ways.
TEST_F(AppTest, ASwitchReadsTheDocumentWhileTheWindowGoesOnPainting) {
  TfrmMain& main = OpenMain();
  TMDIChild* a = main.OpenFile(Gif(QStringLiteral("a.gif"), 4));
  ASSERT_TRUE(a);
  testing::EditDelay(*a, 2, 55);
  TMDIChild* b = main.OpenFile(Gif(QStringLiteral("b.gif"), 3));
  ASSERT_TRUE(b);
  auto* tabs = main.findChild<TDocumentTabs*>(QStringLiteral("tabMDI"));
  auto* windowMenu = main.findChild<QMenu*>(QStringLiteral("mniWindow"));
  ASSERT_TRUE(tabs && windowMenu);

  struct Seen {
    bool Handled = false, Busy = false, LeavingShown = false, ReadingPainted = false;
  };
  bool switching = false;
  TMDIChild* leaving = nullptr;
  Seen seen;
  testing::PostedProbe posted;
  posted.Handled = [&] {
    if (!switching) return;
    seen.Handled = true;
    seen.Busy = BusyScope::Running();
    seen.LeavingShown = main.Documents().Active() == leaving && leaving->Loaded &&
                        main.FrameStrip()->ColumnCount() == SharedImage()->Images().GetCount();
  };
  const testing::PaintWatch paints([&](QWidget* w) {
    if (switching && w->window() == &main && main.StatusTextOf(2).startsWith(QStringLiteral("Reading")))
      seen.ReadingPainted = true;
  });

  const std::pair<const char*, std::function<void(TMDIChild*)>> roads[] = {
      {"a click on its tab",
       [&](TMDIChild* d) {
         const QPoint at = tabs->tabRect(main.TabIndexForFile(d->FileName)).center();
         QTest::mouseMove(tabs, at);
         posted.Post();
         switching = true;
         QTest::mouseClick(tabs, Qt::LeftButton, {}, at);
       }},
      {"the Window menu",
       [&](TMDIChild* d) {
         emit windowMenu->aboutToShow();
         posted.Post();
         switching = true;
         for (QAction* item : windowMenu->actions())
           if (item->text().endsWith(d->FileName)) item->trigger();
       }},
  };
  const std::pair<TMDIChild*, std::vector<int>> arrivals[] = {{a, {10, 20, 55, 40}}, {b, {10, 20, 30}}};
  for (const auto& [road, take] : roads) {
    for (const auto& [d, delays] : arrivals) {
      SCOPED_TRACE(std::string(road) + " to " + d->DisplayName().toStdString());
      leaving = main.Documents().Active();
      ASSERT_NE(leaving, d);
      seen = {};
      take(d);
      switching = false;
      EXPECT_TRUE(seen.Handled) << "the event loop had no turn while the document was read";
      EXPECT_TRUE(seen.Busy);
      EXPECT_TRUE(seen.LeavingShown);
      EXPECT_TRUE(seen.ReadingPainted) << "the status bar was not painted while the document was read";
      QCoreApplication::processEvents();
      EXPECT_EQ(main.Documents().Active(), d);
      EXPECT_TRUE(d->Loaded);
      EXPECT_FALSE(leaving->Loaded);
      EXPECT_EQ(testing::Delays(*SharedImage()), delays);
      EXPECT_EQ(main.FrameStrip()->ColumnCount(), static_cast<int>(delays.size()));
      EXPECT_EQ(main.MdiArea()->activeSubWindow(), main.SubWindowFor(d));
      EXPECT_EQ(d->Modified, d == a);
      // The edit changed a delay only: every frame's pixels are those of the file.
      ExpectPixelsOfFile(d->FileName);
    }
  }
}

// A switch or an Open made right after an edit writes the leaving document's working copy, due
// since the edit, while the window goes on turning and painting: the editor busy, the document
// still the active and loaded one. Every document then comes back whole.
TEST_F(AppTest, TheWorkingCopyDueWhenTheDocumentIsPutAsideIsWrittenWhileTheWindowGoesOnPainting) {
  TfrmMain& main = OpenMain();
  testing::StatusBarProgress progress(main);
  TMDIChild* a = main.OpenFile(Gif(QStringLiteral("a.gif"), 4));
  TMDIChild* b = main.OpenFile(Gif(QStringLiteral("b.gif"), 3));
  ASSERT_TRUE(a && b);
  auto* tabs = main.findChild<TDocumentTabs*>(QStringLiteral("tabMDI"));
  ASSERT_TRUE(tabs);
  const QString saving = QString::fromLatin1(gif::texts::Saving);

  struct Seen {
    bool Turned = false, Busy = true, LeavingShown = true, Painted = false;
  };
  TMDIChild* leaving = nullptr;
  bool putting = false;
  Seen seen;
  // Fires at every turn of the event loop; what it sees while the leaving document is written counts.
  QTimer turns;
  turns.setInterval(0);
  QObject::connect(&turns, &QTimer::timeout, [&] {
    if (!putting || leaving->WorkingCopyCurrent() || main.StatusTextOf(2) != saving) return;
    seen.Turned = true;
    seen.Busy = seen.Busy && BusyScope::Running();
    seen.LeavingShown = seen.LeavingShown && main.Documents().Active() == leaving && leaving->Loaded;
  });
  const testing::PaintWatch paints([&](QWidget* w) {
    if (putting && w->window() == &main && !leaving->WorkingCopyCurrent() && main.StatusTextOf(2) == saving)
      seen.Painted = true;
  });

  const std::pair<const char*, std::function<void()>> roads[] = {
      {"a click on b's tab",
       [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(main.TabIndexForFile(b->FileName)).center()); }},
      {"an Open of c", [&] { ASSERT_TRUE(main.OpenFile(Gif(QStringLiteral("c.gif"), 2))); }},
  };
  int delay = 60;
  for (const auto& [road, take] : roads) {
    SCOPED_TRACE(road);
    ASSERT_TRUE(main.Documents().Activate(a));
    testing::EditDelay(*a, 1, ++delay);
    ASSERT_FALSE(a->WorkingCopyCurrent()) << "the edit's working copy is written when the edits pause";
    leaving = a;
    seen = {};
    putting = true;
    turns.start();
    take();
    turns.stop();
    putting = false;
    EXPECT_TRUE(seen.Turned) << "the event loop had no turn while the working copy was written";
    EXPECT_TRUE(seen.Busy);
    EXPECT_TRUE(seen.LeavingShown);
    EXPECT_TRUE(seen.Painted) << "the window was not painted while the working copy was written";
    EXPECT_NE(main.Documents().Active(), a);
    EXPECT_FALSE(a->Loaded);
    EXPECT_TRUE(a->WorkingCopyCurrent());
  }
  // Each comes back whole.
  const std::pair<TMDIChild*, std::vector<int>> documents[] = {{b, {10, 20, 30}}, {a, {10, delay, 30, 40}}};
  for (const auto& [d, delays] : documents) {
    ASSERT_TRUE(main.Documents().Activate(d));
    EXPECT_EQ(testing::Delays(*SharedImage()), delays) << d->DisplayName().toStdString();
    ExpectPixelsOfFile(d->FileName);
  }
}

// A file read beside the documents goes the road Open takes too: a script asking whether a big
// file is an animation (IsImageAnimation) keeps the window turning and painted while it loads.
TEST_F(AppTest, AScriptAskingWhetherAFileIsAnAnimationKeepsTheWindowPainted) {
  TfrmMain& main = OpenMain();
  testing::StatusBarProgress progress(main);
  const QString big = Path(QStringLiteral("big.gif"));
  testing::WriteAnimation(*testing::MakeAnimation(40, 640, 480), big);
  const QString loading = QString::fromLatin1(gif::texts::Loading);
  bool painted = false, handled = false;
  testing::PostedProbe posted;
  posted.Handled = [&] { handled = main.StatusTextOf(2) == loading && BusyScope::Running(); };
  {
    const testing::PaintWatch paints([&](QWidget* w) {
      if (w->window() == &main && main.StatusTextOf(2) == loading) painted = true;
    });
    posted.Post();
    EXPECT_TRUE(IsAnimationFile(big));
  }
  EXPECT_TRUE(handled) << "the event loop had no turn while the file was read";
  EXPECT_TRUE(painted) << "the window was not painted while the file was read";
}

// The files open once the drop has ended: a file that asks a question asks it outside the drop.
TEST_F(AppTest, DroppedLocalFilesOpenByTypeInOrderOnceTheDropHasEnded) {
  TfrmMain& main = OpenMain();
  const QString pa = Gif(QStringLiteral("a.gif"), 2);
  const QString pb = Gif(QStringLiteral("b.gif"), 3);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(pa), QUrl(QStringLiteral("https://example.org/c.gif")), QUrl::fromLocalFile(pb)});
  EXPECT_TRUE(testing::DropOn(main, data));
  EXPECT_EQ(main.Documents().Count(), 0) << "opened inside the drop";
  QCoreApplication::processEvents();
  ASSERT_EQ(main.Documents().Count(), 2);
  EXPECT_EQ(main.Documents().At(0)->FileName, pa);
  EXPECT_EQ(main.Documents().Active()->FileName, pb);
  EXPECT_EQ(main.RecentFiles(), (QStringList{pb, pa}));

  QMimeData remoteOnly;
  remoteOnly.setUrls({QUrl(QStringLiteral("https://example.org/c.gif"))});
  EXPECT_FALSE(testing::DropOn(main, remoteOnly));
  QCoreApplication::processEvents();
  EXPECT_EQ(main.Documents().Count(), 2);
}

// A drop that comes while the editor is busy with long work that keeps the window painted (a
// working copy or a save written aside, a file read) waits for that work to end: what it brings
// would otherwise open, switch and write documents inside the work, under the documents and the
// picture the work is using.
TEST_F(AppTest, AFileDroppedWhileTheEditorIsBusyOpensOnceTheWorkHasEnded) {
  TfrmMain& main = OpenMain();
  ASSERT_NE(main.OpenFile(Gif(QStringLiteral("a.gif"), 2)), nullptr);
  const QString dropped = Gif(QStringLiteral("b.gif"), 3);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(dropped)});
  int duringWork = -1;
  QTimer::singleShot(50, &main, [&] { EXPECT_TRUE(testing::DropOn(main, data)); });
  QTimer::singleShot(300, &main, [&] { duringWork = main.Documents().Count(); });
  BusyScope::RunAside([] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }, QStringLiteral("Saving..."));
  EXPECT_EQ(duringWork, 1) << "the dropped file opened inside the busy work";
  EXPECT_EQ(main.Documents().Count(), 1);
  QElapsedTimer waited;
  waited.start();
  while (main.Documents().Count() < 2 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(main.Documents().Count(), 2);
  EXPECT_EQ(main.Documents().Active()->FileName, dropped);
}

TEST_F(AppTest, RecentFilesKeepTheNewestTenAndForgetMissingOnes) {
  TfrmMain& main = OpenMain();
  QStringList paths;
  for (int i = 0; i < 11; ++i) paths.append(QStringLiteral("/x/%1.gif").arg(i));
  for (const QString& p : paths) main.AddRecentFile(p);
  QStringList expected;
  for (int i = 10; i >= 1; --i) expected.append(paths[i]);
  EXPECT_EQ(main.RecentFiles(), expected) << "the eleventh pushes the oldest out";
  main.AddRecentFile(paths[5]);
  EXPECT_EQ(main.RecentFiles().size(), 10);
  EXPECT_EQ(main.RecentFiles().front(), paths[5]);
  EXPECT_EQ(main.RecentFiles().count(paths[5]), 1);
  const QList<QAction*> items = main.RecentFilesMenu()->actions();
  EXPECT_EQ(items[0]->text(), QStringLiteral("&0 /x/5.gif"));
  EXPECT_EQ(items[9]->text(), QStringLiteral("&9 /x/1.gif"));
  EXPECT_EQ(items[0]->statusTip(), QStringLiteral("Opens this file"));

  main.RecentFileClick(items[1]);  // /x/10.gif does not exist
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Could not open /x/10.gif. The file may have moved.")));
  EXPECT_FALSE(main.RecentFiles().contains(QStringLiteral("/x/10.gif")));
  EXPECT_EQ(main.RecentFilesMenu()->actions()[1]->text(), QStringLiteral("&1 /x/9.gif"));

  const QString real = Gif(QStringLiteral("real.gif"), 2);
  main.AddRecentFile(real);
  main.RecentFileClick(main.RecentFilesMenu()->actions()[0]);
  ASSERT_EQ(main.Documents().Count(), 1);
  EXPECT_EQ(main.Documents().Active()->FileName, real);
}

// The file is read and decoded while the window goes on handling its events: an event posted
// before the open is handled during it, under the hourglass, with the document that was active
// still in the shared image; the frames are those the library reads from the file.
TEST_F(AppTest, AFileOpensWhileTheWindowGoesOnHandlingEvents) {
  TfrmMain& main = OpenMain();
  TMDIChild* first = main.OpenFile(Gif(QStringLiteral("first.gif"), 2));
  ASSERT_TRUE(first);
  const QString path = Gif(QStringLiteral("second.gif"), 5);
  bool opening = false;
  std::optional<bool> during, busy, firstStillShown;
  testing::PostedProbe posted;
  posted.Handled = [&] {
    during = opening;
    busy = BusyScope::Running();
    firstStillShown = main.Documents().Active() == first && SharedImage()->Images().GetCount() == 2;
  };
  posted.Post();
  opening = true;
  TMDIChild* second = main.OpenFile(path);
  opening = false;
  ASSERT_TRUE(second);
  ASSERT_TRUE(during.has_value()) << "the event loop had no turn while the file was read";
  EXPECT_TRUE(*during);
  EXPECT_TRUE(*busy);
  EXPECT_TRUE(*firstStillShown);
  ExpectPixelsOfFile(path);
}

TEST_F(AppTest, WarningsOfTheGifLibraryAreShownWhenSwitchedOn) {
  QByteArray bytes = testing::FileBytes(Gif(QStringLiteral("a.gif"), 2));
  bytes.back() = '\x99';  // an unknown block where the trailer belongs
  testing::WriteBytes(Path(QStringLiteral("odd.gif")), bytes);
  testing::WriteBytes(Path(QStringLiteral("odd2.gif")), bytes);
  testing::WriteBytes(Path(QStringLiteral("odd3.gif")), bytes);

  WriteSetting(QStringLiteral("Settings"), QStringLiteral("Warnings"), QString(), true, 1);
  TfrmMain& main = OpenMain();
  messages_.Answers = {mrAbort};
  EXPECT_FALSE(main.OpenGifDocument(Path(QStringLiteral("odd.gif"))));
  ASSERT_EQ(messages_.Shown.size(), 2u);
  EXPECT_TRUE(messages_.Shown[0].Text.startsWith(
      QStringLiteral("A GIF process has resulted in a warning. The source is traced to ")));
  EXPECT_EQ(messages_.Shown[0].Buttons, Button(mrAbort) | Button(mrIgnore) | Button(mrAll));
  EXPECT_EQ(messages_.Shown[1].Text, LoadError(Path(QStringLiteral("odd.gif"))));
  EXPECT_EQ(main.Documents().Count(), 0);

  messages_.Shown.clear();
  messages_.Answers = {mrAll};
  EXPECT_TRUE(main.OpenGifDocument(Path(QStringLiteral("odd2.gif"))));
  EXPECT_EQ(messages_.Shown.size(), 1u) << "All silences the rest of the warnings";
  EXPECT_EQ(ReadSettingInt(QStringLiteral("Settings"), QStringLiteral("Warnings"), 1), 0);
  QCoreApplication::processEvents();
  messages_.Shown.clear();
  EXPECT_TRUE(main.OpenGifDocument(Path(QStringLiteral("odd3.gif"))));
  EXPECT_TRUE(messages_.Shown.empty());
}

// Work run aside on the working image gives its warnings to the window's handler on the window's
// thread, where the user is asked: Ignore lets the work go on, Abort ends it.
TEST_F(AppTest, WarningsOfWorkRunAsideAreAskedOnTheWindowsThread) {
  WriteSetting(QStringLiteral("Settings"), QStringLiteral("Warnings"), QString(), true, 1);
  TfrmMain& main = OpenMain();
  ASSERT_TRUE(main.OpenFile(Gif(QStringLiteral("a.gif"), 2)));
  class Asking : public IMessageRoutine {
  public:
    int Show(const QString&, MessageType, ButtonSet) override {
      OnWindowsThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
      return Answer;
    }
    std::vector<bool> OnWindowsThread;
    int Answer = mrIgnore;
  } asking;
  IMessageRoutine* previous = SetMessageRoutine(&asking);
  TGIFImage& image = *SharedImage();
  bool went = false;
  const auto work = [&] {
    image.Warning(&image, 1, "a colour index outside the table");
    went = true;
  };
  RunAsideOn(image, work);
  EXPECT_TRUE(went);
  asking.Answer = mrAbort;
  went = false;
  EXPECT_THROW(RunAsideOn(image, work), gif::GIFException);
  EXPECT_FALSE(went);
  SetMessageRoutine(previous);
  EXPECT_EQ(asking.OnWindowsThread, (std::vector<bool>{true, true}));
  EXPECT_TRUE(image.OnWarning && image.OnProgress) << "the image's own handlers are back";
}

// While one lives the system refuses every new thread, as it does a process at its address-space
// limit: a default stack larger than any address space cannot be mapped.
class RefusedThreads {
public:
  RefusedThreads() {
    pthread_getattr_default_np(&previous_);
    pthread_attr_t refused;
    pthread_getattr_default_np(&refused);
    pthread_attr_setstacksize(&refused, std::size_t(1) << 50);
    pthread_setattr_default_np(&refused);
    pthread_attr_destroy(&refused);
  }
  ~RefusedThreads() {
    pthread_setattr_default_np(&previous_);
    pthread_attr_destroy(&previous_);
  }
  RefusedThreads(const RefusedThreads&) = delete;
  RefusedThreads& operator=(const RefusedThreads&) = delete;

private:
  pthread_attr_t previous_;
};

// While one lives nothing of the window paints, its dialogs included.
class PaintsHeld {
public:
  explicit PaintsHeld(QWidget& window) : window_(window) { window_.setUpdatesEnabled(false); }
  ~PaintsHeld() { window_.setUpdatesEnabled(true); }
  PaintsHeld(const PaintsHeld&) = delete;
  PaintsHeld& operator=(const PaintsHeld&) = delete;

private:
  QWidget& window_;
};

// Ends the run with a failure when it lives longer than its time: work that waits for ever holds
// no event loop a timer could end it from. Made before threads are refused.
class Watchdog {
public:
  explicit Watchdog(std::chrono::seconds time)
      : thread_([this, time] {
          std::unique_lock lock(mutex_);
          if (ended_.wait_for(lock, time, [this] { return done_; })) return;
          std::fprintf(stderr, "still waiting after %lld s: a thread the system refused is waited for\n",
                       static_cast<long long>(time.count()));
          std::_Exit(1);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// Near its address-space limit the editor is refused the thread it reads a file on: the file still
// opens, by the bus's road (OpenFile) and by File > Open, and one the memory budget has no room for
// is told in a message box, never left waiting for a thread that does not come.
TEST_F(AppTest, FilesOpenOrAreToldTooLargeWhenTheSystemRefusesThreads) {
  TfrmMain& main = OpenMain();
  // Qt paints on threads of its own, which it would wait for while they are refused (a wait of
  // Qt's, not the editor's): nothing of the window paints while threads are refused.
  main.resize(320, 240);
  QCoreApplication::processEvents();
  testing::StatusBarProgress progress(main);
  AnsweredBoxes boxes(&main);
  const Watchdog watchdog(std::chrono::seconds(60));
  const std::uint64_t budget = gif::GIFDefaults().MemoryBudget;
  struct Case {
    const char* Name;
    std::uint64_t Budget;  // 0: the machine's
    bool Opens;
  } const cases[] = {{"small.gif", 0, true}, {"large.gif", 1, false}};
  for (const bool byMenu : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.Name << (byMenu ? " by File > Open" : " by OpenFile"));
      const QString path = Gif(QString::fromLatin1(c.Name), 3);
      main.ChooseOpenFiles = [&](const QString&, const QString&) { return QStringList{path}; };
      boxes.Texts.clear();
      gif::GIFDefaults().MemoryBudget = c.Budget ? c.Budget : budget;
      {
        const PaintsHeld held(main);
        RefusedThreads refused;
        if (byMenu)
          main.FileOpen->trigger();
        else
          main.OpenGifDocument(path);
      }
      gif::GIFDefaults().MemoryBudget = budget;
      EXPECT_EQ(main.Documents().FindOpenDocument(path) >= 0, c.Opens);
      if (c.Opens) {
        EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(SharedImage()->Images().GetCount(), 3);
      } else {
        EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("large.gif: Image needs more memory than allowed")});
      }
      main.Documents().CloseAll();
    }
  }
}

TEST_F(AppTest, TheOpenCommandOpensEveryChosenFileAndRemembersTheFolder) {
  TfrmMain& main = OpenMain();
  const QString pa = Gif(QStringLiteral("a.gif"), 2);
  const QString pb = Gif(QStringLiteral("b.gif"), 3);
  QString filterAsked;
  main.ChooseOpenFiles = [&](const QString& filter, const QString&) {
    filterAsked = filter;
    return QStringList{pa, pb};
  };
  main.FileOpenExecute();
  EXPECT_EQ(filterAsked, QStringLiteral("GIF Images (*.gif)"));
  EXPECT_EQ(main.Documents().Count(), 2);
  QString folderAsked;
  main.ChooseOpenFiles = [&](const QString&, const QString& folder) {
    folderAsked = folder;
    return QStringList{};
  };
  main.FileOpenExecute();
  EXPECT_EQ(folderAsked, tmp_.Path);
}

// An animation of n x n pixels as users' files have them: the whole screen in red over the global
// table, a green frame of half the size at an offset with a table of its own, and the whole screen
// in blue with a table of its own. Plain colours keep the file small and quick to read.
void WriteLargeAnimation(const QString& path, int n) {
  gif::TGIFImage image;
  image.SetWidth(n);
  image.SetHeight(n);
  for (gif::TColor c : {0x000000u, 0x0000FFu}) image.GetGlobalColorMap().Add(c);
  struct Layout {
    int Left, Top, Size;
    gif::TColor Colour;  // a frame's own table when not red
  };
  const Layout layouts[] = {{0, 0, n, 0x0000FFu}, {n / 4, n / 4, n / 2, 0x00FF00u}, {0, 0, n, 0xFF0000u}};
  for (const Layout& l : layouts) {
    auto* frame = new gif::TGIFSubImage(&image);
    image.Add(frame);
    frame->SetBounds(l.Left, l.Top, l.Size, l.Size);
    if (l.Colour != 0x0000FFu)
      for (gif::TColor c : {0x000000u, l.Colour}) frame->ColorMap().Add(c);
    std::memset(frame->Data(), 1, frame->DataSize());
    SetFrameDelay(*frame, 10);
  }
  testing::WriteAnimation(image, path);
}

// The colour at the middle of each of the strip's first cells, as the strip paints now.
std::vector<QColor> CellColours(const TFrameStrip& strip, int count) {
  const QImage cells = strip.widget()->grab().toImage();
  std::vector<QColor> colours;
  for (int cell = 0; cell < count; ++cell)
    colours.push_back(cells.pixelColor(cell * strip.CellWidth() + strip.CellWidth() / 2, strip.CellHeight() / 2));
  return colours;
}

bool AnyFrameRendered() {
  for (int i = 0; i < SharedImage()->Images().GetCount(); ++i)
    if (SharedImage()->Images().GetFrame(i)->HasBitmap()) return true;
  return false;
}

// While the strip is laid out the window is kept painted, with progress in the status bar. A
// paint that pumped events inside itself had the paint this gave the window end the painter the
// first was drawing with.
TEST_F(AppTest, LargeAnimationsOpenBesideADocumentAndTheirCellsGetTheirPictures) {
  TfrmMain& main = OpenMain();
  testing::StatusBarProgress progress(main);
  // Every step pumps, as on a slow machine.
  const int interval = BusyScope::SetPumpInterval(0);
  TMDIChild* small = main.OpenFile(Gif(QStringLiteral("small.gif"), 2));
  ASSERT_TRUE(small);
  testing::QtMessages warnings;
  for (int n : {2000, 4096}) {
    const QString path = Path(QStringLiteral("large%1.gif").arg(n));
    WriteLargeAnimation(path, n);
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE(::testing::Message() << n << " square, opening " << run);
      TMDIChild* large = main.OpenFile(path);
      ASSERT_TRUE(large);
      ASSERT_EQ(main.FrameStrip()->ColumnCount(), 3);
      QCoreApplication::processEvents();
      EXPECT_EQ(CellColours(*main.FrameStrip(), 3), (std::vector<QColor>{Qt::red, Qt::green, Qt::blue}));
      EXPECT_FALSE(main.ProgressBar()->isVisible());
      main.FileClose->trigger();
      QCoreApplication::processEvents();
      ASSERT_EQ(main.Documents().Count(), 1);
    }
  }
  BusyScope::SetPumpInterval(interval);
  main.ActivateChild(small);
  EXPECT_EQ(testing::Delays(*SharedImage()), (std::vector<int>{10, 20}));
  EXPECT_TRUE(warnings.Texts().filter(QStringLiteral("repaint")).isEmpty()) << warnings.Texts().join('\n').toStdString();
  EXPECT_TRUE(warnings.Texts().filter(QStringLiteral("painter")).isEmpty()) << warnings.Texts().join('\n').toStdString();
}

// A cell shows its frame's picture from the frame's pixels at the cell's size, in the paint that
// first shows it: nothing is rendered at the frame's own size for the strip, and nothing holds
// the editor busy meanwhile, so a script's call that comes then is served, not refused as if the
// editor were busy with a long operation. Each frame here is past the size that is worked on
// aside.
TEST_F(AppTest, BigFramesCellsShowTheirPicturesWithoutHoldingTheEditorBusy) {
  TfrmMain& main = OpenMain();
  testing::StatusBarProgress progress(main);
  const int interval = BusyScope::SetPumpInterval(0);
  const QString path = Path(QStringLiteral("large.gif"));
  WriteLargeAnimation(path, 2100);
  ASSERT_TRUE(main.OpenFile(path));
  int handled = 0, whileBusy = 0;
  testing::PostedProbe probe;
  probe.Handled = [&] {
    ++handled;
    if (BusyScope::Running()) ++whileBusy;
    if (handled < 20) probe.Post();
  };
  probe.Post();
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  BusyScope::SetPumpInterval(interval);
  EXPECT_EQ(CellColours(*main.FrameStrip(), 3), (std::vector<QColor>{Qt::red, Qt::green, Qt::blue}));
  EXPECT_FALSE(AnyFrameRendered()) << "the strip rendered a frame at its own size";
  EXPECT_GT(handled, 0);
  EXPECT_EQ(whileBusy, 0) << "events were handled while the strip's pictures held the editor busy";
}

// A tiny file of four 8192 x 8192 frames, each a single pixel of data that the reader fills out: the
// window opens it when the memory budget has room for it and says why not when it has not.
TEST_F(AppTest, FourFramesOf8192SquareFromAFewBytesOpenOrAreToldTooLarge) {
  TfrmMain& main = OpenMain();
  testing::StatusBarProgress progress(main);
  QByteArray bytes("GIF89a\x00\x20\x00\x20\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
  for (int i = 0; i < 4; ++i)
    bytes += QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00"
                        "\x2C\x00\x00\x00\x00\x00\x20\x00\x20\x00\x02\x02\x4C\x01\x00", 23);
  bytes += ';';
  const QString path = Path(QStringLiteral("huge.gif"));
  testing::WriteBytes(path, bytes);
  TMDIChild* d = main.OpenFile(path);
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  if (d) {
    EXPECT_EQ(main.FrameStrip()->ColumnCount(), 4);
    EXPECT_EQ(main.Documents().Count(), 1);
  } else {
    EXPECT_EQ(messages_.Count(QStringLiteral("Image needs more memory than allowed")), 1);
    EXPECT_EQ(main.Documents().Count(), 0);
  }
}

// Whatever paint code calls, no event is handled inside the paint: the progress of the status bar
// and of the progress window, a pump of long work, work run aside.
TEST_F(AppTest, NothingPumpsEventsWhileAPaintIsDelivered) {
  TfrmMain& main = OpenMain();
  forms::TfrmProgress window(&main);
  window.Start(10, QStringLiteral("a.gif"));
  class Painted : public QWidget {
  public:
    std::function<void()> During;
    bool PainterKept = false;

  protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(rect(), Qt::white);
      if (During) During();
      PainterKept = p.isActive();
      p.fillRect(rect(), Qt::red);
    }
  } widget;
  widget.resize(60, 40);
  widget.show();
  QCoreApplication::processEvents();
  const int interval = BusyScope::SetPumpInterval(0);
  BusyScope busy;
  int handled = 0;
  testing::PostedProbe posted;
  posted.Handled = [&] { ++handled; };
  const std::function<void()> calls[] = {
      [] { BusyScope::KeepPainted(true); },
      [&] { main.StatusProgress()->Progress(1, 50, QString()); },
      [&] { window.Step(5, QString(), QStringLiteral("half")); },
      [] {
        bool here = false;
        BusyScope::RunAside([&here] { here = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        EXPECT_TRUE(here) << "work asked to run aside inside a paint runs at once";
      },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(::testing::Message() << "call " << i);
    widget.During = [&] {
      posted.Post();
      calls[i]();
    };
    widget.PainterKept = false;
    widget.repaint();
    widget.During = nullptr;
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(widget.PainterKept);
    BusyScope::KeepPainted(true);
    EXPECT_EQ(handled, 1) << "outside the paint the pump runs";
    handled = 0;
  }
  BusyScope::SetPumpInterval(interval);
}

}  // namespace
}  // namespace movinta::editor
