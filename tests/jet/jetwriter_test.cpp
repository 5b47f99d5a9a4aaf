// The test support's Jet writer, proved against an independent reader (the command-line tools of
// Debian's mdbtools) and, for what that reader cannot see, byte by byte against the format notes:
// row slot flags of deleted and moved rows, null masks of NULL and empty texts and of booleans.
#include "support/jetwriter.h"
#include "support/printers.h"
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace jetwriter;

namespace {

struct ToolRun {
    int code = -1;
    QString out, err;
};

ToolRun run(const QString& program, const QStringList& args) {
    QProcess p;
    // Jet 3 text is in the code page of the machine that wrote it: Windows-1251 here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MDB_JET3_CHARSET"), QStringLiteral("CP1251"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

quint16 u16(const QByteArray& b, int at) { return quint16(uchar(b[at]) | (uchar(b[at + 1]) << 8)); }
quint32 u32(const QByteArray& b, int at) { return quint32(u16(b, at)) | (quint32(u16(b, at + 2)) << 16); }

QString longText(int n) {
    QString s;
    const QString word = QStringLiteral("Длинный вопрос номер ");
    for (int i = 0; s.size() < n; ++i) s += word + QString::number(i) + QStringLiteral("; ");
    return s.left(n);
}

// Every kind of column, Cyrillic and Latin text, NULL beside empty text, both booleans, dates,
// times of day, a memo of 6,000 characters and a wrapped picture.
Table sample() {
    Table t;
    t.name = QStringLiteral("vsyakoe");
    t.columns = {{QStringLiteral("id"), ColType::Long, 0, true}, {QStringLiteral("nazvanie"), ColType::Text, 100},
                 {QStringLiteral("flag"), ColType::Bool},        {QStringLiteral("malo"), ColType::Int},
                 {QStringLiteral("bait"), ColType::Byte},        {QStringLiteral("dolya"), ColType::Single},
                 {QStringLiteral("tochno"), ColType::Double},    {QStringLiteral("kogda"), ColType::DateTime},
                 {QStringLiteral("tekst"), ColType::Memo},       {QStringLiteral("kartinka"), ColType::Ole}};
    t.rows = {
        {1, QStringLiteral("Иванов"), true, -5, 7, 87.5f, 0.1, QDateTime(QDate(2004, 12, 31), QTime(13, 45, 10)),
         QStringLiteral("короткий"), QByteArray("ab")},
        {2, QString(""), false, 0, 0, 0.0f, -2.5, QDate(1999, 1, 2), longText(6000), oleWrapped(samplePicture())},
        {3, QVariant(), false, QVariant(), QVariant(), QVariant(), QVariant(), QTime(0, 20, 0), QString(""),
         QVariant()},
        {4, QStringLiteral("Latin text"), true, 300, 255, 1.25f, 1e10, QDateTime(QDate(2026, 2, 28), QTime(0, 0, 1)),
         longText(1500), QVariant()},
        // A row past 256 bytes (Jet 3 then needs its jump table), its long values kept inline.
        {5, QString(100, QChar(u'Ж')), false, 1, 1, 0.5f, 0.5, QVariant(), QString(60, QChar(u'ю')),
         QByteArray(64, 'x')},
    };
    t.nextAutoNumber = 5;
    return t;
}

Table small() {
    Table t;
    t.name = QStringLiteral("gruppy");
    t.columns = {{QStringLiteral("groupid"), ColType::Long}, {QStringLiteral("groupname"), ColType::Text, 50}};
    for (int i = 1; i <= 300; ++i) t.rows.append({i, QStringLiteral("Группа %1").arg(i)});
    return t;
}

QStringList exported(const QString& file, const QString& table) {
    const ToolRun r = run(
        QStringLiteral("mdb-export"),
        {QStringLiteral("-d"), QStringLiteral("|"), QStringLiteral("-Q"), QStringLiteral("-H"), QStringLiteral("-T"),
         QStringLiteral("%Y-%m-%d %H:%M:%S"), QStringLiteral("-b"), QStringLiteral("hex"), file, table});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return r.out.split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(JetWriter, MdbtoolsListDescribeAndExportTheTablesAndRowsWritten) {
    for (const Version version : {Version::Jet4, Version::Jet3}) {
        SCOPED_TRACE(version == Version::Jet3 ? "Jet 3" : "Jet 4");
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("TEST32.MDB"));
        ASSERT_TRUE(writeFile(file, {sample(), small()}, nullptr, version));
        EXPECT_EQ(QFileInfo(file).size() % pageSize(version), 0);

        const ToolRun ver = run(QStringLiteral("mdb-ver"), {file});
        EXPECT_EQ(ver.out.trimmed(), version == Version::Jet3 ? QStringLiteral("JET3") : QStringLiteral("JET4"));

        const ToolRun tables = run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file});
        ASSERT_EQ(tables.code, 0) << tables.err.toStdString();
        EXPECT_EQ(tables.out.split(u'\n', Qt::SkipEmptyParts),
                  (QStringList{QStringLiteral("vsyakoe"), QStringLiteral("gruppy")}));

        const ToolRun schema = run(QStringLiteral("mdb-schema"),
                                   {QStringLiteral("-T"), QStringLiteral("vsyakoe"), file, QStringLiteral("access")});
        ASSERT_EQ(schema.code, 0) << schema.err.toStdString();
        for (const char* line :
             {"[id]\t\t\tLong Integer", "[nazvanie]\t\t\tText (100)", "[flag]\t\t\tBoolean NOT NULL",
              "[malo]\t\t\tInteger", "[bait]\t\t\tByte", "[dolya]\t\t\tSingle", "[tochno]\t\t\tDouble",
              "[kogda]\t\t\tDateTime", "[tekst]\t\t\tMemo/Hyperlink (255)", "[kartinka]\t\t\tOLE (255)"})
            EXPECT_TRUE(schema.out.contains(QString::fromUtf8(line))) << line << "\n" << schema.out.toStdString();

        const QStringList rows = exported(file, QStringLiteral("vsyakoe"));
        ASSERT_EQ(rows.size(), 5) << rows.join(u'\n').toStdString();
        EXPECT_EQ(rows[0], QStringLiteral("1|Иванов|1|-5|7|87.5|0.1|2004-12-31 13:45:10|короткий|6162"));
        const QString picture = QString::fromLatin1(oleWrapped(samplePicture()).toHex().toUpper());
        EXPECT_EQ(rows[1], QStringLiteral("2||0|0|0|0|-2.5|1999-01-02 00:00:00|") + longText(6000) + u'|' + picture);
        EXPECT_EQ(rows[2], QStringLiteral("3||0|||||1899-12-30 00:20:00||"));
        EXPECT_EQ(rows[3], QStringLiteral("4|Latin text|1|300|255|1.25|10000000000|2026-02-28 00:00:01|") +
                               longText(1500) + u'|');
        EXPECT_EQ(rows[4], QStringLiteral("5|") + QString(100, QChar(u'Ж')) + QStringLiteral("|0|1|1|0.5|0.5||") +
                               QString(60, QChar(u'ю')) + u'|' +
                               QString(128, u'8').replace(QStringLiteral("88"), QStringLiteral("78")));

        const QStringList groups = exported(file, QStringLiteral("gruppy"));
        ASSERT_EQ(groups.size(), 300);
        EXPECT_EQ(groups.first(), QStringLiteral("1|Группа 1"));
        EXPECT_EQ(groups.last(), QStringLiteral("300|Группа 300"));
    }
}

TEST(JetWriter, RowSlotsAndNullMasksFollowTheFormatNotes) {
    Table t = sample();
    t.rows.append({5, QStringLiteral("удалён"), true, 1, 1, 1.0f, 1.0, QVariant(), QVariant(), QVariant()});
    t.rows.append({6, QStringLiteral("перенесён"), true, 2, 2, 2.0f, 2.0, QVariant(), QVariant(), QVariant()});
    t.deleted = {5};
    t.moved = {6};
    Layout layout;
    const QByteArray db = write({t}, &layout);
    ASSERT_EQ(db.size() % kPageSize, 0);
    auto page = [&](int p) { return db.mid(p * kPageSize, kPageSize); };

    // The table definition counts the rows that live: not the deleted one, the moved one once.
    const QByteArray tdef = page(layout.tdefPage[t.name]);
    EXPECT_EQ(uchar(tdef[0]), 0x02);
    EXPECT_EQ(u32(tdef, 16), 6u);
    EXPECT_EQ(u32(tdef, 20), 5u);                // next autonumber
    EXPECT_EQ(u16(tdef, 45), t.columns.size());  // columns
    EXPECT_EQ(u16(tdef, 43), 3);                 // variable ones: text, memo, OLE

    const QVector<RowPlace> places = layout.rows[t.name];
    auto slot = [&](int p, int s) { return u16(page(p), 14 + 2 * s); };
    auto rowAt = [&](int p, int s) {
        const QByteArray pg = page(p);
        const int start = slot(p, s) & 0x1fff;
        const int end = s == 0 ? kPageSize : (slot(p, s - 1) & 0x1fff);
        return pg.mid(start, end - start);
    };
    for (int r : {0, 1, 2, 3, 4}) EXPECT_EQ(slot(places[r].page, places[r].slot) & 0xc000, 0) << r;
    // A deleted row keeps its bytes behind the deleted flag (0x80 in the high byte).
    EXPECT_EQ(slot(places[5].page, places[5].slot) & 0xc000, kDeletedRow);
    // A moved row's slot (0x40 in the high byte) holds a data pointer: page << 8 | row.
    const RowPlace m = places[6];
    EXPECT_EQ(slot(m.page, m.slot) & 0xc000, kPointerRow);
    const QByteArray pointer = rowAt(m.page, m.slot);
    ASSERT_EQ(pointer.size(), 4);
    EXPECT_EQ(u32(pointer, 0), quint32(m.targetPage) << 8 | quint32(m.targetSlot));
    EXPECT_EQ(uchar(page(m.targetPage)[0]), 0x01);
    EXPECT_EQ(u32(page(m.targetPage), 4), quint32(layout.tdefPage[t.name]));
    EXPECT_EQ(slot(m.targetPage, m.targetSlot) & 0xc000, kDeletedRow);  // reached only through the pointer

    // Null masks: one bit per column, 1 not null; a boolean's value is its bit.
    auto mask = [&](int r) {
        const QByteArray row = rowAt(places[r].page, places[r].slot);
        EXPECT_EQ(u16(row, 0), t.columns.size());
        return quint32(u16(row, row.size() - 2));
    };
    EXPECT_EQ(mask(0), 0x3ffu);                             // all set, flag true
    EXPECT_EQ(mask(1), 0x3ffu & ~(1u << 2));                // flag false; the empty text is not null
    EXPECT_EQ(mask(2), (1u << 0) | (1u << 7) | (1u << 8));  // id, time of day, empty memo
    // The empty text and the NULL text both take no bytes; only the mask tells them apart.
    for (int r : {1, 2}) {
        const QByteArray row = rowAt(places[r].page, places[r].slot);
        const int n = u16(row, row.size() - 2 - 2);  // var_len, before the two mask bytes
        ASSERT_EQ(n, 3);
        const int text = u16(row, row.size() - 2 - 2 - 2);  // var_table entry of the first
        const int next = u16(row, row.size() - 2 - 2 - 4);
        EXPECT_EQ(next - text, 0) << r;
    }
    // The 6,000-character memo (12,000 bytes of UCS-2) is a chain of long-value pages.
    const QVector<int> longs = layout.longPages[t.name];
    ASSERT_GE(longs.size(), 3);
    for (int p : longs) EXPECT_EQ(page(p).mid(4, 4), QByteArray("LVAL"));
}
