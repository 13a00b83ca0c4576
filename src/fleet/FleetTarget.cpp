/*
 * Turns the text of a hosts file into a list of fleet targets. ParseHostsText splits the bytes
 * into lines, cuts "#" comments, skips blank lines and hands each remaining line to ParseHost.
 * ParseHost tells a bracketed IPv6 address, a HOST:PORT with one colon and a bare IPv6 address
 * apart, then checks the name and the port. A line that fails goes to Errors with its file and
 * line, and parsing goes on past it. A target whose lowercased Label was already seen is dropped,
 * with a note naming its first line.
 */
#include "fleet/FleetTarget.h"

#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>

namespace {

// One HOST[:PORT]; false with Why set when Text is none.
bool ParseHost(const QString &Text, FleetTarget &Target, QString &Why)
{
    // Capture 1 is what lies inside the brackets and capture 2 is the optional port after them.
    static const QRegularExpression bracketed(QStringLiteral("^\\[([^\\]]*)\\](?::(.*))?$"));
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9.])?$"));
    QString host = Text;
    QString port;
    bool hasPort = false;
    if (const QRegularExpressionMatch m = bracketed.match(Text); m.hasMatch()) {
        host = m.captured(1);
        // capturedStart tells "[::1]", which gets the default port, from "[::1]:", which has an
        // empty port that the digits check then refuses.
        hasPort = m.capturedStart(2) >= 0;
        port = m.captured(2);
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol) {
            Why = QStringLiteral("\"%1\": only an IPv6 address goes in brackets").arg(Text);
            return false;
        }
    } else if (Text.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means HOST:PORT: "scale-1:2300" gives host "scale-1" and port "2300".
        // An IPv6 address has at least two colons, so it never lands here.
        const qsizetype colon = Text.indexOf(QLatin1Char(':'));
        host = Text.left(colon);
        port = Text.mid(colon + 1);
        hasPort = true;
    } else if (Text.count(QLatin1Char(':')) > 1) {
        // A bare IPv6 address, without a port.
        QHostAddress address;
        if (!address.setAddress(Text) || address.protocol() != QAbstractSocket::IPv6Protocol) {
            Why = QStringLiteral("\"%1\" is not HOST[:PORT] (an IPv6 address with a port goes in brackets)")
                          .arg(Text);
            return false;
        }
    }
    // A host with a colon is an IPv6 address that QHostAddress has already accepted. Any other
    // host must match the name pattern. An empty host, as from ":2300", fails here too.
    if (host.isEmpty() || (!host.contains(QLatin1Char(':')) && !hostName.match(host).hasMatch())) {
        Why = QStringLiteral("\"%1\" is not HOST[:PORT]").arg(Text);
        return false;
    }
    // With no port given, the target keeps the default.
    int number = FleetDefaultTcpPort;
    if (hasPort) {
        // Allowing at most five digits keeps toInt from overflowing and rules out signs and
        // spaces. "99999" passes the pattern and still fails the range check, and "0" fails the
        // lower bound.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        bool ok = digits.match(port).hasMatch();
        number = ok ? port.toInt(&ok) : 0;
        if (!ok || number < 1 || number > 65535) {
            Why = QStringLiteral("\"%1\": the port must be a number from 1 to 65535").arg(Text);
            return false;
        }
    }
    // Target is changed only when the whole line is valid.
    Target.Host = host;
    Target.Port = number;
    return true;
}

} // namespace

QString FleetTarget::Label() const
{
    // Only IPv6 hosts contain a colon. They get brackets so that the port separator stays
    // unambiguous: "fe80::1" with port 2222 gives "[fe80::1]:2222".
    const QString host = Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
    return host + QLatin1Char(':') + QString::number(Port);
}

HostsList ParseHostsText(const QByteArray &Text, const QString &FileName)
{
    HostsList list;
    QHash<QString, int> seen;
    const QByteArrayList lines = Text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // The comment is cut on the raw bytes, before UTF-8 decoding, so a line holding only a
        // comment becomes empty and is skipped.
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty())
            continue;
        // Line numbers start at 1 and count blank and comment lines, so messages point at the
        // file's real line.
        const int number = int(i + 1);
        FleetTarget target;
        QString why;
        if (!ParseHost(text, target, why)) {
            list.Errors << QStringLiteral("%1:%2: %3").arg(FileName).arg(number).arg(why);
            continue;
        }
        target.Line = number;
        // The key includes the port after the default is applied, and it ignores case.
        // "Scale.local" and "scale.local:2222" are one target, and the stored value is the first
        // line number, which the note reports.
        const QString key = target.Label().toLower();
        if (const auto it = seen.constFind(key); it != seen.constEnd()) {
            list.Notes << QStringLiteral("%1:%2: %3 is listed on line %4 already; taken once")
                                  .arg(FileName)
                                  .arg(number)
                                  .arg(target.Label())
                                  .arg(*it);
            continue;
        }
        seen.insert(key, number);
        list.Targets << target;
    }
    return list;
}
