// The engine's UTF-8 text in the application: converted here and nowhere
// else, and made into the one-line previews the views show.
#pragma once

#include <QChar>
#include <QString>
#include <string>
#include <string_view>

namespace orvane {

std::string toEngineText(const QString& text);
QString fromEngineText(std::string_view text);
// A text for a one-line preview that the view cuts in the middle: a long
// text (a copied document) is cut to its first and last 512 characters, with
// "…" between them, and only those ends are converted, so that neither the
// conversion nor the measuring grows with the text.
QString previewText(std::string_view text);
// The same cut of a text that is converted already (a history entry's).
QString previewText(const QString& text);
// Line feed, vertical tab, form feed, carriage return, U+0085, U+2028 and U+2029.
bool isLineBreak(QChar c);
// Every kind of line break becomes a space (a CR LF pair one space), so that
// a copied paragraph shows on one line.
QString oneLine(QString text);

}  // namespace orvane
