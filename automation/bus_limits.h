// What the session bus can carry, checked before anything is handed to it. The bus library ends
// the program when asked to marshal an array past its limit, and the bus daemon drops the
// editor's connection for a message past the message limit; so every answer is measured here
// first, and a path argument that no file can have is refused before the editor acts on it.
#pragma once

#include <QDBusMessage>
#include <QString>

namespace movinta::automation::bus {

// The limits of the bus protocol, as the bus library enforces them.
inline constexpr qint64 kMaxArrayBytes = qint64(64) * 1024 * 1024;
inline constexpr qint64 kMaxMessageBytes = qint64(128) * 1024 * 1024;

inline constexpr const char* kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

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
