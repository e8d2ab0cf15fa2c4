// The counter by which the status bar controller asks the popover view to
// play its closing animation: raised by one each time an animated close
// begins; the view plays its closing sequence on every change.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class PopoverAnimationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the status bar controller")
    Q_PROPERTY(int closeRequest READ closeRequest NOTIFY closeRequestChanged)

public:
    using QObject::QObject;

    int closeRequest() const { return closeRequest_; }
    void requestClose() {
        ++closeRequest_;
        emit closeRequestChanged();
    }

signals:
    void closeRequestChanged();

private:
    int closeRequest_ = 0;
};

}  // namespace orvane
