/*
 * Finds and loads a shared library at run time. places builds the candidate paths from the
 * program's own directory; load tries a list of paths in order and stops at the first file that
 * yields the entry symbol.
 */
#include "platform/module.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace platform::modules {

QStringList places(const QString& fileName) {
    const QString exeDir = QCoreApplication::applicationDirPath();
    return {exeDir + QLatin1Char('/') + fileName,
            QDir::cleanPath(exeDir + QStringLiteral("/../lib/zorvet/") + fileName)};
}

Entry load(const QString& fileName, const QStringList& places, const char* entry, QString* error) {
    QStringList failures;
    for (const QString& place : places) {
        if (!QFileInfo::exists(place)) continue;
        QLibrary module(place);
        // resolve loads the library first if need be, so the error text kept below covers both a
        // failed load and a missing symbol.
        if (auto found = reinterpret_cast<Entry>(module.resolve(entry))) return found;  // never unloaded
        failures << module.errorString();
    }
    if (error)
        *error =
            QStringLiteral("не загружается модуль %1: %2")
                .arg(fileName, failures.isEmpty()
                                   ? QStringLiteral("нет ни одного из файлов %1").arg(places.join(QStringLiteral(", ")))
                                   : failures.join(QStringLiteral("; ")));
    return nullptr;
}

}  // namespace platform::modules
