/*
 * Adds a frame-rate and JPEG-quality panel to a save dialog for SWF output. TUpDown is a pair of
 * arrow buttons bound to a line edit: it keeps a clamped position, writes it into the edit, and
 * steps it from its buttons or from the edit's Up and Down keys. TSaveFlashDialog sets the filter
 * and default extension before the form exists. When the form reports itself initialized, it
 * builds the panel below the file-type row and grows the form to fit. Typing in either edit pushes
 * the number into its up-down, and ReadResults keeps both positions for reading after the panel is
 * gone.
 */
#include "editor/forms/save_flash_dialog.h"

#include "editor/forms/forced_extension_save.h"

#include "editor/event_loop/guarded.h"
#include "editor/model/flash_export.h"
#include "editor/model/string_tables.h"

#include <QDir>
#include <QFileInfo>
#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace movinta::editor::forms {

// Both arrows auto-repeat while held and never take focus, so the keyboard stays in the bound
// edit.
TUpDown::TUpDown(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(up_, &QToolButton::clicked, this, Guarded([this] { Step(1); }));
  connect(down_, &QToolButton::clicked, this, Guarded([this] { Step(-1); }));
}

// Rebinding moves the key filter from the old edit to the new one. A null edit leaves the up-down
// unbound.
void TUpDown::SetAssociate(QLineEdit* edit) {
  if (associate_) associate_->removeEventFilter(this);
  associate_ = edit;
  associateObject_ = edit;
  if (edit) edit->installEventFilter(this);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  // Compared as a plain object: the edit may be half destroyed when its last events pass.
  if (event->type() == QEvent::KeyPress && watched == static_cast<QObject*>(associateObject_)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Up and Down in the bound edit step the position and are consumed, so the edit never sees
    // them.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TUpDown::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  // Changing the range reclamps the current position and rewrites the edit to match.
  SetPosition(position_);
}

void TUpDown::SetPosition(int value) {
  position_ = std::clamp(value, minimum_, maximum_);
  const QString text = QString::number(position_);
  // The edit is written only when its text differs, which ends the round trip with NumberChange.
  // Typing 150 into quality clamps to 100, the text becomes 100, textChanged calls back with 100,
  // and since the text already matches, nothing more is written.
  if (associate_ && associate_->text() != text) associate_->setText(text);
}

void TUpDown::resizeEvent(QResizeEvent*) {
  // The lower arrow takes the odd pixel: at height 21 the up arrow gets 10 and the down arrow 11.
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

namespace {

// The panel's pixel sizes are minimums: each control grows to its text in the user's font.
QLineEdit* NumberEdit(QWidget* parent, const char* name, int maxLength, const char* text) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setMaxLength(maxLength);
  // The width fits maxLength zeros in the edit's own font plus 12, and is never under 25.
  const int digits = edit->fontMetrics().horizontalAdvance(QString(maxLength, QLatin1Char('0')));
  edit->setFixedWidth(std::max(25, digits + 12));
  edit->setMinimumHeight(21);
  // Digits only: anything else typed is dropped.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setText(QLatin1String(text));
  return edit;
}

TUpDown* UpDown(QWidget* parent, const char* name, QLineEdit* edit, int maximum, int position) {
  auto* ud = new TUpDown(parent);
  ud->setObjectName(QLatin1String(name));
  // The width is three quarters of the style's scroll bar width, at least 12.
  ud->setFixedWidth(std::max(12, parent->style()->pixelMetric(QStyle::PM_ScrollBarExtent) * 3 / 4));
  ud->setMinimumHeight(21);
  ud->SetAssociate(edit);
  // The range is always 1 to maximum, and the position set next is clamped to it and written into
  // the edit.
  ud->SetRange(1, maximum);
  ud->SetPosition(position);
  return ud;
}

QLabel* Label(QWidget* parent, const char* name, int width, const char* caption, QWidget* buddy = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QLatin1String(name));
  label->setMinimumSize(width, 13);
  // With a buddy, the label's & shortcut moves focus to the edit.
  if (buddy) label->setBuddy(buddy);
  return label;
}

// An edit with its up-down right beside it.
QHBoxLayout* Spinner(QLineEdit* edit, TUpDown* ud) {
  auto* row = new QHBoxLayout;
  // Zero spacing joins the edit to its arrows, and the stretch keeps the pair at the left.
  row->setSpacing(0);
  row->addWidget(edit);
  row->addWidget(ud);
  row->addStretch(1);
  return row;
}

}  // namespace

TSaveFlashDialog::TSaveFlashDialog() {
  SetOptions(kOptions);
  // Set before the form exists: changing the types of a running form resets the typed name.
  SetFilter(Tr(texts::kFlashFilter));
  SetFilterIndex(1);
  DefaultExt = QStringLiteral("swf");
  // DialogInitialized needs Form(), so the panel is built only from this callback.
  OnInitialized = Guarded([this](ptshell::TPTDialog*) { DialogInitialized(); });
}

// While the panel exists, the up-downs give the live values. Otherwise the values saved by
// ReadResults are returned.
int TSaveFlashDialog::FrameRate() const { return udFlashFrameRate ? udFlashFrameRate->Position() : frameRate_; }
int TSaveFlashDialog::JpegQuality() const { return udFlashJpgQuality ? udFlashJpgQuality->Position() : jpegQuality_; }

ptshell::TPTFrmOpenDlg* TSaveFlashDialog::CreateForm() { return new TForcedExtensionSaveForm(QStringLiteral(".swf")); }

void TSaveFlashDialog::ReadResults(ptshell::TPTFrmOpenDlg* form) {
  TPTSaveDlg::ReadResults(form);
  // After the base results are read, both positions are stored so FrameRate and JpegQuality can
  // still answer without the panel.
  frameRate_ = FrameRate();
  jpegQuality_ = JpegQuality();
}

void TSaveFlashDialog::DialogInitialized() {
  ptshell::TPTFrmOpenDlg* form = Form();
  if (!form) return;
  form->setWindowTitle(Tr(texts::kFlashCaption));
  CreateFlashPanel(form);
  CreateFlashControls();
}

void TSaveFlashDialog::CreateFlashPanel(ptshell::TPTFrmOpenDlg* form) {
  QWidget* host = form->Panel1;
  pnlFlash = new QWidget(host);
  pnlFlash->setObjectName(QStringLiteral("pnlFlash"));
  // The panel starts 8 pixels below the file-type row; bottom() is the row's last pixel, so +1
  // reaches the next one. It spans the host's width and is 70 pixels tall.
  pnlFlash->setGeometry(0, form->FilesOfTypeTxt->geometry().bottom() + 1 + 8, host->width(), 70);
}

void TSaveFlashDialog::CreateFlashControls() {
  Bevel2 = new QFrame(pnlFlash);
  Bevel2->setObjectName(QStringLiteral("Bevel2"));
  Bevel2->setMinimumSize(257, 57);
  Bevel2->setFrameShape(QFrame::Box);
  Bevel2->setFrameShadow(QFrame::Sunken);
  txtFlashFrameRate = NumberEdit(Bevel2, "txtFlashFrameRate", 2, "10");
  udFlashFrameRate = UpDown(Bevel2, "udFlashFrameRate", txtFlashFrameRate, 30, 10);
  txtFlashJpgQuality = NumberEdit(Bevel2, "txtFlashJpgQuality", 3, "90");
  udFlashJpgQuality = UpDown(Bevel2, "udFlashJpgQuality", txtFlashJpgQuality, 100, 90);
  Label6 = Label(Bevel2, "Label6", 88, "&Frame Rate (1..30)", txtFlashFrameRate);
  Label7 = Label(Bevel2, "Label7", 97, "&Jpeg Quality (1..100)", txtFlashJpgQuality);
  // The title sits on the frame's top edge, over its line.
  Label8 = Label(pnlFlash, "Label8", 36, "Options");
  Label8->setAutoFillBackground(true);
  Label8->resize(Label8->sizeHint().expandedTo(Label8->minimumSize()));
  Label8->move(16, 0);
  // The frame starts at half the title's height plus one, at least 8, so the title straddles its
  // top line. A 16-pixel title gives 9, and the grid's top margin of 16 - 9 + 2 = 9 keeps the
  // controls below the title.
  const int bevelTop = std::max(8, Label8->height() / 2 + 1);
  auto* grid = new QGridLayout(Bevel2);
  grid->setContentsMargins(7, std::max(7, Label8->height() - bevelTop + 2), 8, 8);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(3);
  grid->setColumnMinimumWidth(0, 120 - 16);
  grid->addWidget(Label6, 0, 0);
  grid->addWidget(Label7, 0, 1);
  grid->addLayout(Spinner(txtFlashFrameRate, udFlashFrameRate), 1, 0);
  grid->addLayout(Spinner(txtFlashJpgQuality, udFlashJpgQuality), 1, 1);
  auto* panel = new QVBoxLayout(pnlFlash);
  panel->setContentsMargins(8, bevelTop, 8, 5);
  panel->addWidget(Bevel2, 0, Qt::AlignLeft | Qt::AlignTop);
  Label8->raise();
  // Tab order inside the panel: rate, its up-down, quality, its up-down.
  QWidget::setTabOrder(txtFlashFrameRate, txtFlashJpgQuality);
  // Each edit's textChanged feeds its up-down. The edit is the connection's context, so the link
  // ends with the edit.
  for (QLineEdit* edit : {txtFlashFrameRate.data(), txtFlashJpgQuality.data()})
    QObject::connect(edit, &QLineEdit::textChanged, edit, Guarded([this, edit] { NumberChange(edit); }));
  // Widgets added under a form that is already shown stay hidden until they are shown explicitly.
  for (QWidget* w : pnlFlash->findChildren<QWidget*>()) w->show();

  // The form grows by the panel's height, at least the 70 pixels it was drawn with.
  ptshell::TPTFrmOpenDlg* form = Form();
  QWidget* host = form->Panel1;
  // A panel hint of 60 still grows the form by 70, and a hint wider than the host widens the panel
  // past it.
  const int height = std::max(70, panel->totalSizeHint().height());
  const int width = std::max(host->width(), panel->totalSizeHint().width());
  pnlFlash->resize(width, height);
  host->setMinimumHeight(std::max(host->minimumHeight(), pnlFlash->y() + height));
  form->resize(form->width(), form->height() + height);
  if (form->minimumHeight() > 0) form->setMinimumHeight(form->minimumHeight() + height);
  pnlFlash->show();
}

void TSaveFlashDialog::NumberChange(QLineEdit* edit) {
  // Empty or unparsable text leaves the up-down as it is. The quality edit updates the quality
  // up-down, and any other edit updates the frame-rate one.
  if (!edit || edit->text().isEmpty()) return;
  bool ok = false;
  const int value = edit->text().toInt(&ok);
  if (!ok) return;
  TUpDown* ud = edit == txtFlashJpgQuality ? udFlashJpgQuality.data() : udFlashFrameRate.data();
  if (ud) ud->SetPosition(value);
}

QString TSaveFlashDialog::SwfName(const QString& typed, const QString& folder) {
  // The typed name and folder go to NameWithExtension together with .swf.
  return NameWithExtension(typed, folder, QStringLiteral(".swf"));
}

}  // namespace movinta::editor::forms
