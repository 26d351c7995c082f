// FFmpeg's own GIF of noise over a test pattern with a full-statistics palette: an animation whose
// frames compress badly and whose colours a merge of palettes cannot keep, made by a peer encoder.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace bench {

// Writes it to path; false when FFmpeg is not there or fails.
inline bool MakeFfmpegNoise(const QString& path, int frames, int width, int height) {
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty()) return false;
  const QString source = QStringLiteral("testsrc2=size=%1x%2:rate=25,trim=end_frame=%3,noise=alls=25:allf=t")
                             .arg(width)
                             .arg(height)
                             .arg(frames);
  const QString filter = QStringLiteral("split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a");
  QProcess p;
  p.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                   QStringLiteral("-filter_complex"), filter, path});
  return p.waitForFinished(-1) && p.exitCode() == 0;
}

// The same kept in the user's cache folder once made (a big one takes FFmpeg minutes), by its
// size: the path, or empty when it could not be made.
inline QString CachedFfmpegNoise(int frames, int width, int height) {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/movinta-bench");
  const QString path = folder + QStringLiteral("/ffmpeg-noise-%1x%2x%3.gif").arg(frames).arg(width).arg(height);
  if (QFileInfo(path).size() > 0) return path;
  if (!QDir().mkpath(folder)) return {};
  // Made under another name and renamed: a run stopped meanwhile leaves no half file under it.
  const QString making = path + QStringLiteral(".making.gif");
  if (!MakeFfmpegNoise(making, frames, width, height) || !QFile::rename(making, path)) {
    QFile::remove(making);
    return {};
  }
  return path;
}

}  // namespace bench
