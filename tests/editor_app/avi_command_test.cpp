/*
 * Drives the AVI commands inside the program's main window: an AVI opened by its type becomes a
 * new, modified animation that exports back as AVI, the import's progress window stays above the
 * tool windows while it is up, and files too large or unreadable are reported with the window left
 * enabled. The videos come from ffmpeg's test source, so these tests need an ffmpeg on the path.
 */
#include "editor/commands/avi_commands.h"
#include "editor/model/avi_transfer.h"
#include "tests/editor_app/app_fixture.h"

#include <QDialog>
#include <QProcess>
#include <QTimer>

namespace movinta::editor {
namespace {

using testing::AppTest;

// Writes a test-pattern video at 10 frames a second as raw 8-bit palettised frames and returns the
// path whether or not ffmpeg succeeded, waiting up to a minute; 0.3 seconds at rate 10 gives the 3
// frames the first test expects.
QString MakeVideo(const QString& file, const QString& size, const QString& seconds) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("testsrc=size=%1:rate=10:duration=%2").arg(size, seconds),
                QStringLiteral("-c:v"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("pal8"),
                QStringLiteral("-y"), file});
  ffmpeg.waitForFinished(60000);
  return file;
}

TEST_F(AppTest, AnAviOpenedByTypeBecomesANewModifiedAnimationAndExportsBack) {
  TfrmMain& main = OpenMain();
  const QString video = MakeVideo(Path(QStringLiteral("clip.AVI")), QStringLiteral("24x16"), QStringLiteral("0.3"));
  main.OpenFileByType(video);
  ASSERT_EQ(main.Documents().Count(), 1) << (messages_.Shown.empty() ? "" : messages_.Shown[0].Text.toStdString());
  TMDIChild* d = main.Documents().Active();
  EXPECT_TRUE(d->Modified);
  EXPECT_EQ(SharedImage()->Images().GetCount(), 3);
  EXPECT_EQ(GetFrameDelay(*SharedImage(), 0), 10);
  EXPECT_TRUE(main.isEnabled());

  testing::ScriptedChooser chooser;
  // The chooser answers back.gif, yet the export writes back.avi: the typed suffix gives way to
  // the AVI one.
  chooser.Names.push_back(Path(QStringLiteral("back.gif")));
  EXPECT_TRUE(main.AviCommands().mniFileExportAVIClick());
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("back.avi"))));
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("back.gif"))));
  EXPECT_TRUE(d->Modified);  // an export does not save the animation
}

// The import's progress window, which the user watches and may cancel, stays above the tool
// windows while it is up: the tools that come back as the file dialog before it closes go below it.
TEST_F(AppTest, TheAviImportsProgressWindowStaysAboveTheToolWindows) {
  TfrmMain& main = OpenMain();
  const QList<QWidget*> tools = {the_frmThumbWin, the_frmFloat};
  for (QWidget* tool : tools) tool->show();
  QCoreApplication::processEvents();
  const QString video = MakeVideo(Path(QStringLiteral("clip.avi")), QStringLiteral("24x16"), QStringLiteral("1"));
  // The file dialog: modal, answered by the user.
  main.ChooseOpenFiles = [&main, video](const QString&, const QString&) {
    QDialog dialog(&main);
    // A real modal loop, closed after 20 ms, so the tool windows go through what a file dialog
    // does to them before the import starts.
    QTimer::singleShot(20, &dialog, &QDialog::accept);
    dialog.exec();
    return QStringList{video};
  };
  testing::StackingWatch stack({&main, the_frmThumbWin, the_frmFloat});
  int seen = 0, below = 0;
  QTimer watch;
  watch.setInterval(0);
  // Fires at each turn of the event loop while the import runs; each visible window named
  // frmProgress is counted, and each tool window the watch has stacked above it adds one to below.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible() || window->objectName() != QStringLiteral("frmProgress")) continue;
      ++seen;
      for (QWidget* tool : tools) below += stack.Above(tool, window) ? 1 : 0;
    }
  });
  watch.start();
  main.AviCommands().mniFileImportAviClick();
  watch.stop();
  ASSERT_EQ(main.Documents().Count(), 1);
  EXPECT_GT(seen, 0) << "the progress window was not seen";
  EXPECT_EQ(below, 0) << "the progress window under a tool window";
}

TEST_F(AppTest, AviImportRefusesLargeFilesAndReportsDamagedOnes) {
  TfrmMain& main = OpenMain();
  const QString large = Path(QStringLiteral("large.avi"));
  // 500,000 bytes of filler: the size message, not the open failure, shows that the size check
  // answers first.
  testing::WriteBytes(large, QByteArray(500000, 'x'));
  main.OpenFileByType(large);
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_EQ(messages_.Shown[0].Text, QStringLiteral("You can only import AVI files less than 500 KB."));

  messages_.Shown.clear();
  const QString text = Path(QStringLiteral("text.avi"));
  testing::WriteBytes(text, QByteArray("not a video"));
  // ImportAvi directly, past the dispatch by type: a few bytes pass the size check but do not open
  // as a video.
  EXPECT_FALSE(main.AviCommands().ImportAvi(text));
  ASSERT_EQ(messages_.Shown.size(), 1u);
  EXPECT_EQ(messages_.Shown[0].Text, QStringLiteral("Failed to open AVI file"));
  EXPECT_EQ(main.Documents().Count(), 0);
  EXPECT_TRUE(main.isEnabled());
}

}  // namespace
}  // namespace movinta::editor
