// Small helpers the application tests share.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include "OrvaneCore/LinkCleaner.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <tuple>
#include <vector>

// Failure messages show texts as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace orvane::tests {

// A long shop link that lost three tracking parameters, for views and pictures.
inline LinkCleaningResult threeParametersRemoved() {
    LinkCleaningResult result;
    result.cleanedText =
        "https://www.example-shop.com/products/outdoor/tents/ultralight-2-person-tent-green?variant=4711";
    result.originalText = result.cleanedText + "&utm_source=newsletter&utm_medium=email&fbclid=IwAR2xQ";
    result.removedItems = {{"utm_source", "newsletter"}, {"utm_medium", "email"}, {"fbclid", "IwAR2xQ"}};
    return result;
}

// A cleaning of `original` into `cleaned` that removed `names` (each with the value "1").
inline LinkCleaningResult cleaning(std::string original, std::string cleaned, std::vector<std::string> names) {
    LinkCleaningResult result;
    result.originalText = std::move(original);
    result.cleanedText = std::move(cleaned);
    for (std::string& name : names) result.removedItems.push_back({std::move(name), std::string("1")});
    return result;
}

// The contrast ratio of two opaque colours, 1 to 21, from their relative
// luminance in sRGB as WCAG defines it (3 is its least for the parts of a control).
inline double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Environment variables as they were, restored when this goes out of scope.
class SavedEnvironment {
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) saved_.emplace_back(name, qEnvironmentVariableIsSet(name), qgetenv(name));
    }
    ~SavedEnvironment() {
        for (const auto& [name, wasSet, value] : saved_) {
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::vector<std::tuple<const char*, bool, QByteArray>> saved_;
};

}  // namespace orvane::tests
