#pragma once
// The data-source control of the bound lists (sign-in, catalogue, results): a database handle,
// the recordset options and a row source; Refresh() reads the rows into Recordset. A bound list
// shows one field of each row and keeps another as the entry's bound value (Qt::UserRole).
#include "platform/fieldtext.h"
#include "store/engine.h"
#include <QObject>
#include <QPair>
#include <QVector>
#include <memory>

namespace bound {

class DataSource : public QObject {
public:
    DataSource(QObject* parent, const QString& name) : QObject(parent) { setObjectName(name); }
    QString DatabaseName;
    int Options = 0;
    QString RecordSource;
    std::shared_ptr<store::Database> db;          // the screen's handle on DatabaseName
    std::unique_ptr<store::Recordset> Recordset;  // the rows of the last Refresh

    void Refresh() {
        Recordset.reset();
        if (db) Recordset = db->OpenRecordset(RecordSource, store::dbOpenDynaset, Options);
    }
};

// Every row of rs as (shown text, bound value); the recordset is left on its first row.
inline QVector<QPair<QString, QVariant>> rows(store::Recordset& rs, const QString& listField,
                                              const QString& boundColumn) {
    QVector<QPair<QString, QVariant>> out;
    if (rs.atEOF() && rs.atBOF()) return out;
    rs.MoveFirst();
    while (!rs.atEOF()) {
        out.append({text(rs.Fields(listField)), rs.Fields(boundColumn)});
        rs.MoveNext();
    }
    rs.MoveFirst();
    return out;
}

}  // namespace bound
