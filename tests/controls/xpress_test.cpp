/*
 * These tests exercise TXpress, a picture panel that loads a file, reports its size and an error
 * code, hands the picture out as an image or as DIB bytes, resizes, clears and paints it, and
 * emits mouse signals. Each test first saves a small known pattern into a temporary folder and
 * then loads it through SetFileName. Later calls are checked against that pattern and against the
 * error code set by the load. A failed load must leave a nonzero error code and no image, even
 * after a good one.
 */
#include "controls/xpress.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <thread>

namespace {

// A 5x3 picture with a different colour in every pixel.
QImage Pattern() {
  // Colours stay in range: x*60 and y*120 reach at most 240. Pixel (4,0), for example, is
  // qRgb(240, 0, 160).
  QImage image(5, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(x * 60, y * 120, 200 - x * 10 - y));
  return image;
}

TEST(Xpress, LoadsMeasuresResizesAndHandsOutPixels) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* format : {"png", "bmp", "tif"}) {
    SCOPED_TRACE(format);
    const QString file = dir.filePath(QString("pattern.") + format);
    if (!Pattern().save(file, format)) continue;  // no writer for it in this Qt
    TXpress xpress;
    xpress.SetFileName(file);
    ASSERT_EQ(xpress.GetErrorCode(), 0);
    EXPECT_EQ(xpress.FileName(), file);
    EXPECT_EQ(xpress.GetImageWidth(), 5);
    EXPECT_EQ(xpress.GetImageHeight(), 3);
    EXPECT_EQ(xpress.GetImageWidthLong(), 5);
    EXPECT_EQ(xpress.GetImageHeightLong(), 3);
    EXPECT_EQ(xpress.CopyImage(), Pattern());

    const QByteArray dib = xpress.CopyDIB();
    // A 40-byte header is followed by 5*3 pixels of 4 bytes each, so 100 bytes, with no row
    // padding.
    ASSERT_EQ(dib.size(), 40 + 5 * 3 * 4);
    // Rows run bottom-up, so the first pixel after the header is (0,2). Its bytes come in blue,
    // green, red order, which is why index 2 is read as red.
    const uchar* bottomLeft = reinterpret_cast<const uchar*>(dib.constData()) + 40;
    EXPECT_EQ(qRgb(bottomLeft[2], bottomLeft[1], bottomLeft[0]), Pattern().pixel(0, 2));

    xpress.ResizeImage(10, 6);
    EXPECT_EQ(xpress.GetErrorCode(), 0);
    EXPECT_EQ(xpress.CopyImage().size(), QSize(10, 6));
    // After the clear, width, image and DIB must all read as empty.
    xpress.ClearImage(0);
    EXPECT_EQ(xpress.GetImageWidth(), 0);
    EXPECT_TRUE(xpress.CopyImage().isNull());
    EXPECT_TRUE(xpress.CopyDIB().isEmpty());
  }
}

TEST(Xpress, FailedLoadsGiveAnErrorAndNoImage) {
  QTemporaryDir dir;
  const QString good = dir.filePath("good.png"), corrupt = dir.filePath("corrupt.png");
  ASSERT_TRUE(Pattern().save(good));
  QFile f(corrupt);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The bytes are the 8-byte PNG signature plus 16 bytes of text, 24 in all.
  f.write(QByteArray("\x89PNG\r\n\x1a\n garbage follows", 24));
  f.close();
  // The three inputs are a missing file, a valid signature over garbage, and an unknown extension.
  // Each loads the good file first, so the failure must drop an image that was already there.
  for (const QString& bad : {dir.filePath("missing.png"), corrupt, dir.filePath("x.unknown")}) {
    TXpress xpress;
    xpress.SetFileName(good);
    ASSERT_EQ(xpress.GetErrorCode(), 0);
    xpress.SetFileName(bad);
    EXPECT_NE(xpress.GetErrorCode(), 0) << bad.toStdString();
    EXPECT_EQ(xpress.GetImageWidthLong(), 0);
    EXPECT_TRUE(xpress.CopyImage().isNull());
    xpress.ResizeImage(4, 4);
    EXPECT_NE(xpress.GetErrorCode(), 0);
  }
  // The extension is accepted with a leading dot and in upper case.
  EXPECT_TRUE(TXpress::CanReadExtension(".PNG"));
  EXPECT_FALSE(TXpress::CanReadExtension("avi"));
}

TEST(Xpress, AutoSizedPanelFollowsTheImageAndShowsIt) {
  QTemporaryDir dir;
  const QString file = dir.filePath("pattern.png");
  ASSERT_TRUE(Pattern().save(file));
  TXpress xpress;
  xpress.resize(40, 40);
  xpress.SetFileName(file);
  // Loading alone leaves the widget size alone; only turning on AutoSize fits it to the image.
  EXPECT_EQ(xpress.size(), QSize(40, 40));
  xpress.SetAutoSize(true);
  EXPECT_EQ(xpress.size(), QSize(5, 3));
  EXPECT_EQ(xpress.grab().toImage().convertToFormat(QImage::Format_ARGB32), Pattern());
  xpress.ResizeImage(20, 12);
  EXPECT_EQ(xpress.size(), QSize(20, 12));
}

// A photo's pictures are given back where the caller runs the release (a thread of its own while
// the window goes on); the panel shows nothing from the start, so no paint meanwhile reads them.
TEST(Xpress, ClearingThroughAReleaseGivesThePicturesBackThereAndShowsNothingMeanwhile) {
  QTemporaryDir dir;
  const QString file = dir.filePath("pattern.png");
  ASSERT_TRUE(Pattern().save(file));
  TXpress xpress;
  xpress.SetBackColor(Qt::black);
  xpress.SetAutoSize(true);
  xpress.SetFileName(file);
  ASSERT_EQ(xpress.GetImageWidth(), 5);
  QImage empty(5, 3, QImage::Format_ARGB32);
  empty.fill(Qt::black);
  int released = 0;
  xpress.ClearImage([&](const std::function<void()>& work) {
    EXPECT_EQ(xpress.GetImageWidth(), 5) << "the image went before the release ran";
    // During the release the grab must equal the black back colour, not the picture.
    EXPECT_EQ(xpress.grab().toImage().convertToFormat(QImage::Format_ARGB32), empty);
    // The release work runs on its own thread and is joined before the callback returns.
    std::thread thread(work);
    thread.join();
    ++released;
  });
  EXPECT_EQ(released, 1);
  EXPECT_EQ(xpress.GetImageWidth(), 0);
  EXPECT_TRUE(xpress.CopyImage().isNull());
  EXPECT_EQ(xpress.grab().toImage().convertToFormat(QImage::Format_ARGB32), empty);
}

TEST(Xpress, DeliversClicksAndSwallowsUnhandledEvents) {
  TXpress xpress;
  xpress.resize(30, 30);
  xpress.show();
  QTest::mouseClick(&xpress, Qt::LeftButton);  // nothing connected yet
  QSignalSpy clicks(&xpress, &TXpress::OnClick);
  QSignalSpy downs(&xpress, &TXpress::OnMouseDown);
  QTest::mouseClick(&xpress, Qt::RightButton, Qt::ShiftModifier, QPoint(4, 7));
  EXPECT_EQ(clicks.count(), 1);
  ASSERT_EQ(downs.count(), 1);
  // The signal arguments come in the order button, modifiers, x, y.
  EXPECT_EQ(downs.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
  EXPECT_EQ(downs.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
  EXPECT_EQ(downs.at(0).at(2).toInt(), 4);
  EXPECT_EQ(downs.at(0).at(3).toInt(), 7);
}

}  // namespace
