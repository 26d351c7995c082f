/*
 * Builds the Export Images dialog: a frame list with a preview of the current frame, format
 * buttons that switch between GIF, JPEG and BMP option panels, and a progress bar that stays
 * hidden until an export runs. The controls only hold the user's choices. CurrentSettings and
 * SelectedFrames read them when OK is pressed. done sends an accepted close through
 * FormCloseQuery, which asks for a base file name and asks once about existing numbered files. It
 * then writes the selected frames with ExportFrames while the bar counts them, and decides whether
 * the dialog may close. Both the preview and the export render from the shared working image
 * against the frame background colour from the settings.
 */
#include "editor/export_images_dialog.h"

#include "editor/event_loop/guarded.h"
#include "editor/help_commands.h"
#include "editor/model/settings.h"
#include "editor/model/string_tables.h"
#include "editor/widget_helpers.h"
#include "gif/qt/qimage_adapter.h"
#include "gif/render/compositor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace movinta::editor::forms {

namespace {
constexpr const char* kInstruction =
    "To export any or all the frames as individual image files simply select the from the list and choose the "
    "image format options, then press OK.";
constexpr const char* kExportFailed = "An error occurred exporting one or more images.";
constexpr const char* kReplaceAll = "%1 exists already, and it may not be the only one. Replace all?";

// Makes a radio button whose parent and layout are passed separately, so it can sit in a row
// layout inside a group box, as the Windows palette button does. name becomes the object name.
QRadioButton* Radio(const char* name, const char* text, QWidget* parent, QBoxLayout* layout) {
  auto* b = new QRadioButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  layout->addWidget(b);
  return b;
}

// Same pattern as Radio, for check boxes. The text may hold an ampersand mnemonic and a doubled &&
// for a literal ampersand.
QCheckBox* Check(const char* name, const char* text, QWidget* parent, QBoxLayout* layout) {
  auto* c = new QCheckBox(QString::fromUtf8(text), parent);
  c->setObjectName(QString::fromLatin1(name));
  layout->addWidget(c);
  return c;
}
}  // namespace

TfrmExporter::TfrmExporter(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmExporter"));
  setWindowTitle(QStringLiteral("Export Images"));
  InstallDialogHelp(*this, help_contexts::kExports);
  auto* root = new QVBoxLayout(this);
  auto* instruction = new QLabel(QString::fromUtf8(kInstruction), this);
  instruction->setWordWrap(true);
  root->addWidget(instruction);

  auto* body = new QHBoxLayout;
  root->addLayout(body, 1);
  lbExport = new QListWidget(this);
  lbExport->setObjectName(QStringLiteral("lbExport"));
  // Extended selection lets several frames be picked with Shift and Ctrl. SelectedFrames reads the
  // whole selection, while the preview follows only the current row.
  lbExport->setSelectionMode(QAbstractItemView::ExtendedSelection);
  body->addWidget(lbExport);
  // A click and a current-row change both refresh the preview, so moving through the list with the
  // keyboard also shows each frame.
  connect(lbExport, &QListWidget::itemClicked, this, Guarded([this] { lbExportClick(); }));
  connect(lbExport, &QListWidget::currentRowChanged, this, Guarded([this] { lbExportClick(); }));

  sbPreview = new QScrollArea(this);
  sbPreview->setObjectName(QStringLiteral("sbPreview"));
  sbPreview->setMinimumSize(160, 160);
  // The label is created without a parent; setWidget makes the scroll area take it over.
  imgPreview = new QLabel;
  imgPreview->setObjectName(QStringLiteral("imgPreview"));
  sbPreview->setWidget(imgPreview);
  sbPreview->setAlignment(Qt::AlignCenter);
  body->addWidget(sbPreview, 1);

  auto* options = new QVBoxLayout;
  body->addLayout(options);
  auto* formatBox = new QGroupBox(QStringLiteral("Export Image(s) as"), this);
  auto* formatLayout = new QVBoxLayout(formatBox);
  optGIF = Radio("optGIF", "&Gif Image (*.gif)", formatBox, formatLayout);
  optJpeg = Radio("optJpeg", "&Jpeg Image (*.jpg)", formatBox, formatLayout);
  optBitmap = Radio("optBitmap", "&Bitmap Image (*.bmp)", formatBox, formatLayout);
  optGIF->setChecked(true);
  options->addWidget(formatBox);
  // The ids 0, 1 and 2 are the tags optGIFClick maps to the GIF, JPEG and BMP panels.
  auto* formats = new QButtonGroup(this);
  formats->addButton(optGIF, 0);
  formats->addButton(optJpeg, 1);
  formats->addButton(optBitmap, 2);
  connect(formats, &QButtonGroup::idClicked, this, Guarded(this, &TfrmExporter::optGIFClick));

  // GIF options.
  pnlGIF = new QWidget(this);
  pnlGIF->setObjectName(QStringLiteral("pnlGIF"));
  auto* gifLayout = new QVBoxLayout(pnlGIF);
  auto* paletteBox = new QGroupBox(QStringLiteral("Color Palette"), pnlGIF);
  auto* paletteLayout = new QVBoxLayout(paletteBox);
  optGIFNetscape = Radio("optGIFNetscape", "&Netscape (216 colors)", paletteBox, paletteLayout);
  optGIFGray = Radio("optGIFGray", "G&rayscale (255 shades)", paletteBox, paletteLayout);
  optGIFMonochrome = Radio("optGIFMonochrome", "&Monochrome (b&&w)", paletteBox, paletteLayout);
  auto* windowsRow = new QHBoxLayout;
  paletteLayout->addLayout(windowsRow);
  optGIFWindows = Radio("optGIFWindows", "&Windows", paletteBox, windowsRow);
  cbGIFColors = new QComboBox(paletteBox);
  cbGIFColors->setObjectName(QStringLiteral("cbGIFColors"));
  // The list index, not the number shown, goes into the settings as GifColorsIndex: index 0 is 256
  // colours and index 5 is 8.
  cbGIFColors->addItems({QStringLiteral("256"), QStringLiteral("128"), QStringLiteral("64"), QStringLiteral("32"),
                         QStringLiteral("16"), QStringLiteral("8")});
  cbGIFColors->setCurrentIndex(0);
  windowsRow->addWidget(cbGIFColors);
  windowsRow->addWidget(new QLabel(QStringLiteral("(colors)"), paletteBox));
  optGIFWinSys20 = Radio("optGIFWinSys20", "Windows &System (20 colors)", paletteBox, paletteLayout);
  optGIFNetscape->setChecked(true);
  gifLayout->addWidget(paletteBox);
  chkGIFOptimized = Check("chkGIFOptimized", "&Optimized", pnlGIF, gifLayout);
  chkGIFOptimized->setChecked(true);
  auto* palettes = new QButtonGroup(this);
  // Ids follow the button order, so paletteTag_ runs from 0 for Netscape to 4 for the 20-colour
  // system palette.
  int tag = 0;
  for (QRadioButton* b : {optGIFNetscape, optGIFGray, optGIFMonochrome, optGIFWindows, optGIFWinSys20})
    palettes->addButton(b, tag++);
  connect(palettes, &QButtonGroup::idClicked, this, Guarded(this, &TfrmExporter::optGIFNetscapeClick));
  options->addWidget(pnlGIF);

  // JPEG options.
  pnlJPEG = new QWidget(this);
  pnlJPEG->setObjectName(QStringLiteral("pnlJPEG"));
  auto* jpegLayout = new QVBoxLayout(pnlJPEG);
  auto* qualityBox = new QGroupBox(QStringLiteral("&Compresson Quality"), pnlJPEG);
  auto* qualityLayout = new QGridLayout(qualityBox);
  trackbar = new QSlider(Qt::Horizontal, qualityBox);
  trackbar->setObjectName(QStringLiteral("trackbar"));
  // Five positions, 0 to 4, starting in the middle at 2. A page step of 1 makes a click beside the
  // handle move one position.
  trackbar->setRange(0, 4);
  trackbar->setValue(2);
  trackbar->setTickPosition(QSlider::TicksBelow);
  trackbar->setPageStep(1);
  qualityLayout->addWidget(trackbar, 0, 0, 1, 2);
  // Position 0 gives the best quality, so the left end says so.
  lblBest = new QLabel(QStringLiteral("Excellent"), qualityBox);
  lblWorst = new QLabel(QStringLiteral("Poor"), qualityBox);
  qualityLayout->addWidget(lblBest, 1, 0, Qt::AlignLeft);
  qualityLayout->addWidget(lblWorst, 1, 1, Qt::AlignRight);
  jpegLayout->addWidget(qualityBox);
  auto* performanceBox = new QGroupBox(QStringLiteral("Performance"), pnlJPEG);
  auto* performanceLayout = new QVBoxLayout(performanceBox);
  optJBestQuality = Radio("optJBestQuality", "Best &Quality", performanceBox, performanceLayout);
  optJSpdQuality = Radio("optJSpdQuality", "Best &Speed", performanceBox, performanceLayout);
  optJBestQuality->setChecked(true);
  jpegLayout->addWidget(performanceBox);
  auto* displayBox = new QGroupBox(QStringLiteral("Display"), pnlJPEG);
  auto* displayLayout = new QVBoxLayout(displayBox);
  chkJProgress = Check("chkJProgress", "&Progressive Display", displayBox, displayLayout);
  chkJSmooth = Check("chkJSmooth", "S&moothing", displayBox, displayLayout);
  chkJGrayscale = Check("chkJGrayscale", "G&rayscale", displayBox, displayLayout);
  connect(chkJProgress, &QCheckBox::clicked, this, Guarded(this, &TfrmExporter::chkJProgressClick));
  // Run once here so that the smoothing box starts disabled, matching the unchecked progressive
  // box.
  chkJProgressClick();
  jpegLayout->addWidget(displayBox);
  options->addWidget(pnlJPEG);

  // BMP options.
  pnlBitmap = new QWidget(this);
  pnlBitmap->setObjectName(QStringLiteral("pnlBitmap"));
  auto* bitmapLayout = new QVBoxLayout(pnlBitmap);
  chkBMono = Check("chkBMono", "&Monochrome (b&&w)", pnlBitmap, bitmapLayout);
  bitmapLayout->addStretch(1);
  options->addWidget(pnlBitmap);
  options->addStretch(1);
  // Only the GIF panel shows at start, in step with optGIF being checked above.
  optGIFClick(0);

  Progress = new QProgressBar(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  // Stays hidden until FormCloseQuery shows it for the length of an export.
  Progress->hide();
  root->addWidget(Progress);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept() ends in the overridden done, so OK runs the export before the dialog may close.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  root->addWidget(buttons);
}

void TfrmExporter::optGIFClick(int tag) {
  // formatTag_ only records the tag. CurrentSettings reads the format from the radio buttons
  // themselves.
  formatTag_ = tag;
  // For tags 0 to 2, exactly one of the three panels is visible.
  pnlGIF->setVisible(tag == 0);
  pnlJPEG->setVisible(tag == 1);
  pnlBitmap->setVisible(tag == 2);
}

// Records the clicked palette button's id, which CurrentSettings passes on as GifPalette.
void TfrmExporter::optGIFNetscapeClick(int tag) { paletteTag_ = tag; }

void TfrmExporter::chkJProgressClick() {
  // Smoothing is offered only with progressive display. Unchecking progressive also clears
  // smoothing, so it cannot stay set while disabled.
  if (chkJProgress->isChecked()) {
    chkJSmooth->setEnabled(true);
  } else {
    chkJSmooth->setChecked(false);
    chkJSmooth->setEnabled(false);
  }
}

void TfrmExporter::lbExportClick() {
  // The list row serves as the frame index, because the list has one line per frame in frame
  // order. -1 means there is no current row.
  const int row = lbExport->currentRow();
  if (row < 0) return;
  SetRedraw(sbPreview, true);
  try {
    TGIFImage& image = *SharedImage();
    // A new compositor renders the screen for frame row against the configured background colour,
    // and the result becomes the label's pixmap.
    gif::TGIFCompositor screen(image, Settings().FrameBackColor);
    // Word wrap is off for a picture and on for an error text, so each branch sets it.
    imgPreview->setWordWrap(false);
    imgPreview->setPixmap(QPixmap::fromImage(gif::qt::ToQImage(screen.Render(row))));
  } catch (const std::exception& e) {
    // The preview says why the frame cannot be drawn (a screen too large for the memory, say).
    imgPreview->setWordWrap(true);
    imgPreview->setText(QString::fromLocal8Bit(e.what()));
  }
  // The label takes the size of its new contents before it is centred; otherwise the scroll area
  // would keep the size of the previous picture.
  imgPreview->adjustSize();
  SetRedraw(sbPreview, false);
  CenterInScrollBox(sbPreview, imgPreview);
}

ExportSettings TfrmExporter::CurrentSettings() const {
  ExportSettings s;
  // The format comes from the checked radio button: JPEG gives 1, BMP gives 2, and anything else,
  // including GIF, gives 0.
  s.Format = static_cast<ExportFormat>(optJpeg->isChecked() ? 1 : optBitmap->isChecked() ? 2 : 0);
  s.GifPalette = paletteTag_;
  s.GifColorsIndex = cbGIFColors->currentIndex();
  s.GifOptimized = chkGIFOptimized->isChecked();
  s.JpegTrack = trackbar->value();
  s.JpegBestQuality = optJBestQuality->isChecked();
  s.JpegProgressive = chkJProgress->isChecked();
  s.JpegGrayscale = chkJGrayscale->isChecked();
  s.BmpMonochrome = chkBMono->isChecked();
  return s;
}

std::vector<int> TfrmExporter::SelectedFrames() const {
  std::vector<int> frames;
  // Walks the list from the top, so the result is ascending with no duplicates. It is empty when
  // nothing is selected.
  for (int i = 0; i < lbExport->count(); ++i)
    if (lbExport->item(i)->isSelected()) frames.push_back(i);
  return frames;
}

bool TfrmExporter::FormCloseQuery() {
  const std::vector<int> frames = SelectedFrames();
  // With nothing selected, the dialog closes without writing anything.
  if (frames.empty()) return true;
  // A zero width or height stops the export with an error and keeps the form open.
  if (const TGIFImage& image = *SharedImage(); image.GetWidth() == 0 || image.GetHeight() == 0) {
    ShowMessage(Tr(texts::kNoPictureSize).arg(image.GetWidth()).arg(image.GetHeight()), MessageType::Error, kOk);
    return false;
  }
  const ExportSettings settings = CurrentSettings();
  IFileChooser* chooser = FileChooser();
  // Without a chooser there is no file name, and returning false keeps the form open.
  if (!chooser) return false;
  // The suffix and filter follow the chosen format, and the save dialog starts in StartFolder.
  SaveRequest request{QString(), StartFolder, ExportSuffix(settings.Format), ExportFilter(settings.Format)};
  // The chosen name is never written itself, only the numbered names made from it: those are the
  // files asked about, here, once.
  request.AskToReplace = false;
  const std::optional<QString> chosen = chooser->ChooseSave(request);
  // Cancelling the save dialog, or giving an empty name, keeps the form open so the selection can
  // be changed or the export tried again.
  if (!chosen || chosen->isEmpty()) return false;

  // One name per selected frame, built from the chosen name and the format.
  const QStringList names = ExportFileNames(*chosen, frames, settings.Format);
  // Only the first existing name is asked about. Yes replaces it and every other existing file; No
  // keeps the form open and writes nothing.
  for (const QString& name : names) {
    if (!QFileInfo::exists(name)) continue;
    if (ShowMessage(QString::fromUtf8(kReplaceAll).arg(name), MessageType::Confirmation, kYesNo) != mrYes) return false;
    break;
  }

  bool ok = true;
  QString refused;
  {
    // The busy scope ends with this block, before any message is shown.
    BusyScope busy;
    // The bar runs from 0 to the number of selected frames, and ExportFrames reports the count
    // done through the callback: after 3 of 8 frames it reads 3 of 8.
    Progress->setRange(0, static_cast<int>(frames.size()));
    Progress->setValue(0);
    Progress->show();
    try {
      ok = ExportFrames(*SharedImage(), frames, *chosen, settings, Settings().FrameBackColor,
                        [this](int done) { Progress->setValue(done); });
    } catch (const std::exception& e) {
      // A thrown error is kept as text and shown once the bar is hidden. ok keeps its initial true
      // in that case, so only the error message appears.
      refused = QString::fromLocal8Bit(e.what());
    }
    Progress->hide();
  }
  if (!refused.isEmpty())
    ShowMessage(refused, MessageType::Error, kOk);
  else if (!ok)
    ShowMessage(QString::fromUtf8(kExportFailed), MessageType::Information, kOk);
  // Returns true even after an error or a partial failure, so the dialog closes once its message
  // has been shown.
  return true;
}

void TfrmExporter::done(int result) {
  // Only an accepted close is checked; Cancel and Escape go straight to QDialog::done. Returning
  // without calling it keeps the dialog open.
  if (result == QDialog::Accepted && !FormCloseQuery()) return;
  QDialog::done(result);
}

}  // namespace movinta::editor::forms
