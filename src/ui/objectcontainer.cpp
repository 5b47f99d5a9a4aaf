#include "ui/objectcontainer.h"

#include "platform/documents.h"
#include "platform/module.h"
#include "ui/mediaparts.h"

#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace platform {

namespace {

// Takes the last n characters, not an extension: no dot is needed, so "myavi" counts as AVI, and a
// name shorter than n is compared whole.
QString suffixUpper(const QString& fileName, int n) { return fileName.right(n).toUpper(); }

// Opens the picture that the label keeps, full, on a click.
class PictureClick : public QObject {
public:
    // The label is the parent, so the filter lives exactly as long as the label it listens to.
    PictureClick(QWidget* label, const QImage& full) : QObject(label), full(full) { label->installEventFilter(this); }
    // A null image switches the click off: eventFilter then lets the event pass.
    QImage full;

protected:
    // Returning false passes the event on to the label; true, after the dialog is up, ends its
    // handling here.
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() != QEvent::MouseButtonRelease || !w || full.isNull() ||
            static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            return false;
        // The parent is the label's top window, not the label, so the dialog does not go when the
        // container replaces its picture. It frees itself on closing, as nobody keeps a pointer to
        // it.
        auto* box = new QDialog(w->window());
        box->setObjectName(QStringLiteral("frmpicture"));
        box->setWindowTitle(QStringLiteral("Рисунок"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(true);
        auto* layout = new QVBoxLayout(box);
        auto* area = new QScrollArea(box);
        auto* picture = new QLabel;
        picture->setObjectName(QStringLiteral("imgfull"));
        // A picture smaller than the window's room on the screen is enlarged to fill it (the test
        // screen already shows it grown with the display); a larger one is shown as it is, scrolled.
        constexpr int kMargins = 40;
        QImage shown = full;
        QSize room = full.size() + QSize(kMargins, kMargins);
        // With 1000x800 available on the screen, most is 900x720 and inside 860x680. A 430x200
        // picture grows to 860x400 in a 900x440 window. A 2000x500 one is too wide to grow, so it
        // keeps its size and the window is cut to 900x540 and scrolls. Without a screen the window
        // simply fits the picture.
        if (const QScreen* sc = w->screen()) {
            const QSize most = sc->availableGeometry().size() * 0.9;
            const QSize inside = most - QSize(kMargins, kMargins);
            if (full.width() < inside.width() && full.height() < inside.height()) {
                shown = full.scaled(inside, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                room = shown.size() + QSize(kMargins, kMargins);
            }
            room = room.boundedTo(most);
        }
        picture->setPixmap(QPixmap::fromImage(shown));
        // The scroll area gives the label its size hint at this call, so the pixmap must already
        // be set; otherwise the label would get the size of an empty one.
        area->setWidget(picture);
        area->setAlignment(Qt::AlignCenter);
        layout->addWidget(area);
        box->resize(room);
        box->show();
        return true;
    }
};

}  // namespace

void enlargeOnClick(QWidget* label, const QImage& full) {
    if (auto* click = label->findChild<PictureClick*>(QString(), Qt::FindDirectChildrenOnly))
        click->full = full;
    else
        new PictureClick(label, full);
    // The cursor tells whether a click does anything, in step with the null check in eventFilter.
    label->setCursor(full.isNull() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// MPEG needs a test of its own on four characters, since its last three are "PEG".
bool isMediumName(const QString& fileName) {
    const QString last3 = suffixUpper(fileName, 3);
    return last3 == QLatin1String("AVI") || last3 == QLatin1String("MPG") || last3 == QLatin1String("WAV") ||
           last3 == QLatin1String("MP3") || suffixUpper(fileName, 4) == QLatin1String("MPEG");
}

// createFromFile passes the answer to openMedium, which makes room for a picture only when it is
// true. A new video ending must be added here and in isMediumName.
bool isVideoName(const QString& fileName) {
    const QString last3 = suffixUpper(fileName, 3);
    return last3 == QLatin1String("AVI") || last3 == QLatin1String("MPG") ||
           suffixUpper(fileName, 4) == QLatin1String("MPEG");
}

// Unlike the media tests this one looks at the real extension, the part after the last dot:
// "report.old.DOCX" is a document, a file named just "docx" is not.
bool isDocumentName(const QString& fileName) {
    const QString s = QFileInfo(fileName).suffix().toLower();
    return s == QLatin1String("doc") || s == QLatin1String("docx") || s == QLatin1String("rtf") ||
           s == QLatin1String("odt");
}

namespace media {

Parts* parts(QString* error) {
    static Parts* loaded = nullptr;
    static QString why;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Beside the program, in the package's library directory, else where the build put it
        // (the build tree's tests, a copy of the program started elsewhere).
        QStringList places = modules::places(QStringLiteral(ZV_MEDIA_MODULE_NAME));
        if (QFileInfo(QStringLiteral(ZV_MEDIA_MODULE)) != QFileInfo(places.first()))
            places << QStringLiteral(ZV_MEDIA_MODULE);
        if (auto entry = reinterpret_cast<PartsEntry>(
                modules::load(QStringLiteral(ZV_MEDIA_MODULE_NAME), places, kPartsEntry, &why)))
            loaded = entry();  // the module stays loaded for the rest of the run
    }
    if (!loaded && error) *error = why;
    return loaded;
}

}  // namespace media

// Owns the shown objects through plain pointers, which clearObject deletes and resets. The
// documents service is only borrowed and may be null, in which case showDocument fails.
struct ObjectContainer::Impl {
    DocumentService* documents = nullptr;
    int width = ObjectContainer::kDefaultWidth;
    int height = 0;      // the available height (0: none given)
    double scale = 1.0;  // the screen's scale
    // A height of the container's kinds at the screen's scale, within the available height.
    int scaled(int px) const {
        // With px 300 and scale 1.5 this gives 450, or 400 when only 400 is available.
        const int h = qRound(px * scale);
        return height > 0 ? qMin(h, height) : h;
    }
    // A video's picture leaves a quarter of the available height to its controls.
    int videoHeight() const {
        // At scale 1.5 the picture wants 360; with 400 available it gets 300, and 100 is left for
        // the controls.
        const int h = qRound(ObjectContainer::kVideoHeight * scale);
        return height > 0 ? qMin(h, height * 3 / 4) : h;
    }
    QVBoxLayout* layout = nullptr;

    QWidget* content = nullptr;           // a picture or a note (documents and media have their own)
    media::Document* document = nullptr;  // a converted document
    media::Medium* medium = nullptr;      // a medium with its controls
    // Set when the media module is not available; while a medium exists, its own error is reported
    // instead.
    QString mediumError;                  // a medium that cannot be played here at all
    QLabel* loading = nullptr;            // the loading note, while a document or medium loads
};

// The layout has no margins, so what is shown fills the container exactly. The zero size keeps it
// from taking any room until there is something to show.
ObjectContainer::ObjectContainer(DocumentService* documents, QWidget* parent) : QWidget(parent), p_(new Impl) {
    p_->documents = documents;
    p_->layout = new QVBoxLayout(this);
    p_->layout->setContentsMargins(0, 0, 0, 0);
    p_->layout->setSpacing(0);
    setFixedSize(0, 0);
}

// clearObject comes first because it works through p_, and because the document and medium must
// remove their widgets themselves while the parent still exists, before QWidget deletes its
// children.
ObjectContainer::~ObjectContainer() {
    clearObject();
    delete p_;
}

// Values that make no sense fall back: a width of zero or less to kDefaultWidth, a negative height
// to 0 (no bound), a scale of zero or less to 1. None of the three resizes what is already shown.
void ObjectContainer::setAvailableWidth(int px) { p_->width = px > 0 ? px : kDefaultWidth; }
void ObjectContainer::setAvailableHeight(int px) { p_->height = qMax(0, px); }
void ObjectContainer::setScale(double factor) { p_->scale = factor > 0 ? factor : 1.0; }

QString ObjectContainer::mediumError() const { return p_->medium ? p_->medium->error() : p_->mediumError; }

int ObjectContainer::documentPageCount() const { return p_->document ? p_->document->pageCount() : 0; }
QString ObjectContainer::documentText() const { return p_->document ? p_->document->text() : QString(); }

// May be called at any time, also with nothing shown, since deleting a null pointer does nothing.
// The width, height and scale settings survive it.
void ObjectContainer::clearObject() {
    delete p_->medium;  // stops it first
    p_->medium = nullptr;
    delete p_->document;
    p_->document = nullptr;
    delete p_->content;
    p_->content = nullptr;
    delete p_->loading;
    p_->loading = nullptr;
    p_->mediumError.clear();
    kind_ = Kind::None;
    setFixedSize(0, 0);
}

void ObjectContainer::showLoading() {
    delete p_->loading;
    p_->loading = new QLabel(loadingText(), this);
    p_->loading->setObjectName(QStringLiteral("lblobjectloading"));
    p_->loading->setAlignment(Qt::AlignCenter);
    p_->loading->setFrameShape(QFrame::StyledPanel);
    p_->layout->addWidget(p_->loading);
    p_->loading->show();
    // Three text lines high; the size is set before the repaint so that the note is painted at its
    // final place.
    setFixedSize(p_->width, 3 * p_->loading->fontMetrics().lineSpacing());
    // Painted now: what follows blocks until the object is ready.
    if (isVisible()) window()->repaint();
}

// kind_ is set only once the view is in place, so a failure leaves it at None after the
// clearObject here.
bool ObjectContainer::showDocument(const QString& path, QString* error) {
    clearObject();
    showLoading();
    auto fail = [this, error](const QString& text) {
        if (error) *error = text;
        delete p_->loading;
        p_->loading = nullptr;
        return false;
    };
    if (!p_->documents) return fail(QStringLiteral("Не удалось открыть документ: просмотр документов недоступен."));

    QPointer<ObjectContainer> self(this);
    QString why;
    const QString pdfPath = p_->documents->toPdf(path, &why);  // runs events while converting
    if (!self) return fail(QStringLiteral("Не удалось открыть документ: окно закрыто."));
    // An empty path is the sign of failure. The service's own reason is preferred; the general
    // text with the path serves when it gave none.
    if (pdfPath.isEmpty())
        return fail(why.isEmpty() ? QStringLiteral("Не удалось открыть документ: %1").arg(path) : why);

    media::Parts* parts = media::parts(&why);
    if (!parts)
        return fail(QStringLiteral("Не удалось показать документ «%1»: просмотр документов недоступен (%2).")
                        .arg(QFileInfo(path).fileName(), why));
    media::Document* document = parts->openDocument(pdfPath, this);
    if (!document)
        return fail(QStringLiteral("Не удалось показать документ «%1»: преобразованный файл не читается.")
                        .arg(QFileInfo(path).fileName()));
    // The note stays through both the conversion and the opening, and goes just before the view
    // takes its place in the layout.
    delete p_->loading;
    p_->loading = nullptr;
    p_->document = document;
    p_->layout->addWidget(document->widget());
    kind_ = Kind::Document;
    // Takes the full available width whatever the page's shape; only the height follows the
    // screen's scale and the height bound.
    setFixedSize(p_->width, p_->scaled(kDocumentHeight));
    return true;
}

bool ObjectContainer::createFromFile(const QString& path, bool isMedium, QString* error) {
    clearObject();
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const QFileInfo fi(path);
    if (!fi.exists()) return fail(QStringLiteral("Файл не найден: %1").arg(path));
    if (!fi.isFile() || !fi.isReadable()) return fail(QStringLiteral("Нет доступа к файлу: %1").arg(path));

    if (!isMedium && isDocumentName(path)) return showDocument(path, error);

    if (isMedium) {
        showLoading();
        kind_ = Kind::Medium;
        QString why;
        media::Parts* parts = media::parts(&why);
        delete p_->loading;
        p_->loading = nullptr;
        if (parts) {
            p_->medium = parts->openMedium(fi.absoluteFilePath(), isVideoName(path), p_->videoHeight(), this);
            QWidget* content = p_->medium->widget();
            p_->layout->addWidget(content);
            setFixedSize(p_->width, content->sizeHint().height());
            return true;
        }
        // Nothing to play with: the reason, as for a medium that cannot play (never the file's
        // name, which may tell the answer).
        p_->mediumError = QStringLiteral("воспроизведение недоступно на этом компьютере (%1).").arg(why);
        auto* status = new QLabel(QStringLiteral("Не удалось воспроизвести файл: %1").arg(p_->mediumError), this);
        status->setObjectName(QStringLiteral("lblmediastatus"));
        status->setWordWrap(true);
        status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        p_->content = status;
        p_->layout->addWidget(status);
        setFixedSize(p_->width, status->heightForWidth(p_->width));
        return true;
    }

    // A picture: anything the image readers understand, by content or by name.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const bool pictureByName = QImageReader::supportedImageFormats().contains(fi.suffix().toLower().toLatin1());
    if (reader.canRead() || pictureByName) {
        // Its own size at the screen's scale, within the bounds.
        const QSize natural = reader.size();
        const QSize bounds(p_->width, p_->scaled(kPictureMaxHeight));
        const QSize wanted = natural.isValid() ? natural * p_->scale : natural;
        if (natural.isValid() && (wanted.width() > bounds.width() || wanted.height() > bounds.height()))
            reader.setScaledSize(wanted.scaled(bounds, Qt::KeepAspectRatio));
        else if (natural.isValid() && wanted != natural)
            reader.setScaledSize(wanted);
        QImage image = reader.read();
        if (image.isNull())
            return fail(QStringLiteral("Не удалось загрузить рисунок %1: %2").arg(path, reader.errorString()));
        if (image.width() > bounds.width() || image.height() > bounds.height())
            image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("imgobject"));
        label->setPixmap(QPixmap::fromImage(image));
        // Named for a screen reader as the test screen names a question's picture.
        label->setAccessibleName(QStringLiteral("Рисунок к вопросу"));
        QImageReader whole(path);
        whole.setAutoTransform(true);
        enlargeOnClick(label, whole.read());
        label->setFixedSize(image.size());
        p_->content = label;
        p_->layout->addWidget(label);
        kind_ = Kind::Picture;
        setFixedSize(image.size());
        return true;
    }

    // Any other file: named, with a note that it is not shown here.
    auto* note = new QLabel(QStringLiteral("Файл: %1\nЭтот файл нельзя показать здесь.").arg(fi.fileName()), this);
    note->setObjectName(QStringLiteral("lblobjectnote"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(6);
    p_->content = note;
    p_->layout->addWidget(note);
    kind_ = Kind::Other;
    setFixedSize(p_->width, note->heightForWidth(p_->width));
    return true;
}

bool ObjectContainer::mediumPlaying() const { return p_->medium && p_->medium->playing(); }

// Without a medium, which includes the case of the module not loading, play and pause do nothing.
void ObjectContainer::play() {
    if (p_->medium) p_->medium->play();
}

void ObjectContainer::pause() {
    if (p_->medium) p_->medium->pause();
}

}  // namespace platform
