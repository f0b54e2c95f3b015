// Where the keyboard goes when a dialog, a menu or the file picker closes, through
// the real app and its real window: back to the page or dialog on top, so its keys
// work on without a click.
#include "support/appwalk.h"

#include <QFile>

class TestWalkFocus final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void homeKeysWorkAfterAnAccountDialog_data();
    void homeKeysWorkAfterAnAccountDialog();
    void profileLeavesWithEscapeAfterThePhotoPicker();
    void importPreviewKeepsTheKeyboard();

private:
    // The account menu of the home page, opened with the menu key on the selected entry.
    QObject *openAccountMenu();
    // Presses the entry `name` of the open account menu.
    void chooseInMenu(QObject *menu, const char *name);
    // Cancels the file dialog the picker shows, as its own Cancel does.
    void cancelPicker();
    QObject *fileDialog() const;
};

void TestWalkFocus::init()
{
    startServices();
}

void TestWalkFocus::cleanup()
{
    stopApp();
}

QObject *TestWalkFocus::openAccountMenu()
{
    auto *menu = visibleItem("homePage")->findChild<QObject *>(QStringLiteral("accountMenu"));
    if (!menu)
        return nullptr;
    pressKey(Qt::Key_Menu);
    if (!QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }))
        return nullptr;
    return menu;
}

void TestWalkFocus::chooseInMenu(QObject *menu, const char *name)
{
    QVERIFY(menu);
    auto *entry = menu->findChild<QQuickItem *>(QLatin1String(name));
    QVERIFY2(entry, name);
    click(entry);
    QTRY_VERIFY(!menu->property("visible").toBool());
}

QObject *TestWalkFocus::fileDialog() const
{
    QObject *layer = m_view->rootObject()->findChild<QObject *>(QStringLiteral("filePickerLayer"));
    return layer ? layer->property("dialog").value<QObject *>() : nullptr;
}

void TestWalkFocus::cancelPicker()
{
    QObject *dialog = fileDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestWalkFocus::homeKeysWorkAfterAnAccountDialog_data()
{
    // How the account menu opens (the menu key or a right click), its entry, the
    // dialog that entry opens and the answer given there (none: Escape); the
    // accounts left on the home screen after it.
    QTest::addColumn<bool>("rightClick");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("accountsLeft");

    QTest::newRow("menu key, edit, renamed") << false << "menuEdit" << "textInputDialog" << "confirmButton" << 2;
    QTest::newRow("menu key, edit, Escape") << false << "menuEdit" << "textInputDialog" << "" << 2;
    QTest::newRow("menu key, delete, this device") << false << "menuDelete" << "deleteChoiceDialog"
                                                   << "deleteLocalTile" << 1;
    QTest::newRow("right click, edit, cancelled") << true << "menuEdit" << "textInputDialog" << "cancelButton" << 2;
    QTest::newRow("right click, delete, Escape") << true << "menuDelete" << "deleteChoiceDialog" << "" << 2;
}

void TestWalkFocus::homeKeysWorkAfterAnAccountDialog()
{
    QFETCH(bool, rightClick);
    QFETCH(QString, entry);
    QFETCH(QString, dialog);
    QFETCH(QString, answer);
    QFETCH(int, accountsLeft);

    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    SETUP_STEP(addAccount(QStringLiteral("Mail"), QStringLiteral("GEZDGNBVGY3TQOJQ")));
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));

    auto *menu = visibleItem("homePage")->findChild<QObject *>(QStringLiteral("accountMenu"));
    QVERIFY(menu);
    if (rightClick) {
        QQuickItem *title = visibleItem("accountTitle");
        QVERIFY(title);
        QTest::qWait(400);
        QTest::mouseClick(m_view.get(), Qt::RightButton, {},
                          title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
        QTRY_VERIFY(menu->property("opened").toBool());
    } else {
        pressKey(Qt::Key_Down);
        QTRY_COMPARE(selectedEntries(), QList<int>{0});
        QVERIFY(openAccountMenu() == menu);
    }
    SETUP_STEP(chooseInMenu(menu, qPrintable(entry)));
    QQuickItem *shown = nullptr;
    QTRY_VERIFY((shown = visibleItem(qPrintable(dialog))));
    QTRY_VERIFY(holdsFocus(shown));
    if (answer.isEmpty())
        pressEscape();
    else
        press(visibleItem(qPrintable(answer), shown));
    QTRY_VERIFY(!visibleItem(qPrintable(dialog)));
    QTRY_COMPARE(visibleItem("homePage")->property("controller").value<QObject *>()->property("accountCount").toInt(),
                 accountsLeft);

    // The list has the keyboard again: the arrows select, Ctrl+F goes to the search,
    // Tab goes on inside the page and Ctrl+N opens the add page.
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));
    pressKey(Qt::Key_Down);
    QTRY_VERIFY(!selectedEntries().isEmpty());
    pressKey(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(holdsFocus(visibleItem("searchField")));
    pressKey(Qt::Key_Tab);
    QVERIFY(holdsFocus(visibleItem("homePage")));
    pressKey(Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(visibleItem("addAccountPage"));
}

void TestWalkFocus::profileLeavesWithEscapeAfterThePhotoPicker()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(signInFromSettings());
    QQuickItem *settings = visibleItem("settingsPage");
    press(visibleItem("accountRow", settings));
    QQuickItem *profile = nullptr;
    QTRY_VERIFY((profile = visibleItem("profilePage")));
    QTRY_VERIFY(holdsFocus(profile));
    QTRY_VERIFY(visibleItem("cameraButton", profile));
    click(visibleItem("cameraButton", profile));
    SETUP_STEP(cancelPicker());
    QTRY_VERIFY(holdsFocus(profile));
    pressEscape();
    QTRY_VERIFY(!visibleItem("profilePage"));
    QTRY_VERIFY(holdsFocus(visibleItem("settingsPage")));
}

void TestWalkFocus::importPreviewKeepsTheKeyboard()
{
    // After the picker the preview keeps the keyboard: Tab goes round the dialog,
    // Escape closes only the dialog, and Enter imports the new entries.
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("JBSWY3DPEHPK3PXP")));
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString path = files.filePath(QStringLiteral("links.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("otpauth://totp/Chat:bob?secret=JBSWY3DPEHPK3PXS&issuer=Chat\n"
                   "otpauth://totp/Shop:bob?secret=not-base32!&issuer=Shop\n"
                   "otpauth:///Old:bob?secret=JBSWY3DPEHPK3PXU&issuer=Old\n");
    }

    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    for (const bool escape : {true, false}) {
        press(visibleItem("importFromAppRow", settings));
        QQuickItem *dialog = nullptr;
        QTRY_VERIFY((dialog = visibleItem("importFromAppDialog")));
        SETUP_STEP(chooseInPicker(dialog, path, QStringLiteral("Import File")));
        QTRY_VERIFY(visibleItem("importPreviewList", dialog));
        QTRY_VERIFY(holdsFocus(dialog));
        if (escape) {
            // Every row whole: a badge only where the file names a kind, and the
            // outcome line (a refused entry's reason) inside its row.
            const auto previewRows = [this, dialog] {
                QList<QQuickItem *> rows;
                QList<QQuickItem *> pending{visibleItem("importPreviewList", dialog)};
                while (!pending.isEmpty()) {
                    QQuickItem *item = pending.takeFirst();
                    if (!item)
                        continue;
                    if (item->objectName() == QLatin1String("previewRow") && item->isVisible())
                        rows.append(item);
                    pending.append(item->childItems());
                }
                return rows;
            };
            // The list makes its rows as it lays out.
            QTRY_COMPARE(previewRows().size(), 3);
            for (QQuickItem *row : previewRows()) {
                QQuickItem *type = row->findChild<QQuickItem *>(QStringLiteral("previewType"));
                QVERIFY(type);
                const QString kind = type->childItems().value(0)->property("text").toString();
                QVERIFY2(type->isVisible() == !kind.isEmpty(), qPrintable(kind));
                QQuickItem *line = visibleItem("previewOutcome", row);
                QVERIFY(line);
                const QRectF drawn = line->mapRectToItem(row, QRectF(0, 0, line->width(), line->height()));
                QVERIFY2(drawn.top() >= 0 && drawn.bottom() <= row->height(),
                         qPrintable(line->property("text").toString()));
            }

            for (int i = 0; i < 6; ++i) {
                pressKey(Qt::Key_Tab);
                QVERIFY2(holdsFocus(dialog), qPrintable(QString::number(i)));
            }
            pressEscape();
            QTRY_VERIFY(!visibleItem("importFromAppDialog"));
            QTRY_VERIFY(holdsFocus(settings));
            continue;
        }
        pressKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("importFromAppDialog"), 10'000);
    }
    QTRY_VERIFY(holdsFocus(settings));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QTRY_COMPARE(visibleItem("homePage")->property("controller").value<QObject *>()->property("accountCount").toInt(),
                 2);
}

QTEST_MAIN(TestWalkFocus)
#include "tst_walkfocus.moc"
