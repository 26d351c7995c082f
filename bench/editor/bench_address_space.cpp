// Whether a GIF opens in the editor under a tight address-space limit (RLIMIT_AS, as `prlimit --as`
// or `ulimit -v` sets it), or the user is told why not: never silence. The editor runs as its own
// process on a private session bus, started afresh for each cell's column; GIFs of 40x30, 2000x2000
// and 12000x12000 made here by the project's own writer are opened by Application.OpenFile and by
// File > Open (its dialog answered by an add-in of the benchmark, bench_address_space_answers.cpp,
// which also notes and answers every message box). Prints a table of limits x files x starts, each
// cell "opened", "told" (a message box came up; its text is listed below the table), "opened+told"
// (the document opened and a box said why its picture could not be made), or what went wrong:
// "SILENT" (neither), "ERROR" (the call failed without a box), "NO ANSWER" (the call did not come
// back) or "ENDED" (the editor died). Beside it, what the idle editor maps under each limit.
//   bench_address_space [STARTS [LIMIT_MIB... WIDTHxHEIGHT...]]
// (by default 5 starts under 1024 and 1536 MiB, of the three GIFs above; the last GIF named is the
// one that may be told instead of opened).
#include "bench/common/editor_process.h"
#include "gif/gifimage.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

const QString kRoot = QStringLiteral("/com/larkspur/Movinta");
constexpr int kCallTimeoutMs = 180000;

struct Picture {
  int Width, Height;
  QString Name() const { return QStringLiteral("%1x%2").arg(Width).arg(Height); }
};
// The last is the one too large to open everywhere: opened or told are both right for it.
const std::vector<Picture> kPictures = {{40, 30}, {2000, 2000}, {12000, 12000}};

// One frame of bands and a grey table: what a user's large still compresses like, without the
// file itself being large.
bool WriteGif(const QString& path, int width, int height) {
  gif::TGIFImage image;
  image.MemoryBudget = ~0ull;
  for (int c = 0; c < 256; ++c) image.GetGlobalColorMap().Add(static_cast<gif::TColor>(c * 0x010101));
  image.SetWidth(width);
  image.SetHeight(height);
  auto* frame = new gif::TGIFSubImage(&image);
  image.Add(frame);
  frame->SetBounds(0, 0, width, height);
  std::uint8_t* p = frame->Data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p[std::size_t(y) * width + x] = static_cast<std::uint8_t>((x / 64 + y / 32) & 0xFF);
  try {
    image.SaveToFile(path.toStdString());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(path), e.what());
    return false;
  }
  return true;
}

// What a process maps, in kB: all of it (VmSize, what the limit counts), the part reserved with no
// access (malloc arenas' and stacks' reservations), and the part resident in memory.
struct Mapped {
  long All = 0, Reserved = 0, Resident = 0;
};

Mapped MappedBy(qint64 pid) {
  QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
  Mapped m;
  if (!smaps.open(QIODevice::ReadOnly)) return m;
  bool reserved = false;
  for (const QByteArray& line : smaps.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
      reserved = fields[1] == "---p";
    } else if (fields.size() >= 2 && fields[0] == "Size:") {
      m.All += fields[1].toLong();
      if (reserved) m.Reserved += fields[1].toLong();
    } else if (fields.size() >= 2 && fields[0] == "Rss:") {
      m.Resident += fields[1].toLong();
    }
  }
  return m;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
  // A private bus, so the editor measured is the one this run starts.
  if (const int failed = bench::OnPrivateBus(argc, argv)) return failed;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QCoreApplication app(argc, argv);
  const int starts = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  std::vector<long> limitsMib;
  std::vector<Picture> pictures;
  for (int i = 2; i < argc; ++i) {
    int width = 0, height = 0;
    if (std::sscanf(argv[i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
      pictures.push_back({width, height});
    else
      limitsMib.push_back(std::max(1, atoi(argv[i])));
  }
  if (limitsMib.empty()) limitsMib = {1024, 1536};
  if (pictures.empty()) pictures = kPictures;

  QTemporaryDir dir;
  std::vector<QString> files;
  for (const Picture& p : pictures) {
    files.push_back(dir.path() + QStringLiteral("/%1.gif").arg(p.Name()));
    if (!WriteGif(files.back(), p.Width, p.Height)) return 2;
  }
  const QString told = dir.path() + QStringLiteral("/told.txt"), toOpen = dir.path() + QStringLiteral("/open.txt");

  const char* roads[] = {"OpenFile", "File>Open"};
  // results[limit][road][file][start]
  std::map<long, std::vector<std::vector<std::vector<QString>>>> results;
  std::map<long, std::vector<Mapped>> idle;
  std::map<QString, int> texts, errors;
  bool allWell = true;

  for (long limitMib : limitsMib) {
    auto& table = results[limitMib];
    table.assign(2, std::vector<std::vector<QString>>(files.size()));
    for (int start = 0; start < starts; ++start) {
      QTemporaryDir home;
      QProcess editor;
      QProcessEnvironment env = bench::NewUserEnvironment(home.path());
      env.insert(QStringLiteral("MOVINTA6_ADDIN_PATH"), QStringLiteral(BENCH_ADDRESS_SPACE_ADDINS));
      env.insert(QStringLiteral("MOVINTA_BENCH_TOLD"), told);
      env.insert(QStringLiteral("MOVINTA_BENCH_OPEN"), toOpen);
      editor.setProcessEnvironment(env);
      const rlim_t bytes = static_cast<rlim_t>(limitMib) << 20;
      editor.setChildProcessModifier([bytes] {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
      });
      const QString service = bench::StartEditorOnBus(editor, QStringLiteral(MOVINTA6_PROGRAM));
      if (service.isEmpty()) {
        std::fprintf(stderr, "the editor did not start or did not come on the bus under %ld MiB\n", limitMib);
        return 2;
      }
      QDBusConnection bus = QDBusConnection::sessionBus();
      idle[limitMib].push_back(MappedBy(editor.processId()));
      QDBusInterface application(service, kRoot + QStringLiteral("/Application"), QStringLiteral("com.larkspur.Movinta.Application"), bus);
      application.setTimeout(kCallTimeoutMs);

      for (int road = 0; road < 2; ++road) {
        for (std::size_t f = 0; f < files.size(); ++f) {
          QString cell;
          if (editor.state() != QProcess::Running) {
            cell = QStringLiteral("ENDED");
          } else {
            QFile::remove(told);
            QDBusMessage answer;
            if (road == 0) {
              answer = application.call(QStringLiteral("OpenFile"), files[f]);
            } else {
              QFile open(toOpen);
              if (open.open(QIODevice::WriteOnly | QIODevice::Truncate)) open.write(files[f].toUtf8());
              open.close();
              const QDBusReply<QDBusObjectPath> item = application.call(QStringLiteral("Menu"), QStringLiteral("File|Open..."));
              if (item.isValid()) {
                QDBusInterface menu(service, item.value().path(), QStringLiteral("com.larkspur.Movinta.MenuItem"), bus);
                menu.setTimeout(kCallTimeoutMs);
                answer = menu.call(QStringLiteral("Execute"));
              } else {
                answer = QDBusMessage::createError(item.error());
              }
            }
            // A message posted to come up after the call has its moment.
            QThread::msleep(300);
            const QDBusReply<bool> open = application.call(QStringLiteral("IsFileOpen"), files[f]);
            const QByteArray said = ReadAll(told).trimmed();
            if (answer.type() == QDBusMessage::ErrorMessage) ++errors[answer.errorName() + QStringLiteral(": ") + answer.errorMessage()];
            if (editor.state() != QProcess::Running)
              cell = QStringLiteral("ENDED");
            else if (answer.type() == QDBusMessage::ErrorMessage && answer.errorName().contains(QLatin1String("NoReply")))
              cell = QStringLiteral("NO ANSWER");
            else if (answer.type() == QDBusMessage::ErrorMessage)
              cell = said.isEmpty() ? QStringLiteral("ERROR") : QStringLiteral("told+error");
            else if (open.isValid() && open.value())
              cell = said.isEmpty() ? QStringLiteral("opened") : QStringLiteral("opened+told");
            else
              cell = said.isEmpty() ? QStringLiteral("SILENT") : QStringLiteral("told");
            for (const QByteArray& line : said.split('\n'))
              if (!line.isEmpty()) ++texts[QString::fromUtf8(line)];
            // The next cell starts from no documents, as a new user's first open does.
            application.call(QStringLiteral("CloseAll"), false);
          }
          const bool fine = cell == QLatin1String("opened") ||
                            (f == files.size() - 1 && (cell == QLatin1String("told") || cell == QLatin1String("opened+told")));
          allWell = allWell && fine;
          table[road][f].push_back(cell);
        }
      }
      editor.kill();
      editor.waitForFinished();
    }
  }

  std::printf("under an address-space limit, each GIF opened by a new editor (%d starts per limit), by the bus's "
              "OpenFile and by File > Open\n(goal: the small ones open every time, the 12000x12000 one opens or is "
              "told every time)\n\n",
              starts);
  std::printf("%-6s %-10s %-12s", "limit", "road", "file");
  for (int s = 0; s < starts; ++s) std::printf(" %-11s", qPrintable(QStringLiteral("start %1").arg(s + 1)));
  std::printf("\n");
  for (long limitMib : limitsMib)
    for (int road = 0; road < 2; ++road)
      for (std::size_t f = 0; f < files.size(); ++f) {
        std::printf("%-6s %-10s %-12s", qPrintable(QStringLiteral("%1M").arg(limitMib)), roads[road], qPrintable(pictures[f].Name()));
        for (const QString& cell : results[limitMib][road][f]) std::printf(" %-11s", qPrintable(cell));
        std::printf("\n");
      }
  std::printf("\nthe idle editor maps, kB: all (what the limit counts) / reserved with no access / resident\n");
  for (long limitMib : limitsMib) {
    std::printf("  under %ld MiB:", limitMib);
    for (const Mapped& m : idle[limitMib]) std::printf("  %ld / %ld / %ld", m.All, m.Reserved, m.Resident);
    std::printf("\n");
  }
  std::printf("\nwhat the user was told:\n");
  for (const auto& [text, times] : texts) std::printf("  %dx  %s\n", times, qPrintable(text));
  if (!errors.empty()) std::printf("\nthe calls' errors:\n");
  for (const auto& [text, times] : errors) std::printf("  %dx  %s\n", times, qPrintable(text));
  std::printf("\n%s\n", allWell ? "goal met" : "goal NOT met");
  return allWell ? 0 : 1;
}
