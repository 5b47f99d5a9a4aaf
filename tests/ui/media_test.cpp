// The object container (pictures, documents, media, other files) and the document service over
// LibreOffice. Runs offscreen; the document cases are skipped where LibreOffice is not installed.
#include "platform/documents_lo.h"
#include "platform/wav.h"
#include "ui/objectcontainer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QVideoWidget>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using platform::LibreOfficeDocuments;
using platform::ObjectContainer;

namespace {

// The file is closed when f goes out of scope, so its bytes are on disk before a caller hands the
// path on. A failed open is recorded as a test failure, yet the path is still returned, because a
// function with a return value cannot use ASSERT_TRUE.
QString writeFile(const QDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A file that cannot be opened gives an empty array, so an original that vanished between two
// calls compares as changed.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Lets GStreamer's messages arrive (they come from its own threads) until cond holds or the
// deadline passes. Nothing here waits for one of our timers.
bool runEventsUntil(const std::function<bool()>& cond, int deadlineMs) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the deadline, so one that already holds succeeds without any
    // event being processed. The 20 ms caps how long one round handles events; with nothing
    // pending the call returns at once and the loop polls again.
    while (!cond()) {
        if (t.elapsed() > deadlineMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// GoogleTest builds a new fixture for each test, so every TEST_F starts with an empty directory of
// its own. Objects local to a test body are destroyed before tmp removes that directory.
class Media : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QDir dir() const { return QDir(tmp.path()); }
};

}  // namespace

// The name's last letters decide, without regard to case and without asking for a dot:
// "archivewav" and a bare "wav" are sounds, while "av" is too short to match. The ending may have
// four letters (mpeg), but a part of it (mpe) does not count. Whatever is a video must be a medium
// too.
TEST(MediumName, UpperCasedEndingDecides) {
    const struct {
        const char* name;
        bool medium;
        bool video;
    } cases[] = {
        {"clip.avi", true, true},      {"CLIP.MPG", true, true},    {"tone.wav", true, false},
        {"song.Mp3", true, false},     {"film.Mpeg", true, true},   {"FILM.mPeG", true, true},
        {"film.mp4", false, false},    {"film.mpe", false, false},  {"text.doc", false, false},
        {"picture.bmp", false, false}, {"archivewav", true, false}, {"wav", true, false},
        {"av", false, false},          {"", false, false},          {"папка/звук.WAV", true, false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(platform::isMediumName(name), c.medium) << c.name;
        EXPECT_EQ(platform::isVideoName(name), c.video) << c.name;
    }
}

TEST_F(Media, PictureIsShownScaledIntoTheBox) {
    QImage big(800, 400, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(dir().filePath("big.png")));
    QImage small(50, 40, QImage::Format_RGB32);
    small.fill(Qt::red);
    // A picture under a name that does not say so is still recognised by its content.
    ASSERT_TRUE(small.save(dir().filePath("small.dat"), "BMP"));

    // Pictures need no document service, so the container is given none.
    ObjectContainer c(nullptr);
    QString error;
    ASSERT_TRUE(c.createFromFile(dir().filePath("big.png"), false, &error)) << error.toStdString();
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::Picture);
    // The height is the tighter limit: 300 / 400 = 0.75 against 616 / 800 = 0.77, so the width
    // becomes 800 * 0.75 = 600.
    EXPECT_EQ(c.size(), QSize(600, 300));  // 800 x 400 into 616 x 300, proportions kept
    auto* img = c.findChild<QLabel*>("imgobject");
    ASSERT_NE(img, nullptr);
    // The pixmap itself must have been scaled, not just the label around it.
    EXPECT_EQ(img->pixmap().size(), QSize(600, 300));

    // The same container is used again, so the new picture must replace the old one and the size
    // must shrink from 600 x 300 along with it.
    ASSERT_TRUE(c.createFromFile(dir().filePath("small.dat"), false, &error)) << error.toStdString();
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::Picture);
    EXPECT_EQ(c.size(), QSize(50, 40));  // never enlarged

    c.clearObject();
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::None);
    // No events are processed after clearObject, so a label merely handed to deleteLater would
    // still be found here.
    EXPECT_EQ(c.findChild<QLabel*>("imgobject"), nullptr);
}

TEST_F(Media, MissingOrUnreadableFileFailsWithItsPath) {
    LibreOfficeDocuments docs;
    ObjectContainer c(&docs);
    const QString missing = dir().filePath("нет такого.bmp");
    // Both values of the medium flag must report a missing file the same way; error is declared
    // inside the loop so that the second round cannot pass on the first one's text.
    for (bool medium : {false, true}) {
        QString error;
        EXPECT_FALSE(c.createFromFile(missing, medium, &error));
        EXPECT_TRUE(error.contains(missing)) << error.toStdString();
        EXPECT_EQ(c.kind(), ObjectContainer::Kind::None);
    }
    QString error;
    EXPECT_FALSE(c.showDocument(dir().filePath("нет.doc"), &error));
    EXPECT_TRUE(error.contains(dir().filePath("нет.doc"))) << error.toStdString();
    // A missing document has to be turned down before a conversion is counted. The test has no
    // skip, so this must hold with or without LibreOffice installed.
    EXPECT_EQ(docs.conversions(), 0);

    // A file named as a picture that holds no picture: an error, not a silent blank.
    const QString broken = writeFile(dir(), "broken.jpg", "not a picture at all");
    error.clear();
    EXPECT_FALSE(c.createFromFile(broken, false, &error));
    EXPECT_TRUE(error.contains(broken)) << error.toStdString();
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::None);
}

// A file of unknown kind is not a failure: createFromFile returns true and the container holds a
// note in place of the content.
TEST_F(Media, OtherFileIsNamedWithANote) {
    const QString path = writeFile(dir(), "таблица.xyz", "some bytes");
    ObjectContainer c(nullptr);
    QString error;
    ASSERT_TRUE(c.createFromFile(path, false, &error));
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::Other);
    auto* note = c.findChild<QLabel*>("lblobjectnote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("Файл: таблица.xyz")));
    EXPECT_TRUE(note->text().contains(QStringLiteral("нельзя показать")));
    EXPECT_GT(c.height(), 0);
    EXPECT_EQ(c.width(), ObjectContainer::kDefaultWidth);
}

TEST_F(Media, NoConverterGivesAClearMessage) {
    const QString doc = writeFile(dir(), "вопрос.doc", "text");
    // The program path points into the test's own directory, where no such file was made, so the
    // case runs alike on machines that do have LibreOffice.
    LibreOfficeDocuments docs(LibreOfficeDocuments::Options{dir().filePath("no-such-soffice"), 60000});
    ObjectContainer c(&docs);
    QString error;
    EXPECT_FALSE(c.showDocument(doc, &error));
    EXPECT_EQ(error, platform::noConverterMessage());
    // The comparison above would accept any wording the two sides share; this one pins the part
    // that tells the user what is lacking.
    EXPECT_TRUE(error.contains(QStringLiteral("не установлен LibreOffice")));
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::None);
}

// A stand-in converter that notes its arguments and, like the real one, exits 0 having made
// nothing: the service must see through the exit code, and must have handed over a private copy.
TEST_F(Media, ConverterThatMakesNothingIsAFailure) {
    const QString argsFile = dir().filePath("args.txt");
    // The script writes each argument on a line of its own, so an argument containing spaces can
    // be told from two arguments. The output path stands in single quotes for the shell.
    const QString script = writeFile(dir(), "fake-soffice",
                                     QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1'\n"
                                                    "echo 'Error: source file could not be loaded'\nexit 0\n")
                                         .arg(argsFile)
                                         .toUtf8());
    // writeFile does not ask for execute permission, and without it the script could not be
    // started as a program.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir(tmp.path()).mkdir("docs");
    // The space, the semicolon and the $(...) would be split or run if the name ever reached a
    // shell as part of a command line.
    const QString doc = writeFile(QDir(dir().filePath("docs")), "a b; $(rm -rf x).doc", "original bytes");
    const QByteArray before = fileHash(doc);

    LibreOfficeDocuments docs(LibreOfficeDocuments::Options{script, 60000});
    QString error;
    EXPECT_TRUE(docs.toPdf(doc, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("a b; $(rm -rf x).doc"))) << error.toStdString();
    // The script's own output must reach the error text, since its exit code says nothing about
    // the reason.
    EXPECT_TRUE(error.contains(QStringLiteral("source file could not be loaded"))) << error.toStdString();

    QFile f(argsFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(args.isEmpty());
    EXPECT_TRUE(args.contains("--headless"));
    // Without --convert-to, indexOf gives -1 and the first argument is compared instead, which
    // fails unless that happens to be "pdf".
    EXPECT_EQ(args.at(args.indexOf("--convert-to") + 1), "pdf");
    // UserInstallation names LibreOffice's profile directory. A profile given for the run keeps it
    // apart from a LibreOffice the user has open; giving it twice would leave unclear which one
    // holds.
    EXPECT_EQ(std::count_if(args.begin(), args.end(),
                            [](const QString& a) { return a.startsWith("-env:UserInstallation=file:///"); }),
              1);
    const QString source = args.last();
    EXPECT_NE(QFileInfo(source).absolutePath(), QFileInfo(doc).absolutePath());  // a private copy
    EXPECT_FALSE(QFileInfo::exists(source));                                     // removed afterwards
    EXPECT_EQ(fileHash(doc), before);
    // Hidden files are listed as well, so a lock file left beside the document would raise the
    // count above 1.
    EXPECT_EQ(QDir(dir().filePath("docs")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// One real document: made from text by LibreOffice, then converted and shown. The original keeps
// its bytes and time, nothing appears beside it, and showing it again does not convert again.
TEST_F(Media, DocumentIsConvertedReadOnlyAndShown) {
    if (LibreOfficeDocuments::findProgram().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    QDir(tmp.path()).mkdir("docs");
    const QString doc = dir().filePath("docs/Вопрос 7.doc");
    QString error;
    ASSERT_TRUE(platform::makeDocFromText(QStringLiteral("Закон Ома для участка цепи.\nI = U / R\n"), doc, &error))
        << error.toStdString();
    // With write permission taken away, a conversion that needs to write to the original shows up
    // as a failure. The hash and the time are noted after this, once the test itself has finished
    // with the file.
    QFile::setPermissions(doc, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray before = fileHash(doc);
    const QDateTime mtime = QFileInfo(doc).lastModified();

    LibreOfficeDocuments docs;
    ObjectContainer c(&docs);
    ASSERT_TRUE(c.showDocument(doc, &error)) << error.toStdString();
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::Document);
    EXPECT_EQ(c.size(), QSize(ObjectContainer::kDefaultWidth, ObjectContainer::kDocumentHeight));
    EXPECT_EQ(c.documentPageCount(), 1);
    EXPECT_EQ(docs.conversions(), 1);

    const QString pdf = docs.toPdf(doc, &error);  // from the cache
    EXPECT_EQ(docs.conversions(), 1);
    QPdfDocument read;
    ASSERT_EQ(read.load(pdf), QPdfDocument::Error::None);
    // The page's text is read back through a separate QPdfDocument, which shows that the Cyrillic
    // words survived conversion and not merely that a page exists.
    EXPECT_TRUE(read.getAllText(0).text().contains(QStringLiteral("Закон Ома")))
        << read.getAllText(0).text().toStdString();

    // Shown again through createFromFile (a .doc goes to the converter there as well).
    ASSERT_TRUE(c.createFromFile(doc, false, &error)) << error.toStdString();
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::Document);
    // Three requests for the same unchanged document, two through the container and one direct,
    // have cost one conversion.
    EXPECT_EQ(docs.conversions(), 1);

    EXPECT_EQ(fileHash(doc), before);
    EXPECT_EQ(QFileInfo(doc).lastModified(), mtime);
    EXPECT_EQ(QDir(dir().filePath("docs")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Вопрос 7.doc"});
}

TEST(WavTone, HeaderAndLengthDescribeThePcm) {
    const QByteArray wav = platform::makeWavTone(300, 440);
    // 300 ms at 8 samples per ms and 2 bytes per sample is 4800 bytes, plus the 44-byte header:
    // 4844. This is an ASSERT because the reads below go to fixed offsets in the buffer.
    ASSERT_EQ(wav.size(), 44 + 300 * 8 * 2);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    // The RIFF size leaves out its own 8 leading bytes: 4844 - 8 = 4836. The rate stands at offset
    // 24, and the length of the samples, here 4800, at offset 40.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 8000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
}

TEST_F(Media, WavLoadsAsMediumAndPlays) {
    const QString path = writeFile(dir(), "tone.wav", platform::makeWavTone(400, 440));
    ObjectContainer c(nullptr);
    QString error;
    ASSERT_TRUE(c.createFromFile(path, true, &error)) << error.toStdString();
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::Medium);
    auto* play = c.findChild<QPushButton*>("cmdmediaplay");
    auto* slider = c.findChild<QSlider*>("sldmediapos");
    ASSERT_NE(play, nullptr);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(c.findChild<QVideoWidget*>(), nullptr);  // a sound has no picture
    EXPECT_GT(c.height(), 0);
    EXPECT_LT(c.height(), 100);

    // The duration reaches the position bar once the file is parsed.
    runEventsUntil([&] { return slider->maximum() > 0 || !c.mediumError().isEmpty(); }, 10000);
    // A machine without a media backend is a reason to skip; any other error fails the test on the
    // next line.
    if (c.mediumError().contains(QStringLiteral("недоступно"))) GTEST_SKIP() << "no media backend on this machine";
    ASSERT_TRUE(c.mediumError().isEmpty()) << c.mediumError().toStdString();
    // The slider counts in milliseconds, and a 400 ms tone may be reported as anything from 340 to
    // 460.
    EXPECT_NEAR(slider->maximum(), 400, 60);

    play->click();
    // The player changes state asynchronously, so the button's text is read only after the new
    // state has arrived.
    EXPECT_TRUE(runEventsUntil([&] { return c.mediumPlaying(); }, 5000));
    EXPECT_EQ(play->text(), QStringLiteral("Пауза"));
    play->click();
    EXPECT_TRUE(runEventsUntil([&] { return !c.mediumPlaying(); }, 5000));
    EXPECT_EQ(play->text(), QStringLiteral("Воспроизвести"));
    EXPECT_TRUE(c.mediumError().isEmpty()) << c.mediumError().toStdString();
    c.clearObject();
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::None);
    EXPECT_FALSE(c.mediumPlaying());
    EXPECT_EQ(c.findChild<QPushButton*>("cmdmediaplay"), nullptr);
}

TEST_F(Media, MediumThatCannotPlayShowsTheErrorAndDoesNotCrash) {
    // The bytes are no video, but the ending makes the container build a video player. Creation
    // therefore succeeds, and the failure arrives later through mediumError.
    const QString path = writeFile(dir(), "broken.avi", QByteArray(4096, 'x'));
    ObjectContainer c(nullptr);
    QString error;
    ASSERT_TRUE(c.createFromFile(path, true, &error)) << error.toStdString();
    EXPECT_EQ(c.kind(), ObjectContainer::Kind::Medium);
    auto* video = c.findChild<QVideoWidget*>();
    ASSERT_NE(video, nullptr);
    // The controls take room besides the picture, so the total must exceed the video's own height.
    EXPECT_GT(c.height(), ObjectContainer::kVideoHeight);

    ASSERT_TRUE(runEventsUntil([&] { return !c.mediumError().isEmpty(); }, 10000));
    auto* status = c.findChild<QLabel*>("lblmediastatus");
    ASSERT_NE(status, nullptr);
    // The reason, never the file's name (it may tell the answer).
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Не удалось воспроизвести файл: ")))
        << status->text().toStdString();
    EXPECT_FALSE(status->text().contains(QStringLiteral("broken"))) << status->text().toStdString();
    EXPECT_FALSE(c.findChild<QPushButton*>("cmdmediaplay")->isEnabled());
    c.play();  // ignored
    EXPECT_FALSE(c.mediumPlaying());
}
