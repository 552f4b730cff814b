#pragma once

// The program's texts in the user's language. The English texts in the code are
// the source; a catalogue per language (translations/plotmere_<lang>.ts, built
// into the program as :/i18n/plotmere_<lang>.qm) replaces those it knows, and
// Qt's own catalogue translates the standard buttons of its dialogs.

#include <QLocale>

// Installs the catalogues for `locale`, taking back any that an earlier call
// installed; widgets made afterwards show its texts. True when the program has
// a catalogue of its own for that language (English needs none).
bool use_language(const QLocale& locale);
