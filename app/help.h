#pragma once

// The built-in guide: ten topics on the left, the chosen page on the right.

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QCheckBox;
class QListWidget;
class QSettings;
class QTextBrowser;

// The maker's web page.
extern const QString SITE;
// The style put in front of every page.
extern const QString CSS;
// (title in the list, page) in list order, in English: the dialog translates
// each where it shows it, so a language chosen later still applies.
const std::vector<std::pair<QString, QString>>& TOPICS();

class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HelpDialog(QWidget* parent = nullptr, QSettings* settings = nullptr, int topic = 0);

    QListWidget* topics = nullptr;
    QTextBrowser* page = nullptr;
    QCheckBox* show_on_start = nullptr;

    // Chooses a topic in the list, which shows its page.
    void open_topic(int row);
    void show_topic(int row);
    bool _flag(const QString& key, bool fallback) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSettings* settings_ = nullptr;
};
