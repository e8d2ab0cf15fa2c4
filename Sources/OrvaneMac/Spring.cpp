#include "Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

namespace {
constexpr double kStep = 0.016;  // SpringAnimation's tick, in seconds
}

SpringAnimationParameters springAnimationParameters(double response, double dampingFraction) {
    // The limit for a vanishing response: one step covers the whole distance.
    // (A stiffness of 0 would switch SpringAnimation to tracking, which never moves.)
    if (!(response > 0)) return {1 / kStep, 1};
    const double z = std::max(0.0, dampingFraction);
    const double w0 = 2 * std::numbers::pi / response;
    const double a = std::exp(-z * w0 * kStep);
    // The two roots of one step are a·e^(±i·wd·h); for an overdamped spring
    // they are real and the cosine becomes a hyperbolic cosine.
    const double swing =
        z < 1 ? std::cos(w0 * std::sqrt(1 - z * z) * kStep) : std::cosh(w0 * std::sqrt(z * z - 1) * kStep);
    return {(1 + a * a - 2 * a * swing) / kStep, 1 - a * a};
}

double Springs::spring(double response, double dampingFraction) const {
    return springAnimationParameters(response, dampingFraction).spring;
}

double Springs::damping(double response, double dampingFraction) const {
    return springAnimationParameters(response, dampingFraction).damping;
}

}  // namespace orvane
