// What the session bus can carry, checked before anything is handed to it. The bus library ends
// the program when asked to marshal an array past its limit, and the bus daemon drops the
// editor's connection for a message past the message limit; so every answer is measured here
// first, and a path argument that no file can have is refused before the editor acts on it.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace movinta::automation::bus {

// The limits of the bus protocol, as the bus library enforces them.
inline constexpr qint64 kMaxArrayBytes = qint64(64) * 1024 * 1024;
inline constexpr qint64 kMaxMessageBytes = qint64(128) * 1024 * 1024;

inline constexpr const char* kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

// The most the arguments of one call may take: a picture as large as the bus carries in one array,
// and room for the rest of the call beside it. No member needs more.
inline constexpr qint64 kMaxCallBytes = kMaxArrayBytes + qint64(1) * 1024 * 1024;
// Why a call is too big to take, naming the member, its size and the limit; empty when it is not.
// Arguments the bus library could not turn into values count as small: no member takes them.
QString CallTooLarge(const QDBusMessage& call);

// Has the connection read every message the bus brings, however many bytes of them the editor
// holds at once. By default the bus library stops reading while the messages it handed over and
// that are not yet freed pass 63 MiB, and reads on once they are freed; but a call is freed on the
// GUI thread that served it, and from there Qt does not turn the bus thread's watch on the socket
// back on ("Socket notifiers cannot be enabled or disabled from another thread"): after one call of
// 63 MiB the connection would read nothing more, and every client would wait for an answer forever.
// What the editor holds is what it has not served yet. False when the connection is not one of the
// bus library's.
bool ReadWithoutPause(const QDBusConnection& connection);

// The answer to send for a call: the reply itself when the bus can carry it; else, for a reply,
// the error LimitsExceeded naming the member, what did not fit and the limit; for an error reply,
// the same error with its text cut to what fits.
QDBusMessage FittedReply(const QDBusMessage& call, const QDBusMessage& reply);

// Why a path a client handed in cannot name a file (longer than the system's paths can be);
// empty when it can.
QString PathTooLong(const QString& path);

// The longest text a client may have the window show (a message, a prompt, a status text, a menu
// caption): laying out ten megabytes of text holds the window for minutes, this many characters
// take a few milliseconds.
inline constexpr int kMaxShownTextChars = 32768;
// Why a text is too long to show; empty when it is not.
QString TextTooLong(const QString& text);

}  // namespace movinta::automation::bus
