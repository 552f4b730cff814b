/*
 * Replaces and reads whole files; writing reports failure through QtTest, while reading gives
 * empty bytes both for a file it can't open and for an empty one.
 */
#pragma once

// Small helpers for tests that write fixtures to disk.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

inline void write_bytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed check returns from this helper only; the calling test goes on.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
