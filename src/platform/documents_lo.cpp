/*
 * Runs LibreOffice as a child process to turn documents into PDFs, and plain text into a Word
 * document. Both toPdf and makeDocFromText prepare a temporary folder and hand over to
 * runConverter, which starts the program, waits with a time limit and checks the file produced.
 * toPdf keeps its results in a cache keyed by the state of the source, inside one temporary folder
 * that lives as long as the service object. Failures come back as an empty string or false, with
 * the text in *error when the pointer is given.
 */
#include "platform/documents_lo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

QString fileExtensionOfFormat(const QString& format) {
    // "doc:MS Word 97" -> "doc"
    return format.section(QLatin1Char(':'), 0, 0).trimmed();
}

// The converter's own complaint, if it printed one ("Error: source file could not be loaded").
QString converterComplaint(const QString& output) {
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Error"), Qt::CaseInsensitive)) lines << t;
    }
    return lines.join(QLatin1String("; "));
}

// An empty setting searches for the usual program names, one with a slash must be an executable
// file at that path, and a bare name is looked up in PATH. An empty result means that no converter
// was found.
QString resolveProgram(const QString& configured) {
    if (configured.isEmpty()) return LibreOfficeDocuments::findProgram();
    if (configured.contains(QLatin1Char('/'))) {
        const QFileInfo fi(configured);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(configured);
}

}  // namespace

QString noConverterMessage() {
    return QStringLiteral(
        "Не удалось открыть документ: не установлен LibreOffice "
        "(программа soffice не найдена).");
}

// Returns the absolute path of the file produced, or an empty string with *error set. Success is
// judged by a non-empty file at the expected place, so outDir should hold no earlier result of the
// same name.
QString runConverter(const QString& program, const QString& profileDir, const QString& source, const QString& outDir,
                     const QString& format, const QString& inFilter, int timeoutMs, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QString();
    };
    const QString name = QFileInfo(source).fileName();
    if (!QDir().mkpath(outDir) || !QDir().mkpath(profileDir))
        return fail(QStringLiteral("Не удалось преобразовать документ «%1»: "
                                   "не удалось создать временную папку.")
                        .arg(name));

    QStringList args;
    args << QStringLiteral("--headless") << QStringLiteral("--norestore") << QStringLiteral("--nolockcheck");
    if (!inFilter.isEmpty()) args << QStringLiteral("--infilter=") + inFilter;
    // A profile folder of its own keeps the run apart from an office the user may have open: with
    // a shared profile, the running instance would take over the request.
    args << QStringLiteral("--convert-to") << format << QStringLiteral("--outdir") << outDir
         << QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(QUrl::FullyEncoded)
         << source;

    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    // Error output is merged into standard output, so that the single readAll below also gives
    // converterComplaint what was printed as an error.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that a timeout ends the launcher and the office process alike.
    proc.setChildProcessModifier([] { ::setpgid(0, 0); });

    bool timedOut = false;
    // Without an application object there is no event loop to run, so the other branch blocks in
    // QProcess's own waits.
    const bool haveLoop = QCoreApplication::instance() != nullptr;
    if (haveLoop) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
        // A program that fails to start never emits finished, so this handler has to end the loop.
        // For other errors the process may still be running, and the loop goes on.
        QObject::connect(&proc, &QProcess::errorOccurred, &loop, [&loop, &proc](QProcess::ProcessError) {
            if (proc.state() == QProcess::NotRunning) loop.quit();
        });
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        proc.start();
        // A start can fail inside start() itself, before the loop runs. A quit() at that moment
        // would be lost, so the loop is entered only while the process is alive.
        if (proc.state() != QProcess::NotRunning || proc.error() != QProcess::FailedToStart) {
            timer.start(timeoutMs);
            // The window keeps painting; clicks and keys wait until the conversion is over.
            if (proc.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    } else {
        proc.start();
        // The limit applies to each wait separately. A failed start is not counted as a timeout
        // here; the check below reports it.
        if (proc.waitForStarted(timeoutMs) && !proc.waitForFinished(timeoutMs))
            timedOut = proc.state() != QProcess::NotRunning;
    }

    if (proc.error() == QProcess::FailedToStart && proc.state() == QProcess::NotRunning)
        return fail(QStringLiteral("Не удалось открыть документ «%1»: не удалось запустить "
                                   "LibreOffice (%2).")
                        .arg(name, proc.errorString()));
    if (timedOut || proc.state() != QProcess::NotRunning) {
        const qint64 pid = proc.processId();
        // The negative number addresses the whole process group. proc.kill() then covers the
        // direct child in any case, and the wait lets it be reaped before proc is destroyed.
        if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
        proc.kill();
        proc.waitForFinished(5000);
        // The limit is shown in seconds, rounded up: 1500 ms reads as 2.
        return fail(QStringLiteral("Не удалось открыть документ «%1»: LibreOffice не ответил за %2 с.")
                        .arg(name)
                        .arg((timeoutMs + 999) / 1000));
    }

    const QString output = QString::fromLocal8Bit(proc.readAll());
    // The converter names its output after the source, with the extension of the format:
    // document.txt with "doc:MS Word 97" gives document.doc in outDir.
    const QString result =
        QDir(outDir).filePath(QFileInfo(source).completeBaseName() + QLatin1Char('.') + fileExtensionOfFormat(format));
    const QFileInfo out(result);
    // The converter reports success in its exit code even when it produced nothing.
    if (!out.isFile() || out.size() <= 0) {
        QString text = QStringLiteral(
                           "Не удалось преобразовать документ «%1»: LibreOffice не создал "
                           "файл (код завершения %2).")
                           .arg(name)
                           .arg(proc.exitCode());
        const QString complaint = converterComplaint(output);
        if (!complaint.isEmpty()) text += QLatin1Char(' ') + complaint;
        return fail(text);
    }
    return out.absoluteFilePath();
}

LibreOfficeDocuments::LibreOfficeDocuments() : LibreOfficeDocuments(Options{}) {}

LibreOfficeDocuments::LibreOfficeDocuments(Options options) : options_(std::move(options)) {}

LibreOfficeDocuments::~LibreOfficeDocuments() = default;

QString LibreOfficeDocuments::findProgram() {
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    return {};
}

// Creates the working folder on first need and reuses it afterwards. A failed attempt is dropped,
// so the next call tries again. The folder is deleted with work_, so the PDF paths handed out hold
// only while this object lives.
bool LibreOfficeDocuments::ensureDirs(QString* error) {
    if (work_ && work_->isValid()) return true;
    work_ = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("zorvet-docs-XXXXXX")));
    if (!work_->isValid()) {
        if (error)
            *error = QStringLiteral("Не удалось открыть документ: не удалось создать временную папку (%1).")
                         .arg(work_->errorString());
        work_.reset();
        return false;
    }
    return true;
}

// The order matters: the source is checked first, then the cache, and only then the busy flag and
// the program, so a document already converted is served even during another conversion or without
// a converter.
QString LibreOfficeDocuments::toPdf(const QString& path, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QString();
    };
    const QFileInfo src(path);
    if (!src.exists()) return fail(QStringLiteral("Не удалось открыть документ: файл не найден: %1").arg(path));
    if (!src.isFile() || !src.isReadable())
        return fail(QStringLiteral("Не удалось открыть документ: нет доступа к файлу: %1").arg(path));

    // Size and modification time are part of the key, so an edited document gets a new key and is
    // converted again.
    const QString key = src.absoluteFilePath() + QLatin1Char('|') + QString::number(src.size()) + QLatin1Char('|') +
                        QString::number(src.lastModified().toMSecsSinceEpoch());
    if (const auto it = cache_.constFind(key); it != cache_.constEnd()) {
        // A PDF that has vanished since is forgotten and made afresh.
        if (QFileInfo(it.value()).isFile()) return it.value();
        cache_.remove(key);
    }

    // The event loop in runConverter still delivers timers and other events, which may call toPdf
    // again before the first call returns. The flag refuses such a nested conversion.
    if (busy_) return fail(QStringLiteral("Не удалось открыть документ: идёт преобразование другого документа."));
    const QString program = resolveProgram(options_.program);
    if (program.isEmpty()) return fail(noConverterMessage());
    // ensureDirs has already filled *error.
    if (!ensureDirs(error)) return {};

    // A private copy under a plain name: the converter never touches the original, and odd
    // characters of the original name never reach its command line.
    const QString dir = work_->filePath(QStringLiteral("c%1").arg(++serial_));
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("Не удалось открыть документ: не удалось создать временную папку."));
    QString suffix = src.suffix().toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    // "DOCX" is kept as "docx"; a missing, long or unusual suffix becomes "doc".
    if (!plain.match(suffix).hasMatch()) suffix = QStringLiteral("doc");
    const QString copy = QDir(dir).filePath(QStringLiteral("document.") + suffix);
    if (!QFile::copy(src.absoluteFilePath(), copy))
        return fail(QStringLiteral("Не удалось открыть документ: не удалось прочитать файл: %1").arg(path));
    // QFile::copy carries the permissions over, so the copy of a read-only document would be
    // read-only too.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    busy_ = true;
    ++conversions_;
    QString why;
    // The profile is shared by all conversions of this object, which busy_ keeps one at a time.
    // The numbered folder keeps each document.pdf apart from the earlier ones.
    const QString pdf = runConverter(program, work_->filePath(QStringLiteral("profile")), copy,
                                     QDir(dir).filePath(QStringLiteral("pdf")), QStringLiteral("pdf"), QString(),
                                     options_.timeoutMs, &why);
    busy_ = false;
    QFile::remove(copy);
    // The converter's message names the private copy, so «document.doc» is replaced by the name
    // the user knows. Failures are not cached, and the next call tries again.
    if (pdf.isEmpty())
        return fail(why.replace(QStringLiteral("«document.") + suffix + QStringLiteral("»"),
                                QStringLiteral("«") + src.fileName() + QStringLiteral("»")));
    cache_.insert(key, pdf);
    return pdf;
}

// Converts in a temporary folder that is removed on return, so the result has to be copied out to
// outDocPath, whose folder is created if needed.
bool makeDocFromText(const QString& text, const QString& outDocPath, QString* error) {
    auto fail = [error](const QString& t) {
        if (error) *error = t;
        return false;
    };
    const QString program = LibreOfficeDocuments::findProgram();
    if (program.isEmpty())
        return fail(
            QStringLiteral("Не удалось создать документ: не установлен LibreOffice "
                           "(программа soffice не найдена)."));
    QTemporaryDir tmp(QDir(QDir::tempPath()).filePath(QStringLiteral("zorvet-mkdoc-XXXXXX")));
    if (!tmp.isValid()) return fail(QStringLiteral("Не удалось создать документ: не удалось создать временную папку."));
    const QString txt = tmp.filePath(QStringLiteral("document.txt"));
    {
        // The inner scope closes the file, so that the text is flushed before the converter opens
        // it by name.
        QFile f(txt);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            return fail(QStringLiteral("Не удалось создать документ: не удалось записать временный файл."));
    }
    QString why;
    // The input filter states the encoding, line ends, font and language, so the converter need
    // not guess them from plain text. The limit is 120 seconds.
    const QString made = runConverter(program, tmp.filePath(QStringLiteral("profile")), txt,
                                      tmp.filePath(QStringLiteral("out")), QStringLiteral("doc:MS Word 97"),
                                      QStringLiteral("Text (encoded):UTF8,LF,DejaVu Serif,ru-RU"), 120000, &why);
    if (made.isEmpty()) return fail(why);
    const QFileInfo target(outDocPath);
    QDir().mkpath(target.absolutePath());
    // Written beside the target and renamed over it, so a failure never leaves half a file.
    const QString part = target.absoluteFilePath() + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a .part left by an earlier run would block this one.
    QFile::remove(part);
    if (!QFile::copy(made, part))
        return fail(QStringLiteral("Не удалось создать документ: не удалось записать файл %1").arg(outDocPath));
    QFile::setPermissions(
        part, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // QFile::rename does not replace an existing file either, so the old target has to go first.
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(part, target.absoluteFilePath())) {
        QFile::remove(part);
        return fail(QStringLiteral("Не удалось создать документ: не удалось записать файл %1").arg(outDocPath));
    }
    return true;
}

}  // namespace platform
