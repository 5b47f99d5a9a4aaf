#pragma once
// The object container of a "complex" question: shows a document (converted to PDF by the
// document service and shown read-only), shows a picture, or plays a medium with play/pause and
// a position bar. Any other file is named with a clear note.
#include <QImage>
#include <QString>
#include <QWidget>

namespace platform {

class DocumentService;

class ObjectContainer : public QWidget {
    Q_OBJECT
public:
    ObjectContainer(DocumentService* documents, QWidget* parent = nullptr);
    ~ObjectContainer() override;

    // Removes whatever is shown (stops a medium).
    void clearObject();
    // Shows the document at path (converted read-only). False with *error on failure.
    bool showDocument(const QString& path, QString* error);
    // Shows the file: a picture, a medium when isMedium (played in place), or a note naming it.
    // False with *error when the file is missing or cannot be read.
    bool createFromFile(const QString& path, bool isMedium, QString* error);

    enum class Kind {
        None,
        Document,
        Picture,
        Medium,
        Other
    };
    Kind kind() const { return kind_; }
    // For tests and the automaton: the medium's controls.
    bool mediumPlaying() const;
    void play();
    void pause();

    // Sizes in pixels. The container takes its size when something is shown (read height()
    // right after showDocument/createFromFile): a document kDocumentHeight high and the
    // available width wide; a picture its own size, scaled down to fit the available width and
    // kPictureMaxHeight; a video kVideoHeight plus the controls; a sound just the controls. The
    // heights grow by the scale of the screen the container is on (setScale), and none is taller
    // than the available height (setAvailableHeight; 0, no bound).
    static constexpr int kDefaultWidth = 616;  // the question text's width, 9240 twips
    static constexpr int kDocumentHeight = 300;
    static constexpr int kPictureMaxHeight = 300;
    static constexpr int kVideoHeight = 240;
    void setAvailableWidth(int px);
    void setAvailableHeight(int px);
    void setScale(double factor);
    // The medium's error text (empty while it plays well).
    QString mediumError() const;
    // The PDF shown for a document (pages, for tests).
    int documentPageCount() const;
    // The document's text (what a screen reader reads and "Текст документа" shows).
    QString documentText() const;

    // The note shown in the container's place while a document or medium loads.
    static QString loadingText() { return QStringLiteral("Загрузка …"); }

private:
    // Shows the loading note at once (the window repainted); it goes with the object shown.
    void showLoading();
    struct Impl;
    Impl* p_;
    Kind kind_ = Kind::None;
};

// A click on the label opens the picture whole in a window of its own ("Рисунок", frmpicture):
// enlarged to the most of the screen the window may take, or at its own size and scrolled when it
// is larger than that.
void enlargeOnClick(QWidget* label, const QImage& full);

// True when the upper-cased file name ends in AVI, MPG, WAV, MP3 or MPEG.
bool isMediumName(const QString& fileName);
// True for the word-processor documents that createFromFile hands to showDocument:
// .doc, .docx, .rtf, .odt (any case).
bool isDocumentName(const QString& fileName);
// True for the media that are shown with a picture (AVI, MPG, MPEG); WAV and MP3 get controls only.
bool isVideoName(const QString& fileName);

}  // namespace platform
