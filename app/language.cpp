#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {
// The translators in use, kept so that a later choice replaces them instead
// of stacking behind them (the newest installed translator is asked first).
std::unique_ptr<QTranslator>& ours()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& qts()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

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
    // Resetting removes each from the application (QTranslator's destructor does).
    ours().reset();
    qts().reset();
    qts() = load(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    ours() = load(locale, QStringLiteral("plotmere"), QStringLiteral(":/i18n"));
    return ours() != nullptr;
}
