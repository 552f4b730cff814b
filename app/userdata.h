#pragma once

// The per-user data folder "Kestrune_Plotmere" under LOCALAPPDATA, or under the
// home folder when that variable is unset or empty. It holds the error log and
// the thumbnail cache.

#include <QDir>
#include <QString>

inline QString user_data_dir()
{
    const QString base = qEnvironmentVariable("LOCALAPPDATA");
    return QDir(base.isEmpty() ? QDir::homePath() : base).filePath(QStringLiteral("Kestrune_Plotmere"));
}

// Reads a boolean setting tolerantly, since a settings store may hand booleans
// back as text: true, 1, "true" and "1" count as true (and "True" when
// title_case is set); anything else is false, an absent value the fallback.
bool setting_flag(const QVariant& value, bool fallback, bool title_case = false);
