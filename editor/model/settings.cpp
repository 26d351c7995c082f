/*
 * Loads and saves the main window's settings through a SettingsStore and keeps one process-wide
 * SettingsRecord that other code reads. LoadSettings starts from the caller's current values and
 * overlays each stored key, falling back to those values or to fixed defaults. SaveSettings writes
 * the values back and rebuilds the MRU and Favorites sections from scratch. ApplyOptions writes
 * the options dialog's choices into both the store and the record, and returns what the window
 * must redo: toolbar style, row height and thumbnail size. Load and save must use the same section
 * and key spellings, "ThumbailSize" included.
 */
#include "editor/model/settings.h"

#include <QDir>

namespace movinta::editor {

namespace {
const QString S(const char* s) { return QString::fromLatin1(s); }

// The caller's own default (the sample pictures shipped with the program) wins over the folder
// below the program file.
QString ImagesFolder(const QString& preset, const QString& programFolder) {
  return preset.isEmpty() ? QDir(programFolder).filePath(QStringLiteral("Images")) : preset;
}
}  // namespace

SettingsRecord& Settings() {
  // A function-local static, built on the first call and shared by every caller after that.
  static SettingsRecord record;
  return record;
}

QString ToolbarSection(int tag) {
  // Tags 0 to 2 give paths below the toolbars section, e.g. tag 1 gives kToolbars + "\\Frame"; any
  // other tag gives an empty string.
  static const char* const names[] = {"\\Standard", "\\Frame", "\\Animation"};
  if (tag < 0 || tag > 2) return {};
  return S(sections::kToolbars) + S(names[tag]);
}

// Reads the settings section through ReadSettingInt rather than a store that is passed in.
int SettingsInt(const char* name, int defaultValue) {
  return ReadSettingInt(S(sections::kSettings), S(name), defaultValue);
}

int ControlBarRowSize(bool flat) { return flat ? 26 : 28; }

MainWindowSettings LoadSettings(SettingsStore& store, const MainWindowSettings& current,
                                const QString& programFolder) {
  MainWindowSettings v = current;
  const QString main = S(sections::kFormMain);
  // Any stored state other than "Normal", including an unknown one, counts as maximized, and
  // position and size then keep their current values.
  const QString state = ReadRegString(store, main, S("WindowState"), S("Normal"));
  if (state == QLatin1String("Normal")) {
    v.State = WindowShow::Normal;
    v.Top = ReadRegInt(store, main, S("Top"), current.Top);
    v.Left = ReadRegInt(store, main, S("Left"), current.Left);
    v.Height = ReadRegInt(store, main, S("Height"), current.Height);
    v.Width = ReadRegInt(store, main, S("Width"), current.Width);
  } else {
    v.State = WindowShow::Maximized;
  }

  const QString inspector = S(sections::kFormInspector);
  v.InspectorVisible = ReadRegInt(store, inspector, S("Visible"), 1) != 0;
  // Only a stored 1 counts. It hides the inspector for this load, and the flag is reset to 0 at
  // once, so the next start goes by Visible again; loading therefore writes to the store.
  v.InspectorHiddenOnce = ReadRegInt(store, inspector, S("HideOnce"), 0) == 1;
  if (v.InspectorHiddenOnce) {
    v.InspectorVisible = false;
    WriteRegInt(store, inspector, S("HideOnce"), 0);
  }

  const QString settings = S(sections::kSettings);
  // These keys fall back to fixed defaults rather than to the current values.
  v.FrameSize = ReadRegInt(store, settings, S("FrameSize"), 160);
  v.FrameWindowHeight = ReadRegInt(store, settings, S("FrameWindowHeight"), current.FrameWindowHeight);
  // When the caller's own InitialDir is empty, the default is the Images folder below
  // programFolder.
  v.InitialDir = ReadRegString(store, settings, S("InitialDir"), ImagesFolder(current.InitialDir, programFolder));
  v.DefaultDelay = ReadRegInt(store, settings, S("DefaultDelay"), 100);
  v.DefaultNSLoop = ReadRegInt(store, settings, S("DefaultNSLoop"), 0);
  v.SyncOpenDialog = ReadRegInt(store, settings, S("SyncOpenDialog"), 0) != 0;
  v.NoOpenDlgPreview = ReadRegInt(store, settings, S("NoOpenDlgPreview"), 0) != 0;
  // The int is cast back to 32 bits, keeping the bit pattern of a colour stored as a signed value.
  v.FrameTransparentColor =
      static_cast<std::uint32_t>(ReadRegInt(store, settings, S("FrameTransparentColor"), 0xFFFFFF));
  v.DisplayAnimation = ReadRegInt(store, settings, S("DisplayAnimation"), 1);
  v.Warnings = ReadRegInt(store, settings, S("Warnings"), 0);

  const QString thumbs = S(sections::kThumbNails);
  v.ThumbDirectory = ReadRegString(store, thumbs, S("Directory"), ImagesFolder(current.ThumbDirectory, programFolder));
  v.FilterType = ReadRegInt(store, thumbs, S("FilterType"), 19);
  v.ThumbnailSize = ReadRegInt(store, thumbs, S("ThumbailSize"), current.ThumbnailSize);

  v.NormalStyle = ReadRegInt(store, S(sections::kToolbars), S("NormalStyle"), 0) != 0;
  // Each toolbar falls back to its own current placement.
  for (int tag = 0; tag < 3; ++tag) {
    const QString section = ToolbarSection(tag);
    ToolbarPlacement& t = v.Toolbars[static_cast<std::size_t>(tag)];
    const ToolbarPlacement& c = current.Toolbars[static_cast<std::size_t>(tag)];
    t.Left = ReadRegInt(store, section, S("Left"), c.Left);
    t.Top = ReadRegInt(store, section, S("Top"), c.Top);
    t.Visible = ReadRegInt(store, section, S("Visible"), c.Visible ? 1 : 0) != 0;
  }

  v.RecentFiles.clear();
  // MRU0 to MRU9 are read and empty or missing ones are skipped, so gaps close up: MRU0 "a", no
  // MRU1 and MRU2 "b" give ["a", "b"].
  for (int i = 0; i < 10; ++i) {
    const QString name = ReadRegString(store, S(sections::kMRU), QStringLiteral("MRU%1").arg(i), QString());
    if (!name.isEmpty()) v.RecentFiles.append(name);
  }
  v.Favorites.clear();
  // Reading stops at the first missing key, so MRU0 and MRU2 without MRU1 give only MRU0; a key
  // that exists but is empty is skipped without stopping.
  for (int i = 0;; ++i) {
    const QString key = QStringLiteral("MRU%1").arg(i);
    if (!store.valueExists(S(sections::kFavorites), key)) break;
    const QString name = ReadRegString(store, S(sections::kFavorites), key, QString());
    if (!name.isEmpty()) v.Favorites.append(name);
  }
  return v;
}

void SaveSettings(SettingsStore& store, const MainWindowSettings& v, const QString& programFolder) {
  const QString main = S(sections::kFormMain);
  // A state that is neither Normal nor Maximized writes no window keys.
  if (v.State == WindowShow::Normal) {
    WriteRegString(store, main, S("WindowState"), S("Normal"));
    WriteRegInt(store, main, S("Top"), v.Top);
    WriteRegInt(store, main, S("Left"), v.Left);
    WriteRegInt(store, main, S("Height"), v.Height);
    WriteRegInt(store, main, S("Width"), v.Width);
  } else if (v.State == WindowShow::Maximized) {
    WriteRegString(store, main, S("WindowState"), S("Maximized"));
  }

  const QString settings = S(sections::kSettings);
  WriteRegInt(store, settings, S("FrameSize"), v.FrameSize);
  WriteRegString(store, settings, S("InitialDir"), v.InitialDir);
  QString install = programFolder;
  // The stored InstallDir always ends in "/".
  if (!install.endsWith(QLatin1Char('/'))) install += QLatin1Char('/');
  WriteRegString(store, settings, S("InstallDir"), install);
  // ClipDefault and ClipFrame are written back with their stored values, or 0 and 1 when absent,
  // so the keys exist after a save without changing.
  WriteRegInt(store, settings, S("ClipDefault"), ReadRegInt(store, settings, S("ClipDefault"), 0));
  WriteRegInt(store, settings, S("ClipFrame"), ReadRegInt(store, settings, S("ClipFrame"), 1));
  WriteRegInt(store, settings, S("DefaultDelay"), v.DefaultDelay);
  WriteRegInt(store, settings, S("DefaultNSLoop"), v.DefaultNSLoop);
  WriteRegInt(store, S(sections::kToolbars), S("NormalStyle"), v.NormalStyle ? 1 : 0);
  for (int tag = 0; tag < 3; ++tag) {
    const QString section = ToolbarSection(tag);
    const ToolbarPlacement& t = v.Toolbars[static_cast<std::size_t>(tag)];
    WriteRegInt(store, section, S("Left"), t.Left);
    WriteRegInt(store, section, S("Top"), t.Top);
    WriteRegInt(store, section, S("Visible"), t.Visible ? 1 : 0);
  }

  const QString thumbs = S(sections::kThumbNails);
  WriteRegString(store, thumbs, S("Directory"), v.ThumbDirectory);
  WriteRegInt(store, thumbs, S("FilterType"), v.FilterType);
  WriteRegInt(store, thumbs, S("ThumbailSize"), v.ThumbnailSize);

  // The section is erased so that entries beyond the list's length do not linger; at most 10 are
  // written.
  store.eraseSection(S(sections::kMRU));
  for (int i = 0; i < v.RecentFiles.size() && i < 10; ++i)
    WriteRegString(store, S(sections::kMRU), QStringLiteral("MRU%1").arg(i), v.RecentFiles[i]);
  StoreFavorites(store, v.Favorites);
}

void StoreFavorites(SettingsStore& store, const QStringList& favorites) {
  // Erased even when the list is empty, so that removing the last favourite sticks.
  store.eraseSection(S(sections::kFavorites));
  for (int i = 0; i < favorites.size(); ++i)
    WriteRegString(store, S(sections::kFavorites), QStringLiteral("MRU%1").arg(i), favorites[i]);
  store.flush();
}

void TakeIntoRecord(const MainWindowSettings& v, SettingsRecord& r) {
  // These are narrowing casts, e.g. a delay of 70000 becomes 4464 as a 16-bit value and a frame
  // size of 300 becomes 44.
  r.DefaultDelay = static_cast<std::uint16_t>(v.DefaultDelay);
  r.DefaultNSLoop = static_cast<std::uint16_t>(v.DefaultNSLoop);
  r.SyncOpenDialog = v.SyncOpenDialog;
  r.NoOpenDlgPreview = v.NoOpenDlgPreview;
  r.FrameSize = static_cast<std::uint8_t>(v.FrameSize);
  r.FilterType = static_cast<std::uint8_t>(v.FilterType);
  r.FrameBackColor = v.FrameTransparentColor;
  r.ThumbDirectory = v.ThumbDirectory;
}

OptionsOutcome ApplyOptions(SettingsStore& store, const OptionsChoice& o, SettingsRecord& record,
                            bool toolbarsFlat, int thumbnailSize) {
  OptionsOutcome out;
  out.ToolbarsFlat = toolbarsFlat;
  out.RowSize = ControlBarRowSize(toolbarsFlat);
  out.ThumbnailSize = thumbnailSize;
  const QString settings = S(sections::kSettings);

  // Written only when the stored truth value differs from the choice.
  if ((ReadRegInt(store, settings, S("ClipDefault"), 0) != 0) != o.ClipDefault)
    WriteRegInt(store, settings, S("ClipDefault"), o.ClipDefault ? 1 : 0);
  if ((ReadRegInt(store, settings, S("ClipFrame"), 1) != 0) != o.ClipFrame)
    WriteRegInt(store, settings, S("ClipFrame"), o.ClipFrame ? 1 : 0);

  record.DefaultDelay = static_cast<std::uint16_t>(o.Delay);
  WriteRegInt(store, settings, S("DefaultDelay"), record.DefaultDelay);
  record.DefaultNSLoop = static_cast<std::uint16_t>(o.Loop);
  WriteRegInt(store, settings, S("DefaultNSLoop"), record.DefaultNSLoop);
  // MaxUndo is always written and is not kept in the record.
  WriteRegInt(store, settings, S("MaxUndo"), o.MaxUndo);

  if ((ReadRegInt(store, settings, S("DisplayAnimation"), 1) != 0) != o.Animation)
    WriteRegInt(store, settings, S("DisplayAnimation"), o.Animation ? 1 : 0);

  if (record.SyncOpenDialog != o.Explorer) {
    record.SyncOpenDialog = o.Explorer;
    WriteRegInt(store, settings, S("SyncOpenDialog"), o.Explorer ? 1 : 0);
  }
  if (record.NoOpenDlgPreview != o.NoOpenPreview) {
    record.NoOpenDlgPreview = o.NoOpenPreview;
    WriteRegInt(store, settings, S("NoOpenDlgPreview"), o.NoOpenPreview ? 1 : 0);
  }

  // Flat toolbars mean !RegularButtons. The key is written and the change flagged only when the
  // style changes, and the row size follows: 26 flat, 28 otherwise.
  if (!o.RegularButtons != toolbarsFlat) {
    WriteRegInt(store, S(sections::kToolbars), S("NormalStyle"), o.RegularButtons ? 1 : 0);
    out.ToolbarsChanged = true;
    out.ToolbarsFlat = !o.RegularButtons;
    out.RowSize = ControlBarRowSize(out.ToolbarsFlat);
  }

  if ((ReadRegInt(store, settings, S("AutoLoadStartUp"), 1) != 0) != o.AutoLoad)
    WriteRegInt(store, settings, S("AutoLoadStartUp"), o.AutoLoad ? 1 : 0);

  // Rewritten only when a positive value is already stored, as 6 or 7 depending on DropDefault.
  if (ReadRegInt(store, settings, S("DropImageDefault"), 0) > 0)
    WriteRegInt(store, settings, S("DropImageDefault"), o.DropDefault ? 6 : 7);

  // Combo index 18 is stored as filter type 19, and FilterComboIndex maps it back; other indices
  // pass through unchanged.
  record.FilterType = static_cast<std::uint8_t>(o.FilterIndex == 18 ? 19 : o.FilterIndex);
  WriteRegInt(store, S(sections::kThumbNails), S("FilterType"), record.FilterType);

  if (o.ThumbSize != thumbnailSize) {
    WriteRegInt(store, S(sections::kThumbNails), S("ThumbailSize"), o.ThumbSize);
    out.ThumbnailsResized = true;
    out.ThumbnailSize = o.ThumbSize;
  }

  // Compared against the record, so the store and the record change together.
  if (o.TransColor != record.FrameBackColor) {
    WriteRegInt(store, settings, S("FrameTransparentColor"), static_cast<int>(o.TransColor));
    record.FrameBackColor = o.TransColor;
  }
  store.flush();
  return out;
}

void RememberDropChoice(SettingsStore& store, int result) {
  // Every other result is stored, and a positive one later lets ApplyOptions rewrite the key.
  if (result == 2) return;  // Cancel
  WriteRegInt(store, S(sections::kSettings), S("DropImageDefault"), result);
  store.flush();
}

int FilterComboIndex(int filterType) { return filterType == 19 ? 18 : filterType; }

}  // namespace movinta::editor
