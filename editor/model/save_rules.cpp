/*
 * Functions behind saving and exporting that keep no state: folder rules checked against the file
 * system, the HTML page text, frame file names and the JPEG quality scale. Folders are compared
 * only after CleanFolder makes them absolute and normalised.
 */
#include "editor/model/save_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <array>

namespace movinta::editor {

namespace {
// cleanPath resolves ".." and drops a trailing slash, so "a/b/../b/" and "a/b" compare equal as
// strings.
QString CleanFolder(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }
}  // namespace

QString SampleFolderSavePath(const QString& fileName, const QString& sampleFolder, const QString& workingFolder,
                             const std::function<int(int)>& random) {
  const QFileInfo file(fileName);
  // Only a file directly in the sample folder is redirected; a file in a subfolder keeps its own
  // path.
  if (sampleFolder.isEmpty() || CleanFolder(file.absolutePath()) != CleanFolder(sampleFolder)) return fileName;
  if (workingFolder.isEmpty() || !QFileInfo(workingFolder).isDir()) return QString();
  const QDir working(workingFolder);
  const QString target = working.filePath(file.fileName());
  if (!QFileInfo::exists(target)) return target;
  // The stem comes from completeBaseName and ".gif" is always appended, e.g. "pic.v2.gif" becomes
  // "pic.v2" and then "pic.v237.gif".
  const QString stem = working.filePath(file.completeBaseName());
  auto numbered = [&stem](int n) { return stem + QString::number(n) + QStringLiteral(".gif"); };
  // An injected random value is clamped to 0..99, e.g. 42 tries "pic42.gif" first.
  const int first = random ? std::clamp(random(100), 0, 99) : static_cast<int>(QRandomGenerator::global()->bounded(100));
  if (!QFileInfo::exists(numbered(first))) return numbered(first);
  // Counting from 0 returns the lowest free number; the loop runs until one is free.
  for (int n = 0;; ++n)
    if (!QFileInfo::exists(numbered(n))) return numbered(n);
}

QString HtmlPageText(const QString& imageName, int width, int height) {
  // The name is percent-encoded as UTF-8 before escaping, e.g. "my pic.gif" becomes
  // "my%20pic.gif".
  const QString source = QString::fromLatin1(QUrl::toPercentEncoding(imageName)).toHtmlEscaped();
  const std::array<QString, 9> lines = {
      QStringLiteral("<HTML>"),
      QStringLiteral("<HEAD>"),
      QStringLiteral("  <META NAME=\"GENERATOR\" CONTENT=\"GIF Movinta - by Larkspur Software\">"),
      QStringLiteral("  <TITLE></TITLE>"),
      QStringLiteral("</HEAD>"),
      QString(),
      QStringLiteral("<BODY BGCOLOR=\"#FFFFFF\">"),
      QStringLiteral("<IMG SRC=\"%1\" ALT=\"Animated Image\" HEIGHT=\"%2\" WIDTH=\"%3\">").arg(source).arg(height).arg(width),
      QStringLiteral("</BODY></HTML>"),
  };
  QString text;
  // Every line ends in CR LF, the last one included, and the empty sixth entry gives a blank line.
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

namespace {
// The suffixes of the exporter's formats, each with the format it names.
int ExportFormatOfSuffix(const QString& suffix) {
  // jpg and jpeg share format 1, so a typed "x.jpeg" is kept when formatSuffix is "jpg".
  static const std::pair<const char*, int> kSuffixes[] = {{"gif", 0}, {"jpg", 1}, {"jpeg", 1}, {"bmp", 2}};
  for (const auto& [name, format] : kSuffixes)
    if (suffix.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return format;
  return -1;
}
}  // namespace

QString NumberedExportName(const QString& chosen, int frame, const QString& formatSuffix) {
  const QString number = QStringLiteral("ZQ1") + QString::number(frame);
  const QString suffix = QFileInfo(chosen).suffix();
  const int typed = suffix.isEmpty() ? -1 : ExportFormatOfSuffix(suffix);
  // Only a recognised suffix and its dot are cut off; "x.png" stays whole as the base.
  const QString base = typed >= 0 ? chosen.left(chosen.size() - suffix.size() - 1) : chosen;
  // The chosen format's own suffix stays as typed; another format's gives way to it.
  if (typed >= 0 && typed == ExportFormatOfSuffix(formatSuffix)) return base + number + QLatin1Char('.') + suffix;
  QString name = base;
  // A trailing dot is dropped, e.g. "x." with frame 3 and "bmp" gives "xZQ13.bmp".
  if (name.endsWith(QLatin1Char('.'))) name.chop(1);
  return name + number + QLatin1Char('.') + formatSuffix;
}

QString SaveStartFolder(const QString& folder, const QString& documentFile) {
  auto writable = [](const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isWritable();
  };
  if (writable(folder)) return folder;
  if (!documentFile.isEmpty() && writable(QFileInfo(documentFile).absolutePath()))
    return QFileInfo(documentFile).absolutePath();
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // An empty Pictures location fails writable, so the home folder is used.
  return writable(pictures) ? pictures : QDir::homePath();
}

QString SaveAsStartFolder(const QString& documentFile, const QString& lastChosen, const QString& sampleFolder) {
  if (!documentFile.isEmpty()) {
    const QFileInfo folder(QFileInfo(documentFile).absolutePath());
    const bool sample = !sampleFolder.isEmpty() && CleanFolder(folder.absoluteFilePath()) == CleanFolder(sampleFolder);
    if (!sample && folder.isDir() && folder.isWritable()) return folder.absoluteFilePath();
  }
  // An empty document name makes SaveStartFolder skip its document-folder step.
  return SaveStartFolder(lastChosen, QString());
}

int JpegQualityForTrack(int position) {
  static constexpr std::array<int, 5> kQuality = {100, 75, 50, 25, 1};
  // The position is clamped, so -3 gives 100 and 9 gives 1.
  return kQuality[static_cast<std::size_t>(std::clamp(position, 0, 4))];
}

}  // namespace movinta::editor
