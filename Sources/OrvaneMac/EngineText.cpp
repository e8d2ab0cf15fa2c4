/*
 * Converts between QString and UTF-8 and shortens previews to their two ends; the UTF-8
 * previewText converts short input whole for the QString one, but cuts long input by bytes first.
 */
#include "EngineText.h"

namespace orvane {

std::string toEngineText(const QString& text) { return text.toStdString(); }

QString fromEngineText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {
constexpr qsizetype kPreviewEnd = 512;
}  // namespace

QString previewText(const QString& text) {
    // Counted in UTF-16 units: 1024 pass unchanged, 1025 become 512 + 1 + 512.
    if (text.size() <= 2 * kPreviewEnd) return text;
    return text.left(kPreviewEnd) + QChar(0x2026) + text.right(kPreviewEnd);
}

QString previewText(std::string_view text) {
    constexpr qsizetype kEnd = kPreviewEnd;
    // 512 characters take at most 2048 bytes of UTF-8; a longer text is
    // always more than twice 512 characters long.
    constexpr std::size_t kEndBytes = 4 * kEnd;
    const auto isContinuation = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    if (text.size() <= 2 * kEndBytes) return previewText(fromEngineText(text));
    // Backs up to a lead byte so no character is split: with 3-byte characters, 2048 falls inside
    // the one starting at 2046, leaving 682 whole ones.
    std::size_t headEnd = kEndBytes;
    while (headEnd > 0 && isContinuation(headEnd)) --headEnd;
    // The tail moves forward instead, dropping the partial character.
    std::size_t tailStart = text.size() - kEndBytes;
    while (tailStart < text.size() && isContinuation(tailStart)) ++tailStart;
    return fromEngineText(text.substr(0, headEnd)).left(kEnd) + QChar(0x2026) +
           fromEngineText(text.substr(tailStart)).right(kEnd);
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

QString oneLine(QString text) {
    // Pairs go first, or the loop would make two spaces of each.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : text)
        if (isLineBreak(c)) c = u' ';
    return text;
}

}  // namespace orvane
