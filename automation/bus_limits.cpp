#include "automation/bus_limits.h"

#include <QAssociativeIterable>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QFile>
#include <QSequentialIterable>
#include <QVariant>

#include <dbus/dbus.h>

#include <algorithm>
#include <climits>

namespace movinta::automation::bus {

namespace {

// What a message's header can take besides the names it carries: the fixed part, the field codes
// and their padding, the serials, the signature, and the sender's name, which the daemon adds.
constexpr qint64 kHeaderAllowance = 4096;
// An error's text when the whole of it does not fit.
constexpr int kCutErrorChars = 1000;

qint64 Utf8Bytes(QStringView text) {
  qint64 n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      n += 1;
    } else if (c < 0x800) {
      n += 2;
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      n += 4;
      ++i;
    } else {
      n += 3;
    }
  }
  return n;
}

// Length, text, terminating zero, and the padding before the length.
qint64 StringBytes(QStringView text) { return 3 + 4 + Utf8Bytes(text) + 1; }

struct Measure {
  qint64 LargestArray = 0;

  // The most bytes the value can take in a message body, padding included. A value inside a
  // variant also carries its signature, at most 255 bytes.
  qint64 Value(const QVariant& v, bool inVariant) {
    const qint64 tag = inVariant ? 1 + 255 + 1 : 0;
    const int id = v.metaType().id();
    switch (id) {
      case QMetaType::UChar: return tag + 1;
      case QMetaType::Bool: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int: case QMetaType::UInt:
        return tag + 3 + 4;
      case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Double: return tag + 7 + 8;
      case QMetaType::QString: return tag + StringBytes(v.toString());
      case QMetaType::QByteArray: {
        const qint64 n = v.toByteArray().size();
        LargestArray = std::max(LargestArray, n);
        return tag + 3 + 4 + n;
      }
      default: break;
    }
    if (id == qMetaTypeId<QDBusObjectPath>()) return tag + StringBytes(v.value<QDBusObjectPath>().path());
    if (id == qMetaTypeId<QDBusSignature>()) return tag + 1 + Utf8Bytes(v.value<QDBusSignature>().signature()) + 1;
    if (id == qMetaTypeId<QDBusVariant>()) return Value(v.value<QDBusVariant>().variant(), true);
    // Arrays: of variants for Qt's own lists and maps of variants, else of the element type.
    const bool ofVariants = id == QMetaType::QVariantList || id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
    qint64 content = 0;
    if (v.canConvert<QAssociativeIterable>()) {
      const QAssociativeIterable map = v.value<QAssociativeIterable>();
      for (auto it = map.begin(); it != map.end(); ++it)
        content += 7 + Value(it.key(), false) + Value(it.value(), ofVariants);
    } else if (v.canConvert<QSequentialIterable>()) {
      for (const QVariant& item : v.value<QSequentialIterable>())
        content += Value(item, ofVariants);
    } else {
      return tag + 7 + 8;  // no member answers with any other type
    }
    LargestArray = std::max(LargestArray, content);
    return tag + 7 + 4 + content;
  }
};

// The member the call asked for, as the client named it.
QString Asked(const QDBusMessage& call) {
  if (call.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
      (call.member() == QLatin1String("Get") || call.member() == QLatin1String("Set")))
    return QStringLiteral("the property %1").arg(call.arguments().value(1).toString());
  return call.member();
}

}  // namespace

QDBusMessage FittedReply(const QDBusMessage& call, const QDBusMessage& reply) {
  Measure measure;
  qint64 bytes = kHeaderAllowance;
  for (const QString& name : {reply.path(), reply.interface(), reply.member(), reply.errorName(), reply.service()})
    bytes += StringBytes(name);
  for (const QVariant& v : reply.arguments()) bytes += measure.Value(v, false);
  const bool arrayFits = measure.LargestArray <= kMaxArrayBytes;
  if (arrayFits && bytes <= kMaxMessageBytes) return reply;
  if (reply.type() == QDBusMessage::ErrorMessage)
    return call.createErrorReply(reply.errorName(), reply.errorMessage().left(kCutErrorChars) + QStringLiteral("..."));
  const QString why =
      arrayFits ? QStringLiteral("it takes %1 bytes, and the bus carries at most %2 bytes (128 MiB) in one message")
                      .arg(bytes)
                      .arg(kMaxMessageBytes)
                : QStringLiteral("it holds %1 bytes in one array, and the bus carries at most %2 bytes (64 MiB) in one array")
                      .arg(measure.LargestArray)
                      .arg(kMaxArrayBytes);
  return call.createErrorReply(QLatin1String(kLimitsExceeded),
                               QStringLiteral("The answer to %1 does not fit in a bus message: %2").arg(Asked(call), why));
}

QString CallTooLarge(const QDBusMessage& call) {
  Measure measure;
  qint64 bytes = 0;
  for (const QVariant& v : call.arguments()) bytes += measure.Value(v, false);
  if (bytes <= kMaxCallBytes) return {};
  return QStringLiteral("The call to %1 takes %2 bytes, and the editor takes at most %3 bytes (65 MiB) in one call")
      .arg(Asked(call))
      .arg(bytes)
      .arg(kMaxCallBytes);
}

bool ReadWithoutPause(const QDBusConnection& connection) {
  auto* raw = static_cast<DBusConnection*>(connection.internalPointer());
  if (!raw) return false;
  dbus_connection_set_max_received_size(raw, LONG_MAX);
  dbus_connection_set_max_received_unix_fds(raw, LONG_MAX);
  return true;
}

QString PathTooLong(const QString& path) {
  const qint64 bytes = QFile::encodeName(path).size();
  // The limit counts the terminating zero.
  if (bytes < PATH_MAX) return {};
  return QStringLiteral("The path is %1 bytes long; a path on this system has at most %2 bytes").arg(bytes).arg(PATH_MAX - 1);
}

QString TextTooLong(const QString& text) {
  if (text.size() <= kMaxShownTextChars) return {};
  return QStringLiteral("The text is %1 characters long; the editor shows at most %2").arg(text.size()).arg(kMaxShownTextChars);
}

}  // namespace movinta::automation::bus
