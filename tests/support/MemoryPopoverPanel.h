// The popover's window in memory, for tests.

#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <memory>

#include "Platform/PopoverPanel.h"

namespace orvane {

// For tests: records its frames; `pressElsewhere` acts as a press outside it.
class MemoryPopoverPanel : public PopoverPanel {
    Q_OBJECT
public:
    using PopoverPanel::PopoverPanel;

    void open(QRect frame) override {
        frame_ = frame;
        shown_ = true;
        ++openings_;
    }
    void setFrame(QRect frame) override { frame_ = frame; }
    QRect frame() const override { return frame_; }
    void close() override { shown_ = false; }
    bool isShown() const override { return shown_; }

    void pressElsewhere() { emit pressedElsewhere(); }
    int openings() const { return openings_; }

private:
    QRect frame_;
    bool shown_ = false;
    int openings_ = 0;
};

// Counts the panels it made; the newest one stays reachable while it exists.
class MemoryPopoverPanelFactory : public PopoverPanelFactory {
public:
    std::unique_ptr<PopoverPanel> makePanel(QSize) override {
        auto panel = std::make_unique<MemoryPopoverPanel>();
        last_ = panel.get();
        // Through `alive_`, so a panel deleted after the factory reaches nothing.
        QObject::connect(panel.get(), &QObject::destroyed, &alive_, [this, made = panel.get()] {
            if (last_ == made) last_ = nullptr;
        });
        ++made_;
        return panel;
    }
    MemoryPopoverPanel* last() const { return last_; }
    int made() const { return made_; }

private:
    QObject alive_;
    MemoryPopoverPanel* last_ = nullptr;
    int made_ = 0;
};

}  // namespace orvane
