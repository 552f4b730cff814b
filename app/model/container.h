#pragma once

// Container strings name the lists that hold pictures:
//   "unsorted"               the tray of pictures not filed yet
//   "library:<key>"          a library area
//   "scene:<id>"             a scene's own pictures
//   "slot:<id>:<key>"        a scene's row for one library area
//   "main:<id>"              a scene's main picture (a list of at most one)
//   "auto:<id>"              a drop target only: the main picture when the
//                            scene has none, else the scene's pictures
// They travel in drags between windows and in the window's grids, so they are
// plain text; this is the one place that takes them apart and puts them
// together.

#include <QString>

struct Container
{
    QString kind;
    QString sid;
    QString key;

    static Container parse(const QString& container)
    {
        Container place;
        const auto colon = container.indexOf(QLatin1Char(':'));
        place.kind = colon < 0 ? container : container.left(colon);
        const QString rest = colon < 0 ? QString() : container.mid(colon + 1);
        if (place.kind == QLatin1String("library")) {
            place.key = rest;
        } else if (place.kind == QLatin1String("slot")) {
            const auto second = rest.indexOf(QLatin1Char(':'));
            place.sid = second < 0 ? rest : rest.left(second);
            place.key = second < 0 ? QString() : rest.mid(second + 1);
        } else {
            place.sid = rest;
        }
        return place;
    }

    bool is(const char* name) const { return kind == QLatin1String(name); }

    static QString unsorted() { return QStringLiteral("unsorted"); }
    static QString library(const QString& key) { return QStringLiteral("library:") + key; }
    static QString scene(const QString& sid) { return QStringLiteral("scene:") + sid; }
    static QString slot(const QString& sid, const QString& key) { return QStringLiteral("slot:%1:%2").arg(sid, key); }
    static QString main_picture(const QString& sid) { return QStringLiteral("main:") + sid; }
    static QString automatic(const QString& sid) { return QStringLiteral("auto:") + sid; }
};
