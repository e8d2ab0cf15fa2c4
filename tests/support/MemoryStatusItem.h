// The tray item in memory, for tests.

#pragma once

#include <QIcon>
#include <QList>
#include <QRect>
#include <QString>

#include "Platform/StatusItem.h"

namespace orvane {

// For tests: records what was set; `click` delivers a click.
class MemoryStatusItem : public StatusItem {
    Q_OBJECT
public:
    using StatusItem::StatusItem;

    void setImage(const QIcon& image, bool isTemplate) override {
        image_ = image;
        isTemplate_ = isTemplate;
    }
    void setOpacity(double opacity) override {
        opacity_ = opacity;
        opacityHistory_.append(opacity);
    }
    void setToolTip(const QString& text) override { toolTip_ = text; }
    void setMenu(const QList<StatusMenuEntry>& entries) override {
        menu_ = entries;
        ++menusSet_;
    }
    void showMenu() override { ++menusShown_; }
    void setVisible(bool visible) override { visible_ = visible; }
    bool isVisible() const override { return visible_; }
    QRect geometry() const override { return geometry_; }

    void click(StatusItemClick kind) { emit clicked(kind); }
    void setGeometry(QRect geometry) { geometry_ = geometry; }

    const QIcon& image() const { return image_; }
    bool isTemplate() const { return isTemplate_; }
    double opacity() const { return opacity_; }
    const QList<double>& opacityHistory() const { return opacityHistory_; }
    const QString& toolTip() const { return toolTip_; }
    // The menu's entries as set last, how often they were set, and how often the menu was opened.
    const QList<StatusMenuEntry>& menu() const { return menu_; }
    int menusSet() const { return menusSet_; }
    int menusShown() const { return menusShown_; }

private:
    QIcon image_;
    bool isTemplate_ = false;
    double opacity_ = 1.0;
    QList<double> opacityHistory_;
    QString toolTip_;
    QList<StatusMenuEntry> menu_;
    int menusSet_ = 0;
    int menusShown_ = 0;
    bool visible_ = false;
    QRect geometry_;
};

}  // namespace orvane
