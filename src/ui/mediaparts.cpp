// The module zorvet-media: the object container's parts over Qt PDF and Qt Multimedia (see
// mediaparts.h). Loaded by the container at its first document or medium.
#include "ui/mediaparts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAudioOutput>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSelection>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <climits>
#include <functional>

namespace platform::media {

namespace {

// Minutes are not folded into hours and part seconds are dropped: 65,900 ms gives "1:05",
// 3,725,000 ms gives "62:05".
QString clock(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The position bar: a click beside the handle jumps there (and the handle can be dragged on
// from the same press), as media players do, instead of creeping by page steps.
class PositionSlider : public QSlider {
public:
    explicit PositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}
    // Called with the new value when a press beside the handle moved it. setValue sends no
    // sliderMoved, so without this call the player would not learn of the jump.
    std::function<void(int)> onJump;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // An empty range (no duration known yet) has nowhere to jump to.
        if (e->button() == Qt::LeftButton && maximum() > minimum()) {
            QStyleOptionSlider opt;
            initStyleOption(&opt);
            const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
            const QPoint at = e->position().toPoint();
            if (!handle.contains(at)) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
                // The handle's left edge travels the groove's width less its own, so the span is
                // that, and x below is taken half a handle to the left to put the handle's middle
                // under the pointer. With a groove of 210 from 0, a handle of 10 and a range of 0
                // to 60000, a click at 105 gives x = 100 of 200, so 30000.
                const int span = qMax(1, groove.width() - handle.width());
                const int x = at.x() - groove.x() - handle.width() / 2;
                const int v = QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, opt.upsideDown);
                setValue(v);
                if (onJump) onJump(v);
            }
        }
        // Called after the jump: the handle now lies under the pointer, so the base class takes
        // the press as the start of a drag and not as a page step.
        QSlider::mousePressEvent(e);
    }
};

// The factor at which the view draws its pages now: its own in a zoom of ours, the one that fits
// the current page's width to the view while it fits the width (the view reports 1 then).
double shownZoom(const QPdfView* view) {
    // In a custom zoom the view's own factor is the true one; without a document there is no page
    // to measure.
    if (view->zoomMode() == QPdfView::ZoomMode::Custom || !view->document()) return view->zoomFactor();
    const int page = view->pageNavigator() ? view->pageNavigator()->currentPage() : 0;
    const double dpi = view->screen() ? view->screen()->logicalDotsPerInchX() : 96.0;
    // Page sizes are in points, 72 to the inch. A page 612 points wide at 96 dpi is 816 pixels; in
    // a viewport of 620 with margins of 4 and 4 the room is 612, so the factor is 0.75.
    const double pagePixels = view->document()->pagePointSize(page).width() * dpi / 72.0;
    const QMargins m = view->documentMargins();
    const int room = view->viewport()->width() - m.left() - m.right();
    // A page without width, or a view not yet laid out, counts as 1.
    return pagePixels > 0 && room > 0 ? room / pagePixels : 1.0;
}

// Does two jobs: it carries the text to DocumentAccessible, and its presence tells documentFactory
// which views are ours. An empty text still counts as present.
constexpr const char* kTextProperty = "zvDocumentText";

// What a screen reader gets of the view: a document whose text is the pages' text, read through
// the accessible text interface (Qt's view of a PDF offers none).
class DocumentAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DocumentAccessible(QWidget* view) : QAccessibleWidget(view, QAccessible::Document) {}
    // Qt asks here for the text interface. The cast matters: with two base classes, that part of
    // the object lies at another address than the object itself.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // Read from the widget at each call, so no second copy of the text can go stale.
    QString all() const { return widget()->property(kTextProperty).toString(); }
    // No selection and no cursor of their own: the view shows pages, the text is read.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return cursor_; }
    // Kept for the reader's own use; the view does not scroll with it.
    void setCursorPosition(int position) override { cursor_ = qBound(0, position, characterCount()); }
    // Offsets outside the text are pulled into it, and a negative end means the text's end. In a
    // text of 10 characters (4, -1) gives the last 6, and (8, 3) gives nothing, as end is raised
    // to 8.
    QString text(int start, int end) const override {
        const QString t = all();
        start = qBound(0, start, int(t.size()));
        end = end < 0 ? int(t.size()) : qBound(start, end, int(t.size()));
        return t.mid(start, end - start);
    }
    int characterCount() const override { return int(all().size()); }
    // Where a character stands on the page is not known here, so this gives an empty rectangle and
    // offsetAtPoint gives -1.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // Reports the whole text as one run without attributes.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    int cursor_ = 0;
};

QAccessibleInterface* documentFactory(const QString& className, QObject* o) {
    if (className == QLatin1String("QPdfView") && o && o->property(kTextProperty).isValid())
        return new DocumentAccessible(static_cast<QWidget*>(o));
    // Null lets Qt try its other factories, so other widgets keep their usual accessible objects.
    return nullptr;
}

// Joins the pages with a blank line between them. Pages without text at the end are dropped, but
// one in the middle keeps its place: "A", "", "B" gives A and B with four line breaks between. A
// document of images alone gives an empty text.
QString pagesText(QPdfDocument* pdf) {
    QStringList pages;
    for (int p = 0; p < pdf->pageCount(); ++p) pages << pdf->getAllText(p).text().trimmed();
    while (!pages.isEmpty() && pages.last().isEmpty()) pages.removeLast();
    return pages.join(QStringLiteral("\n\n")).trimmed();
}

// Shows a loaded PDF as pages or as plain text, one at a time in a stacked layout. It owns both
// the QPdfDocument and the content widget, while the view merely points to the document; text_ is
// taken once, at construction, and serves the view's property, the plain text and text().
class PdfDocument : public Document {
public:
    PdfDocument(QPdfDocument* pdf, QWidget* parent) : pdf_(pdf) {
        // Installed once for the process, before the first view could be asked for its accessible
        // object.
        static const bool factory = [] {
            QAccessible::installFactory(documentFactory);
            return true;
        }();
        (void)factory;
        text_ = pagesText(pdf);
        content_ = new QWidget(parent);
        auto* box = new QVBoxLayout(content_);
        box->setContentsMargins(0, 0, 0, 0);
        auto* view = new QPdfView(content_);
        view->setObjectName(QStringLiteral("pdfdocument"));
        view->setDocument(pdf);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        view->setPageSpacing(6);
        view->setDocumentMargins(QMargins(4, 4, 4, 4));
        // Set before the accessible name: a running bridge may ask for the accessible object as
        // soon as the name is set, and without the property the factory would pass this view by.
        view->setProperty(kTextProperty, text_);
        view->setAccessibleName(QStringLiteral("Документ"));
        view->setAccessibleDescription(QStringLiteral("Документ вопроса, только для чтения"));
        // The same text as plain text in the view's place: selectable, enlarged by the same buttons.
        auto* plain = new QPlainTextEdit(content_);
        plain->setObjectName(QStringLiteral("txtdocument"));
        plain->setReadOnly(true);
        plain->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The notice is for the screen alone; text() stays empty for such a document.
        plain->setPlainText(text_.isEmpty() ? QStringLiteral("В документе нет текста.") : text_);
        plain->setAccessibleName(QStringLiteral("Текст документа"));
        plain->setAccessibleDescription(QStringLiteral("Текст документа вопроса, только для чтения"));
        auto* pages = new QStackedLayout;
        pages->addWidget(view);
        pages->addWidget(plain);
        // Enlarging: a step of 1.25 from the page's width, up to four times and down to a quarter.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        // The helper's references serve only while the constructor runs. The click handler inside
        // outlives it, so it captures by value.
        auto zoomButton = [&](const QString& name, const QString& caption, const QString& description, double step) {
            auto* b = new QPushButton(caption, content_);
            b->setObjectName(name);
            b->setAccessibleDescription(description);
            QObject::connect(b, &QPushButton::clicked, view, [view, plain, step] {
                // The buttons act on whichever of the two is in front, and each keeps its own
                // size.
                if (plain->isVisible()) {
                    QFont f = plain->font();
                    f.setPointSizeF(qBound(4.0, f.pointSizeF() * step, 72.0));
                    plain->setFont(f);
                    return;
                }
                // Taken before the mode changes, because shownZoom would afterwards return the
                // view's own factor of 1. A page fitted at 0.6 goes to 0.75 on the first press;
                // starting from 1 it would leap to 1.25.
                const double from = shownZoom(view);
                view->setZoomMode(QPdfView::ZoomMode::Custom);
                view->setZoomFactor(qBound(0.25, from * step, 4.0));
            });
            row->addWidget(b);
        };
        zoomButton(QStringLiteral("cmddoczoomin"), QStringLiteral("&Крупнее"), QStringLiteral("Увеличить документ"),
                   1.25);
        // The inverse of the step above, so a press here undoes one there unless a limit was met.
        zoomButton(QStringLiteral("cmddoczoomout"), QStringLiteral("&Мельче"), QStringLiteral("Уменьшить документ"),
                   1 / 1.25);
        auto* asText = new QPushButton(QStringLiteral("Текст &документа"), content_);
        asText->setObjectName(QStringLiteral("cmddoctext"));
        asText->setCheckable(true);
        asText->setAccessibleDescription(
            QStringLiteral("Показать текст документа простым текстом; нажать снова, чтобы вернуть страницы"));
        // The focus goes along to what is now shown, so that keys and the screen reader act on it
        // without another Tab.
        QObject::connect(asText, &QPushButton::toggled, content_, [pages, view, plain](bool on) {
            pages->setCurrentWidget(on ? static_cast<QWidget*>(plain) : static_cast<QWidget*>(view));
            (on ? static_cast<QWidget*>(plain) : static_cast<QWidget*>(view))->setFocus(Qt::OtherFocusReason);
        });
        row->addWidget(asText);
        row->addStretch(1);
        box->addLayout(row);
        box->addLayout(pages, 1);
    }
    // The content goes first, since the view in it still points to pdf_. Destroy this object
    // before the parent widget: the parent would delete content_ itself and leave the pointer
    // dangling here.
    ~PdfDocument() override {
        delete content_;
        delete pdf_;
    }
    QWidget* widget() const override { return content_; }
    int pageCount() const override { return pdf_->pageCount(); }
    QString text() const override { return text_; }

private:
    QPdfDocument* pdf_;
    QString text_;
    QWidget* content_ = nullptr;
};

// Plays one file with a button, a position bar and a time label. The controls command the player,
// and the player's signals in turn update the controls, so what is shown follows what the player
// really does. An error lasts: once error_ is set, the button stays off and play() does nothing.
class PlayedMedium : public Medium {
public:
    PlayedMedium(const QString& path, bool video, int videoHeight, QWidget* parent) {
        content_ = new QWidget(parent);
        auto* box = new QVBoxLayout(content_);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(2);

        // Neither the player nor the audio output gets a parent, so that the destructor alone
        // decides the order in which they go.
        player_ = new QMediaPlayer;
        audio_ = new QAudioOutput;
        player_->setAudioOutput(audio_);
        if (video) {
            auto* screen = new QVideoWidget(content_);
            screen->setObjectName(QStringLiteral("vidmedia"));
            screen->setFixedHeight(videoHeight);
            box->addWidget(screen);
            player_->setVideoOutput(screen);
        }

        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        playButton_ = new QPushButton(content_->style()->standardIcon(QStyle::SP_MediaPlay),
                                      QStringLiteral("Воспроизвести"), content_);
        playButton_->setObjectName(QStringLiteral("cmdmediaplay"));
        // Named by its caption, which says what a press does ("Воспроизвести" or "Пауза").
        playButton_->setAccessibleDescription(QStringLiteral("Воспроизвести или приостановить запись вопроса"));
        auto* slider = new PositionSlider(content_);
        slider_ = slider;
        slider_->setObjectName(QStringLiteral("sldmediapos"));
        slider_->setAccessibleName(QStringLiteral("Положение воспроизведения"));
        slider_->setAccessibleDescription(QStringLiteral("Место записи, с которого она играет; стрелки двигают его"));
        // Stays empty until durationChanged, and PositionSlider does not jump in an empty range.
        slider_->setRange(0, 0);
        timeLabel_ = new QLabel(QStringLiteral("0:00 / 0:00"), content_);
        timeLabel_->setObjectName(QStringLiteral("lblmediatime"));
        // Widths that do not change with the caption or the figures, so the bar never shifts.
        playButton_->setFixedWidth(playButton_->sizeHint().width());
        timeLabel_->setMinimumWidth(timeLabel_->fontMetrics().horizontalAdvance(QStringLiteral("00:00 / 00:00")) + 4);
        timeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(playButton_);
        row->addWidget(slider_, 1);
        row->addWidget(timeLabel_);
        box->addLayout(row);

        // Empty while it plays: the file's name is never shown, as it may tell the answer.
        status_ = new QLabel(content_);
        status_->setObjectName(QStringLiteral("lblmediastatus"));
        status_->setWordWrap(true);
        status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Room for two lines, so that an error text never pushes the question text away.
        status_->setFixedHeight(2 * status_->fontMetrics().lineSpacing() + 2);
        box->addWidget(status_);

        // error_ must never be set to an empty text, since empty means no error; hence the
        // stand-by wording. The lambda captures only this, so the copies held by the connections
        // below stay valid after the constructor.
        auto showError = [this](const QString& text) {
            error_ = text.isEmpty() ? QStringLiteral("неизвестная ошибка") : text;
            status_->setText(QStringLiteral("Не удалось воспроизвести файл: %1").arg(error_));
            playButton_->setEnabled(false);
        };
        // content_ is the context object here and below, which lets the destructor cut all these
        // connections with one disconnect.
        QObject::connect(playButton_, &QPushButton::clicked, content_, [this] {
            if (playing())
                pause();
            else
                play();
        });
        // Driven by the player's state and not by the click, so the caption also turns back when
        // the recording ends by itself.
        QObject::connect(player_, &QMediaPlayer::playbackStateChanged, content_, [this](QMediaPlayer::PlaybackState s) {
            const bool playing = s == QMediaPlayer::PlayingState;
            playButton_->setIcon(
                content_->style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
            playButton_->setText(playing ? QStringLiteral("Пауза") : QStringLiteral("Воспроизвести"));
        });
        QObject::connect(player_, &QMediaPlayer::durationChanged, content_, [this](qint64 d) {
            duration_ = d;
            // The slider counts milliseconds in an int, so a longer duration is capped at INT_MAX,
            // about 24 days.
            slider_->setRange(0, static_cast<int>(qMin<qint64>(d, INT_MAX)));
            // A fiftieth of the recording for an arrow key and a tenth for a page step, within
            // limits: two minutes give 2400 and 12000 ms, while three seconds would give 60 and
            // 300 and are raised to 100 and 1000.
            slider_->setSingleStep(static_cast<int>(qBound(qint64(100), d / 50, qint64(5000))));
            slider_->setPageStep(static_cast<int>(qBound(qint64(1000), d / 10, qint64(30000))));
            timeLabel_->setText(clock(player_->position()) + QStringLiteral(" / ") + clock(d));
        });
        QObject::connect(player_, &QMediaPlayer::positionChanged, content_, [this](qint64 pos) {
            // While the user drags, the handle is left alone, or playback would pull it from under
            // the mouse. setValue sends neither sliderMoved nor actionTriggered, so following the
            // playback never causes a seek.
            if (!slider_->isSliderDown()) slider_->setValue(static_cast<int>(qMin<qint64>(pos, INT_MAX)));
            timeLabel_->setText(clock(pos) + QStringLiteral(" / ") + clock(duration_));
        });
        // Seeking: while dragging, and for clicks on the bar and keys.
        slider->onJump = [this](int v) { player_->setPosition(v); };
        QObject::connect(slider_, &QSlider::sliderMoved, content_, [this](int v) { player_->setPosition(v); });
        // Brings the keys and page steps. It is sent before the slider's value changes, so the new
        // place is read from sliderPosition() and not from value(). Moves by dragging are left to
        // sliderMoved above, which would otherwise seek twice.
        QObject::connect(slider_, &QSlider::actionTriggered, content_, [this](int action) {
            if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
                player_->setPosition(slider_->sliderPosition());
        });
        QObject::connect(player_, &QMediaPlayer::errorOccurred, content_,
                         [showError](QMediaPlayer::Error, const QString& text) { showError(text); });
        QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, content_,
                         [this, showError](QMediaPlayer::MediaStatus s) {
                             // The player may report the same failure through errorOccurred; a
                             // text already shown is kept.
                             if (s == QMediaPlayer::InvalidMedia && error_.isEmpty())
                                 showError(player_->errorString().isEmpty() ? QStringLiteral("файл не воспроизводится")
                                                                            : player_->errorString());
                         });

        // Tested after the controls are built and connected, so that the content still exists and
        // shows the reason, with its button off.
        if (!player_->isAvailable()) {
            showError(
                QStringLiteral("воспроизведение недоступно на этом компьютере "
                               "(не установлены мультимедийные модули)."));
            return;
        }
        // Comes last, so that whatever the player signals while loading finds its handlers
        // connected. The path is made absolute because a relative one would give a URL without a
        // full path.
        player_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    }

    // The signals are cut before stop(), whose change of state would otherwise still run the
    // handlers on the controls. Like PdfDocument, it must be destroyed before the parent widget,
    // which would delete content_ too.
    ~PlayedMedium() override {
        // Stop first and detach the outputs, then free them: the pipeline must not write into a
        // video widget that is already gone.
        QObject::disconnect(player_, nullptr, content_, nullptr);
        player_->stop();
        player_->setVideoOutput(nullptr);
        player_->setAudioOutput(nullptr);
        delete player_;
        delete audio_;
        delete content_;  // the video widget and the controls
    }

    QWidget* widget() const override { return content_; }
    bool playing() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
    void play() override {
        if (error_.isEmpty()) player_->play();
    }
    void pause() override { player_->pause(); }
    QString error() const override { return error_; }

private:
    QWidget* content_ = nullptr;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QLabel* status_ = nullptr;
    // Empty while the file is playable, as far as is known; play() and the InvalidMedia handler
    // rely on that.
    QString error_;
    // Kept for the time label, since positionChanged brings the position alone.
    qint64 duration_ = 0;
};

class QtParts : public Parts {
public:
    // Gives null when the file does not load or has no pages, and frees the document itself then.
    // Otherwise the PdfDocument takes it over, and the caller gets a new object to delete.
    Document* openDocument(const QString& pdfPath, QWidget* parent) override {
        auto* pdf = new QPdfDocument;
        const QPdfDocument::Error loaded = pdf->load(pdfPath);
        if (loaded != QPdfDocument::Error::None || pdf->pageCount() <= 0) {
            delete pdf;
            return nullptr;
        }
        return new PdfDocument(pdf, parent);
    }
    // Never gives null, unlike openDocument: a file that cannot be played is told through error()
    // and the status line, possibly some time after this returns.
    Medium* openMedium(const QString& path, bool video, int videoHeight, QWidget* parent) override {
        return new PlayedMedium(path, video, videoHeight, parent);
    }
};

}  // namespace

}  // namespace platform::media

// C linkage keeps the exported name plain, so a loader can find it by that name. The object is a
// static without state of its own, shared by each call, and must not be deleted by the caller.
extern "C" Q_DECL_EXPORT platform::media::Parts* zorvet_media_parts() {
    static platform::media::QtParts parts;
    return &parts;
}
