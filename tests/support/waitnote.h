#pragma once
// A waiting note that remembers what it was told.
#include "platform/waitnote.h"
#include <QStringList>
#include <functional>

namespace support {

class RecordingWaitNote final : public platform::WaitNote {
public:
    void show(const QString& text) override {
        texts << text;
        visible = true;
        if (onShow) onShow(text);
    }
    void hide() override {
        if (visible) ++hides;
        visible = false;
    }
    QStringList texts;  // every text shown, in order
    bool visible = false;
    int hides = 0;  // times it went from shown to hidden
    std::function<void(const QString&)> onShow;
    void clear() {
        texts.clear();
        visible = false;
        hides = 0;
    }
};

}  // namespace support
