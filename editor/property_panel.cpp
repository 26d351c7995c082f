/*
 * Builds the two-page property strip and routes its edits to the shared TFrameEditing model. Typed
 * delay and loop values go to the model as typed input, which the model applies through the
 * single-shot timerInput_ that it starts and stops itself through PendingTimer; disposal picks and
 * loop radio clicks apply at once. ShowFrameProperties and SetLoopControls write the model's state
 * back into the controls behind signal blockers and SetQuietly, so showing a frame never reads as
 * an edit. The frame combo's last entry stands for the whole selection and is reported as -1.
 */
#include "editor/property_panel.h"

#include "editor/event_loop/guarded.h"
#include "editor/model/string_tables.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace movinta::editor {

TPropertyPanel::TPropertyPanel(TFrameEditing& editing, QWidget* parent) : QTabWidget(parent), editing_(editing) {
  setObjectName(QStringLiteral("tabFrames"));
  pnlFrame_ = new QWidget;
  pnlFrame_->setObjectName(QStringLiteral("pnlFrame"));
  auto* frameLayout = new QHBoxLayout(pnlFrame_);
  // One low row of controls each page: the room goes to the documents and the strip.
  frameLayout->setContentsMargins(6, 3, 6, 3);
  cbFrames = new QComboBox;
  cbFrames->setObjectName(QStringLiteral("cbFrames"));
  // Filled once a document opens: the combo follows its items, not its first, empty, showing.
  cbFrames->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  txtDelay = new QSpinBox;
  txtDelay->setObjectName(QStringLiteral("txtDelay"));
  // Both spin boxes take 0 to 65535, the range of an unsigned 16-bit value; in the loop field
  // LoopTyped turns 0 into forever.
  txtDelay->setRange(0, 65535);
  cbDisposal = new QComboBox;
  cbDisposal->setObjectName(QStringLiteral("cbDisposal"));
  // The combo index is the disposal value itself: ShowFrameProperties selects it with GetDisposal,
  // and the activated index goes straight to ApplyDisposalToSelection.
  for (const char* name : kDisposalNames) cbDisposal->addItem(Tr(name));
  frameLayout->addWidget(cbFrames);
  frameLayout->addWidget(new QLabel(tr("Delay:")));
  frameLayout->addWidget(txtDelay);
  frameLayout->addWidget(new QLabel(tr("Disposal:")));
  frameLayout->addWidget(cbDisposal);
  frameLayout->addStretch();
  addTab(pnlFrame_, tr("Frame"));

  pnlAnimation_ = new QWidget;
  pnlAnimation_->setObjectName(QStringLiteral("pnlAnimation"));
  auto* animLayout = new QHBoxLayout(pnlAnimation_);
  animLayout->setContentsMargins(6, 3, 6, 3);
  optLoopInfinite = new QRadioButton(tr("Play &Forever"));
  optLoopInfinite->setChecked(true);
  optLoopTimes = new QRadioButton(tr("&Play"));
  txtLoop = new QSpinBox;
  txtLoop->setObjectName(QStringLiteral("txtLoop"));
  txtLoop->setRange(0, 65535);
  txtLoop->setValue(1);
  shpTransColor = new QFrame;
  shpTransColor->setObjectName(QStringLiteral("shpTransColor"));
  shpTransColor->setFixedSize(24, 18);
  shpTransColor->setFrameShape(QFrame::Box);
  shpTransColor->setAutoFillBackground(true);
  btnTransColor = new QPushButton(tr("&Select"));
  animLayout->addWidget(optLoopInfinite);
  animLayout->addWidget(optLoopTimes);
  animLayout->addWidget(txtLoop);
  animLayout->addWidget(new QLabel(tr("Time(s)")));
  animLayout->addSpacing(16);
  animLayout->addWidget(new QLabel(tr("Transparent color:")));
  animLayout->addWidget(shpTransColor);
  animLayout->addWidget(btnTransColor);
  animLayout->addStretch();
  addTab(pnlAnimation_, tr("Animation"));

  // Each start restarts the 150 ms count, so a burst of keystrokes is applied once, 150 ms after
  // the last of them.
  timerInput_.setSingleShot(true);
  timerInput_.setInterval(150);
  connect(&timerInput_, &QTimer::timeout, this, Guarded([this] { editing_.ApplyPendingInput(); }));
  // The model may outlive the panel while a window closes.
  editing_.PendingTimer = [panel = QPointer<TPropertyPanel>(this)](bool on) {
    // The QPointer turns null once the panel is destroyed, which makes the callback do nothing
    // instead of reaching a freed timer.
    if (!panel) return;
    if (on)
      panel->timerInput_.start();
    else
      panel->timerInput_.stop();
  };

  // The panel sees these fields' shortcut events before they do; see eventFilter.
  for (QSpinBox* typed : {txtDelay, txtLoop}) typed->installEventFilter(this);
  connect(txtDelay, &QSpinBox::valueChanged, this, Guarded([this](int value) {
    // quiet_ keeps values the panel sets itself from reaching the model as typing.
    if (!quiet_) editing_.TypeDelay(value);
  }));
  // activated fires only for a pick by the user, not for the setCurrentIndex calls in
  // ShowFrameProperties.
  connect(cbDisposal, &QComboBox::activated, this, Guarded([this](int index) { editing_.ApplyDisposalToSelection(index); }));
  connect(txtLoop, &QSpinBox::valueChanged, this, Guarded([this](int value) { LoopTyped(value); }));
  connect(optLoopInfinite, &QRadioButton::clicked, this, Guarded([this] { LoopRadioClicked(); }));
  connect(optLoopTimes, &QRadioButton::clicked, this, Guarded([this] { LoopRadioClicked(); }));
  connect(btnTransColor, &QPushButton::clicked, this, Guarded([this] { TransColorClicked(); }));
  connect(cbFrames, &QComboBox::activated, this, Guarded([this](int index) {
    // ShowFrameProperties always appends Select All last, so with 4 items index 3 emits -1 and
    // indexes 0 to 2 pass through.
    emit frameChosen(index == cbFrames->count() - 1 ? -1 : index);
  }));
}

TPropertyPanel::~TPropertyPanel() = default;

bool TPropertyPanel::eventFilter(QObject* watched, QEvent* event) {
  // A value typed here is the document's once applied: the editor's Undo shortcut then takes back
  // that change, as the toolbar's Undo does, instead of the field taking back its own text and so
  // typing the old value anew. While the value still waits, the field's own undo is the one meant.
  if (event->type() == QEvent::ShortcutOverride && (watched == txtDelay || watched == txtLoop) &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo) && !editing_.InputPending()) {
    // Ignoring the override hands the key to the window's Undo shortcut; returning true keeps the
    // spin box from seeing it.
    event->ignore();
    return true;
  }
  return QTabWidget::eventFilter(watched, event);
}

// The blocker ends in its own scope before quiet_ is cleared, so the change this setValue makes
// reaches no handler.
void TPropertyPanel::SetQuietly(QSpinBox* edit, int value) {
  quiet_ = true;
  {
    const QSignalBlocker block(edit);
    edit->setValue(value);
  }
  quiet_ = false;
}

void TPropertyPanel::LoopRadioClicked() {
  // A typed value still waiting is applied first, so it lands before the loop change and not after
  // it.
  editing_.ApplyPendingInput();
  editing_.ApplyLoopChange(optLoopInfinite->isChecked(), txtLoop->value());
}

void TPropertyPanel::LoopTyped(int value) {
  if (quiet_) return;
  if (value == 0) {
    // Zero plays means forever.
    SetQuietly(txtLoop, 1);
    optLoopInfinite->setChecked(true);
    // Example: typing 0 leaves the field at 1, checks Play Forever and applies
    // ApplyLoopChange(true, 1).
    LoopRadioClicked();
    return;
  }
  // Typing a count selects counted mode without going through LoopRadioClicked; the count itself
  // goes to the model as typed input.
  if (!optLoopTimes->isChecked()) optLoopTimes->setChecked(true);
  editing_.TypeLoop(false, value);
}

void TPropertyPanel::ShowTransColor(gif::TColor color, int index) {
  transColor_ = color;
  transIndex_ = index;
  QPalette pal = shpTransColor->palette();
  // The low byte becomes red, the next green and the third blue.
  pal.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  shpTransColor->setPalette(pal);
}

void TPropertyPanel::TransColorClicked() {
  // Without a MakeTransparent callback the button does nothing; a cancelled or refused pick leaves
  // the swatch unchanged.
  if (!MakeTransparent) return;
  if (std::optional<PickedColor> picked = MakeTransparent({transColor_, transIndex_}))
    ShowTransColor(picked->Color, picked->Index);
}

void TPropertyPanel::SetLoopControls(int count) {
  // The model settles the count; the controls then show what LoopCount reports, not count itself.
  editing_.SetLoopControls(count);
  const int loop = editing_.LoopCount();
  const QSignalBlocker a(optLoopInfinite), b(optLoopTimes);
  // With a loop count of 0 Play Forever is checked and txtLoop keeps whatever it showed before.
  if (loop != 0) {
    optLoopTimes->setChecked(true);
    SetQuietly(txtLoop, loop);
  } else {
    optLoopInfinite->setChecked(true);
  }
}

void TPropertyPanel::SetControlsEnabled(bool enabled) {
  // Only the pages are disabled; the tab bar itself stays usable.
  pnlFrame_->setEnabled(enabled);
  pnlAnimation_->setEnabled(enabled);
}

void TPropertyPanel::ShowFrameProperties(int index, bool allSelected) {
  TGIFImage& image = *SharedImage();
  // An index outside the frame list leaves every control as it was.
  if (index < 0 || index >= image.Images().GetCount()) return;
  TGIFSubImage& frame = *image.Images().GetFrame(index);
  gif::TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  const int delay = gce ? gce->GetDelay() : 0;
  {
    const QSignalBlocker block(cbDisposal);
    // -1 clears the combo's selection, shown when the frame has no extension or a zero delay.
    cbDisposal->setCurrentIndex(delay != 0 && gce ? gce->GetDisposal() : -1);
  }
  SetQuietly(txtDelay, delay);
  // A frame without an extension keeps the transparent colour shown before.
  if (gce) ShowTransColor(gce->GetTransparentColor(), gce->GetTransparentColorIndex());
  {
    const QSignalBlocker block(cbFrames);
    // Rebuilt behind the blocker, so clearing and refilling send no index changes.
    cbFrames->clear();
    for (int i = 0; i < image.Images().GetCount(); ++i) {
      TGIFSubImage& f = *image.Images().GetFrame(i);
      // Empty frames get no entry in the chooser.
      if (f.IsEmpty()) continue;
      cbFrames->addItem(QStringLiteral("%1 %2: [%3 x %4]").arg(tr("Frame")).arg(i).arg(f.GetHeight()).arg(f.GetWidth()));
    }
    cbFrames->addItem(tr("Select All"));
    cbFrames->setCurrentIndex(allSelected ? cbFrames->count() - 1 : index);
  }
  // -1 goes on to the model's SetLoopControls, after which the loop controls show the model's
  // LoopCount.
  SetLoopControls(-1);
}

}  // namespace movinta::editor
