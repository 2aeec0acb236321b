#include "app/windows/DisplayText.h"

namespace pandrel::DisplayText {
namespace {

constexpr QChar replacement(0xFFFD);
constexpr QChar ellipsis(0x2026);

// The first `limit` characters, never splitting a surrogate pair, and a mark that text was cut.
QStringView cut(QStringView text, qsizetype limit, bool& cutOff) {
    cutOff = text.size() > limit;
    if (!cutOff)
        return text;
    qsizetype end = limit;
    if (end > 0 && text[end - 1].isHighSurrogate())
        --end;
    return text.first(end);
}

// Control characters, and the embeddings, overrides and isolates of the bidirectional algorithm:
// those would show a name such as "invoice\u202Etxt.exe" reversed, as "invoiceexe.txt".
bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString clean(QStringView text, qsizetype limit, bool keepBreaks) {
    bool cutOff = false;
    QStringView kept = cut(text, limit, cutOff);
    QString out;
    out.reserve(kept.size() + 1);
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const char16_t c = kept[i].unicode();
        if (!isControl(c)) {
            out += kept[i];
        } else if (c == '\r' && i + 1 < kept.size() && kept[i + 1] == u'\n') {
            continue; // "\r\n" is one break
        } else if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
            out += keepBreaks ? QChar(u'\n') : QChar(u' ');
        } else if (c == '\t') {
            out += QChar(u' ');
        } else {
            out += replacement;
        }
    }
    if (cutOff)
        out += ellipsis;
    return out;
}

QString decode(std::string_view utf8, qsizetype limit) {
    // Decoding more than is shown is wasted. A character is at most four bytes, so what is cut here
    // is always longer than `limit` once decoded, and clean() marks it as cut.
    const auto bytes = std::min<std::size_t>(utf8.size(), static_cast<std::size_t>(limit) * 4 + 4);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(bytes));
}

} // namespace

QString line(QStringView text, qsizetype limit) {
    return clean(text, limit, false);
}

QString line(std::string_view utf8, qsizetype limit) {
    return clean(decode(utf8, limit), limit, false);
}

QString paragraph(QStringView text, qsizetype limit) {
    return clean(text, limit, true);
}

QString paragraph(std::string_view utf8, qsizetype limit) {
    return clean(decode(utf8, limit), limit, true);
}

QString menuText(const QString& text) {
    QString out = text;
    out.replace(QChar(u'&'), QStringLiteral("&&"));
    return out;
}

} // namespace pandrel::DisplayText
