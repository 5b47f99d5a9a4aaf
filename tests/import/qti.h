/*
 * Builds QTI test data as text and packs it into zip bytes held in memory. Data runs one way:
 * items21() fills the item() template for each sample, package() picks samples by name, and
 * zipOf() turns the resulting path-to-bytes map into an archive. Each sample is written once, as
 * 2.1 text; the 3.0 spelling comes from qti30() rewriting that finished text with regular
 * expressions, so a new sample may use only markup that those expressions can convert. The
 * functions share no mutable state, so they can be called in any order.
 */
#pragma once
// QTI fixtures of our own, written from the standard's public description: one item for every
// interaction the import maps and for those it skips, in QTI 2.1; qti30() spells an item in
// QTI 3.0 (kebab case with the "qti-" prefix, the 3.0 namespace and template URIs ending in
// ".xml"); package() zips files with an imsmanifest.xml.
#include <QByteArray>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryFile>
#include <zip.h>

namespace qti {

// Wraps declarations and body in a complete assessmentItem document. The arguments are pasted in
// as raw XML without escaping, so titles and texts must already be well formed. Pass an empty
// processing string for an item that is to have no responseProcessing element, or that gets one of
// its own afterwards.
inline QString item(const QString& id, const QString& title, const QString& declarations, const QString& body,
                    const QString& processing = QStringLiteral("match_correct")) {
    // With an empty processing string the last placeholder becomes nothing, which leaves two line
    // breaks in a row after the closing itemBody tag. items21() searches for exactly that gap to
    // insert custom rules, so a change to the line breaks of the template must be made there too.
    QString rp =
        processing.isEmpty()
            ? QString()
            : QStringLiteral(
                  "<responseProcessing template=\"http://www.imsglobal.org/question/qti_v2p1/rptemplates/%1\"/>")
                  .arg(processing);
    // All five values go into one arg() call, which substitutes them in a single pass. With
    // chained calls, a percent sign followed by a digit inside a title or body would be taken for
    // a placeholder.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<assessmentItem xmlns=\"http://www.imsglobal.org/xsd/imsqti_v2p1\" identifier=\"%1\" title=\"%2\" "
               "adaptive=\"false\" timeDependent=\"false\">\n%3\n"
               "<outcomeDeclaration identifier=\"SCORE\" cardinality=\"single\" baseType=\"float\"/>\n"
               "<itemBody>\n%4\n</itemBody>\n%5\n</assessmentItem>\n")
        .arg(id, title, declarations, body, rp);
}

// The items, by name. Expected meaning (written by hand):
//   choice1   one answer: "Москва" right                    -> kind 1
//   choice2   several, map_response: 2 and 3 worth 1 each, 4 worth -1, bounds 0..2
//                                                           -> kind 2, points 50 | 50 | -50
//   text      map_response: "Нева" 1 (case-sensitive), "нева" 1, "Волга" 0.5
//                                                           -> kind 3 accepted «Нева», «нева»
//   match     directed pairs France->Paris, Italy->Rome, distractor Berlin
//                                                           -> kind 4
//   order     Утро, День, Вечер                             -> kind 5
//   associate, hotspot, extended, upload, slider, drawing, custom interaction, custom processing
//                                                           -> skipped
inline QMap<QString, QString> items21() {
    // The keys serve three purposes: they are the names package() takes, they become the file
    // names under items/, and they repeat the identifier inside the item. Keep the key and the
    // identifier equal when adding a sample.
    QMap<QString, QString> m;
    // The picture path is relative to the item's own file: from items/choice1.xml,
    // ../images/map.png leads to images/map.png, where package() stores the picture. The right
    // answer B is the second of three choices, so a reader that simply took the first one would be
    // noticed.
    m["choice1"] =
        item("choice1", "Столица",
             "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"single\" baseType=\"identifier\">"
             "<correctResponse><value>B</value></correctResponse></responseDeclaration>",
             "<p>Какой город — столица России?</p><img src=\"../images/map.png\" alt=\"Карта России\"/>"
             "<choiceInteraction responseIdentifier=\"RESPONSE\" shuffle=\"false\" maxChoices=\"1\">"
             "<prompt>Выберите один.</prompt><simpleChoice identifier=\"A\">Казань</simpleChoice>"
             "<simpleChoice identifier=\"B\">Москва</simpleChoice><simpleChoice identifier=\"C\">Омск</simpleChoice>"
             "</choiceInteraction>");
    // The points follow from the mapping: A and B give 1 + 1 = 2, which is also the upper bound,
    // so each is worth 1/2 or 50 percent, and C with -1 is worth -50. A maxChoices of 0 means no
    // limit in QTI.
    m["choice2"] = item("choice2", "Простые",
                        "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"multiple\" baseType=\"identifier\">"
                        "<correctResponse><value>A</value><value>B</value></correctResponse>"
                        "<mapping lowerBound=\"0\" upperBound=\"2\" defaultValue=\"0\"><mapEntry mapKey=\"A\" "
                        "mappedValue=\"1\"/><mapEntry mapKey=\"B\" mappedValue=\"1\"/><mapEntry mapKey=\"C\" "
                        "mappedValue=\"-1\"/></mapping></responseDeclaration>",
                        "<choiceInteraction responseIdentifier=\"RESPONSE\" maxChoices=\"0\"><prompt>Какие числа "
                        "простые?</prompt><simpleChoice identifier=\"A\">2</simpleChoice><simpleChoice "
                        "identifier=\"B\">3</simpleChoice><simpleChoice identifier=\"C\">4</simpleChoice>"
                        "</choiceInteraction>",
                        "map_response");
    // The interaction sits inside the sentence, with text before and after it, so the question
    // text has to be put together around the gap. Волга earns only half of the full mark, which is
    // why it is not among the accepted answers.
    m["text"] = item("text", "Река",
                     "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"single\" baseType=\"string\">"
                     "<correctResponse><value>Нева</value></correctResponse><mapping defaultValue=\"0\">"
                     "<mapEntry mapKey=\"Нева\" mappedValue=\"1\" caseSensitive=\"true\"/><mapEntry mapKey=\"нева\" "
                     "mappedValue=\"1\"/><mapEntry mapKey=\"Волга\" mappedValue=\"0.5\"/></mapping>"
                     "</responseDeclaration>",
                     "<p>Петербург стоит на реке <textEntryInteraction responseIdentifier=\"RESPONSE\" "
                     "expectedLength=\"10\"/>.</p>",
                     "map_response");
    // A directed pair names a member of the first set and then one of the second, so "F P" joins
    // Франция to Париж. B stands in the second set but in no pair, which makes Берлин the
    // distractor.
    m["match"] = item("match", "Столицы стран",
                      "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"multiple\" baseType=\"directedPair\">"
                      "<correctResponse><value>F P</value><value>I R</value></correctResponse></responseDeclaration>",
                      "<matchInteraction responseIdentifier=\"RESPONSE\" shuffle=\"true\" maxAssociations=\"2\">"
                      "<prompt>Сопоставьте страны и столицы.</prompt><simpleMatchSet>"
                      "<simpleAssociableChoice identifier=\"F\" matchMax=\"1\">Франция</simpleAssociableChoice>"
                      "<simpleAssociableChoice identifier=\"I\" matchMax=\"1\">Италия</simpleAssociableChoice>"
                      "</simpleMatchSet><simpleMatchSet>"
                      "<simpleAssociableChoice identifier=\"P\" matchMax=\"1\">Париж</simpleAssociableChoice>"
                      "<simpleAssociableChoice identifier=\"R\" matchMax=\"1\">Рим</simpleAssociableChoice>"
                      "<simpleAssociableChoice identifier=\"B\" matchMax=\"1\">Берлин</simpleAssociableChoice>"
                      "</simpleMatchSet></matchInteraction>");
    // The choices are listed as E, M, D while the correct response is M, D, E. The right order can
    // therefore come only from the response declaration; document order would give Вечер, Утро,
    // День.
    m["order"] = item("order", "Сутки",
                      "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"ordered\" baseType=\"identifier\">"
                      "<correctResponse><value>M</value><value>D</value><value>E</value></correctResponse>"
                      "</responseDeclaration>",
                      "<orderInteraction responseIdentifier=\"RESPONSE\" shuffle=\"true\"><prompt>Расположите части "
                      "суток по порядку.</prompt><simpleChoice identifier=\"E\">Вечер</simpleChoice><simpleChoice "
                      "identifier=\"M\">Утро</simpleChoice><simpleChoice identifier=\"D\">День</simpleChoice>"
                      "</orderInteraction>");
    const QString pairDecl =
        "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"multiple\" baseType=\"pair\">"
        "<correctResponse><value>A B</value></correctResponse></responseDeclaration>";
    m["associate"] = item("associate", "Пары", pairDecl,
                          "<associateInteraction responseIdentifier=\"RESPONSE\" maxAssociations=\"1\">"
                          "<simpleAssociableChoice identifier=\"A\" matchMax=\"1\">а</simpleAssociableChoice>"
                          "<simpleAssociableChoice identifier=\"B\" matchMax=\"1\">б</simpleAssociableChoice>"
                          "</associateInteraction>");
    // Shared by the hotspot, custom and rules items. It names A as the right answer, so these
    // items do declare a correct response, and what sets them apart is their interaction or their
    // processing.
    const QString idDecl =
        "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"single\" baseType=\"identifier\">"
        "<correctResponse><value>A</value></correctResponse></responseDeclaration>";
    m["hotspot"] =
        item("hotspot", "Точка", idDecl,
             "<hotspotInteraction responseIdentifier=\"RESPONSE\" maxChoices=\"1\"><object type=\"image/png\" "
             "data=\"../images/map.png\" width=\"40\" height=\"30\"/><hotspotChoice identifier=\"A\" "
             "shape=\"circle\" coords=\"10,10,5\"/></hotspotInteraction>");
    // Free text has no correct response and nothing to score it by, so the template is switched
    // off with an empty string. The upload and drawing items do the same.
    m["extended"] = item("extended", "Сочинение",
                         "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"single\" baseType=\"string\"/>",
                         "<extendedTextInteraction responseIdentifier=\"RESPONSE\"><prompt>Опишите зиму.</prompt>"
                         "</extendedTextInteraction>",
                         QString());
    m["upload"] = item("upload", "Файл",
                       "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"single\" baseType=\"file\"/>",
                       "<uploadInteraction responseIdentifier=\"RESPONSE\"/>", QString());
    // Unlike the upload, this item has both a correct value and the standard template, so only the
    // kind of interaction distinguishes it from something that can be mapped.
    m["slider"] = item("slider", "Ползунок",
                       "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"single\" baseType=\"integer\">"
                       "<correctResponse><value>5</value></correctResponse></responseDeclaration>",
                       "<sliderInteraction responseIdentifier=\"RESPONSE\" lowerBound=\"0\" upperBound=\"10\"/>");
    m["drawing"] = item("drawing", "Рисунок",
                        "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"single\" baseType=\"file\"/>",
                        "<drawingInteraction responseIdentifier=\"RESPONSE\"><object type=\"image/png\" "
                        "data=\"../images/map.png\"/></drawingInteraction>",
                        QString());
    m["custom"] = item("custom", "Своё", idDecl, "<customInteraction responseIdentifier=\"RESPONSE\"/>");
    // An ordinary single choice with a right answer. The empty processing argument leaves the gap
    // that is filled with hand-written rules at the end of this function.
    m["rules"] = item("rules", "Свои правила", idDecl,
                      "<choiceInteraction responseIdentifier=\"RESPONSE\" maxChoices=\"1\"><simpleChoice "
                      "identifier=\"A\">да</simpleChoice><simpleChoice identifier=\"B\">нет</simpleChoice>"
                      "</choiceInteraction>",
                      QString());
    // A text entry scored by a pattern: "[Сс]анкт-.*|Питер" translates, "(ab)+" does not.
    for (const auto& [name, pattern] :
         {std::pair<QString, QString>{"pattern", "[Сс]анкт-.*|Питер|\\d\\d"}, {"regex", "(ab)+"}}) {
        // The declaration holds no correct response, so the pattern added below is the only source
        // of accepted answers. The first pattern has a third alternative besides the two words:
        // two digits in a row.
        m[name] = item(name, name == u"pattern" ? "Образец" : "Выражение",
                       "<responseDeclaration identifier=\"RESPONSE\" cardinality=\"single\" baseType=\"string\"/>",
                       "<p>Город? <textEntryInteraction responseIdentifier=\"RESPONSE\"/></p>", QString());
        // The search text matches only when item() was given an empty processing string. If a
        // template were present, replace() would find nothing and leave the item unchanged without
        // any error. The pattern is pasted into an attribute as it is, so it must not contain a
        // double quote, an ampersand or a less-than sign.
        m[name].replace("</itemBody>\n\n",
                        "</itemBody>\n<responseProcessing><responseCondition><responseIf><patternMatch pattern=\"" +
                            pattern +
                            "\"><variable identifier=\"RESPONSE\"/></patternMatch><setOutcomeValue "
                            "identifier=\"SCORE\"><baseValue baseType=\"float\">1</baseValue></setOutcomeValue>"
                            "</responseIf></responseCondition></responseProcessing>\n");
    }
    // Custom processing: rules of its own in place of a template.
    m["rules"].replace("</itemBody>\n\n",
                       "</itemBody>\n<responseProcessing><responseCondition><responseIf><match><variable "
                       "identifier=\"RESPONSE\"/><correct identifier=\"RESPONSE\"/></match><setOutcomeValue "
                       "identifier=\"SCORE\"><baseValue baseType=\"float\">1</baseValue></setOutcomeValue>"
                       "</responseIf></responseCondition></responseProcessing>\n");
    // By now the rules item has its own processing in place of the gap, so it differs from a
    // standard choice only in how it is scored.
    return m;
}

// An item of QTI 2.1 spelt as QTI 3.0.
inline QString qti30(QString x) {
    // Camel-case names are caught by their shape, while one-word QTI names must be listed, because
    // HTML elements such as p and img look just the same and have to keep their names. A new
    // sample that uses another one-word QTI element needs it added here. The delimiter in the
    // third group makes a name match only as a whole, so the listed word match does not cut into
    // matchInteraction.
    static const QRegularExpression tag(
        QStringLiteral("<(/?)([a-z]+[A-Z][A-Za-z]*|prompt|value|mapping|correct|match|"
                       "variable|patternMatch)([\\s/>])"));
    // Only the name before the equals sign is matched, so attribute values keep their case:
    // baseType="directedPair" becomes base-type="directedPair". The pattern does not check that it
    // is inside a tag, so body text of the form " someWord=" would be rewritten as well.
    static const QRegularExpression attr(QStringLiteral("\\s([a-z]+[A-Z][A-Za-z]*)="));
    // Puts a hyphen before each capital and lowers it: responseIdentifier becomes
    // response-identifier. Both expressions demand a lower-case first letter, so no name starts
    // with a hyphen.
    auto kebab = [](const QString& s) {
        QString out;
        for (QChar c : s) out += c.isUpper() ? QStringLiteral("-") + c.toLower() : QString(c);
        return out;
    };
    // Copies the text between matches unchanged and rebuilds each tag start, where "last" is the
    // end of the previous match. The optional slash is put before the prefix, so opening and
    // closing tags stay in pairs.
    QString out;
    qsizetype last = 0;
    for (auto it = tag.globalMatch(x); it.hasNext();) {
        const auto m = it.next();
        out += x.mid(last, m.capturedStart() - last);
        out += u'<' + m.captured(1) + QStringLiteral("qti-") + kebab(m.captured(2)) + m.captured(3);
        last = m.capturedEnd();
    }
    // The tail after the last match has to be added by hand; without it the text would be cut off
    // there. The second pass then works on the renamed text, so "last" must start from zero again,
    // since the old offsets belong to the old string.
    out += x.mid(last);
    x = out;
    out.clear();
    last = 0;
    for (auto it = attr.globalMatch(x); it.hasNext();) {
        const auto m = it.next();
        out += x.mid(last, m.capturedStart() - last) + u' ' + kebab(m.captured(1)) + u'=';
        last = m.capturedEnd();
    }
    out += x.mid(last);
    // An exact replacement of the item namespace. The assessment test built in package() declares
    // a different one, so it passes through here unchanged.
    out.replace(QStringLiteral("http://www.imsglobal.org/xsd/imsqti_v2p1"),
                QStringLiteral("http://www.imsglobal.org/xsd/imsqtiasi_v3p0"));
    // Captures the template's name to carry it over: a 2.1 address ending in match_correct becomes
    // the 3.0 address ending in match_correct.xml. Items with rules of their own have no such
    // address and are not affected.
    static const QRegularExpression templ(
        QStringLiteral("http://www.imsglobal.org/question/qti_v2p1/rptemplates/([a-z_]+)"));
    out.replace(templ, QStringLiteral("https://purl.imsglobal.org/spec/qti/v3p0/rptemplates/\\1.xml"));
    return out;
}

// A zip of the files (name -> bytes), as a package's bytes.
inline QByteArray zipOf(const QMap<QString, QByteArray>& files) {
    // Used to reserve a unique path: the name exists only after open(), and closing keeps the file
    // on disk. The object must live until the bytes are read back, because its destructor deletes
    // the file.
    QTemporaryFile f;
    f.open();
    const QByteArray path = f.fileName().toLocal8Bit();
    f.close();
    int err = 0;
    // The temporary file already exists but is empty, so ZIP_TRUNCATE tells libzip to disregard
    // its contents and begin a new archive.
    zip_t* z = zip_open(path.constData(), ZIP_TRUNCATE | ZIP_CREATE, &err);
    for (auto it = files.begin(); it != files.end(); ++it) {
        // The final 0 means libzip neither copies nor frees the buffer. The bytes belong to the
        // caller's map, which has to stay unchanged until zip_close() has read them.
        zip_source_t* s = zip_source_buffer(z, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        zip_file_add(z, it.key().toUtf8().constData(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    }
    // The archive is written only here; the calls above merely queue entries. Reading has to come
    // after this, and goes through a new QFile that opens the path afresh.
    zip_close(z);
    QFile in(f.fileName());
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// A content package of the items (version "2.1" or "3.0"), with an assessment test of the title
// when it is not empty, and the picture images/map.png.
inline QByteArray package(const QStringList& names, const QString& version, const QString& testTitle,
                          const QByteArray& picture) {
    // The map is const, so looking up a name that items21() does not have yields an empty string
    // and adds nothing to the map. A misspelt name therefore produces an empty item file, not an
    // error.
    const QMap<QString, QString> all = items21();
    // Any version other than exactly "3.0" gives a 2.1 package.
    const bool v3 = version == u"3.0";
    const QString itemType = v3 ? QStringLiteral("imsqti_item_xmlv3p0") : QStringLiteral("imsqti_item_xmlv2p1");
    // QMap sorts by path, so the archive entries are in alphabetical order. The order of "names"
    // survives only in the manifest's resources and in the test's references.
    QMap<QString, QByteArray> files;
    QString resources, refs;
    for (const QString& n : names) {
        const QString path = QStringLiteral("items/%1.xml").arg(n);
        files.insert(path, (v3 ? qti30(all[n]) : all[n]).toUtf8());
        resources += QStringLiteral(
                         "<resource identifier=\"R_%1\" type=\"%2\" href=\"%3\"><file href=\"%3\"/>"
                         "</resource>\n")
                         .arg(n, itemType, path);
        // The test lies in tests/, so its references climb one level first, as in
        // ../items/choice1.xml, whereas manifest paths start from the package root. The references
        // are gathered in every case but used only when there is a test title.
        refs += QStringLiteral("<assessmentItemRef identifier=\"%1\" href=\"../%2\"/>").arg(n, path);
    }
    if (!testTitle.isEmpty()) {
        QString test = QStringLiteral(
                           "<?xml version=\"1.0\"?>\n<assessmentTest xmlns=\"x\" identifier=\"T\" "
                           "title=\"%1\"><testPart identifier=\"P\" navigationMode=\"linear\" "
                           "submissionMode=\"individual\"><assessmentSection identifier=\"S\" title=\"S\" "
                           "visible=\"true\">%2</assessmentSection></testPart></assessmentTest>\n")
                           .arg(testTitle, refs);
        // The test is spelt by the same converter as the items, so assessmentItemRef becomes
        // qti-assessment-item-ref. The manifest is not converted; there the version shows only in
        // the resource types.
        files.insert(QStringLiteral("tests/test.xml"), (v3 ? qti30(test) : test).toUtf8());
        resources += QStringLiteral("<resource identifier=\"T\" type=\"%1\" href=\"tests/test.xml\"/>\n")
                         .arg(v3 ? QStringLiteral("imsqti_test_xmlv3p0") : QStringLiteral("imsqti_test_xmlv2p1"));
    }
    // Added whatever items were chosen and without an entry of its own in the manifest. Together
    // with the manifest it also ensures that the archive is never empty, even for an empty list of
    // names.
    files.insert(QStringLiteral("images/map.png"), picture);
    files.insert(QStringLiteral("imsmanifest.xml"),
                 QStringLiteral("<?xml version=\"1.0\"?>\n<manifest xmlns=\"http://www.imsglobal.org/xsd/imscp_v1p1\" "
                                "identifier=\"M\"><metadata><lom><general><title><string>Пакет</string></title>"
                                "</general></lom></metadata><organizations/><resources>\n%1</resources></manifest>\n")
                     .arg(resources)
                     .toUtf8());
    return zipOf(files);
}

}  // namespace qti
