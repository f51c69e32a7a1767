#include "main/FullTextProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QtTest>

class TestFullText : public QObject
{
    Q_OBJECT

private slots:
    void statusLineShowsProgressAtMostEveryRedraw();
};

void TestFullText::statusLineShowsProgressAtMostEveryRedraw()
{
    QWidget window;
    auto *line = new FullTextProgress(&window);
    window.show();
    auto *label = line->findChild<QLabel *>(QStringLiteral("Lab_FullText"));
    auto *bar = line->findChild<QProgressBar *>(QStringLiteral("Progress_FullText"));
    QVERIFY(label && bar);
    QVERIFY(!line->isVisible());

    // The first report shows at once.
    line->setProgress(12, 240, QStringLiteral("Reconnaissance du texte"));
    QVERIFY(line->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Reconnaissance du texte : 12 / 240"));
    QCOMPARE(bar->maximum(), 240);
    QCOMPARE(bar->value(), 12);

    // A burst of reports is drawn once, with the last of them.
    for (int done = 13; done <= 100; ++done)
        line->setProgress(done, 240, QStringLiteral("Reconnaissance du texte"));
    QCOMPARE(label->text(), QStringLiteral("Reconnaissance du texte : 12 / 240"));
    QTRY_COMPARE(label->text(), QStringLiteral("Reconnaissance du texte : 100 / 240"));
    QCOMPARE(bar->value(), 100);

    line->setSuspended(true);
    QCOMPARE(label->text(), QStringLiteral("Reconnaissance du texte : 100 / 240 (suspendu)"));
    line->setSuspended(false);

    line->setIdle();
    QVERIFY(!line->isVisible());
    // Indexing speaks its own words; a report with nothing left shows nothing.
    line->setProgress(3, 7, QStringLiteral("Indexation du texte intégral"));
    QCOMPARE(label->text(), QStringLiteral("Indexation du texte intégral : 3 / 7"));
    line->setIdle();
    line->setProgress(7, 7, QStringLiteral("Indexation du texte intégral"));
    QVERIFY(!line->isVisible());
}

QTEST_MAIN(TestFullText)
#include "tst_full_text.moc"
