/*
 * Turns a GIF image into whole-screen pictures and plays them in a widget. FrameComposer draws
 * frames one at a time onto a canvas, applying each frame's disposal before the next one is drawn.
 * ComposeAnimation collects each screen with its delay in milliseconds, and AnimatedPicture shows
 * them in a loop on a single-shot timer.
 */
#include "editor/start_page.h"

#include "editor/animation_window.h"
#include "editor/event_loop/guarded.h"

#include <QPainter>

#include <algorithm>
#include <atomic>

namespace movinta::editor {

namespace {
// Counts every frame rendered by any composer; atomic, so it can be read from any thread.
std::atomic<long long> framesComposed{0};
}  // namespace

long long FrameComposer::FramesComposed() { return framesComposed.load(); }

FrameComposer::FrameComposer(gif::TGIFImage& image) : image_(image) {
  // The canvas covers the logical screen and any frame reaching past it: a 100x80 screen with a
  // frame ending at 120,60 gives 120x80.
  int width = image.GetWidth();
  int height = image.GetHeight();
  for (int i = 0; i < image.Images().GetCount(); ++i) {
    const gif::TRect r = image.Images().GetFrame(i)->GetBoundsRect();
    width = std::max(width, r.Right);
    height = std::max(height, r.Bottom);
  }
  // Without a size canvas_ stays null, and Next then reports no frames.
  if (width <= 0 || height <= 0) return;
  canvas_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  canvas_.fill(Qt::transparent);
}

bool FrameComposer::Next(QImage& screen, int& delay) {
  if (canvas_.isNull()) return false;
  // What the frame shown last leaves behind.
  if (disposal_ == gif::dmBackground) {
    QPainter p(&canvas_);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(disposed_, Qt::transparent);
  } else if (disposal_ == gif::dmPrevious) {
    // Brings back the copy taken before the previous frame was drawn.
    canvas_ = before_;
  }
  // Each disposal acts once; the next drawn frame sets its own.
  disposal_ = gif::dmNone;
  before_ = QImage();
  const int count = image_.Images().GetCount();
  while (index_ < count) {
    const int i = index_++;
    gif::TGIFSubImage& frame = *image_.Images().GetFrame(i);
    const QImage picture = RenderFrame(image_, i);
    ++framesComposed;
    // Counted even when the render gives nothing; such frames are skipped without touching the
    // canvas or the disposal.
    if (picture.isNull()) continue;
    const gif::TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
    disposal_ = gce ? int(gce->GetDisposal()) : int(gif::dmNone);
    // The copy is taken before drawing, so dmPrevious undoes just this frame.
    if (disposal_ == gif::dmPrevious) before_ = canvas_;
    disposed_ = QRect(frame.GetLeft(), frame.GetTop(), frame.GetWidth(), frame.GetHeight());
    {
      QPainter p(&canvas_);
      p.drawImage(frame.GetLeft(), frame.GetTop(), picture);
    }
    screen = canvas_;
    // The delay as stored in the extension, in the GIF's hundredths of a second.
    delay = gce ? gce->GetDelay() : 0;
    return true;
  }
  return false;
}

ComposedFrames ComposeAnimation(gif::TGIFImage& image) {
  ComposedFrames out;
  FrameComposer composer(image);
  QImage screen;
  int delay = 0;
  while (composer.Next(screen, delay)) {
    // Example: a stored delay of 1 gives 10 ms, below 20, so 100 ms; a delay of 5 gives 50 ms.
    out.Frames.push_back(screen);
    // Players treat a missing or very short delay as a tenth of a second.
    out.DelaysMs.push_back(delay * 10 < 20 ? 100 : delay * 10);
  }
  return out;
}

AnimatedPicture::AnimatedPicture(QWidget* parent) : QWidget(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, Guarded(this, &AnimatedPicture::Step));
}

bool AnimatedPicture::SetAnimation(gif::TGIFImage& image) {
  // Stops the old timer first, so no step runs against the old frame list.
  Clear();
  frames_ = ComposeAnimation(image);
  if (frames_.Frames.empty()) return false;
  resize(PictureSize());
  // A single picture needs no timer; otherwise the first frame stays up for its own delay.
  if (frames_.Frames.size() > 1) timer_.start(frames_.DelaysMs.front());
  update();
  return true;
}

void AnimatedPicture::Clear() {
  timer_.stop();
  frames_ = {};
  index_ = 0;
  update();
}

QSize AnimatedPicture::PictureSize() const {
  return frames_.Frames.empty() ? QSize(0, 0) : frames_.Frames.front().size();
}

void AnimatedPicture::Step() {
  if (frames_.Frames.size() < 2) return;
  // Wraps to the first frame after the last; the timer then waits the delay of the frame now
  // shown.
  index_ = (index_ + 1) % static_cast<int>(frames_.Frames.size());
  update();
  timer_.start(frames_.DelaysMs[static_cast<std::size_t>(index_)]);
}

void AnimatedPicture::paintEvent(QPaintEvent*) {
  if (frames_.Frames.empty()) return;
  QPainter p(this);
  p.drawImage(0, 0, frames_.Frames[static_cast<std::size_t>(index_)]);
}

}  // namespace movinta::editor
