#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {
// Installs the catalogue `name` for the locale from `folder`; null when there
// is none for that language.
std::unique_ptr<QTranslator> load(const QLocale& locale, const QString& name, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), folder))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}
} // namespace

bool use_language(const QLocale& locale)
{
    // The catalogues in use, Qt's and ours, kept so that a later choice
    // replaces them instead of stacking behind them (the newest installed is
    // asked first). Resetting one removes it from the application.
    static std::unique_ptr<QTranslator> qt;
    static std::unique_ptr<QTranslator> ours;
    ours.reset();
    qt.reset();
    qt = load(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    ours = load(locale, QStringLiteral("plotmere"), QStringLiteral(":/i18n"));
    return ours != nullptr;
}
