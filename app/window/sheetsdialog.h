#pragma once

// "Export storyboard PDF..." and "Print...": the sheets' choices beside a
// preview of the pages, painted by the same code as the PDF and the printer.
// The choices are remembered. The preview lays the sheets out and paints
// them off the window's thread; the PDF is written and the pages printed on a
// thread of their own with their progress and Stop.

#include "sheets/sheets.h"

#include <QDialog>
#include <QPrinter>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSettings;
class SheetPreview;

class SheetsDialog : public QDialog
{
    Q_OBJECT

public:
    // `board` is a copy the dialog and its thread read meanwhile; `open_label`
    // is the open scene's, for "the open scene with its parts".
    SheetsDialog(QWidget* parent, std::shared_ptr<const Board> board, const QString& open_label, QSettings* settings);
    ~SheetsDialog() override;

    SheetOptions options() const;
    // The pages as the preview shows them; 0 while they are laid out and
    // when the choices cannot be printed.
    int page_count() const;
    bool running() const { return worker_.joinable(); }
    // Asks where to write the PDF and writes it off this thread.
    void export_pdf();
    // Asks for a printer and prints off this thread.
    void print();
    // Return presses Print... rather than Export PDF...
    void set_default_action(bool print);

    void done(int result) override;

signals:
    void written(const QString& file);
    void failed(const QString& message);

private:
    void _relayout();
    void _laid_out();
    void _show_page(int page);
    void _start(bool printing);
    void _remember();
    void _poll();
    void _set_running(bool running);

    std::shared_ptr<const Board> board_;
    QString open_label_;
    QSettings* settings_;

    QComboBox* per_page_;
    QComboBox* placement_;
    QComboBox* paper_;
    QCheckBox* landscape_;
    QCheckBox* notes_;
    QCheckBox* prompt_;
    QCheckBox* duration_;
    QCheckBox* row_pictures_;
    QComboBox* which_;
    QLineEdit* labels_;
    QDoubleSpinBox* font_;
    QLineEdit* title_;
    QLineEdit* author_;
    QCheckBox* numbers_;
    QCheckBox* date_;
    SheetPreview* preview_;
    QLabel* page_label_;
    QLabel* state_;
    QProgressBar* progress_;
    QPushButton* pdf_;
    QPushButton* print_;
    QTimer relayout_;
    QTimer poll_;
    int page_ = 0;

    std::thread worker_;
    std::atomic<int> done_{0};
    std::atomic<int> total_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    bool completed_ = false;
    // Whether the thread prints to printer_ rather than writing a PDF.
    bool printing_ = false;
    std::unique_ptr<QPrinter> printer_;
    QString error_;
    // The pictures the export could not place, told once it is written.
    QStringList unplaced_;
    // The PDF's file, or the printer's name.
    QString target_;
};
