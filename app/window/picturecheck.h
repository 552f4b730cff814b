#pragma once

// What a picture's header says, read without decoding a pixel: drops and
// downloads both decide from it whether the bytes are a picture the board
// reads and whether it is small enough to take.

#include "decode.h"
#include "model/board.h"
#include "window/limits.h"

#include <QCoreApplication>
#include <QSize>
#include <QString>

// The extension (".jpg", ".png", ".heic"...) of the kind of picture the
// header says, when the board reads that kind; empty otherwise.
inline QString picture_ext(const PictureHeader& header)
{
    return IMAGE_EXTS.contains(header.ext) ? header.ext : QString();
}

// Why a picture of this size is refused ("the picture is W × H pixels, more
// than the N million a `what` picture may have"), or nothing when it is taken.
inline QString too_many_pixels(QSize size, const QString& what)
{
    if (qint64(size.width()) * size.height() <= DROPPED_IMAGE_PIXELS)
        return QString();
    return QCoreApplication::translate("MainWindow",
                                       "the picture is %1 × %2 pixels, more than the %3 million a %4 picture may have")
        .arg(size.width())
        .arg(size.height())
        .arg(DROPPED_IMAGE_PIXELS / 1'000'000)
        .arg(what);
}
