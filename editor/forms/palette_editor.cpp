/*
 * Runs the modal colour dialog in three modes: Global edits the image's global table, Transparent
 * picks one entry of a frame's table by clicking a swatch or a pixel of the frame, and ColorValue
 * only reads an RGB value from three spin fields. The palette session holds the working copy of
 * the table, which the swatch grid and the frame preview both read through PaletteCopy. Swatch and
 * pixel clicks, spin steps and field exits all come back to TfrmPalette, which keeps
 * SelectedIndex, PickedColor, color_ and the picker frame in step. Changed records that the user
 * did something the caller should read.
 */
#include "editor/forms/palette_editor.h"

#include "editor/event_loop/guarded.h"
#include "editor/model/ui_services.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace movinta::editor::forms {

namespace {
QColor ToQColor(gif::TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
// Side of the square swatch box: the swatch columns plus a margin on each side, since swatches are
// drawn offset by (2,2) and the box draws its own outline.
constexpr int kSwatchBoxSide = 3 + kSwatchColumns * kSwatchSize + 2;
}  // namespace

// ---- RgbSpin

RgbSpin::RgbSpin(QWidget* parent) : QSpinBox(parent) {
  // The range goes past 255 so an over-large typed value reaches RgbEditExit, which refuses it
  // with a message instead of the spin box quietly clamping it.
  setRange(0, 999);
  setAccelerated(false);
  // Without keyboard tracking, typing does not change the value on every key; the typed text is
  // handled once, when editing finishes.
  setKeyboardTracking(false);
}

// Arrow and wheel steps stay within 0..255, so a step never produces a value RgbEditExit would
// refuse. Tag keeps the last accepted value, and Stepped runs ApplyRGB. A step that cannot move
// the value (for example, up from 255) changes nothing and emits nothing.
void RgbSpin::stepBy(int steps) {
  const int v = std::clamp(value() + steps, 0, 255);
  if (v == value()) return;
  setValue(v);
  Tag = v;
  emit Stepped();
}

// Remembers the value on entry, so RgbEditExit can put it back when the typed text is refused or
// left empty.
void RgbSpin::focusInEvent(QFocusEvent* event) {
  Tag = value();
  QSpinBox::focusInEvent(event);
}

// ---- SwatchBox

SwatchBox::SwatchBox(TfrmPalette* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  setFixedSize(kSwatchBoxSide, kSwatchBoxSide);
  setMouseTracking(true);
}

QSize SwatchBox::sizeHint() const { return {kSwatchBoxSide, kSwatchBoxSide}; }

// Paints all 256 slots but skips those outside the damaged region. Only slots below the table's
// count get a sunken bevel (dark top and left, light bottom and right) and their colour, so a
// 16-colour table shows 16 swatches and the rest stay blank.
void SwatchBox::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setClipRegion(event->region());
  p.fillRect(rect(), palette().window());
  const TCmdColorMap* map = owner_->PaletteCopy();
  const int count = map ? map->GetCount() : 0;
  for (int i = 0; i < 256; ++i) {
    const QPoint at = SwatchPosition(i) + QPoint(2, 2);
    const QRect r(at, QSize(kSwatchSize, kSwatchSize));
    if (!event->region().intersects(r)) continue;
    if (i >= count) continue;  // beyond the table the box's own colour shows
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const gif::TGIFColor& c = map->Entry(i);
    p.fillRect(r.adjusted(1, 1, -1, -1), QColor(c.Red, c.Green, c.Blue));
  }
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SwatchBox::mousePressEvent(QMouseEvent* event) {
  // Coordinates are the box's own, which is what SwatchIndexAt expects in pbPaletteMouseDown.
  if (event->button() == Qt::LeftButton) owner_->pbPaletteMouseDown(event->position().toPoint().x(),
                                                                     event->position().toPoint().y());
}

void SwatchBox::mouseMoveEvent(QMouseEvent* event) {
  const TCmdColorMap* map = owner_->PaletteCopy();
  const QPoint at = event->position().toPoint();
  // The eyedropper over a swatch that can be picked.
  setCursor(map && SwatchIndexAt(at.x(), at.y(), map->GetCount()) >= 0 ? Qt::CrossCursor : Qt::ArrowCursor);
}

// A double click selects like a single press, so a fast second click is not lost.
void SwatchBox::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// ---- FramePreview

FramePreview::FramePreview(TfrmPalette* owner, gif::TGIFSubImage* frame, QWidget* parent)
    : QWidget(parent), owner_(owner), frame_(frame) {
  // At least 1×1 so the preview widget keeps a size even for a zero-sized frame.
  setFixedSize(frame ? std::max<int>(1, frame->GetWidth()) : 1, frame ? std::max<int>(1, frame->GetHeight()) : 1);
  setCursor(Qt::CrossCursor);
}

void FramePreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (!frame_ || frame_->IsEmpty()) return;
  // Painting the frame runs guarded, so a failure while reading the frame does not escape the
  // paint event.
  PaintGuarded([&] { DrawFrame(p); });
}

// Builds an RGB picture of the frame from the working copy of the table, not the image's own
// table, so colour edits show before they are stored. A pixel index at or beyond the table's count
// paints black. Every pixel whose colour equals PickedColor paints in the window colour, to show
// what would turn transparent. The match is by colour, so two entries with the same RGB both
// vanish.
void FramePreview::DrawFrame(QPainter& p) {
  const int w = frame_->GetWidth(), h = frame_->GetHeight();
  QImage picture(w, h, QImage::Format_RGB32);
  const TCmdColorMap* map = owner_->PaletteCopy();
  const QRgb background = palette().window().color().rgb();
  const gif::TGIFColor picked = gif::TGIFColorMap::ColorToRGB(owner_->PickedColor);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    // Pixel indices are read as rows of w bytes, one byte per pixel.
    const std::uint8_t* src = std::as_const(*frame_).Data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      if (!map || src[x] >= map->GetCount()) {
        row[x] = qRgb(0, 0, 0);
        continue;
      }
      const gif::TGIFColor& c = map->Entry(src[x]);
      row[x] = c == picked ? background : qRgb(c.Red, c.Green, c.Blue);
    }
  }
  p.drawImage(0, 0, picture);
  p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FramePreview::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    owner_->pbImageMouseDown(event->position().toPoint().x(), event->position().toPoint().y());
}

// ---- TfrmPalette

TfrmPalette::TfrmPalette(QWidget* owner, PaletteMode mode)
    : TfrmPalette(owner, mode, SharedImage(), EditorView()->SelectedFrame()) {}

// A session exists only in Global mode and in Transparent mode on a non-empty image, where it
// covers the frame's table when the frame index is in range and the global table otherwise.
// ColorValue mode has none, and every handler treats a missing session as having no colours.
TfrmPalette::TfrmPalette(QWidget* owner, PaletteMode mode, gif::TGIFImage* image, int frameIndex)
    : QDialog(owner), FrameIndex(frameIndex), mode_(mode), image_(image) {
  setWindowTitle(PaletteCaption(mode));
  setModal(true);
  if (mode_ == PaletteMode::Global) session_ = std::make_unique<PaletteEditSession>(image_, -1);
  const bool frameReached = image_ && FrameIndex >= 0 && FrameIndex < image_->Images().GetCount();
  // Without a frame to show, the choice is among the global colours.
  if (mode_ == PaletteMode::Transparent && image_ && !image_->IsEmpty() && !frameReached)
    session_ = std::make_unique<PaletteEditSession>(image_, -1);
  if (mode_ == PaletteMode::Transparent && image_ && !image_->IsEmpty() && frameReached) {
    session_ = std::make_unique<PaletteEditSession>(image_, FrameIndex);
    gif::TGIFSubImage* frame = image_->Images().GetFrame(FrameIndex);
    if (frame->Transparent() && frame->GraphicControlExtension() && session_->Count() > 0) {
      // Clamped to the last entry, so a transparent index past the table, for example 200 in a
      // 64-entry table, selects entry 63.
      SelectedIndex = std::min<int>(frame->GraphicControlExtension()->GetTransparentColorIndex(), session_->Count() - 1);
      PickedColor = session_->Copy().GetColor(SelectedIndex);
    }
  }
  // The widgets must exist before the picker can move and the spin fields can show a colour.
  Build();
  if (session_ && session_->Count() > 0) {
    if (mode_ == PaletteMode::Transparent) {
      PickedColor = session_->Copy().GetColor(SelectedIndex);
      MovePicker(SelectedIndex);
      SetSelectedColor(PickedColor);
    } else {
      MovePicker(0);
      SetSelectedColor(session_->Copy().GetColor(0));
    }
  }
  UpdateButtons();
}

TfrmPalette::~TfrmPalette() {
  // Leaving a field while the dialog goes must not reach the half-destroyed dialog.
  for (RgbSpin* spin : {udRed, udGreen, udBlue}) spin->Edit()->disconnect(this);
}

void TfrmPalette::Build() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(8, 8, 8, 8);
  main->setSpacing(8);
  lblCaption = new QLabel(PaletteLabel(mode_), this);
  lblCaption->setWordWrap(true);
  main->addWidget(lblCaption);
  bevTop = new QFrame(this);
  bevTop->setFrameShape(QFrame::HLine);
  bevTop->setFrameShadow(QFrame::Sunken);
  main->addWidget(bevTop);

  // The RGB panel.
  pnlRGB = new QWidget(this);
  auto* rgb = new QHBoxLayout(pnlRGB);
  rgb->setContentsMargins(0, 0, 0, 0);
  auto addSpin = [&](const char* label, RgbSpin*& spin, const char* name) {
    auto* caption = new QLabel(QString::fromLatin1(label), pnlRGB);
    rgb->addWidget(caption);
    spin = new RgbSpin(pnlRGB);
    caption->setBuddy(spin);
    spin->setObjectName(QString::fromLatin1(name));
    rgb->addWidget(spin);
    connect(spin, &RgbSpin::Stepped, this, Guarded(this, &TfrmPalette::ApplyRGB));
    // Typed values are handled on editingFinished and steps through Stepped, so both routes end in
    // ApplyRGB with Tag kept current.
    connect(spin->Edit(), &QLineEdit::editingFinished, this, Guarded([this, spin] { RgbEditExit(spin); }));
  };
  addSpin("&Red:", udRed, "udRed");
  addSpin("&Green:", udGreen, "udGreen");
  addSpin("&Blue:", udBlue, "udBlue");
  shpPreview = new QFrame(pnlRGB);
  shpPreview->setFrameShape(QFrame::Box);
  shpPreview->setFixedSize(40, 40);
  shpPreview->setAutoFillBackground(true);
  rgb->addWidget(shpPreview);
  rgb->addStretch();
  // In ColorValue mode the RGB panel is the whole dialog: no swatch box, no picker and no preview
  // are made, and the top bevel is hidden below.
  if (mode_ == PaletteMode::ColorValue) pnlRGB->setFixedHeight(72);

  btnColorAdd = new QPushButton(QStringLiteral("&Add"), this);
  btnColorDelete = new QPushButton(QStringLiteral("&Delete"), this);
  connect(btnColorAdd, &QPushButton::clicked, this, Guarded(this, &TfrmPalette::btnColorAddClick));
  connect(btnColorDelete, &QPushButton::clicked, this, Guarded(this, &TfrmPalette::btnColorDeleteClick));

  if (mode_ != PaletteMode::ColorValue) {
    auto* row = new QHBoxLayout;
    pbPalette = new SwatchBox(this, this);
    shpPicker = new QFrame(pbPalette);
    shpPicker->setFrameShape(QFrame::Box);
    shpPicker->setStyleSheet(QStringLiteral("QFrame { border: 2px solid black; background: transparent; }"));
    shpPicker->setGeometry(1, 1, kSwatchSize + 2, kSwatchSize + 2);
    // The picker sits on top of the swatches, so it must let mouse events through to the SwatchBox
    // under it. It is one pixel larger than a swatch on each side, so its border frames the
    // swatch.
    shpPicker->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(pbPalette, 0, Qt::AlignTop);
    if (mode_ == PaletteMode::Transparent) {
      sbPreview = new QScrollArea(this);
      sbPreview->setAlignment(Qt::AlignCenter);
      sbPreview->setMinimumSize(kSwatchBoxSide, kSwatchBoxSide);
      // The preview gets a null frame when there is no session or the index is out of range;
      // FramePreview then paints only the background.
      gif::TGIFSubImage* frame = session_ && FrameIndex >= 0 && FrameIndex < image_->Images().GetCount()
                                     ? image_->Images().GetFrame(FrameIndex)
                                     : nullptr;
      pbImage = new FramePreview(this, frame, sbPreview);
      sbPreview->setWidget(pbImage);
      row->addWidget(sbPreview, 1);
    }
    main->addLayout(row);
  } else {
    bevTop->hide();
  }
  main->addWidget(pnlRGB);
  // Edits in the pick mode would be thrown away and would shift the indices the caller reads.
  const bool editsTable = mode_ == PaletteMode::Global;
  auto* tableButtons = new QHBoxLayout;
  tableButtons->addWidget(btnColorAdd);
  tableButtons->addWidget(btnColorDelete);
  tableButtons->addStretch();
  main->addLayout(tableButtons);
  // The buttons are made in every mode but only shown in Global mode. pbPalette, which their
  // handlers repaint, exists in that mode.
  btnColorAdd->setVisible(editsTable);
  btnColorDelete->setVisible(editsTable);
  bevBottom = new QFrame(this);
  bevBottom->setFrameShape(QFrame::HLine);
  bevBottom->setFrameShadow(QFrame::Sunken);
  bevBottom->setVisible(mode_ == PaletteMode::Transparent);
  main->addWidget(bevBottom);
  buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, Guarded(this, &TfrmPalette::accept));
  connect(buttons, &QDialogButtonBox::rejected, this, Guarded(this, &TfrmPalette::reject));
  main->addWidget(buttons);
}

// showing_ makes ApplyRGB return at once while the three values are set, so showing a colour never
// writes it back into the table. Resetting the Tags means a later exit from an untouched field
// does not count as a change.
void TfrmPalette::ShowRgb(gif::TColor color) {
  showing_ = true;
  udRed->setValue(RedOf(color));
  udGreen->setValue(GreenOf(color));
  udBlue->setValue(BlueOf(color));
  udRed->Tag = udRed->value();
  udGreen->Tag = udGreen->value();
  udBlue->Tag = udBlue->value();
  showing_ = false;
}

void TfrmPalette::SetSelectedColor(gif::TColor color) {
  // Only the low 24 bits are kept. For example, 0x12345678 is stored as 0x345678.
  color_ = color & 0xFFFFFF;
  QPalette pal = shpPreview->palette();
  pal.setColor(QPalette::Window, ToQColor(color_));
  shpPreview->setPalette(pal);
  ShowRgb(color_);
}

void TfrmPalette::MovePicker(int index) {
  if (index < 0 || !shpPicker) return;
  shpPicker->move(SwatchPosition(index));
}

// Presets the selection for a caller. An index outside the table is ignored.
void TfrmPalette::StartAt(int index) {
  if (!session_ || index < 0 || index >= session_->Count()) return;
  SelectedIndex = index;
  // OK without a click answers what the picker shows.
  PickedColor = session_->Copy().GetColor(index);
  MovePicker(index);
  SetSelectedColor(PickedColor);
  if (pbImage) pbImage->update();
}

void TfrmPalette::ApplyRGB() {
  if (showing_) return;
  // The spin range reaches 999, so each channel is capped at 255 here. ApplyRGB also runs in
  // ColorValue mode, where color_ and Changed are all the caller gets.
  const gif::TColor c = MakeColor(std::min(udRed->value(), 255), std::min(udGreen->value(), 255),
                                  std::min(udBlue->value(), 255));
  color_ = c;
  QPalette pal = shpPreview->palette();
  pal.setColor(QPalette::Window, ToQColor(c));
  shpPreview->setPalette(pal);
  Changed = true;
  // The table is written and the swatches repainted only when the colour at the selection really
  // differs.
  if (session_ && SelectedIndex >= 0 && SelectedIndex < session_->Count() &&
      session_->Copy().GetColor(SelectedIndex) != c) {
    session_->SetColor(SelectedIndex, c);
    if (pbPalette) pbPalette->update();
  }
}

// A field left empty silently returns to its Tag. Text that is not a number, or a value above 255
// such as "300", shows an error and also returns to Tag. An accepted value that differs from Tag,
// such as 200 after 128, becomes the new Tag and runs ApplyRGB.
void TfrmPalette::RgbEditExit(RgbSpin* edit) {
  const QString text = edit->Edit()->text();
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value > 255) {
    if (!ok && text.trimmed().isEmpty()) {
      edit->setValue(edit->Tag);
      return;
    }
    ShowMessage(QStringLiteral("'%1' is not within the 0-255 range.").arg(text.trimmed()), MessageType::Error, kOk);
    edit->setValue(edit->Tag);
    return;
  }
  edit->setValue(value);
  if (value != edit->Tag) {
    edit->Tag = value;
    ApplyRGB();
  }
}

void TfrmPalette::UpdateButtons() {
  const int count = session_ ? session_->Count() : 0;
  // The table holds between 2 and 256 entries: Add stops at 256 and Delete needs more than 2 left.
  btnColorAdd->setEnabled(session_ && count < 256);
  btnColorDelete->setEnabled(session_ && count > 2);
}

void TfrmPalette::pbPaletteMouseDown(int x, int y) {
  if (!session_ || session_->Count() == 0) return;
  const int index = SwatchIndexAt(x, y, session_->Count());
  // A click between or beyond the swatches selects nothing, and Delete is disabled until a swatch
  // is picked again.
  if (index < 0) {
    btnColorDelete->setEnabled(false);
    return;
  }
  SelectedIndex = index;
  MovePicker(index);
  const gif::TColor c = session_->Copy().GetColor(index);
  SetSelectedColor(c);
  if (mode_ == PaletteMode::Transparent) Changed = true;
  btnColorDelete->setEnabled(session_->Count() > 2);
  // The preview is repainted so the newly picked colour drops out.
  PickedColor = c;
  if (pbImage) pbImage->update();
}

void TfrmPalette::pbImageMouseDown(int x, int y) {
  if (mode_ != PaletteMode::Transparent || !session_ || !pbImage || !pbImage->Frame()) return;
  gif::TGIFSubImage* frame = pbImage->Frame();
  // The pixel's own index: a table may hold the same colour twice.
  if (x < 0 || y < 0 || x >= frame->GetWidth() || y >= frame->GetHeight()) return;
  const int index = frame->GetPixel(x, y);
  if (index >= session_->Count()) return;
  SelectedIndex = index;
  PickedColor = session_->Copy().GetColor(index);
  Changed = true;
  MovePicker(index);
  SetSelectedColor(PickedColor);
  pbImage->update();
}

void TfrmPalette::btnColorAddClick() {
  if (!session_ || session_->Count() >= 256) {
    btnColorAdd->setEnabled(false);
    return;
  }
  // New entries start white and become the selection, so the spin fields can set their colour at
  // once.
  session_->AddColor(0xFFFFFF);
  SelectedIndex = session_->Count() - 1;
  MovePicker(SelectedIndex);
  SetSelectedColor(0xFFFFFF);
  pbPalette->update();
  Changed = true;
  UpdateButtons();
}

void TfrmPalette::btnColorDeleteClick() {
  if (!session_ || session_->Count() <= 2) {
    btnColorDelete->setEnabled(false);
    return;
  }
  // The session may refuse the deletion. If it does, the selection stays put and a message says
  // why.
  if (session_->Delete(SelectedIndex)) {
    pbPalette->update();
    // The selection moves to the entry before the removed one. Deleting entry 0 keeps index 0,
    // which now holds the former entry 1.
    SelectedIndex = std::max(0, SelectedIndex - 1);
    MovePicker(SelectedIndex);
    SetSelectedColor(session_->Copy().GetColor(SelectedIndex));
    Changed = true;
  } else {
    ShowMessage(QStringLiteral("This color is required by the image and cannot be removed."),
                MessageType::Information, kOk);
  }
  UpdateButtons();
}

void TfrmPalette::accept() {
  // Reads the spin values once more, so color_ matches what the fields show when OK is pressed.
  if (mode_ == PaletteMode::ColorValue) ApplyRGB();
  QDialog::accept();
}

}  // namespace movinta::editor::forms
