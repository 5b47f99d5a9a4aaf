#pragma once
// The object container of a "complex" question: shows a document (converted to PDF by the
// document service and shown read-only), shows a picture, or plays a medium with play/pause and
// a position bar. Any other file is named with a clear note.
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

    enum class Kind { None, Document, Picture, Medium, Other };
    Kind kind() const { return kind_; }
    // For tests and the automaton: the medium's controls.
    bool mediumPlaying() const;
    void play();
    void pause();

private:
    struct Impl;
    Impl* p_;
    Kind kind_ = Kind::None;
};

// True when the upper-cased file name ends in AVI, MPG, WAV, MP3 or MPEG.
bool isMediumName(const QString& fileName);

} // namespace platform
