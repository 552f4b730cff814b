/*
 * Judges the program's look by measuring what is drawn: widgets are grabbed as images and their
 * pixels' lightness counted, and buttons are compared with the width of their text. The style
 * sheet is applied once, to the whole application, before the first test, and the later checks
 * depend on it. The window tests build a fixture of their own and share no state, while the dialog
 * test runs once for each row of its data.
 */
#include "common/window_fixture.h"
#include "common/window_parts.h"
#include "theme.h"
#include "widgets/subscenes.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QToolBar>

namespace {

// Share of a widget's pixels that are nearly white: the light look that the
// dark program must never show.
double white_share(QWidget* widget)
{
    // The grab also draws child widgets, so a light list or field inside a dark dialog is counted
    // too.
    const QImage shown = widget->grab().toImage();
    qint64 white = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            white += QColor(shown.pixel(x, y)).lightness() > 225;
    // Widening to double first keeps the division from being a whole-number one and the product
    // from overflowing. A 300 x 200 image has 60000 pixels, so a share of 0.05 is 3000 of them.
    return static_cast<double>(white) / (static_cast<double>(shown.width()) * shown.height());
}

// The lightness, 0 to 255, of the single lightest pixel. One pixel of text is enough to raise it,
// so it tells about the text or icon and not about the background.
int brightest(QWidget* widget)
{
    const QImage shown = widget->grab().toImage();
    int most = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            most = std::max(most, QColor(shown.pixel(x, y)).lightness());
    return most;
}

} // namespace

class TestLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { apply_look(*qApp); }

    // A control that cannot be used is drawn in a faded colour, unlike one
    // that can.
    void disabled_controls_look_faded()
    {
        WindowFixture fixture;
        MainWindow* window = fixture.opened();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* bar = window->findChild<QToolBar*>();
        QVERIFY(bar);
        QWidget* undo = bar->widgetForAction(ui(window).act_undo());
        QWidget* redo = bar->widgetForAction(ui(window).act_redo());
        // Both states are set by hand, so the result does not hang on what the undo history holds.
        ui(window).act_undo()->setEnabled(true);
        ui(window).act_redo()->setEnabled(false);
        QVERIFY(brightest(undo) > 200);
        QVERIFY(brightest(redo) < 150);
    }

    // The open scene's buttons in the bars are drawn in bold: they are wide
    // enough for the bold text, so no label loses its ends.
    void open_scene_buttons_show_their_whole_text()
    {
        WindowFixture fixture;
        MainWindow* window = fixture.opened();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QString first = window->open_scene_id();
        window->board()->set_title(first, QStringLiteral("Harbour at dawn"));
        window->after_change(QString());
        // Looks the buttons up anew at each poll, so no pointer is kept to a button that the bars
        // may replace meanwhile.
        const auto titled = [window] {
            for (PartButton* button : window->findChildren<PartButton*>())
                if (button->isVisible() && button->text().contains(QLatin1String("Harbour")))
                    return true;
            return false;
        };
        QTRY_VERIFY(titled());
        // The bars lay themselves out again on a later turn of the loop.
        QTest::qWait(100);
        int checked = 0;
        for (PartButton* button : window->findChildren<PartButton*>()) {
            if (!button->isVisible())
                continue;
            // The width is worked out for the weight the button is drawn in, bold when checked,
            // plus 24 pixels: a text 100 pixels wide needs a button of at least 124.
            QFont drawn = button->font();
            drawn.setBold(button->isChecked());
            const int needed = QFontMetrics(drawn).horizontalAdvance(button->text()) + 2 * 12;
            QVERIFY2(button->width() >= needed,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(button->text()).arg(button->width()).arg(needed)));
            checked += button->isChecked();

        }
        // Without a checked button in sight the loop would have tested no bold text at all.
        QVERIFY(checked >= 1);
    }

    // Every kind of dialog the program opens is dark, with readable text.
    void dialogs_are_dark_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("open files") << 0;
        QTest::newRow("choose a folder") << 1;
        QTest::newRow("question") << 2;
        QTest::newRow("warning") << 3;
        QTest::newRow("name input") << 4;
    }
    void dialogs_are_dark()
    {
        QFETCH(int, kind);
        std::unique_ptr<QDialog> dialog;
        if (kind <= 1) {
            auto* files = new QFileDialog(nullptr, QStringLiteral("Add pictures to Unsorted"), QDir::tempPath(),
                                          QStringLiteral("Pictures (*.png *.jpg)"));
            // A native dialog is drawn by the platform, out of reach of the style sheet and of
            // grab().
            files->setOption(QFileDialog::DontUseNativeDialog);
            files->setFileMode(kind == 0 ? QFileDialog::ExistingFiles : QFileDialog::Directory);
            dialog.reset(files);
        } else if (kind <= 3) {
            dialog = std::make_unique<QMessageBox>(kind == 2 ? QMessageBox::Question : QMessageBox::Warning,
                                                   QStringLiteral("Remove area"),
                                                   QStringLiteral("Remove the area Props?\n\nNo files on disk are touched."),
                                                   QMessageBox::Yes | QMessageBox::No);
        } else {
            auto* input = new QInputDialog;
            input->setWindowTitle(QStringLiteral("New area"));
            input->setLabelText(QStringLiteral("Name the new area (for example Props, Creatures, Ships):"));
            input->setTextValue(QStringLiteral("Props"));
            dialog.reset(input);
        }
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QTest::qWait(50);
        const double white = white_share(dialog.get());
        QVERIFY2(white < 0.05, qPrintable(QStringLiteral("%1 of the dialog is white").arg(white)));
        // A dialog that is dark all over would pass the check above, so something light, its text,
        // must show as well.
        QVERIFY(brightest(dialog.get()) > 200);
    }
};

QTEST_MAIN(TestLook)
#include "test_look.moc"
