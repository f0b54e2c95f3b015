/*
 * Checks when a copied code is wiped from the clipboard again and when it is left alone. The first
 * three tests drive ForgetfulClipboard with a recording clipboard and hand-fired timers, so no
 * real time passes. They put the text into currentText themselves after setText, standing for what
 * the system clipboard holds at that moment, and then count clears. The last test uses the real
 * clipboard through SystemClipboard.
 */
#include "main/systemclipboard.h"
#include "main/forgetfulclipboard.h"
#include "support/manualtimers.h"
#include "support/scriptedui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestClipboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clearsOnlyItsOwnCopy_data();
    void clearsOnlyItsOwnCopy();
    void aNewCopyRestartsTheWait();
    void forgetsOnRequestAndAtTheEnd();
    void systemCopiesAreMarkedSecret();
};

// Qt Test runs clearsOnlyItsOwnCopy once per row, matching this slot by its _data suffix. The
// column names must equal the QFETCH names there.
void TestClipboard::clearsOnlyItsOwnCopy_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("userCopies");   // what the user copies meanwhile; empty: nothing
    QTest::addColumn<bool>("cleared");
    QTest::newRow("unchanged after 30 s: cleared") << 30 << QString() << true;
    QTest::newRow("unchanged after 15 s: cleared") << 15 << QString() << true;
    QTest::newRow("the user copied something else: kept") << 30 << u"shopping list"_s << false;
    QTest::newRow("off: no timer, kept") << 0 << QString() << false;
}

void TestClipboard::clearsOnlyItsOwnCopy()
{
    QFETCH(int, seconds);
    QFETCH(QString, userCopies);
    QFETCH(bool, cleared);
    RecordingClipboard system;
    ManualTimers timers;
    // Declared after system and timers, so it is destroyed first: its destruction can still clear
    // the clipboard it refers to.
    ForgetfulClipboard clipboard(system, timers, [seconds] { return seconds; });

    clipboard.setText(u"287082"_s);
    system.currentText = u"287082"_s;
    QCOMPARE(system.texts, QStringList{u"287082"_s});
    // With 30 a 30 s timer must be pending; with 0 there must be none, so the fire below leaves
    // clears at 0.
    QCOMPARE(timers.has(std::chrono::seconds(seconds), false), seconds > 0);
    if (!userCopies.isEmpty())
        system.currentText = userCopies;

    timers.fire(std::chrono::seconds(seconds));
    QCOMPARE(system.clears, cleared ? 1 : 0);
    QCOMPARE(system.currentText.isEmpty(), cleared);
}

void TestClipboard::aNewCopyRestartsTheWait()
{
    RecordingClipboard system;
    ManualTimers timers;
    ForgetfulClipboard clipboard(system, timers, [] { return 30; });
    clipboard.setText(u"111111"_s);
    clipboard.setText(u"222222"_s);
    system.currentText = u"222222"_s;

    // The first copy's timer comes due: the second copy has its own time.
    timers.entries.first().task();
    QCOMPARE(system.clears, 0);
    timers.entries.last().task();
    QCOMPARE(system.clears, 1);
}

void TestClipboard::forgetsOnRequestAndAtTheEnd()
{
    RecordingClipboard system;
    ManualTimers timers;
    {
        // A delay of 0 rules out the timer, so the clears counted here come from forget() and from
        // destruction.
        ForgetfulClipboard clipboard(system, timers, [] { return 0; });
        clipboard.setText(u"287082"_s);
        system.currentText = u"287082"_s;
        clipboard.forget();   // the app locks
        QCOMPARE(system.clears, 1);

        clipboard.setText(u"359152"_s);
        system.currentText = u"359152"_s;
    }   // the app closes
    QCOMPARE(system.clears, 2);

    // Something the user copied after our copy stays when the app closes.
    {
        ForgetfulClipboard clipboard(system, timers, [] { return 0; });
        clipboard.setText(u"969429"_s);
        system.currentText = u"not ours"_s;
    }
    // The count runs on from the first block: still 2 means this destruction cleared nothing.
    QCOMPARE(system.clears, 2);
    QCOMPARE(system.currentText, u"not ours"_s);
}

void TestClipboard::systemCopiesAreMarkedSecret()
{
    SystemClipboard system;
    system.setText(u"287082"_s);
    // Read before clear(), since Qt may invalidate this pointer once the clipboard changes.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), u"287082"_s);
    QCOMPARE(data->data(u"x-kde-passwordManagerHint"_s), QByteArray("secret"));
    QCOMPARE(system.text(), u"287082"_s);
    system.clear();
    QVERIFY(system.text().isEmpty());
}

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
