#pragma once

// Two versions of one board made into one, by what each record is rather
// than by lines of text: scenes and parts by their ids (moves between parents
// and reorders included), pictures by their ids, the areas by their keys,
// every list of ids (Unsorted, a scene's pictures, an area's) as an ordered
// list, and every other field as a value. Against the version both sides
// last agreed on (the base), a change made on one side is taken; a field
// both sides changed differently is a conflict, and a conflict never loses
// either side's value: text holds both versions, marked as version-control
// tools mark them, and anything else keeps ours and is told. A record one
// side deleted and the other edited is kept, edited.
//
// Without a base nothing can be told to be deleted: the merge only adds.

#include "model/json.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

struct MergeConflict
{
    // The record's id ("" for the board itself) and the field's key.
    std::string id;
    std::string key;
    // Where it is, for a person: "Scene 3b", "Picture harbour_dawn", "Board".
    QString where;
    // Each side's value, as text.
    QString ours;
    QString theirs;
    // Whether the merged field holds both texts, marked.
    bool marked = false;
    // Each side's value itself; null for a scene moved differently ("parent").
    Json ours_value;
    Json theirs_value;
};

enum class MergeChoice { Ours, Theirs, Both };

// What a merge keeps of each conflict unless told otherwise: both texts of a
// text, ours of anything else.
std::vector<MergeChoice> default_choices(const std::vector<MergeConflict>& conflicts);

// A field's name for a person: "notes", "main picture", "place" for a move.
QString merge_field_name(const std::string& key);

// Sets the field of `conflict` in the merged `board` to the value chosen:
// Both keeps a text's two versions, marked, and ours for anything else. A
// move is not undone here: the scene stays where the merge put it.
void settle_conflict(Json& board, const MergeConflict& conflict, MergeChoice choice);

struct MergeResult
{
    Json board;
    std::vector<MergeConflict> conflicts;
    // Sentences on what the merge did beyond taking both sides' changes: a
    // picture id given a new id, a move undone to break a cycle, no base.
    QStringList notes;
    bool clean() const { return conflicts.empty(); }
};

// The markers around the two texts of a text field both sides changed.
inline constexpr const char* MERGE_OURS_MARK = "<<<<<<< ours";
inline constexpr const char* MERGE_SPLIT_MARK = "=======";
inline constexpr const char* MERGE_THEIRS_MARK = ">>>>>>> theirs";

// The text field `key` both sides changed, holding both versions: on lines
// of their own, or for a title or a name, which is one line, on one line
// between the same markers.
std::string marked_text(const std::string& ours, const std::string& theirs, const std::string& key = std::string());

// `base` may be null (none kept, damaged, or of another board): then the
// merge only adds, and a note says so. Throws nothing for any JSON objects.
MergeResult merge_boards(const Json* base, const Json& ours, const Json& theirs);

// Whether a base suits the two sides: a board (an object with its lists)
// sharing at least one record with each of them, or both sides empty.
bool base_fits(const Json& base, const Json& ours, const Json& theirs);

// What changed from `before` to `after`, a sentence each, in the order of
// the board: "Scene 3: notes changed.", "4 pictures added to Unsorted.".
// Scenes are named by their labels in `after`, deleted ones by those they
// had. Empty when nothing changed.
QStringList describe_changes(const Json& before, const Json& after);

// How far apart two versions of a board are: the number of scenes, parts and
// pictures one has and the other has not or has otherwise, and of ids in the
// other lists (Unsorted, the areas) on one side only. 0 for the same board.
std::size_t board_distance(const Json& a, const Json& b);

// Of the versions kept as bases, the one to merge the copy `theirs` with:
// among those that fit, the nearest to theirs. The version both sides grew
// from is nearer to each than any version made on one side after it, so this
// finds it when it is among them. Null when none fits.
const Json* nearest_base(const std::vector<const Json*>& candidates, const Json& ours, const Json& theirs);

// What `before` holds and `after` has lost, for a person: each scene and part
// ("Scene 3b (The storm)") and the number of pictures. Empty when nothing.
QStringList removed_records(const Json& before, const Json& after);

// `base` without the scenes, parts and pictures that `before` has and the
// merge `merged` (of before with another side, against base) took out: a
// merge of the same sides against it keeps them, as additions of before's,
// and takes everything else the other side did.
Json base_keeping(const Json& base, const Json& before, const Json& merged);

// Makes every part of `merged` that equals the same part of `ours` share
// ours' storage (records in lists matched by their ids): what holds both
// then costs memory once, and a window holding ours sees at once what did
// not change. merge_boards does it for its result.
void share_unchanged(Json& merged, const Json& ours, int depth = 0);
