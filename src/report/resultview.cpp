/*
 * Turns one stored attempt into the texts of the results screen, without touching a control or
 * keeping state between calls. The caller runs the text from resultQuery and hands compose a
 * function that reads the row's fields by column name; that row need only stay readable until
 * compose returns, since the View holds finished values. compose sets the boxes common to the
 * kinds first and then lets the assessment kind overwrite, blank or add to them. Tab titles leave
 * here as stored, so the caller passes each through tabCaption when showing it.
 */
#include "report/resultview.h"
#include "platform/fieldtext.h"
#include "store/codes.h"
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

namespace results {

// The tables are joined by equality alone, so an attempt whose user, group, test or status text
// has no match yields no row at all, not a row with gaps. compose looks the fields up by their
// bare column names, so a column renamed here must be renamed there too.
QString resultQuery(qint64 oprosid) {
    return QStringLiteral("select polsovateli.name, ") + QStringLiteral("polsovateli.otche, polsovateli.family, ") +
           QStringLiteral("groupi.groupname, scenarii.scenario, ") +
           QStringLiteral("scenarii.tipcon, oprosi.datebegin, ") +
           QStringLiteral("oprosi.timebegin, oprosi.timeend, ") + QStringLiteral("prertext.text, oprosi.nvopr, ") +
           QStringLiteral("oprosi.npravil, oprosi.procent, ") + QStringLiteral("oprosi.ocenka, oprosi.zachet, ") +
           QStringLiteral("scenarii.msgcaption, scenarii.msgzagolovok1, ") +
           QStringLiteral("scenarii.msgzagolovok2, scenarii.msgzagolovok3, ") +
           QStringLiteral("scenarii.msgzagolovok4, scenarii.msgzagolovok5, ") +
           QStringLiteral("scenarii.msgraiting1, scenarii.msgraiting2, ") +
           QStringLiteral("scenarii.msgraiting3, scenarii.msgraiting4, ") + QStringLiteral("scenarii.msgraiting5, ") +
           QStringLiteral("oprosi.npravilnepol, oprosi.nvoprreal ") +
           QStringLiteral("from polsovateli , scenarii , oprosi, groupi, prertext  ") +
           QStringLiteral(
               "where prertext.prerivan=oprosi.prerivan and oprosi.scenarioid=scenarii.scenarioid and "
               "oprosi.polsovatelid=polsovateli.polsovatelid and oprosi.oprosid=") +
           QString::number(oprosid) + QStringLiteral(" and polsovateli.groupid=groupi.groupid");
}

namespace {
// True only for a missing or null value: zero and a text of no characters count as present.
bool empty(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Brings the forms a time may arrive in (time, date-time, text) to one type, so that timeText and
// durationText treat them alike.
std::optional<QTime> toTime(const QVariant& v, const platform::SystemFormats& f) {
    if (empty(v)) return std::nullopt;
    if (v.typeId() == QMetaType::QTime) return v.toTime().isValid() ? std::optional(v.toTime()) : std::nullopt;
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time();
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return std::nullopt;
    // A date-time text keeps its time part.
    return f.parseTime(s.section(QLatin1Char(' '), -1));
}
}  // namespace

QString percentText(const QVariant& procent, const platform::SystemFormats& f) {
    if (empty(procent)) return QString();
    bool ok = false;
    double p = procent.toDouble(&ok);
    if (!ok) {
        if (auto n = f.parseNumber(procent.toString()))
            p = *n;
        else
            return QString();
    }
    // In single precision, as the column holds it (a stored 0.05 times ten is the half 0.5);
    // nearbyint rounds halves to even.
    const double tenths = std::nearbyint(float(p) * 10.0f);
    // Back from whole tenths: 66.666 became 667 and gives "66.7", while 12.25 became 122.5, then
    // the even 122, and gives "12.2".
    QString t = QString::number(tenths / 10.0, 'f', 1);
    // A small negative such as -0.04 rounds to minus zero, whose sign must not show. The
    // comparison expects a point, so it has to precede the separator's replacement.
    if (t == QLatin1String("-0.0")) t = QStringLiteral("0.0");
    t.replace(QLatin1Char('.'), f.decimalSeparator());
    return t;
}

QString timeText(const QVariant& v, const platform::SystemFormats& f) {
    auto t = toTime(v, f);
    return t ? f.time(*t) : QString();
}

QString durationText(const QVariant& begin, const QVariant& end, const platform::SystemFormats& f) {
    auto b = toTime(begin, f), e = toTime(end, f);
    if (!b || !e) return QString();
    qint64 secs = b->secsTo(*e);
    // Only times of day are compared: 23:50:00 to 00:10:00 gives -85200, and adding 86400 leaves
    // 1200 seconds, or 20 minutes. The result therefore stays below 24 hours.
    if (secs < 0) secs += 24 * 3600;
    return f.timeFromSeconds(secs);
}

QString markWord(int tipcon, const QString& O) {
    // The parameter does not hide the namespace of the same name here, because a name before :: is
    // looked up only among namespaces, types and templates.
    if (tipcon == tipcon::RatingSquares) {
        if (O == QLatin1String("5")) return QStringLiteral(" (отл.)");
        if (O == QLatin1String("4")) return QStringLiteral(" (хорошо)");
        if (O == QLatin1String("3")) return QStringLiteral(" (удовл.)");
        return QStringLiteral(" (неудовл.)");
    }
    if (O == QLatin1String("5")) return QStringLiteral(" (отлично)");
    if (O == QLatin1String("4")) return QStringLiteral(" (хорошо)");
    if (O == QLatin1String("3")) return QStringLiteral(" (удовлетворительно)");
    if (O == QLatin1String("2")) return QStringLiteral(" (неудовлетворительно)");
    return QString();
}

View compose(const std::function<QVariant(const QString&)>& field, const platform::SystemFormats& f) {
    auto txt = [&](const char* name) { return bound::asText(field(QString::fromLatin1(name)), f); };
    View v;
    v.tipcon = field(QStringLiteral("tipcon")).toInt();
    auto& b = v.boxes;
    b[QStringLiteral("txtresname")] =
        txt("family") + QStringLiteral(" ") + txt("name") + QStringLiteral(" ") + txt("otche");
    b[QStringLiteral("txtresgroup")] = txt("groupname");
    b[QStringLiteral("txtresscenario")] = txt("scenario");
    b[QStringLiteral("txtresstatus")] = txt("text");
    b[QStringLiteral("txtresdatebegin")] = txt("datebegin");
    b[QStringLiteral("txtrestimebegin")] = timeText(field(QStringLiteral("timebegin")), f);
    b[QStringLiteral("txtrestimeend")] = timeText(field(QStringLiteral("timeend")), f);
    b[QStringLiteral("txtrestime")] =
        durationText(field(QStringLiteral("timebegin")), field(QStringLiteral("timeend")), f);
    b[QStringLiteral("txtresnvopros")] = txt("nvopr");
    b[QStringLiteral("txtresnprav")] = txt("npravil");
    const QVariant procent = field(QStringLiteral("procent"));
    const QString pct = percentText(procent, f);
    // With a null procent the key is left out altogether, which leaves that box untouched on the
    // screen, whereas an empty string would clear it.
    if (!empty(procent)) b[QStringLiteral("txtresprocent")] = pct + QStringLiteral(" %");
    b[QStringLiteral("txtreszachet")] = txt("zachet");
    const QString O = txt("ocenka");

    // Must follow the common assignments above, because the cases replace some of those values.
    switch (v.tipcon) {
    case tipcon::Mark:
    case tipcon::PassFail:
        b[QStringLiteral("txtresocenka")] = O + markWord(v.tipcon, O);
        // A mark test has no pass word: its zachet column holds what attempt creation put there
        // (the points maximum of the last rating started), which is no result.
        if (v.tipcon == tipcon::Mark) b[QStringLiteral("txtreszachet")] = QString();
        break;
    case tipcon::Rating:
    case tipcon::RatingPositive:
        v.showRaiting = true;
        v.msgcaption = QStringLiteral("У Вас ") + txt("npravil") + QStringLiteral(" баллов, ") + pct +
                       QStringLiteral(" процентов.");
        v.msgraiting = txt("msgcaption");
        for (int i = 1; i <= 5; ++i) {
            // The temporary byte array lives until the end of the full expression, so the pointer
            // stays valid while txt runs. Column i lands at list index i - 1, titles and texts in
            // step.
            v.tabTitles << txt(QStringLiteral("msgzagolovok%1").arg(i).toLatin1().constData());
            v.tabTexts << txt(QStringLiteral("msgraiting%1").arg(i).toLatin1().constData());
        }
        // A mark of "3" opens index 2, the third tab; anything but a single digit from 1 to 5
        // leaves currentTab at -1.
        if (O.size() == 1 && O[0] >= QLatin1Char('1') && O[0] <= QLatin1Char('5')) v.currentTab = O.toInt() - 1;
        // Set to empty rather than removed, so that the screen clears these boxes.
        for (const char* name : {"txtresnvopros", "txtresnprav", "txtresprocent", "txtreszachet", "txtresocenka"})
            b[QString::fromLatin1(name)] = QString();
        break;
    case tipcon::RatingSquares:
        b[QStringLiteral("txtresnvopros")] = txt("nvoprreal") + QStringLiteral(" из ") + txt("nvopr");
        b[QStringLiteral("txtresnprav")] =
            txt("npravil") + QStringLiteral("+") + txt("npravilnepol") + QStringLiteral("(непол.)");
        b[QStringLiteral("txtresocenka")] = O + markWord(tipcon::RatingSquares, O);
        b[QStringLiteral("txtreszachet")] = QString();
        break;
    default: break;
    }
    return v;
}

QString tabCaption(const QString& caption, int k) {
    return caption.trimmed().isEmpty() ? QStringLiteral("Рейтинг %1").arg(k) : caption;
}

}  // namespace results
