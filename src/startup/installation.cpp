/*
 * Reads and writes the installation settings as KEY=value lines in the directory that Clszorvconf
 * resolves. Reading starts again from the defaults, goes through all the lines and only then
 * judges the two settings that can make the file unacceptable, so the order of lines does not
 * matter. Writing leaves out optional settings that still have their default, which the next read
 * supplies again.
 */
#include "startup/installation.h"
#include "startup/clszorvconf.h"
#include "startup/textcodec.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString Installation::filePath() { return Clszorvconf::directory() + QStringLiteral("/zorvinst.ini"); }

bool Installation::read(QString* error) { return read(filePath(), error); }

bool Installation::write(QString* error) const { return write(filePath(), error); }

// A failure before the file is open leaves the fields untouched. After that they hold the defaults
// plus whatever was parsed, even when the result is false, so callers have to check the result
// before using them.
bool Installation::read(const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Asked first, because a file in a closed directory would otherwise look absent.
    if (Clszorvconf::accessDenied(path)) return fail(Clszorvconf::noAccessText(path));
    if (!QFileInfo(path).isFile()) return fail(QStringLiteral("Отсутствует файл ") + path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Не удалось прочитать файл ") + path);
    *this = Installation();
    bool startSeen = false;
    bool startOk = true;
    bool storageOk = true;
    const std::optional<QString> text = textcodec::decodeText(f.readAll());
    if (!text) return fail(textcodec::unreadableText(path));
    for (const QString& line : textcodec::splitLines(*text)) {
        const qsizetype p = line.indexOf(u'=');
        if (p < 0) continue;
        const QString key = line.left(p).trimmed().toUpper();
        // Values are trimmed here, unlike those of zorvconf.ini.
        const QString value = line.mid(p + 1).trimmed();
        if (key == u"SCRAMBLEKEY") {
            scrambleKey = value;
        } else if (key == u"SEEDSTART") {
            bool ok = false;
            const int v = value.toInt(&ok);
            startSeen = true;
            // "-7" is accepted; "0", "7" and "abc" are not, and leave startArgument at 0. With
            // repeated lines the last one decides.
            startOk = ok && v < 0;
            startArgument = startOk ? v : 0;
        } else if (key == u"ACCOUNT") {
            account = value;
        } else if (key == u"PRINTPDF") {
            printPdfDir = value;
        } else if (key == u"LOCALE") {
            locale = value;
        } else if (key == u"KIOSK") {
            kiosk = value == u"1";
        } else if (key == u"TIMEWARNINGS") {
            // On unless the value is exactly "0"; KIOSK is the reverse, off unless exactly "1".
            timeWarnings = value != u"0";
        } else if (key == u"PRESENTATION") {
            reviewPresentation = value.compare(u"review", Qt::CaseInsensitive) == 0;
        } else if (key == u"PASSWORDHASH") {
            const std::optional<passwords::Storage> st = passwords::storageFromSetting(value);
            storageOk = st.has_value();
            // Plain only fills the field for an unknown value: storageOk is false by then and the
            // read fails below.
            passwordStorage = st.value_or(passwords::Storage::Plain);
        } else if (key == u"SERVER") {
            server = value;
        } else if (key == u"RECONNECT") {
            bool ok = false;
            const int v = value.toInt(&ok);
            // A negative or non-numeric value is ignored without an error and the earlier one,
            // normally 30, stays. Zero is accepted.
            if (ok && v >= 0) reconnectSeconds = v;
        }
    }
    // The seeding must start from a fixed negative argument, or the stored password cannot be read.
    if (!startSeen || !startOk)
        return fail(QStringLiteral("В файле ") + path +
                    QStringLiteral(" значение SEEDSTART должно быть отрицательным целым числом"));
    // An unknown way of storing passwords is not taken for plain text.
    if (!storageOk)
        return fail(QStringLiteral("В файле ") + path +
                    QStringLiteral(" значение PASSWORDHASH должно быть argon2id или пустым"));
    return true;
}

bool Installation::write(const QString& path, QString* error) const {
    QString text;
    const QString eol = QStringLiteral("\r\n");
    text += QStringLiteral("SCRAMBLEKEY=") + scrambleKey + eol;
    // Written without a check, so the caller must have set a negative number, or read() will
    // refuse the file.
    text += QStringLiteral("SEEDSTART=") + QString::number(startArgument) + eol;
    text += QStringLiteral("ACCOUNT=") + account + eol;
    text += QStringLiteral("PRINTPDF=") + printPdfDir + eol;
    text += QStringLiteral("LOCALE=") + locale + eol;
    text += QStringLiteral("PASSWORDHASH=") + passwords::settingText(passwordStorage) + eol;
    if (!server.isEmpty()) text += QStringLiteral("SERVER=") + server + eol;
    // The 30 has to equal the default in the header: if they differ, a skipped line would be read
    // back as another value.
    if (reconnectSeconds != 30) text += QStringLiteral("RECONNECT=") + QString::number(reconnectSeconds) + eol;
    if (kiosk) text += QStringLiteral("KIOSK=1") + eol;
    if (reviewPresentation) text += QStringLiteral("PRESENTATION=review") + eol;
    if (!timeWarnings) text += QStringLiteral("TIMEWARNINGS=0") + eol;
    const QByteArray bytes = text.toUtf8();
    QSaveFile out(path);
    bool ok = out.open(QIODevice::WriteOnly);
    // Each step runs only if those before it succeeded, and the target is replaced only by the
    // commit at the end.
    ok = ok && out.write(bytes) == bytes.size() && out.flush();  // flush: see Clszorvconf::savetofile
    const QString why = out.errorString();
    if (!ok) out.cancelWriting();
    ok = ok && out.commit();
    if (!ok) {
        if (error) *error = QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}
