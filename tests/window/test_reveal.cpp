/*
 * Checks what revealing a board picture does: a ShowItems call on the session bus when a file
 * manager answers there, otherwise an open of the containing folder. Each test gets a fresh window
 * with one picture added to its board, and a URL handler for the file scheme catches folder opens.
 * The first test claims the FileManager1 name itself, while the second skips if that name is
 * taken.
 */
#include "common/events.h"
#include "common/window_parts.h"
#include "common/window_fixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QUrl>

// Stands in for the desktop's file manager on the session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startup)
    {
        (void)startup;
        shown << uris;
    }
};

// Catches what would be opened with the desktop's default handler.
class Opened : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

// "Show in folder": the file manager shows the file selected when the desktop
// offers that; otherwise the folder opens. Odd names reach it unchanged.
class TestReveal : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->open();
        // Put into a URI unencoded, the # would start a fragment and the % an escape, so the path
        // would not come back the same.
        path = fixture->dir.filePath(QStringLiteral("odd #1 – 50% \"quoted\" 'single' café/shot $HOME; (2).png"));
        QVERIFY(write_png(path, Qt::darkYellow));
        pid = fixture->window->board()->add_path(path);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    }
    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        fixture.reset();
    }

    void selected_by_the_file_manager()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus here");
        FakeFileManager manager;
        // The object goes up before the name, so a caller that finds the service also finds its
        // path.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportScriptableSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        fixture->window->reveal(pid);
        QTRY_COMPARE(manager.shown.size(), 1);
        QCOMPARE(QUrl(manager.shown[0]).toLocalFile(), path);
        // Leaves time for a late folder open to arrive; checked at once, the empty list would
        // prove little.
        QTest::qWait(50);
        QVERIFY(opened.urls.isEmpty());
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    void the_folder_opens_without_a_file_manager()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")).value())
            QSKIP("a real file manager answers here");
        fixture->window->reveal(pid);
        QTRY_COMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls[0].toLocalFile(), QFileInfo(path).absolutePath());
    }

private:
    std::unique_ptr<WindowFixture> fixture;
    // Not emptied between tests: the second test's count of 1 relies on the first leaving the list
    // empty.
    Opened opened;
    QString path;
    QString pid;
};

QTEST_MAIN(TestReveal)
#include "test_reveal.moc"
