/*
 * Turns a stored setting of varying type into a yes or no, by exact matches instead of Qt's own
 * loose conversion.
 */
#include "userdata.h"

#include <QVariant>

bool setting_flag(const QVariant& value, bool fallback, bool title_case)
{
    if (!value.isValid())
        return fallback;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Only 1 counts: 2 or -1 reads as false.
        return value.toLongLong() == 1;
    case QMetaType::QString: {
        const QString text = value.toString();
        return text == QLatin1String("true") || text == QLatin1String("1")
               || (title_case && text == QLatin1String("True"));
    }
    default:
        return false;
    }
}
