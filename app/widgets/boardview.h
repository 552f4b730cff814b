#pragma once

// What a widget may ask of the window it sits in: the board to read, the open
// scene, which branches of the scene list are folded, pictures' icons, and the
// drag data of the program's own drags. A widget changes nothing through it;
// it says what the user asked for with its signals, which the window connects
// to its operations. So a widget depends on this page and the model, and never
// on the window's header.

#include <QIcon>
#include <QMimeData>
#include <QSize>
#include <QString>
#include <QStringList>

class Board;
class QDragMoveEvent;
class PromptHub;

class ThumbHub;

class BoardView
{
public:
    // Null while no board is open. Read only, and only until the next change.
    virtual const Board* shown_board() const = 0;
    // The id of the open scene; empty for none.
    virtual QString open_scene_id() const = 0;
    // Whether the user folded the branch of this scene in the scene list.
    virtual bool is_collapsed(const QString& sid) const = 0;
    // The thumbnail service every picture on screen comes from.
    virtual ThumbHub* thumbs() const = 0;
    // The reader of the prompts that generators wrote into picture files.
    virtual PromptHub* picture_prompts() const = 0;
    // The icon of a picture file at a size: its thumbnail when it is ready,
    // a placeholder meanwhile. Its pixels are made for the device pixel ratio
    // of the screen it is painted on (the widget's devicePixelRatioF()), so a
    // high-density screen shows it sharp.
    virtual QIcon icon_for(const QString& path, QSize size, qreal dpr = 1.0) = 0;
    // A drawn stand-in: "empty", "missing", "loading" or "add".
    virtual QIcon placeholder(QSize size, const QString& kind, qreal dpr = 1.0) = 0;
    // Whether a drag carries something the board can take.
    virtual bool can_accept(const QMimeData* data) const = 0;
    // The data of a drag of pictures out of a container.
    virtual QMimeData* make_mime(const QString& source, const QStringList& ids) = 0;
    // How long a scene lasts, in the unit the user chose; empty for none.
    virtual QString duration_text(const QString& sid) const = 0;
    // Whether the board's sound track ends during this shot, the film going on.
    virtual bool sound_ends_in(const QString& sid) const = 0;

    virtual ~BoardView() = default;
};

// Accepts a drag, as a copy, when the board can take its data; else ignores it.
void accept_if_usable(const BoardView* view, QDragMoveEvent* event);

// What a picture box says when a picture cannot be shown: that its file is
// not found, or, when the file is there, that it could not be read (damaged,
// cut short, or not a picture), so the user looks for the right fault.
QString unusable_picture_text(const QString& path);
