// Springs given as (response, damping fraction), turned into the stiffness
// and damping of Qt Quick's SpringAnimation. Every spring of the views goes
// through here, so they all move alike.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

struct SpringAnimationParameters {
    double spring = 0;   // SpringAnimation.spring
    double damping = 0;  // SpringAnimation.damping (0 to 1)
};

// SpringAnimation advances in 16 ms steps (velocity first, then position), so
// the naive stiffness (2π/T)² and damping 4π·z/T would undershoot. These
// values give the discrete steps the decay and frequency of a unit-mass
// spring with period `response` (seconds) and `dampingFraction` (1 is
// critical; above 1 the spring creeps in without overshoot). A response of
// zero or less reaches the target in one step.
SpringAnimationParameters springAnimationParameters(double response, double dampingFraction);

// The same for QML, as the singleton `Springs` of `import Orvane`:
// SpringAnimation { spring: Springs.spring(0.5, 0.78); damping: Springs.damping(0.5, 0.78) }
class Springs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double spring(double response, double dampingFraction) const;
    Q_INVOKABLE double damping(double response, double dampingFraction) const;
};

}  // namespace orvane
