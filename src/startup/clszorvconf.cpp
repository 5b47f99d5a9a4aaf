/*
 * Locates the configuration file, parses it into six text properties and writes them back. Two
 * process-wide statics, the directory and its package flag, decide the path; while no directory is
 * set, both answers are worked out from the executable's own location on every call. Reading
 * leaves two flags behind that tell a missing file from one that exists but cannot be read, and
 * callers consult them before they overwrite anything. Saving writes all six properties, so an
 * existing file has to be read first or its password is lost.
 */
#include "startup/clszorvconf.h"
#include "startup/textcodec.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Empty means that no directory has been set, so directory() and systemInstallation() fall back to
// the executable's directory.
QString& configuredDirectory() {
    static QString dir;
    return dir;
}

// Counts only while configuredDirectory() is not empty; both setters change the two together.
bool& configuredSystem() {
    static bool system = false;
    return system;
}

// ROOT of an executable directory ROOT/usr/bin (the package's layout), or no value.
std::optional<QString> packageRoot(const QString& exeDir) {
    // Cleaning drops a trailing slash, so "/opt/t/usr/bin/" still matches and gives "/opt/t".
    QString dir = QDir::cleanPath(exeDir);
    const QString bin = QStringLiteral("/usr/bin");
    // The root here is an empty string, which is still a value: callers must test has_value(), not
    // emptiness.
    if (dir == bin) return QString();
    if (!dir.endsWith(bin)) return std::nullopt;
    return dir.left(dir.size() - bin.size());
}

// Leading and trailing space characters (only spaces) removed.
QString trimSpaces(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == u' ') ++b;
    while (e > b && s.at(e - 1) == u' ') --e;
    return s.mid(b, e - b);
}
}  // namespace

void Clszorvconf::setDirectory(const QString& dir) {
    configuredDirectory() = dir;
    // A directory set by hand never counts as the package's, even if it is /etc/zorvet.
    configuredSystem() = false;
}

QString Clszorvconf::directoryFor(const QString& exeDir) {
    return packageRoot(exeDir) ? systemDirectoryFor(exeDir) : exeDir;
}

QString Clszorvconf::systemDirectoryFor(const QString& exeDir) {
    // An empty root and no root both end as "/etc/zorvet".
    return packageRoot(exeDir).value_or(QString()) + QStringLiteral("/etc/zorvet");
}

void Clszorvconf::useDirectoryOf(const QString& exeDir) {
    configuredDirectory() = directoryFor(exeDir);
    configuredSystem() = packageRoot(exeDir).has_value();
}

bool Clszorvconf::systemInstallation() {
    if (configuredDirectory().isEmpty()) return packageRoot(QCoreApplication::applicationDirPath()).has_value();
    return configuredSystem();
}

QString Clszorvconf::directory() {
    const QString& d = configuredDirectory();
    if (!d.isEmpty()) return d;
    return directoryFor(QCoreApplication::applicationDirPath());
}

QString Clszorvconf::filePath() { return directory() + QStringLiteral("/zorvconf.ini"); }

bool Clszorvconf::accessDenied(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // EACCES here means that a directory on the way may not be searched. Other failures, such as a
    // file that does not exist, are not a refusal and are left to the caller's own checks.
    if (::stat(p.constData(), &st) != 0) return errno == EACCES;
    return S_ISREG(st.st_mode) && ::access(p.constData(), R_OK) != 0 && errno == EACCES;
}

QString Clszorvconf::noAccessText(const QString& path) {
    return QStringLiteral(
               "Нет доступа к файлу %1: учетная запись не входит в группу zorvet "
               "(администратор добавляет ее: adduser ИМЯ zorvet).")
        .arg(path);
}

bool Clszorvconf::readfromfile() {
    unreadable_ = false;
    noAccess_ = false;
    const QString path = filePath();
    // Must come before the existence test: in a directory closed to this account exists() is false
    // too, and the file would be reported as missing.
    if (accessDenied(path)) {
        unreadable_ = noAccess_ = true;
        return false;
    }
    const QFileInfo fi(path);
    // The file counts only as an ordinary file under its own name.
    if (!fi.exists() || !fi.isFile() || fi.fileName().toUpper() != QStringLiteral("ZORVCONF.INI")) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !readfromtext(f.readAll())) {
        unreadable_ = true;
        return false;
    }
    return true;
}

bool Clszorvconf::readfromtext(const QByteArray& content) {
    // Decoded as a whole before any property is touched, which is what keeps them unchanged on
    // failure.
    const std::optional<QString> text = textcodec::decodeText(content);
    if (!text) return false;
    const QStringList lines = textcodec::splitLines(*text);
    for (const QString& line : lines) {
        // Only the first "=" separates, so "DSN=a=b" gives the value "a=b".
        const qsizetype p = line.indexOf(u'=');
        if (p < 0) continue;  // a line without "=" (an empty one too) holds no entry
        const QString key = trimSpaces(line.left(p).toUpper());
        // The value keeps its spaces, unlike the key. A repeated key takes its last value, and a
        // key not in the file leaves its property as it was.
        const QString value = line.mid(p + 1);
        if (key == u"DSN")
            dsn_ = value;
        else if (key == u"PASSWORDBASE")
            passwordbase_ = value;
        else if (key == u"PATHPICTURE")
            pathpicture_ = value;
        else if (key == u"DSN1")
            dsn1_ = value;
        else if (key == u"DSN2")
            dsn2_ = value;
        else if (key == u"SYSTEMDATABASE")
            systemdatabase_ = value;
    }
    return true;
}

bool Clszorvconf::savetofile(QString* error) { return savetofile(filePath(), error); }

bool Clszorvconf::savetofile(const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QFileInfo fi(path);
    // A path that does not exist yet passes both checks and is created.
    if (fi.exists() && !fi.isFile()) return fail(QStringLiteral("на месте файла находится каталог"));
    // A file made read-only stays as it is.
    if (fi.exists() && !fi.isWritable()) return fail(QStringLiteral("файл доступен только для чтения"));

    QString text;
    const QString eol = QStringLiteral("\r\n");
    text += QStringLiteral("DSN=") + dsn_ + eol;
    text += QStringLiteral("DSN1=") + dsn1_ + eol;
    text += QStringLiteral("DSN2=") + dsn2_ + eol;
    text += QStringLiteral("PATHPICTURE=") + pathpicture_ + eol;
    text += QStringLiteral("SYSTEMDATABASE=") + systemdatabase_ + eol;
    text += QStringLiteral("PASSWORDBASE=") + passwordbase_ + eol;
    const QByteArray bytes = text.toUtf8();

    // A new file beside the old one, renamed over it once it is complete: a failure anywhere
    // leaves the old file whole.
    // The explicit flush matters: a write error while the last buffered bytes go out would
    // otherwise pass unnoticed and a cut-off file would replace the old one.
    QSaveFile out(path);
    // The temporary file is created in the same directory, so the account needs write permission
    // there, not only on the file.
    if (!out.open(QIODevice::WriteOnly)) return fail(out.errorString());
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        // The reason is taken before the cancelling, so that it is the failed write's own.
        const QString why = out.errorString();
        out.cancelWriting();
        return fail(why);
    }
    if (!out.commit()) return fail(out.errorString());
    return true;
}
