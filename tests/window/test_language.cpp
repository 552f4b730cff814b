// The window in another language: the catalogue built into the program
// replaces the English texts it knows, Qt's own translates its standard
// buttons, and a language without a catalogue leaves the English as it is.

#include "language.h"

#include "common/window_fixture.h"

#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

// Runs one check per locale row: the language is switched for the whole program, a new window is
// built under it, and its menu, toolbar and a standard dialog button are compared with the row's
// texts. The switch comes before the window in each row, and cleanup() puts US English back
// afterwards.
class TestLanguage : public QObject
{
    Q_OBJECT

    static QStringList texts(const QList<QAction*>& actions)
    {
        QStringList out;
        // Separators and actions without text are left out, so a failure message lists just the
        // readable entries. Texts are kept exactly as stored, including any & that marks a
        // shortcut letter.
        for (const QAction* action : actions)
            if (!action->isSeparator() && !action->text().isEmpty())
                out << action->text();
        return out;
    }

private slots:
    // Qt Test calls this after every data row, also when a failed check has returned early, so no
    // row inherits the language of the one before.
    void cleanup() { use_language(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void the_window_speaks_the_chosen_language_data()
    {
        QTest::addColumn<QLocale>("locale");
        // The expected return value of use_language(): false for English as well as for French,
        // though French still changes Qt's own buttons.
        QTest::addColumn<bool>("has_catalogue");
        QTest::addColumn<QString>("board_entry");
        QTest::addColumn<QString>("toolbar_entry");
        QTest::addColumn<QString>("cancel");

        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << true
                                << QStringLiteral("Fehlende Bilder suchen...") << QStringLiteral("Neues Board")
                                << QStringLiteral("Abbrechen");
        QTest::newRow("Austrian German takes the German catalogue")
            << QLocale(QLocale::German, QLocale::Austria) << true << QStringLiteral("Fehlende Bilder suchen...")
            << QStringLiteral("Neues Board") << QStringLiteral("Abbrechen");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << false
                                 << QStringLiteral("Find missing pictures...") << QStringLiteral("New board")
                                 << QStringLiteral("Cancel");
        // No catalogue of ours: our texts stay English, Qt's buttons are French.
        QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << false
                                << QStringLiteral("Find missing pictures...") << QStringLiteral("New board")
                                << QStringLiteral("Annuler");
    }

    void the_window_speaks_the_chosen_language()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, has_catalogue);
        QFETCH(QString, board_entry);
        QFETCH(QString, toolbar_entry);
        QFETCH(QString, cancel);

        // Another language first, so that the switch is seen to replace it.
        use_language(QLocale(QLocale::German, QLocale::Germany));
        // In the German row this asks for the language already in use, and the answer must still
        // be true.
        QCOMPARE(use_language(locale), has_catalogue);

        WindowFixture fixture;
        MainWindow* window = fixture.opened();
        auto* board_menu = window->findChild<QMenu*>(QStringLiteral("boardMenu"));
        QVERIFY(board_menu);
        // The whole text has to match an entry, trailing dots included; on failure the entries
        // found are printed, separated by |.
        QVERIFY2(texts(board_menu->actions()).contains(board_entry), qPrintable(texts(board_menu->actions()).join('|')));
        auto* toolbar = window->findChild<QToolBar*>();
        QVERIFY(toolbar);
        QVERIFY2(texts(toolbar->actions()).contains(toolbar_entry), qPrintable(texts(toolbar->actions()).join('|')));

        // The box is never shown: its Cancel button already has its text once constructed.
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
    }
};

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
