/*
 * Holds the frame inspector's logic that needs no widgets: what kind each property row is, its
 * caption and hint, how typed text is checked, how undo captions are worded, the palette grid's
 * geometry, where the drop-down list goes, and where the window is stored in the settings. A value
 * the user types is first normalised by CheckInspectorValue, then ApplyInspectorValue maps the row
 * to a FrameValue and calls ChangeFrameValue with the caption from InspectorUndoCaption. Shown
 * turns the model's EditResult into the reload and show-again flags the window acts on. Comments
 * are found by CommentPlaces, which scans every frame's extensions; ListComments numbers them and
 * reads their text through CommentTextAt.
 */
#include "editor/forms/inspector_logic.h"

#include "editor/forms/palette_logic.h"
#include "editor/model/undo_captions.h"
#include "editor/model/settings.h"
#include "editor/model/string_tables.h"
#include "editor/model/text_helpers.h"

#include <cmath>

namespace movinta::editor::forms {

using gif::TGIFCommentExtension;
using gif::TGIFGraphicControlExtension;
using gif::TGIFImage;
using gif::TGIFSubImage;

namespace {
constexpr const char* kAccepted = "Accepted values for this field are: ";
// Indexed directly by row number, so its order must follow the row constants; InspectorRowHint
// reads it only after ValidRow.
constexpr const char* kRowHints[kInspectorRowCount] = {
    "Group lists general frame settings",
    "Displays the frame image height. (Read-only)",
    "Displays the frame image width. (Read-only)",
    "Sets left position of the image from the left of the frame.",
    "Sets top of the image from the top of the frame.",
    "Group lists the frame display options",
    "Sets the interlacing of the frame image.",
    "Displays the transparent color of the frame image.",
    "Indicates whether the frame uses a local palette.",
    "Group lists the animation options",
    "Sets the frame delay time in milliseconds (1/100th sec).",
    "Sets the frame drawing method in relation to the other frames."};

bool ValidRow(int row) { return row >= 0 && row < kInspectorRowCount; }
}  // namespace

// Rows outside the known set count as ReadOnly, so CheckInspectorValue passes them through
// unchanged and ApplyInspectorValue ignores them.
RowKind InspectorRowKind(int row) {
  switch (row) {
    case rowDimensions: case rowDisplay: case rowPlaying: return RowKind::Header;
    case rowHeight: case rowWidth: return RowKind::ReadOnly;
    case rowLeft: case rowTop: case rowDelay: return RowKind::Number;
    case rowInterlaced: case rowTransparent: case rowLocalPalette: return RowKind::YesNo;
    case rowDisposal: return RowKind::Disposal;
    default: return RowKind::ReadOnly;
  }
}

QString InspectorRowCaption(int row) {
  return ValidRow(row) ? Tr(kInspectorRows[static_cast<std::size_t>(row)]) : QString();
}

QString InspectorRowHint(int row) { return ValidRow(row) ? Tr(kRowHints[row]) : QString(); }

QString InspectorTabHint(int tab) {
  switch (tab) {
    case 0: return QStringLiteral("Displays the current frames properties");
    case 1: return QStringLiteral("Displays the current frame palette. Double-click a color swatch to edit.");
    case 2: return QStringLiteral("Displays the current animation comments");
  }
  return {};
}

// A header row cannot hold a value, so selecting one moves to the row just below it (rowDisplay
// gives rowDisplay + 1); all other rows come back unchanged.
int SelectableRow(int row) { return InspectorRowKind(row) == RowKind::Header && ValidRow(row) ? row + 1 : row; }

bool RowHasDropDown(int row) {
  const RowKind k = InspectorRowKind(row);
  return ValidRow(row) && (k == RowKind::YesNo || k == RowKind::Disposal);
}

// The Yes and No items are not translated, but the disposal names go through Tr; both match the
// spellings CheckInspectorValue accepts for their kind.
QStringList DropDownItems(int row) {
  if (!RowHasDropDown(row)) return {};
  if (InspectorRowKind(row) == RowKind::YesNo) return {QStringLiteral("Yes"), QStringLiteral("No")};
  QStringList names;
  for (const char* n : kDisposalNames) names << Tr(n);
  return names;
}

// Left and Top are bounded by the frame's size; every other number row, such as the delay, is
// capped at 65535.
int NumberRowMaximum(int row, int frameWidth, int frameHeight) {
  if (row == rowLeft) return MaxFrameLeft(frameWidth);
  if (row == rowTop) return MaxFrameTop(frameHeight);
  return 65535;
}

// Returns Ok with the value in its normal spelling, or a Message naming the accepted values;
// read-only and header rows always pass.
ValueCheck CheckInspectorValue(int row, const QString& text, int frameWidth, int frameHeight) {
  ValueCheck out;
  switch (InspectorRowKind(row)) {
    case RowKind::Header:
    case RowKind::ReadOnly:
      out.Ok = true;
      out.Value = text;
      return out;
    case RowKind::Number: {
      if (!IsNumberText(text)) {
        out.Message = QStringLiteral("This field requires a number value.");
        return out;
      }
      bool ok = false;
      // Spaces are removed before conversion, and QString::number writes the result back, so an
      // accepted "007" is stored as "7".
      const qlonglong value = RemoveSpaces(text).toLongLong(&ok);
      const int maximum = NumberRowMaximum(row, frameWidth, frameHeight);
      // A failed conversion (for example a number too large for qlonglong) gets the same range
      // message as a value above the maximum: a delay of "70000" gives "0 to 65535.".
      if (!ok || value > maximum) {
        out.Message = Tr(kAccepted) + QStringLiteral("0 to %1.").arg(maximum);
        return out;
      }
      out.Ok = true;
      out.Value = QString::number(value);
      return out;
    }
    case RowKind::YesNo: {
      // Yes/True and No/False are matched case-insensitively after trimming and always stored as
      // "Yes" or "No".
      const QString t = text.trimmed();
      if (t.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0 ||
          t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        out.Value = QStringLiteral("Yes");
      else if (t.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0 ||
               t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        out.Value = QStringLiteral("No");
      else {
        out.Message = QStringLiteral("%1Yes, No or True or False.").arg(Tr(kAccepted));
        return out;
      }
      out.Ok = true;
      return out;
    }
    case RowKind::Disposal: {
      // The comparison is against the translated names, and the stored Value takes the table's own
      // spelling, not the typed case.
      for (const char* n : kDisposalNames)
        if (text.trimmed().compare(Tr(n), Qt::CaseInsensitive) == 0) {
          out.Ok = true;
          out.Value = Tr(n);
          return out;
        }
      out.Message = QStringLiteral("%1%2, %3, %4, %5")
                        .arg(Tr(kAccepted), Tr(kDisposalNames[0]), Tr(kDisposalNames[1]), Tr(kDisposalNames[2]),
                             Tr(kDisposalNames[3]));
      return out;
    }
  }
  return out;
}

// The wording depends on the row and on whether the new value reads as yes: interlacing turned on
// uses the bare row caption, and clearing transparency has a caption of its own.
QString InspectorUndoCaption(int row, const QString& value) {
  const QString caption = InspectorRowCaption(row);
  const bool yes = IsYesText(value);
  switch (row) {
    case rowInterlaced: return yes ? caption : undo_captions::Caption(undo_captions::kNonValue, caption);
    case rowTransparent:
      return yes ? undo_captions::Caption(undo_captions::kMakeValue, caption) : Tr(undo_captions::kRemoveTransparency);
    case rowLocalPalette:
      return undo_captions::Caption(yes ? undo_captions::kAddValue : undo_captions::kRemoveValue, caption);
    default: return undo_captions::Caption(undo_captions::kChangeValue, caption);
  }
}

// Rows is the whole part of the square root of count and Columns rounds the division up, so 256
// colours give 16 by 16 and 10 colours give 3 rows of 4, leaving two empty cells. With count 0 the
// struct's own defaults stand for Rows and Columns.
PaletteGridLayout LayoutPaletteGrid(int count, int clientWidth, int clientHeight) {
  PaletteGridLayout l;
  if (count > 0) {
    l.Rows = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(count))));
    l.Columns = (count + l.Rows - 1) / l.Rows;
  }
  l.ColumnWidth = clientWidth / l.Columns;
  l.RowHeight = clientHeight / l.Rows;
  return l;
}

// Cells run row by row; a cell past the last colour gives -1, so with 10 colours in 4 columns,
// column 2 of row 2 (index 10) gives -1.
int PaletteCellIndex(const PaletteGridLayout& layout, int column, int row, int count) {
  if (column < 0 || row < 0 || column >= layout.Columns || row >= layout.Rows) return -1;
  const int index = column + row * layout.Columns;
  return index < count ? index : -1;
}

QString ColorLabelText(int count, gif::TColor color) {
  return QStringLiteral("%1 Colors - R: %2, G: %3, B: %4")
      .arg(count)
      .arg(RedOf(color))
      .arg(GreenOf(color))
      .arg(BlueOf(color));
}

// The list opens 8 pixels above the cell; if its bottom, less two rows, would pass the grid's
// client height, it goes above the cell instead. With rowHeight 16, 4 items (height 66) and
// cellTop 200 in a 220-high grid, 200 + 66 - 32 = 234 > 220, so top becomes 200 - 66 - 16 - 8 =
// 110.
QRect PlaceDropDown(int cellLeft, int cellTop, int valueColumnWidth, int rowHeight, int items,
                    int gridClientHeight) {
  const int height = items * rowHeight + 2;
  int top = cellTop - 8;
  if (cellTop + height - 2 * rowHeight > gridClientHeight) top = cellTop - height - rowHeight - 8;
  return QRect(cellLeft + 1, top, valueColumnWidth + 1, height);
}

QRect LoadInspectorPlacement(const SettingsStore& store, const QRect& mainWindow) {
  const QString section = QString::fromLatin1(sections::kFormInspector);
  const int width = ReadRegInt(store, section, QStringLiteral("Width"), 220);
  const int height = ReadRegInt(store, section, QStringLiteral("Height"), 430);
  const int top = ReadRegInt(store, section, QStringLiteral("Top"), mainWindow.top() + 50);
  // Width is read first because the default left depends on it: the window's right edge then sits
  // 10 pixels past the main window's right edge.
  const int left =
      ReadRegInt(store, section, QStringLiteral("Left"), mainWindow.left() + mainWindow.width() - width + 10);
  return QRect(left, top, width, height);
}

void SaveInspectorPlacement(SettingsStore& store, const QRect& geometry, bool visible) {
  const QString section = QString::fromLatin1(sections::kFormInspector);
  WriteRegInt(store, section, QStringLiteral("Top"), geometry.top());
  WriteRegInt(store, section, QStringLiteral("Left"), geometry.left());
  WriteRegInt(store, section, QStringLiteral("Height"), geometry.height());
  WriteRegInt(store, section, QStringLiteral("Width"), geometry.width());
  // Visible is written here but LoadInspectorPlacement does not read it.
  WriteRegInt(store, section, QStringLiteral("Visible"), visible ? 1 : 0);
}

// ---- Edits

QString InspectorValueText(TGIFSubImage& frame, int row) {
  // kBooleanTexts holds the "no" text at index 0 and the "yes" text at index 1.
  auto yesNo = [](bool b) { return Tr(kBooleanTexts[b ? 1 : 0]); };
  TGIFGraphicControlExtension* gce = frame.GraphicControlExtension();
  switch (row) {
    case rowHeight: return QString::number(frame.GetHeight());
    case rowWidth: return QString::number(frame.GetWidth());
    case rowLeft: return QString::number(frame.GetLeft());
    case rowTop: return QString::number(frame.GetTop());
    case rowInterlaced: return yesNo(frame.GetInterlaced());
    case rowTransparent: return yesNo(frame.Transparent());
    // The local palette row reads Yes whenever the frame's own colour map has any entries.
    case rowLocalPalette: return yesNo(frame.ColorMap().GetCount() > 0);
    case rowDelay: return QString::number(gce ? gce->GetDelay() : 0);
    case rowDisposal:
      // The disposal is left blank when the frame has no control block or a zero delay; masking
      // with 3 folds every code onto one of the four names.
      return gce && gce->GetDelay() != 0 ? Tr(kDisposalNames[gce->GetDisposal() & 3]) : QString();
    default: return {};
  }
}

namespace {
// The inspector's view of a change the model made: a local table just made needs the document
// loaded again, and every applied change but interlacing shows in the frame.
InspectorEdit Shown(const EditResult& result, bool reload, bool showFrame) {
  InspectorEdit out;
  out.Outcome = result.Outcome;
  out.Message = result.Message;
  // The flags are only set when the change was applied, so a refused or failed edit neither
  // reloads nor redraws.
  if (out.Outcome == EditOutcome::Applied) {
    out.ReloadNeeded = reload;
    out.ShowFrameAgain = showFrame;
  }
  return out;
}
}  // namespace

InspectorEdit ApplyInspectorValue(TMDIChild& document, TGIFImage& image, int frameIndex, int row,
                                  const QString& value) {
  const RowKind kind = InspectorRowKind(row);
  // Rows with nothing to edit, and a frame index with no frame, give a default InspectorEdit
  // without touching the document.
  if (kind == RowKind::Header || kind == RowKind::ReadOnly) return {};
  TGIFSubImage* frame = FrameAt(image, frameIndex);
  if (!frame) return {};
  // Read only: a frame without a control block gets one from the edit that sets a value in it.
  const TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
  const bool yes = IsYesText(value);
  FrameValue which = FrameValue::Left;
  // Left, Top and Delay use the text as a number; the yes/no rows replace it with 1 or 0 below.
  int number = value.toInt();
  switch (row) {
    case rowLeft: which = FrameValue::Left; break;
    case rowTop: which = FrameValue::Top; break;
    case rowInterlaced: which = FrameValue::Interlaced; number = yes ? 1 : 0; break;
    case rowTransparent: which = FrameValue::Transparent; number = yes ? 1 : 0; break;
    case rowLocalPalette: which = FrameValue::LocalTable; number = yes ? 1 : 0; break;
    case rowDelay: which = FrameValue::Delay; break;
    case rowDisposal:
      which = FrameValue::Disposal;
      number = -1;
      // Maps the translated name back to its code from 0 to 3.
      for (int d = 0; d < 4; ++d)
        if (value == Tr(kDisposalNames[static_cast<std::size_t>(d)])) number = d;
      // The row names the four disposals the format defines: a reserved code shows as the one it
      // ends in, and choosing that name again changes nothing.
      if (number == (gce ? gce->GetDisposal() & 3 : 0)) return {};
      break;
    default: return {};
  }
  const EditResult result =
      ChangeFrameValue(document, image, frameIndex, which, number, InspectorUndoCaption(row, value));
  // Only turning a local palette on needs the document reloaded; interlacing is the one applied
  // change not shown again.
  return Shown(result, row == rowLocalPalette && yes, row != rowInterlaced);
}

// A new local table always asks for a reload, like the Local Palette row set to Yes.
InspectorEdit AddLocalPalette(TMDIChild& document, TGIFImage& image, int frameIndex) {
  return Shown(ChangeFrameValue(document, image, frameIndex, FrameValue::LocalTable, 1,
                                undo_captions::Caption(undo_captions::kAddValue, undo_captions::kLocalPalette)),
               true, true);
}

// The colour edits change an existing local table, so the frame is shown again without reloading
// the document.
InspectorEdit AddLocalColor(TMDIChild& document, TGIFImage& image, int frameIndex, gif::TColor color) {
  return Shown(AddLocalTableColor(document, image, frameIndex, color, Tr(undo_captions::kAddColorPaletteEntry)),
               false, true);
}

InspectorEdit ChangeLocalColor(TMDIChild& document, TGIFImage& image, int frameIndex, int index, gif::TColor color) {
  return Shown(ChangeLocalTableColor(document, image, frameIndex, index, color,
                                     Tr(undo_captions::kChangeColorPaletteEntry)),
               false, true);
}

InspectorEdit DeleteLocalColor(TMDIChild& document, TGIFImage& image, int frameIndex, int index) {
  return Shown(DeleteLocalTableColor(document, image, frameIndex, index, Tr(undo_captions::kDeleteColorPaletteEntry)),
               false, true);
}

// ---- Comments

std::vector<CommentItem> ListComments(TGIFImage& image) {
  // Comments are numbered from 1 in scan order, frame by frame and then by place in the frame's
  // extension list: comments at frame 0 extension 2 and frame 3 extension 0 become "Comment 1" and
  // "Comment 2".
  std::vector<CommentItem> items;
  for (const CommentPlace& place : CommentPlaces(image))
    items.push_back({QStringLiteral("Comment %1").arg(items.size() + 1), place.Frame, place.Extension,
                     CommentTextAt(image, place)});
  return items;
}

// A place records the frame index and the index within that frame's own extension list;
// dynamic_cast skips every extension that is not a comment.
std::vector<CommentPlace> CommentPlaces(TGIFImage& image) {
  std::vector<CommentPlace> places;
  for (int f = 0; f < image.Images().GetCount(); ++f) {
    TGIFSubImage* frame = image.Images().GetFrame(f);
    for (int e = 0; e < frame->Extensions().GetCount(); ++e)
      if (dynamic_cast<TGIFCommentExtension*>(frame->Extensions().GetExtension(e))) places.push_back({f, e});
  }
  return places;
}

// Both indices are checked and the extension's type is tested again, so a place kept from an
// earlier scan that no longer fits gives empty text instead of reading out of range.
QString CommentTextAt(TGIFImage& image, const CommentPlace& place) {
  if (place.Frame < 0 || place.Frame >= image.Images().GetCount()) return {};
  gif::TGIFExtensionList& list = image.Images().GetFrame(place.Frame)->Extensions();
  if (place.Extension < 0 || place.Extension >= list.GetCount()) return {};
  auto* comment = dynamic_cast<TGIFCommentExtension*>(list.GetExtension(place.Extension));
  return comment ? CommentText(*comment) : QString();
}

}  // namespace movinta::editor::forms
