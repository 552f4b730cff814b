#pragma once

// "Export animatic video...": where to write, the size, the burned-in
// label and timecode, then the export itself on a thread of its own with its
// progress and a Cancel button. The window stays usable meanwhile; the reel
// was taken when the export started, so later edits do not change it.

#include "film/animatic.h"
#include "film/reel.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSettings;

class AnimaticDialog : public QDialog
{
    Q_OBJECT

public:
    AnimaticDialog(QWidget* parent, Reel reel, const QString& suggested, QSettings* settings);
    ~AnimaticDialog() override;

    bool running() const { return worker_.joinable(); }
    // Starts the export with the choices shown; what the Export button does.
    void start();
    void cancel();

    void done(int result) override;

signals:
    // The export finished: the file written, or the sentence that says why not.
    void written(const QString& file);
    void failed(const QString& message);

private:
    void _choose_file();
    void _poll();
    void _finish();
    void _set_running(bool running);

    Reel reel_;
    QSettings* settings_;
    QLineEdit* file_;
    QComboBox* size_;
    QCheckBox* burn_in_;
    QProgressBar* progress_;
    QLabel* state_;
    QPushButton* export_;
    QPushButton* close_;
    QTimer poll_;

    std::thread worker_;
    std::atomic<long long> done_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    // Written by the worker before it sets finished_.
    bool completed_ = false;
    QString error_;
    QString target_;
};
