#pragma once

// Start-up and the report of errors that nothing else handles.

#include <QApplication>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

// The program's entry: builds the application and the window and runs the
// event loop. Returns the process exit code. `--version`, `--help` and a
// mistyped option are answered on the console before anything needs a display.
int plotmere_main(int argc, char** argv);

// What the command line asks for, decided from the raw arguments alone.
struct StartRequest
{
    enum Kind { Run, Version, Help, Error } kind = Run;
    QString text; // what to print for Version, Help and Error
};
StartRequest start_request(const QStringList& arguments);

// The board folder named on the command line, from the arguments that remain
// once the application has taken its own (`-platform`, `-style`...); empty
// when there is none.
QString board_folder_argument(const QStringList& arguments);

// The per-user data folder "Kestrune_Plotmere" under LOCALAPPDATA, or under the
// home folder when that variable is unset or empty. Fixed at its first use.
QString log_dir();

// Appends a note to error.log in the per-user data folder, and nothing else:
// for what must be recorded when nobody is there to see a message box.
void log_error(const QString& kind, const QString& message, const QString& trace = QString());

// Reports an unhandled error: appends it to error.log, writes it to standard
// error and shows it in a message box when the application exists.
void report_error(const QString& kind, const QString& message, const QString& trace);

// Reports the exception held by `error`, with the current call chain.
void report_exception(std::exception_ptr error);

// Shows the report's box. Replaced by tests; by default a critical QMessageBox.
extern std::function<void(const QString& title, const QString& text)> report_box;

// The application object: errors escaping any event handler, slot or timer are
// reported at the event dispatch, and the event loop goes on.
class PlotmereApp : public QApplication
{
public:
    PlotmereApp(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
