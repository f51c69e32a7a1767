#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// French text with accents, ligatures and apostrophes, as a scanner gives
// it: black DejaVu Sans on white at 300 dpi, 12 points.
inline const QString kDrawnFrenchText =
    QStringLiteral("L'été dernier, les élèves de l'école Sainte-Thérèse ont découvert l'œuvre d'un peintre "
                   "français. Le cœur de sa sœur bat pour les bœufs du village.\n"
                   "Aujourd'hui, le député préfère qu'on étudie la réforme des hôpitaux, des lycées et des "
                   "théâtres ; l'opposition réclame davantage de crèches.");

inline QImage DrawTextPicture(const QString &text, int width = 2480, int height = 700)
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(Qt::white);
    // 300 dpi: the printed size of the page, for whoever reads the resolution.
    picture.setDotsPerMeterX(11811);
    picture.setDotsPerMeterY(11811);
    QPainter painter(&picture);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(50);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(150, 100, width - 300, height - 200), Qt::TextWordWrap, text);
    return picture;
}

// The words of a text as a reader counts them: punctuation around them
// dropped, typographic apostrophes made straight.
inline QStringList ReadableWords(QString text)
{
    text.replace(QChar(0x2019), QLatin1Char('\''));
    QStringList words;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression around(QStringLiteral("^[^\\w']+|[^\\w']+$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    for (QString word : text.split(blanks, Qt::SkipEmptyParts)) {
        word.remove(around);
        if (!word.isEmpty())
            words << word;
    }
    return words;
}

// The share of the drawn words found among the recognised ones (each found once).
inline double RecognisedShare(const QString &drawn, const QString &recognised)
{
    QHash<QString, int> available;
    for (const QString &word : ReadableWords(recognised))
        ++available[word];
    const QStringList expected = ReadableWords(drawn);
    int found = 0;
    for (const QString &word : expected)
        if (available.value(word) > 0) {
            --available[word];
            ++found;
        }
    return expected.isEmpty() ? 0.0 : double(found) / expected.size();
}
