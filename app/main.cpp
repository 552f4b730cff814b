/*
 * Starts the program and gives errors one common way out. plotmere_main first answers requests
 * that need no window, then installs a terminate handler, builds the application and the main
 * window, and runs the event loop. Exceptions caught in event delivery, in plotmere_main or by the
 * terminate handler go through report_exception, which works out a type name and a call chain and
 * hands them to report_error for the log file, stderr and a message box. Where the throw hook is
 * compiled in, a per-thread buffer filled at the throw supplies that chain.
 */
#include "main.h"

#include "decode.h"
#include "endsignals.h"
#include "language.h"
#include "model/json.h"

#include "theme.h"
#include "userdata.h"
#include "window/mainwindow.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#if __has_include(<execinfo.h>) && __has_include(<cxxabi.h>)
#include <cxxabi.h>
#include <execinfo.h>
#define PLOTMERE_HAS_BACKTRACE 1
#endif
#if defined(PLOTMERE_HAS_BACKTRACE) && defined(__GLIBCXX__) && __has_include(<dlfcn.h>)
#include <dlfcn.h>
#define PLOTMERE_HOOKS_THROW 1
#endif

namespace {

QString demangle(const char* name)
{
#ifdef PLOTMERE_HAS_BACKTRACE
    // The demangler allocates its result with malloc, hence free rather than delete. Text that is
    // not a mangled name gives a nonzero status and is returned unchanged below.
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && plain) {
        const QString out = QString::fromUtf8(plain);
        std::free(plain);
        return out;
    }
#endif
    return QString::fromUtf8(name);
}

#ifdef PLOTMERE_HOOKS_THROW
// The calls that led to the latest throw on this thread, taken where it was
// thrown: by the time an error reaches the report, the stack has unwound to
// where it was caught.
constexpr int THROW_FRAMES = 64;
thread_local void* thrown_frames[THROW_FRAMES];
// Zero means that no throw is waiting to be reported on this thread; report_exception sets it back
// to zero once it has used the frames.
thread_local int thrown_count = 0;
#endif

// A chain of calls as lines, outermost first, leaving out the innermost `skip`.
QString chain_text(void* const* frames, int count, int skip)
{
    QString out = QStringLiteral("Call chain (most recent call last):\n");
#ifdef PLOTMERE_HAS_BACKTRACE
    char** symbols = backtrace_symbols(frames, count);
    if (symbols) {
        // backtrace puts the innermost call at index 0, so walking down prints the outermost
        // first. With count 5 and skip 2, frames 4, 3 and 2 are printed.
        for (int i = count - 1; i >= skip; --i) {
            QString line = QString::fromUtf8(symbols[i]);
            // "binary(mangled+0x12) [0x...]": show the function readably.
            const auto open = line.indexOf(QLatin1Char('('));
            const auto plus = line.indexOf(QLatin1Char('+'), open);
            // For "app(_Z3foov+0x12)", open is 3 and plus is 11, so the 7 characters between them
            // become "foo()". A frame without a symbol, "app(+0x12)", has plus right after open
            // and stays as it is.
            if (open >= 0 && plus > open + 1)
                line = line.left(open + 1) + demangle(line.mid(open + 1, plus - open - 1).toUtf8().constData())
                       + line.mid(plus);
            out += QStringLiteral("  ") + line + QLatin1Char('\n');
        }
        // The array and its strings are one block from backtrace_symbols, so this single free
        // releases them all.
        std::free(symbols);
    }
#else
    (void)frames;
    (void)count;
    (void)skip;
    out += QStringLiteral("  (not available on this system)\n");
#endif
    return out;
}

// The chain of calls that led here.
QString call_chain()
{
#ifdef PLOTMERE_HAS_BACKTRACE
    void* frames[64];
    // Skips two frames: this function's own and that of its caller, the reporting code.
    return chain_text(frames, backtrace(frames, 64), 2);
#else
    return chain_text(nullptr, 0, 0);
#endif
}

bool has_stderr()
{
    return stderr != nullptr && fileno(stderr) >= 0;
}

} // namespace

#ifdef PLOTMERE_HOOKS_THROW
// Every throw passes here first: the chain is noted, then the C++ runtime's
// own throw goes on as usual. The names are the runtime's own, which is what
// lets this stand in for it; they are the one reserved name on purpose.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*))
{
    // Frame 0 is this function itself, which is why report_exception skips one frame. A rethrow
    // does not come through here, so the chain of the original throw survives it.
    thrown_count = backtrace(thrown_frames, THROW_FRAMES);
    using Throw = void (*)(void*, std::type_info*, void (*)(void*));
    // RTLD_NEXT finds the definition that follows this one in the search order; a lookup that
    // found this function again would recurse without end. Being static, the pointer is looked up
    // once.
    static const Throw runtime = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    runtime(object, type, destroy);
    // The runtime's throw does not return, but its type as a plain function pointer doesn't tell
    // the compiler that.
    __builtin_unreachable();
}
} // namespace __cxxabiv1
#endif

// Kept in a variable so that the way of showing an error can be replaced; an empty function turns
// the box off, as report_error tests for it.
std::function<void(const QString&, const QString&)> report_box = [](const QString& title, const QString& text) {
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
};

QString log_dir()
{
    // Worked out on the first call and kept. plotmere_main calls this early, so that a later error
    // report finds the folder already known.
    static const QString dir = user_data_dir();
    return dir;
}

// Appends one entry: a dashed line with the time, the trace, then "kind: message" and a blank
// line. If the folder can't be made or the file can't be opened, the entry is dropped silently, so
// logging doesn't start a second error report.
void log_error(const QString& kind, const QString& message, const QString& trace)
{
    const QString text = trace + kind + QStringLiteral(": ") + message + QLatin1Char('\n');
    const QString log = QDir(log_dir()).filePath(QStringLiteral("error.log"));
    if (QDir().mkpath(log_dir())) {
        QFile file(log);
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            file.write((QStringLiteral("---- ") + stamp + QLatin1Char('\n') + text + QLatin1Char('\n')).toUtf8());
        }
    }
}

void report_error(const QString& kind, const QString& message, const QString& trace)
{
    // The log comes first because the box further down waits for the user; the entry is written
    // even if the program is killed meanwhile.
    log_error(kind, message, trace);
    const QString text = trace + kind + QStringLiteral(": ") + message + QLatin1Char('\n');
    const QString log = QDir(log_dir()).filePath(QStringLiteral("error.log"));
    if (has_stderr()) {
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    // A message box needs an application object, so an error before that exists reaches only the
    // log and stderr. The three values go into one arg call, which keeps a "%1" inside the message
    // from being replaced in turn.
    if (QCoreApplication::instance() && report_box)
        report_box(QStringLiteral("Kestrune Plotmere - something went wrong"),
                   QStringLiteral("%1: %2\n\nYour board is saved automatically. Details are in:\n%3")
                       .arg(kind, message, QDir::toNativeSeparators(log)));
}

// Needs a non-null error, as rethrowing a null one is undefined; the callers here pass the
// exception being handled, or test it first.
void report_exception(std::exception_ptr error)
{
#ifdef PLOTMERE_HOOKS_THROW
    // The exchange clears the count while handing it over, so a later report can't show this chain
    // again. With nothing recorded, the chain leading to this report is used instead.
    const QString trace = thrown_count > 0 ? chain_text(thrown_frames, std::exchange(thrown_count, 0), 1) : call_chain();
#else
    const QString trace = call_chain();
#endif
    try {
        // Throwing it again is the way to get at the object behind an exception_ptr. typeid on the
        // reference then names the actual class, not just std::exception.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        report_error(demangle(typeid(e).name()), QString::fromUtf8(e.what()), trace);
    } catch (...) {
        report_error(QStringLiteral("unknown error"), QString(), trace);
    }
}

namespace {

// Qt's own command-line options, which the application object takes out of the
// arguments (the session manager restarts the program with `-session`, for
// one). Those in the first list take a value.
const QStringList QT_VALUE_OPTIONS = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("style"),
    QStringLiteral("stylesheet"), QStringLiteral("display"), QStringLiteral("geometry"),
    QStringLiteral("title"), QStringLiteral("name"), QStringLiteral("qmljsdebugger"),
};
const QStringList QT_FLAG_OPTIONS = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"), QStringLiteral("sync"), QStringLiteral("testability"),
};

QString usage_text()
{
    return QStringLiteral(
        "Usage: plotmere [OPTION] [BOARD_FOLDER]\n"
        "Opens the storyboard kept in BOARD_FOLDER, making a new board there when it holds none.\n"
        "Without a folder, the board used last opens.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n");
}

} // namespace

// Goes through the raw arguments, skipping the program name, and the first one that decides wins:
// "--foo --help" is an error, "--help --foo" shows the help. Plain words are passed over, so
// options after the folder are checked too.
StartRequest start_request(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--version") || arg == QLatin1String("-v"))
            return {StartRequest::Version, QStringLiteral("Kestrune Plotmere %1\n").arg(QStringLiteral(PLOTMERE_VERSION))};
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return {StartRequest::Help, usage_text()};
        if (arg.size() < 2 || !arg.startsWith(QLatin1Char('-')))
            continue;
        // Qt reads "-style Fusion" and "--style Fusion", never "--style=Fusion".
        const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        if (QT_VALUE_OPTIONS.contains(name)) {
            // Steps over the value so that it isn't judged as an option itself. When the value is
            // missing, the loop simply ends.
            ++i;
            continue;
        }
        if (QT_FLAG_OPTIONS.contains(name))
            continue;
        return {StartRequest::Error, QStringLiteral("plotmere: unknown option \"%1\"\n"
                                                    "Try \"plotmere --help\" for the options; a board folder whose "
                                                    "name starts with \"-\" goes after \"--\".\n")
                                         .arg(arg)};
    }
    return {};
}

// Expects the list from QCoreApplication::arguments(), where Qt has already taken out its own
// options; with the raw list, "-style" would be taken for the folder. After "--" the next argument
// counts even if it starts with "-". Without a folder the result is empty.
QString board_folder_argument(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--"))
            return i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        return arguments.at(i);
    }
    return {};
}

// QApplication keeps the reference to argc, so both arguments must outlive this object.
PlotmereApp::PlotmereApp(int& argc, char** argv) : QApplication(argc, argv) {}

// Exceptions must not travel through Qt's event loop, so one from an event handler stops here. It
// is reported, the event counts as not handled, and the program runs on.
bool PlotmereApp::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_exception(std::current_exception());
        return false;
    }
}

int plotmere_main(int argc, char** argv)
{
    share_one_memory_pool();
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    // Decided before the application object is made, so help, version and option errors work
    // without a display. An option error exits with 2, the other answers with 0.
    if (const StartRequest request = start_request(raw); request.kind != StartRequest::Run) {
#ifdef Q_OS_WIN
        // A windowed program has no console of its own: answer in the one it
        // was started from.
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            std::FILE* reopened = nullptr;
            freopen_s(&reopened, "CONOUT$", "w", stdout);
            freopen_s(&reopened, "CONOUT$", "w", stderr);
        }
#endif
        std::FILE* out = request.kind == StartRequest::Error ? stderr : stdout;
        std::fputs(request.text.toLocal8Bit().constData(), out);
        std::fflush(out);
        return request.kind == StartRequest::Error ? 2 : 0;
    }
    (void)log_dir();
    // Reached when an exception escapes all handlers, or when std::terminate is called with none
    // active.
    std::set_terminate([] {
        if (const auto error = std::current_exception())
            report_exception(error);
        else
            report_error(QStringLiteral("terminate"), QStringLiteral("the program was ended"), call_chain());
        // Ends at once, without destructors or atexit handlers, which could fail in a broken
        // state.
        std::_Exit(1);
    });
    // Declared outside the try block so that it still exists in the catch below, where
    // report_error needs it for the box.
    std::unique_ptr<PlotmereApp> app;
    try {
        app = std::make_unique<PlotmereApp>(argc, argv);
        install_decode_message_watch();
        QApplication::setApplicationName(QStringLiteral("Kestrune Plotmere"));
        QApplication::setOrganizationName(QStringLiteral("Kestrune"));
        // Lets the desktop match the window to the installed menu entry and its icon.
        QGuiApplication::setDesktopFileName(QStringLiteral(PLOTMERE_APP_ID));
        apply_look(*app);
        // Before any widget exists: a widget takes its texts when it is made.
        use_language(QLocale::system());

        const QString settings_path = qEnvironmentVariable("PLOTMERE_SETTINGS").trimmed();
        // Owned by the application, so it outlives the window that uses it. An unset or blank
        // variable gives null.
        QSettings* settings =
            settings_path.isEmpty() ? nullptr : new QSettings(settings_path, QSettings::IniFormat, app.get());
        const QString folder = board_folder_argument(QCoreApplication::arguments());

        // Local to the try block, so it is destroyed before the application, as Qt requires of
        // widgets.
        MainWindow window(folder, settings);
        watch_end_signals(&window, [&window] { window.shutdown(); });
        // The window is the connection's context object, so the connection ends with it and the
        // captured reference is not used afterwards.
        QObject::connect(app.get(), &QGuiApplication::commitDataRequest, &window,
                         [&window](QSessionManager&) { window.save_for_session_end(); });
        window.show();
        return app->exec();
    } catch (...) {
        report_exception(std::current_exception());
        return 1;
    }
}
