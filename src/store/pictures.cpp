/*
 * Keeps at most one alternative text per question in a side table that may be missing: the writer
 * makes it first, while the reader takes its absence for an empty text.
 */
#include "store/pictures.h"
#include "store/engine.h"
#include "store/errors.h"
#include "store/schema.h"

namespace store::pictures {

void ensureTable(Database& db2) {
    try {
        // The lookup is only a probe. ItemNotFound alone leads to the DDL, so a lock or a lost
        // connection is not mistaken for a missing table.
        db2.TableDefs(kTable);
    } catch (const platform::Error& e) {
        if (e.number() != err::ItemNotFound) throw;
        db2.Execute(schema::ownPictureDdl());
    }
}

QString altText(Database& db2, qint64 voprosid) {
    try {
        auto rs = db2.OpenRecordset(QStringLiteral("select zorvet_picture.alt from zorvet_picture "
                                                   "where zorvet_picture.voprosid=?"),
                                    dbOpenSnapshot, dbReadOnly, {voprosid});
        if (rs->atEOF()) return {};
        const QVariant v = rs->Fields(0);
        return v.isValid() && !v.isNull() ? v.toString() : QString();
    } catch (const platform::Error& e) {
        if (e.number() == err::TableNotFound) return {};
        throw;
    }
}

void setAltText(Database& db2, qint64 voprosid, const QString& alt) {
    ensureTable(db2);
    // Runs for a blank text too, which is how a text is removed.
    db2.Execute(QStringLiteral("delete from zorvet_picture where voprosid=?"), dbSeeChanges, {voprosid});
    const QString t = alt.trimmed();
    if (!t.isEmpty())
        db2.Execute(QStringLiteral("insert into zorvet_picture (voprosid, alt) values (?, ?)"), dbSeeChanges,
                    {voprosid, t});
}

}  // namespace store::pictures
