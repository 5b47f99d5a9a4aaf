// Results out of a data directory: the attempts and their answers as tables, CSV and .xlsx.
#include "exam/rules/kinds.h"
#include "platform/error.h"
#include "report/resultview.h"
#include "store/codes.h"
#include "store/engine.h"
#include "zorvet-db/admin.h"
#include <QFile>
#include <QHash>
#include <xlsxwriter.h>

namespace admin {

namespace {

// Reads exam attempts and their answers from the data directory's databases and turns them into
// text tables, which are written as CSV or as an .xlsx workbook. Both table builders first call
// attemptsOf, which applies the filter and composes each attempt as a screen view, then query
// further details by attempt id and append rows through add. A Table is the only link between
// reading and writing: its rows, its numeric flags and its header are matched by position, so a
// column has to be added or moved in all of them together, and in the notes. The writers never
// touch a database.
struct Attempt {
    qint64 id = 0;
    int tipcon = 0;
    results::View view;
    QString person, group, test, date;
};

// The attempts the filter lets through, oldest first, each composed as the results screen
// composes it (the screen's own query and rules, so the figures are the screen's).
QVector<Attempt> attemptsOf(Data& d, const ResultFilter& f, const platform::SystemFormats& fm) {
    // The ids are collected first by one filtered query, then each attempt is read by the screen's
    // query. The inner joins drop an attempt whose examinee or group row is gone.
    store::Database& db = *d.test;
    QString sql = QStringLiteral(
        "select oprosi.oprosid from oprosi, polsovateli, groupi where oprosi.polsovatelid = polsovateli.polsovatelid "
        "and polsovateli.groupid = groupi.groupid");
    // Values are bound by position, so each condition must add its "?" and its parameter in the
    // same step; with a test and a start date, the list is the test id, then the date.
    QVariantList params;
    // A test id of 0 means all tests; likewise an empty group or an invalid date adds no
    // condition.
    if (f.test) {
        sql += QStringLiteral(" and oprosi.scenarioid = ?");
        params << f.test;
    }
    if (!f.group.isEmpty()) {
        sql += QStringLiteral(" and groupi.groupname = ?");
        params << f.group;
    }
    if (f.from.isValid()) {
        sql += QStringLiteral(" and oprosi.datebegin >= ?");
        params << f.from;
    }
    // Both date bounds are inclusive: the same day given as from and to selects that one day.
    if (f.to.isValid()) {
        sql += QStringLiteral(" and oprosi.datebegin <= ?");
        params << f.to;
    }
    // The id settles ties between attempts begun at the same moment, so repeated exports list them
    // in the same order.
    sql += QStringLiteral(" order by oprosi.datebegin, oprosi.timebegin, oprosi.oprosid");
    QVector<qint64> ids;
    {
        auto rs = db.OpenRecordset(sql, store::dbOpenSnapshot, 0, params);
        for (; !rs->atEOF(); rs->MoveNext()) ids << rs->Fields(0).toLongLong();
    }
    QVector<Attempt> out;
    for (qint64 id : ids) {
        auto rs = db.OpenRecordset(results::resultQuery(int(id)), store::dbOpenSnapshot);
        if (rs->atEOF()) continue;  // no status text for its state, as on the screen
        Attempt a;
        a.id = id;
        // The callback reads fields by name from the recordset's current row and holds a reference
        // to it, so compose has to finish while rs is open.
        a.view = results::compose([&](const QString& n) { return rs->Fields(n); }, fm);
        a.tipcon = a.view.tipcon;
        a.person = a.view.boxes.value(QStringLiteral("txtresname")).trimmed();
        a.group = a.view.boxes.value(QStringLiteral("txtresgroup"));
        a.test = a.view.boxes.value(QStringLiteral("txtresscenario"));
        a.date = a.view.boxes.value(QStringLiteral("txtresdatebegin"));
        out << a;
    }
    return out;
}

// Appends a row and its flags together, which keeps t.rows[r] and t.numeric[r] about the same row.
// The cells are taken by value because they may be altered here.
void add(Table& t, QStringList cells, const QVector<bool>& numeric) {
    for (QString& c : cells)
        if (c.contains(QChar(0))) {
            // writeXlsx hands cells over as C strings, which would end at the first NUL; a visible
            // sign takes its place so that the rest of the text survives.
            c.replace(QChar(0), QChar(kNulSign));
            // Counts cells, not characters: a cell with three NULs adds one.
            ++t.nulReplaced;
        }
    t.rows << cells;
    t.numeric << numeric;
}

// Gives the first field of the first row, or an invalid QVariant when there is no row, which
// toLongLong() turns into 0.
QVariant value(store::Database& db, const QString& sql, const QVariantList& params) {
    auto rs = db.OpenRecordset(sql, store::dbOpenSnapshot, 0, params);
    return rs->atEOF() ? QVariant() : rs->Fields(0);
}

}  // namespace

// One row per attempt. Names, times and status come from the composed view, the counts of right
// answers and the points from the answers database, and the rest from raw columns of the attempt's
// row.
Table attempts(Data& d, const ResultFilter& f) {
    const platform::SystemFormats fm;
    Table t;
    t.header = QStringList{"Тестируемый", "Группа",    "Тест",     "Дата",           "Начало",
                           "Конец",       "Состояние", "Вопросов", "Верных ответов", "Частично верных",
                           "Баллы",       "Процент",   "Результат"};
    t.notes = QStringList{"фамилия, имя и отчество",
                          "группа тестируемого",
                          "название теста",
                          "дата попытки",
                          "время начала",
                          "время окончания",
                          "завершена, прервана и т. п.",
                          "вопросов в попытке",
                          "ответов, засчитанных верными (по записям ответов)",
                          "частично верных ответов (только для теста с оценкой по квадратам)",
                          "сумма баллов ответов (только для рейтинговых тестов; в остальных пусто)",
                          "процент верных ответов",
                          "оценка, зачет или рейтинг, как на экране результатов"};
    for (const Attempt& a : attemptsOf(d, f, fm)) {
        const auto& b = a.view.boxes;
        // A column name cannot be bound as a parameter, so it is put into the SQL text; pass only
        // literals here, never input.
        const auto raw = [&](const char* column) {
            auto rs = d.test->OpenRecordset(
                QStringLiteral("select %1 from oprosi where oprosid = ?").arg(QLatin1String(column)),
                store::dbOpenSnapshot, 0, {a.id});
            return rs->atEOF() ? QVariant() : rs->Fields(0);
        };
        const qint64 right =
            value(*d.answers, QStringLiteral("select count(*) from otveti where oprosid = ? and itog = ?"),
                  {a.id, itog::Right})
                .toLongLong();
        // These stay empty where the kind of assessment has no such figure, so a reader can tell
        // "does not apply" from a counted 0.
        QString partly, points, result;
        if (a.tipcon == tipcon::RatingSquares)
            partly = raw("npravilnepol").isValid() ? raw("npravilnepol").toString() : QStringLiteral("0");
        // The sum covers the attempt's answer rows; an attempt with no answers yet gives "0", not
        // an empty cell.
        if (a.tipcon == tipcon::Rating || a.tipcon == tipcon::RatingPositive)
            points = QString::number(
                value(*d.answers, QStringLiteral("select sum(reserv) from otveti where oprosid = ?"), {a.id})
                    .toLongLong());
        const QString ocenka = raw("ocenka").isValid() ? raw("ocenka").toString() : QString();
        // The result follows the kind of assessment: the screen's own text for marks and squares,
        // the stored value for pass or fail, and a prefixed figure for ratings. A rating without a
        // stored figure stays empty instead of showing the bare prefix, and an unknown kind gives
        // an empty result.
        switch (a.tipcon) {
        case tipcon::Mark:
        case tipcon::RatingSquares: result = b.value(QStringLiteral("txtresocenka")); break;
        case tipcon::PassFail: result = raw("zachet").toString(); break;
        case tipcon::Rating:
        case tipcon::RatingPositive: result = ocenka.isEmpty() ? QString() : QStringLiteral("рейтинг ") + ocenka; break;
        default: break;
        }
        const QVariant procent = raw("procent");
        add(t,
            {a.person, a.group, a.test, a.date, b.value(QStringLiteral("txtrestimebegin")),
             b.value(QStringLiteral("txtrestimeend")), b.value(QStringLiteral("txtresstatus")),
             raw("nvopr").isValid() ? raw("nvopr").toString() : QString(), QString::number(right), partly, points,
             results::percentText(procent, fm), result},
            {false, false, false, false, false, false, false, true, true, true, true, true, false});
    }
    return t;
}

// One row per recorded answer, grouped by attempt in the order of attemptsOf. Each answer is put
// into words from the question and its options as they stand in the test database now.
Table answers(Data& d, const ResultFilter& f) {
    const platform::SystemFormats fm;
    Table t;
    t.header = QStringList{"Тестируемый", "Группа", "Тест", "Дата", "Вопрос", "Ответ", "Вердикт", "Баллы", "Время"};
    t.notes = QStringList{"фамилия, имя и отчество",
                          "группа тестируемого",
                          "название теста",
                          "дата попытки",
                          "текст вопроса",
                          "данный ответ словами",
                          "верно, неверно или время вышло",
                          "баллы ответа (только для рейтинговых тестов; в остальных пусто)",
                          "время, затраченное на вопрос"};
    for (const Attempt& a : attemptsOf(d, f, fm)) {
        // Points count only where the test is assessed by them: elsewhere the stored figure is
        // the option's weight, not a score.
        const bool rating = a.tipcon == tipcon::Rating || a.tipcon == tipcon::RatingPositive;
        auto rs = d.answers->OpenRecordset(
            QStringLiteral("select voprosid, itog, reserv, timeotvet, textotvet, al1, al2, al3, al4, al5, al6, al7, "
                           "al8, al9 from otveti where oprosid = ?"),
            store::dbOpenSnapshot, 0, {a.id});
        for (; !rs->atEOF(); rs->MoveNext()) {
            const qint64 vid = rs->Fields(0).toLongLong();
            auto q = d.test->OpenRecordset(QStringLiteral("select vopros, tipotvet from voprosi where voprosid = ?"),
                                           store::dbOpenSnapshot, 0, {vid});
            // An answer whose question has been deleted still gets its row, with empty question
            // text and kind 0.
            const QString text = q->atEOF() ? QString() : q->Fields(0).toString();
            const int kind = q->atEOF() ? 0 : q->Fields(1).toInt();
            exam::OptionTexts texts;
            auto o = d.test->OpenRecordset(
                QStringLiteral("select alotveti.alnum, alotveti.alotvet, sootveti.sonum, sootveti.sootvet from "
                               "vopr_alotveti, alotveti, sootveti where vopr_alotveti.alotvetid = alotveti.alotvetid "
                               "and vopr_alotveti.sootvetid = sootveti.sootvetid and vopr_alotveti.voprosid = ?"),
                store::dbOpenSnapshot, 0, {vid});
            for (; !o->atEOF(); o->MoveNext()) {
                // The maps are keyed by number, so an option that comes in several rows is kept
                // once. A matching question imported with two left and three right items has the
                // pairs 1-1, 2-2 and 1-3: options gets 1 and 2, rights gets 1, 2 and 3.
                texts.options.insert(o->Fields(0).toInt(), o->Fields(1).toString());
                // Number 0 marks the empty right-column item that options of other kinds point at,
                // so it is left out.
                if (o->Fields(2).toInt() > 0) texts.rights.insert(o->Fields(2).toInt(), o->Fields(3).toString());
            }
            const int itog = rs->Fields(1).toInt();
            // What was given, in the words of the question's kind.
            exam::RecordedAnswer given;
            given.reserv = rs->Fields(2).toString();
            given.textotvet = rs->Fields(4).toString();
            // al1 to al9 are fields 5 to 13 of the select above, hence 4 + k; changing the order
            // of its columns breaks this.
            for (int k = 1; k <= 9; ++k) given.al[k] = rs->Fields(4 + k).toString();
            const exam::KindRules* rules = exam::kindRules(kind);
            // A kind without rules gives an empty answer; the row and its verdict are still
            // written.
            const QString answer = rules ? rules->say(given, texts) : QString();
            const QString verdict = itog == itog::Right             ? QStringLiteral("верно")
                                    : itog == itog::QuestionTimeOut ? QStringLiteral("время вышло")
                                                                    : QStringLiteral("неверно");
            const QVariant time = rs->Fields(3);
            add(t,
                {a.person, a.group, a.test, a.date, text, answer, verdict,
                 rating && rs->Fields(2).isValid() ? rs->Fields(2).toString() : QString(),
                 time.isValid() ? fm.time(time.toTime()) : QString()},
                {false, false, false, false, false, false, false, true, false});
        }
    }
    return t;
}

// Builds the whole output in memory, then writes it in one go to the file or, for the path "-", to
// standard output. Fields are separated by semicolons and lines end in CRLF.
void writeCsv(const QString& path, const Table& t) {
    auto cell = [](QString s, bool numeric) {
        // A text that a spreadsheet would take for a formula (an examinee's typed answer may be
        // "=HYPERLINK(...)") is kept a text by a leading apostrophe.
        if (!numeric && !s.isEmpty() && QStringLiteral("=+-@\t\r").contains(s[0])) s.prepend(u'\'');
        // Quoting comes after the apostrophe, so that it lands inside the quotes: the text =A1;"x"
        // becomes "'=A1;""x""". Outer spaces are quoted too, so that a reader does not trim them.
        if (s.contains(u';') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r') || s != s.trimmed())
            s = u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"';
        return s;
    };
    // The UTF-8 byte order mark lets spreadsheets recognise the encoding, without which Cyrillic
    // text may be misread.
    QByteArray out("\xEF\xBB\xBF");
    auto line = [&](const QStringList& cells, const QVector<bool>& numeric) {
        QStringList c;
        // value(i) gives false past the end of the list, so the header, passed with no flags, is
        // treated as text throughout.
        for (int i = 0; i < cells.size(); ++i) c << cell(cells[i], numeric.value(i));
        out += c.join(u';').toUtf8() + "\r\n";
    };
    line(t.header, {});
    for (int r = 0; r < t.rows.size(); ++r) line(t.rows[r], t.numeric.value(r));
    if (path == u"-") {
        QFile f;
        if (!f.open(stdout, QIODevice::WriteOnly) || f.write(out) != out.size())
            throw platform::Error(0, QStringLiteral("cannot write the output"));
        return;
    }
    QFile f(path);
    // write() may only fill the buffer, so a full disk can show up first in flush(); without it
    // the failure would go unreported.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size() || !f.flush())
        throw platform::Error(0, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + f.errorString());
}

// Makes one sheet per table, then a legend sheet explaining the columns. The library assembles the
// file in workbook_close, so most write failures surface there.
void writeXlsx(const QString& path, const QVector<QPair<QString, Table>>& sheets) {
    const QByteArray file = path.toUtf8();
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb) throw platform::Error(0, QStringLiteral("cannot make ") + path);
    // Formats belong to the workbook and are released with it by workbook_close.
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* tenths = workbook_add_format(wb);
    format_set_num_format(tenths, "0.0");
    lxw_format* hundredths = workbook_add_format(wb);
    format_set_num_format(hundredths, "0.00");
    for (const auto& [name, t] : sheets) {
        const QByteArray n = name.toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(wb, n.constData());
        for (int c = 0; c < t.header.size(); ++c) {
            worksheet_write_string(ws, 0, lxw_col_t(c), t.header[c].toUtf8().constData(), bold);
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), c < 7 ? 18 : 12, nullptr);
        }
        for (int r = 0; r < t.rows.size(); ++r) {
            for (int c = 0; c < t.rows[r].size(); ++c) {
                const QString& s = t.rows[r][c];
                bool number = false;
                const double v = QString(s).replace(u',', u'.').toDouble(&number);
                const auto row = lxw_row_t(r + 1);
                if (s.isEmpty()) continue;
                // A number is shown with as many decimals as its text has (one or two).
                const qsizetype point = qMax(s.lastIndexOf(u','), s.lastIndexOf(u'.'));
                // "66,7" has its comma at index 2 of 4 characters, so 4 - 2 - 1 = 1 decimal and
                // the tenths format; "12" has no separator, so 0 decimals and the default format.
                const qsizetype decimals = point < 0 ? 0 : s.size() - point - 1;
                // Both conditions are needed: a group named "101" parses as a number but its
                // column is text, and a numeric column may hold something that does not parse,
                // which is then written as text.
                if (t.numeric.value(r).value(c) && number)
                    worksheet_write_number(ws, row, lxw_col_t(c), v,
                                           decimals == 0   ? nullptr
                                           : decimals == 1 ? tenths
                                                           : hundredths);
                else
                    worksheet_write_string(ws, row, lxw_col_t(c), s.toUtf8().constData(), nullptr);
            }
        }
    }
    // Created at the first table that has notes, so a workbook without notes gets no empty legend,
    // and added after the data sheets so that it comes last.
    lxw_worksheet* legend = nullptr;
    lxw_row_t line = 0;
    for (const auto& [name, t] : sheets) {
        if (t.notes.isEmpty()) continue;
        if (!legend) {
            legend = workbook_add_worksheet(wb, "Пояснения");
            worksheet_set_column(legend, 0, 1, 24, nullptr);
            worksheet_set_column(legend, 2, 2, 80, nullptr);
            worksheet_write_string(legend, line, 0, "Лист", bold);
            worksheet_write_string(legend, line, 1, "Столбец", bold);
            worksheet_write_string(legend, line++, 2, "Что в нем", bold);
        }
        // Stops at the shorter of the two lists, so a column without a note is left out. The row
        // number moves on with the third write of each row.
        for (int c = 0; c < t.header.size() && c < t.notes.size(); ++c) {
            worksheet_write_string(legend, line, 0, name.toUtf8().constData(), nullptr);
            worksheet_write_string(legend, line, 1, t.header[c].toUtf8().constData(), nullptr);
            worksheet_write_string(legend, line++, 2, t.notes[c].toUtf8().constData(), nullptr);
        }
    }
    // Closing also frees the workbook, even when it fails, so wb and its formats must not be used
    // after this.
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR)
        throw platform::Error(
            0, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(e)));
}

}  // namespace admin
