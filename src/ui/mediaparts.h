#pragma once
// The parts of the object container that need Qt's PDF and multimedia libraries: the read-only
// view of a converted document and the player of a medium with its controls. They are built
// into a module of their own (zorvet-media) that the container loads at its first use, so the
// program does not load those libraries, and the many they bring with them, at every start.
// The module depends on Qt alone.
#include <QString>

class QWidget;

namespace platform::media {

// A converted document shown read-only: its view lives in a widget under the given parent.
class Document {
public:
    virtual ~Document() = default;  // removes the view, then the document
    virtual QWidget* widget() const = 0;
    virtual int pageCount() const = 0;
    // The text of its pages, in order, a blank line between two pages (empty: none, a scan).
    virtual QString text() const = 0;
};

// A medium played in place: the picture (for a video), play/pause, the position bar, the time
// and a status line, in a widget under the given parent.
class Medium {
public:
    virtual ~Medium() = default;  // stops the medium, then removes its outputs and the widget
    virtual QWidget* widget() const = 0;
    virtual bool playing() const = 0;
    virtual void play() = 0;  // nothing after an error
    virtual void pause() = 0;
    virtual QString error() const = 0;  // empty while it plays well
};

class Parts {
public:
    virtual ~Parts() = default;
    // The PDF file at pdfPath in a view; nullptr when it does not load or has no page.
    virtual Document* openDocument(const QString& pdfPath, QWidget* parent) = 0;
    // The medium at path, with a picture videoHeight pixels high when video. An error (no
    // playback on this computer, a file that does not play) shows in its status line and
    // disables play.
    virtual Medium* openMedium(const QString& path, bool video, int videoHeight, QWidget* parent) = 0;
};

// The module's entry point.
using PartsEntry = Parts* (*)();
inline constexpr const char* kPartsEntry = "zorvet_media_parts";

// The parts, the module loaded at the first call: beside the program first, then where the build
// put it. nullptr, with *error saying why, when it cannot be loaded.
Parts* parts(QString* error);

}  // namespace platform::media
