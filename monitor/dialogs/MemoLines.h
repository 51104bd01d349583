#pragma once
// A memo's lines as the logic keeps them: an empty memo has none, a final line break adds none.

#include <QPlainTextEdit>
#include <QStringList>

namespace kx {

inline QStringList MemoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline void SetMemoLines(QPlainTextEdit* memo, const QStringList& lines) {
    memo->setPlainText(lines.join(u'\n'));
}

} // namespace kx
