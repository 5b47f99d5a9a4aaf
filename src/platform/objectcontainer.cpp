/*
 * Shows one file at a time inside a widget: a document as PDF pages, a sound or video with playing
 * controls, a picture, or a note with the file's name. createFromFile checks the file and picks
 * the kind, passing documents to showDocument, which has the document service convert them first.
 * Both start with clearObject, so nothing of the former object outlives a new request, even a
 * failed one. The player and its controls are joined by signals: the player's reports move the bar
 * and the figures, and the user's moves of the bar set the player's position.
 */
#include "platform/objectcontainer.h"

#include "platform/documents.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfView>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <functional>

namespace platform {

namespace {

// Takes the tail of the name, not a parsed suffix. That is why MPEG needs its own test with four
// characters: the last three of "clip.mpeg" are "PEG".
QString suffixUpper(const QString& fileName, int n)
{
    return fileName.right(n).toUpper();
}

// Drops the fraction of a second and never turns minutes into hours: 75000 gives 1:15, and 3725000
// gives 62:05.
QString clock(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The position bar: a click beside the handle jumps there (and the handle can be dragged on
// from the same press), as media players do, instead of creeping by page steps.
class PositionSlider : public QSlider {
public:
    explicit PositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}
    // Gets the new value after a jump. The container listens to sliderMoved and actionTriggered,
    // and setValue before the press is handled raises neither, so without this call the bar would
    // move and the player would not.
    std::function<void(int)> onJump;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // While the length is unknown the range is 0 to 0 and there is nowhere to jump.
        if (e->button() == Qt::LeftButton && maximum() > minimum()) {
            QStyleOptionSlider opt;
            initStyleOption(&opt);
            const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
            const QPoint at = e->position().toPoint();
            if (!handle.contains(at)) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
                // The handle's left edge can travel only the groove's width less its own. With a
                // groove of 210 and a handle of 10 the span is 200; a click 105 from the groove's
                // start gives x = 100, the middle of the range, and the handle lands centred under
                // the pointer. The lower limit of 1 keeps the span positive on a very narrow bar.
                const int span = qMax(1, groove.width() - handle.width());
                const int x = at.x() - groove.x() - handle.width() / 2;
                const int v = QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, opt.upsideDown);
                setValue(v);
                if (onJump)
                    onJump(v);
            }
        }
        // Passed on after the handle has moved, so the base class finds the press on the handle
        // and starts a drag rather than a page step.
        QSlider::mousePressEvent(e);
    }
};

} // namespace

// Covers sound and video; isVideoName accepts the same names less WAV and MP3. createFromFile does
// not call this: its caller decides through isMedium.
bool isMediumName(const QString& fileName)
{
    const QString last3 = suffixUpper(fileName, 3);
    return last3 == QLatin1String("AVI") || last3 == QLatin1String("MPG") || last3 == QLatin1String("WAV")
           || last3 == QLatin1String("MP3") || suffixUpper(fileName, 4) == QLatin1String("MPEG");
}

bool isVideoName(const QString& fileName)
{
    const QString last3 = suffixUpper(fileName, 3);
    return last3 == QLatin1String("AVI") || last3 == QLatin1String("MPG")
           || suffixUpper(fileName, 4) == QLatin1String("MPEG");
}

bool isDocumentName(const QString& fileName)
{
    // Unlike the media tests this needs a real suffix after a dot, so a file called just "doc" is
    // not taken for a document.
    const QString s = QFileInfo(fileName).suffix().toLower();
    return s == QLatin1String("doc") || s == QLatin1String("docx") || s == QLatin1String("rtf")
           || s == QLatin1String("odt");
}

// What the container holds between calls. The pointers from content down are null while their kind
// of object is not shown, and the methods test them for that. The button, bar and labels belong to
// content and die with it; pdf, player and audio are children of the container and are freed one
// by one in clearObject.
struct ObjectContainer::Impl {
    DocumentService* documents = nullptr;
    int width = ObjectContainer::kDefaultWidth;
    QVBoxLayout* layout = nullptr;
    QString path;

    QWidget* content = nullptr;     // everything shown lives under this widget
    QPdfDocument* pdf = nullptr;
    QMediaPlayer* player = nullptr;
    QAudioOutput* audio = nullptr;
    QPushButton* playButton = nullptr;
    QSlider* slider = nullptr;
    QLabel* timeLabel = nullptr;
    QLabel* status = nullptr;
    // Empty until playing fails. Once set it blocks play() until the next clearObject.
    QString mediumError;
    // The last length the player reported, in milliseconds, kept for the right-hand figure when
    // only the position changes.
    qint64 duration = 0;
};

ObjectContainer::ObjectContainer(DocumentService* documents, QWidget* parent) : QWidget(parent), p_(new Impl)
{
    p_->documents = documents;
    p_->layout = new QVBoxLayout(this);
    p_->layout->setContentsMargins(0, 0, 0, 0);
    p_->layout->setSpacing(0);
    // An empty container takes no room in the screen's layout.
    setFixedSize(0, 0);
}

ObjectContainer::~ObjectContainer()
{
    // Must come before Impl is deleted. Left to the QWidget destructor, the player and widgets
    // would go after p_, while the player's handlers still read it.
    clearObject();
    delete p_;
}

void ObjectContainer::setAvailableWidth(int px)
{
    // Takes effect with the next object shown; the present one keeps its size. Zero or less
    // restores the default.
    p_->width = px > 0 ? px : kDefaultWidth;
}

int ObjectContainer::availableWidth() const
{
    return p_->width;
}

QString ObjectContainer::shownPath() const
{
    return p_->path;
}

QString ObjectContainer::mediumError() const
{
    return p_->mediumError;
}

int ObjectContainer::documentPageCount() const
{
    return p_->pdf ? p_->pdf->pageCount() : 0;
}

// Returns the container to its empty state. It may be called at any time, also when nothing is
// shown, since deleting a null pointer does nothing.
void ObjectContainer::clearObject()
{
    if (p_->player) {
        // Stop first and detach the outputs, then free them: the pipeline must not write into a
        // video widget that is already gone.
        p_->player->disconnect(this);
        p_->player->stop();
        p_->player->setVideoOutput(nullptr);
        p_->player->setAudioOutput(nullptr);
        delete p_->player;
        p_->player = nullptr;
    }
    delete p_->audio;
    p_->audio = nullptr;
    // Goes before the PDF, because the view inside content still refers to that document.
    delete p_->content;  // the PDF view, labels, video widget and controls
    p_->content = nullptr;
    delete p_->pdf;
    p_->pdf = nullptr;
    // These four were children of content and are already deleted; they are cleared so that later
    // tests for null tell the truth.
    p_->playButton = nullptr;
    p_->slider = nullptr;
    p_->timeLabel = nullptr;
    p_->status = nullptr;
    p_->mediumError.clear();
    p_->duration = 0;
    p_->path.clear();
    kind_ = Kind::None;
    setFixedSize(0, 0);
}

// Converts the document and shows the PDF. The path, the kind and the size are set only after the
// PDF has loaded, so on any failure the container stays empty. The error pointer may be null.
bool ObjectContainer::showDocument(const QString& path, QString* error)
{
    clearObject();
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!p_->documents)
        return fail(QStringLiteral("Не удалось открыть документ: просмотр документов недоступен."));

    // The conversion runs the event loop, so the window and this container may be destroyed before
    // toPdf returns. The QPointer then turns null, and from there no member may be touched; fail
    // is usable because it captures only the caller's error pointer.
    QPointer<ObjectContainer> self(this);
    QString why;
    const QString pdfPath = p_->documents->toPdf(path, &why);  // runs events while converting
    if (!self)
        return fail(QStringLiteral("Не удалось открыть документ: окно закрыто."));
    if (pdfPath.isEmpty())
        return fail(why.isEmpty() ? QStringLiteral("Не удалось открыть документ: %1").arg(path) : why);

    auto* pdf = new QPdfDocument(this);
    const QPdfDocument::Error loaded = pdf->load(pdfPath);
    // A PDF that loads but has no pages counts as unreadable too. The object is deleted at once,
    // since its parent would otherwise keep it for the container's whole life.
    if (loaded != QPdfDocument::Error::None || pdf->pageCount() <= 0) {
        delete pdf;
        return fail(QStringLiteral("Не удалось показать документ «%1»: преобразованный файл не читается.")
                        .arg(QFileInfo(path).fileName()));
    }
    p_->pdf = pdf;
    p_->content = new QWidget(this);
    auto* box = new QVBoxLayout(p_->content);
    box->setContentsMargins(0, 0, 0, 0);
    auto* view = new QPdfView(p_->content);
    view->setObjectName(QStringLiteral("pdfdocument"));
    view->setDocument(pdf);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setPageSpacing(6);
    view->setDocumentMargins(QMargins(4, 4, 4, 4));
    box->addWidget(view);
    p_->layout->addWidget(p_->content);
    p_->path = path;
    kind_ = Kind::Document;
    // The height is the same however many pages there are; the view scrolls through them.
    setFixedSize(p_->width, kDocumentHeight);
    return true;
}

// The order of the tests matters: the file must exist and be readable, then come documents, media
// and pictures, and whatever is left gets a note. True means that something is shown, not that a
// medium plays: a playing error appears later in the status line and in mediumError().
bool ObjectContainer::createFromFile(const QString& path, bool isMedium, QString* error)
{
    clearObject();
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo fi(path);
    if (!fi.exists())
        return fail(QStringLiteral("Файл не найден: %1").arg(path));
    if (!fi.isFile() || !fi.isReadable())
        return fail(QStringLiteral("Нет доступа к файлу: %1").arg(path));

    // The caller's flag outweighs the name: with isMedium set, even a .doc goes to the player.
    if (!isMedium && isDocumentName(path))
        return showDocument(path, error);

    if (isMedium) {
        p_->path = path;
        kind_ = Kind::Medium;
        const bool video = isVideoName(path);
        p_->content = new QWidget(this);
        auto* box = new QVBoxLayout(p_->content);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);

        // Player and audio output hang on the container and not on content, so clearObject can
        // stop and detach them before the video widget goes.
        p_->player = new QMediaPlayer(this);
        p_->audio = new QAudioOutput(this);
        p_->player->setAudioOutput(p_->audio);
        QVideoWidget* screen = nullptr;
        if (video) {
            screen = new QVideoWidget(p_->content);
            screen->setObjectName(QStringLiteral("vidmedia"));
            screen->setFixedHeight(kVideoHeight);
            box->addWidget(screen);
            p_->player->setVideoOutput(screen);
        }

        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        p_->playButton = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay),
                                         QStringLiteral("Воспроизвести"), p_->content);
        p_->playButton->setObjectName(QStringLiteral("cmdmediaplay"));
        // The local pointer keeps the derived type, because p_->slider is a plain QSlider without
        // onJump.
        auto* slider = new PositionSlider(p_->content);
        p_->slider = slider;
        p_->slider->setObjectName(QStringLiteral("sldmediapos"));
        // Stays empty until the player reports a length.
        p_->slider->setRange(0, 0);
        p_->timeLabel = new QLabel(QStringLiteral("0:00 / 0:00"), p_->content);
        p_->timeLabel->setObjectName(QStringLiteral("lblmediatime"));
        // Widths that do not change with the caption or the figures, so the bar never shifts.
        p_->playButton->setFixedWidth(p_->playButton->sizeHint().width());
        p_->timeLabel->setMinimumWidth(
            p_->timeLabel->fontMetrics().horizontalAdvance(QStringLiteral("00:00 / 00:00")) + 4);
        p_->timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(p_->playButton);
        row->addWidget(p_->slider, 1);
        row->addWidget(p_->timeLabel);
        box->addLayout(row);

        p_->status = new QLabel(QStringLiteral("Файл: %1").arg(fi.fileName()), p_->content);
        p_->status->setObjectName(QStringLiteral("lblmediastatus"));
        p_->status->setWordWrap(true);
        p_->status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Room for two lines, so that an error text never pushes the question text away.
        p_->status->setFixedHeight(2 * p_->status->fontMetrics().lineSpacing() + 2);
        box->addWidget(p_->status);
        p_->layout->addWidget(p_->content);

        // The name is copied because fi is gone by the time the signals arrive. An empty text is
        // replaced so that mediumError is non-empty after every error, which play() relies on.
        auto showError = [this, name = fi.fileName()](const QString& text) {
            p_->mediumError = text.isEmpty() ? QStringLiteral("неизвестная ошибка") : text;
            if (p_->status)
                p_->status->setText(QStringLiteral("Не удалось воспроизвести файл «%1»: %2")
                                        .arg(name, p_->mediumError));
            if (p_->playButton)
                p_->playButton->setEnabled(false);
        };
        // Asks the player for its state instead of keeping a flag, so the button cannot disagree
        // with it.
        connect(p_->playButton, &QPushButton::clicked, this, [this] {
            if (mediumPlaying())
                pause();
            else
                play();
        });
        // The caption follows the player, not the click, so it also turns back when the file plays
        // to its end.
        connect(p_->player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            if (!p_->playButton)
                return;
            const bool playing = s == QMediaPlayer::PlayingState;
            p_->playButton->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
            p_->playButton->setText(playing ? QStringLiteral("Пауза") : QStringLiteral("Воспроизвести"));
        });
        connect(p_->player, &QMediaPlayer::durationChanged, this, [this](qint64 d) {
            p_->duration = d;
            // The bar counts in milliseconds, and int is all that it can hold.
            p_->slider->setRange(0, static_cast<int>(qMin<qint64>(d, INT_MAX)));
            // Steps grow with the length within limits. A file of 60000 ms gets 1200 ms for a
            // single step and 6000 ms for a page; very short files get at least 100 and 1000, very
            // long ones at most 5000 and 30000.
            p_->slider->setSingleStep(static_cast<int>(qBound(qint64(100), d / 50, qint64(5000))));
            p_->slider->setPageStep(static_cast<int>(qBound(qint64(1000), d / 10, qint64(30000))));
            p_->timeLabel->setText(clock(p_->player->position()) + QStringLiteral(" / ") + clock(d));
        });
        connect(p_->player, &QMediaPlayer::positionChanged, this, [this](qint64 pos) {
            // While the user holds the handle, the player's reports must not pull it away. Setting
            // the value here causes no seek, because valueChanged is not connected to the player.
            if (!p_->slider->isSliderDown())
                p_->slider->setValue(static_cast<int>(qMin<qint64>(pos, INT_MAX)));
            p_->timeLabel->setText(clock(pos) + QStringLiteral(" / ") + clock(p_->duration));
        });
        // Seeking: while dragging, and for clicks on the bar and keys.
        slider->onJump = [this](int v) { p_->player->setPosition(v); };
        connect(p_->slider, &QSlider::sliderMoved, this, [this](int v) { p_->player->setPosition(v); });
        // Keys and page steps arrive here. At this moment the slider's position is already the new
        // one but its value is still the old one, so sliderPosition() is read. Drags are left out
        // because sliderMoved has handled them.
        connect(p_->slider, &QSlider::actionTriggered, this, [this](int action) {
            if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
                p_->player->setPosition(p_->slider->sliderPosition());
        });
        connect(p_->player, &QMediaPlayer::errorOccurred, this,
                [showError](QMediaPlayer::Error, const QString& text) { showError(text); });
        connect(p_->player, &QMediaPlayer::mediaStatusChanged, this, [this, showError](QMediaPlayer::MediaStatus s) {
            // A bad file can raise both this status and errorOccurred. The first text is kept, and
            // this one fills in when no error came before.
            if (s == QMediaPlayer::InvalidMedia && p_->mediumError.isEmpty())
                showError(p_->player->errorString().isEmpty() ? QStringLiteral("файл не воспроизводится")
                                                              : p_->player->errorString());
        });

        // Taken from the finished layout, so a sound gets only the height of the controls and the
        // status line, and a video that of the screen as well.
        setFixedSize(p_->width, box->sizeHint().height());
        // The object stays in place as a medium with its button disabled, and no source is set.
        if (!p_->player->isAvailable()) {
            showError(QStringLiteral("воспроизведение недоступно на этом компьютере "
                                     "(не установлены мультимедийные модули)."));
            return true;
        }
        // Set last, when all handlers are connected, so that no early report of length or error is
        // missed. Playing starts only with play() or the button.
        p_->player->setSource(QUrl::fromLocalFile(fi.absoluteFilePath()));
        return true;
    }

    // A picture: anything the image readers understand, by content or by name.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Either test is enough. A damaged file with a picture's suffix then ends in a loading error
    // instead of the general note.
    const bool pictureByName = QImageReader::supportedImageFormats().contains(fi.suffix().toLower().toLatin1());
    if (reader.canRead() || pictureByName) {
        const QSize natural = reader.size();
        const QSize bounds(p_->width, kPictureMaxHeight);
        // Large pictures are reduced while being read, and small ones are never enlarged. This
        // size is the stored one, before any rotation.
        if (natural.isValid() && (natural.width() > bounds.width() || natural.height() > bounds.height()))
            reader.setScaledSize(natural.scaled(bounds, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (image.isNull())
            return fail(QStringLiteral("Не удалось загрузить рисунок %1: %2").arg(path, reader.errorString()));
        // Needed when the size was not known beforehand or the picture was turned after scaling.
        // With bounds of 600 by 400, a stored 1200 by 800 is read as 600 by 400, turned to 400 by
        // 600, and must shrink once more to fit the height.
        if (image.width() > bounds.width() || image.height() > bounds.height())
            image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("imgobject"));
        label->setPixmap(QPixmap::fromImage(image));
        label->setFixedSize(image.size());
        p_->content = label;
        p_->layout->addWidget(label);
        p_->path = path;
        kind_ = Kind::Picture;
        // A picture takes just its own size, unlike the other kinds, which fill the available
        // width.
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
    p_->path = path;
    kind_ = Kind::Other;
    // The text wraps, so its height depends on the width and has to be asked for that very width.
    setFixedSize(p_->width, note->heightForWidth(p_->width));
    return true;
}

bool ObjectContainer::mediumPlaying() const
{
    return p_->player && p_->player->playbackState() == QMediaPlayer::PlayingState;
}

void ObjectContainer::play()
{
    // Does nothing without a medium or after an error.
    if (p_->player && p_->mediumError.isEmpty())
        p_->player->play();
}

void ObjectContainer::pause()
{
    if (p_->player)
        p_->player->pause();
}

} // namespace platform
