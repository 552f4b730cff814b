/*
 * Merges two versions of a JSON board against an earlier version both came from, and holds the
 * tools around that merge: picking the earlier version, describing changes, and settling
 * conflicts. merge_boards() first renames clashing picture ids in its own copy of theirs, then
 * flattens the scene trees into records by id, merges their fields through Merger, chooses a
 * parent for each kept scene and builds the tree again. The remaining board members follow, and
 * pictures still in use are brought back. Conflicts gather in Merger and get their places last,
 * since the labels come from the finished tree. The order of these steps matters.
 */
#include "model/merge.h"

#include "model/board.h"

#include <QCoreApplication>

#include <algorithm>
#include <deque>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// Free functions have no tr() of their own, so texts are looked up under one fixed context. `n`
// fills %n and picks the plural form; the default -1 means the text has no count.
QString tr_(const char* text, const char* disambiguation = nullptr, int n = -1)
{
    return QCoreApplication::translate("Merge", text, disambiguation, n);
}

using Ids = std::vector<std::string>;

// Deeper than any board the program makes (it nests parts MAX_PART_DEPTH
// deep): only a damaged file reaches it, and what lies below is read no
// further rather than exhausting the stack.
constexpr int DEEPEST = 1000;

// Which kind of record a value belongs to, for how a conflict is kept.
enum class Kind { Board, Scene, Picture };

// Absent equals absent, and absent differs from a value that is there, even a JSON null. The merge
// relies on this to tell a deletion from an edit.
bool same(const Json* a, const Json* b)
{
    if (!a || !b)
        return a == b;
    return *a == *b;
}

// Takes null and non-objects and answers null, so look-ups can be chained without tests between
// them. The pointer leads into the object itself and holds only while that object is left
// unchanged.
const Json* field(const Json* object, const std::string& key)
{
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

// A list of distinct ids: what merges as an ordered list.
bool id_list(const Json* value)
{
    // An absent value is no id list, but an empty array is one, so a list that one side emptied
    // still merges id by id.
    if (!value || !value->is_array())
        return false;
    // A repeated string disqualifies the list, because merge_ids() keeps one position for each id.
    std::unordered_set<std::string> seen;
    for (const Json& element : *value)
        if (!element.is_string() || !seen.insert(element.get_ref<const std::string&>()).second)
            return false;
    return true;
}

// Lenient where id_list() is strict: anything but an array gives no ids, elements that are not
// strings are passed over, and repeats stay in.
Ids ids_of(const Json* value)
{
    Ids out;
    if (value && value->is_array())
        for (const Json& element : *value)
            if (element.is_string())
                out.push_back(element.get_ref<const std::string&>());
    return out;
}

// Whether `side` put the ids it shares with `base` in another order.
bool reordered(const Ids& base, const Ids& side)
{
    // Additions and removals are filtered out first, so they do not count as reordering. Base a b
    // c against side a x c compares a c with a c: not reordered. Against side c x a it compares a
    // c with c a: reordered.
    std::unordered_set<std::string> in_side(side.begin(), side.end());
    std::unordered_set<std::string> in_base(base.begin(), base.end());
    Ids a;
    Ids b;
    for (const std::string& id : base)
        if (in_side.count(id))
            a.push_back(id);
    for (const std::string& id : side)
        if (in_base.count(id))
            b.push_back(id);
    return a != b;
}

// Three-way merge of ordered lists of distinct ids. An id either side
// removed goes, one either side added comes, placed after the id it follows
// on the side that added it; the order is that of the side that reordered
// (ours when both or neither did). Without a base nothing is removed.
Ids merge_ids(const Ids* base, const Ids& ours, const Ids& theirs)
{
    if (ours == theirs)
        return ours;
    // If one side left the list alone, the other side's list is the answer as it stands, with its
    // additions, removals and order.
    if (base && *base == ours)
        return theirs;
    if (base && *base == theirs)
        return ours;
    // With base a b c, ours a c and theirs a b c d, b is missing from ours and so counts as
    // removed, although theirs still has it.
    std::unordered_set<std::string> removed;
    if (base) {
        const std::unordered_set<std::string> in_ours(ours.begin(), ours.end());
        const std::unordered_set<std::string> in_theirs(theirs.begin(), theirs.end());
        for (const std::string& id : *base)
            if (!in_ours.count(id) || !in_theirs.count(id))
                removed.insert(id);
    }
    // Theirs leads only if it reordered and ours did not. The leading list gives the order, and
    // the other list just adds its new ids to it.
    const bool theirs_lead = base && reordered(*base, theirs) && !reordered(*base, ours);
    const Ids& lead = theirs_lead ? theirs : ours;
    const Ids& other = theirs_lead ? ours : theirs;
    // A linked list, because `where` keeps iterators into it and these stay valid while ids are
    // inserted around them.
    std::list<std::string> result;
    std::unordered_map<std::string, std::list<std::string>::iterator> where;
    for (const std::string& id : lead)
        if (!removed.count(id) && !where.count(id))
            where.emplace(id, result.insert(result.end(), id));
    // The other side's additions go after what the leading side added at the
    // same place: both appended, the leading side's come first.
    std::unordered_set<std::string> lead_new(lead.begin(), lead.end());
    // After this, `lead_new` holds the ids that neither the base nor the other side has, which are
    // the leading side's own additions.
    for (const Ids* known : {base, &other})
        if (known)
            for (const std::string& id : *known)
                lead_new.erase(id);
    // Steps over a run of the leading side's additions, so an id of the other side added at the
    // same place lands behind them.
    const auto past_new = [&](std::list<std::string>::iterator at) {
        while (at != result.end() && lead_new.count(*at))
            ++at;
        return at;
    };
    // The place where the other side's next new id goes in. It starts at the front, for ids that
    // come before any shared one.
    auto anchor = past_new(result.begin());
    // Base a b, ours a x b, theirs a y b: the result starts as a x b. At a the anchor moves past x
    // to b, y goes in before b, and the list becomes a x y b. The anchor does not move after an
    // insert, so a following z lands between y and b and keeps the other side's order.
    for (const std::string& id : other) {
        if (const auto found = where.find(id); found != where.end()) {
            anchor = past_new(std::next(found->second));
        } else if (!removed.count(id)) {
            where.emplace(id, result.insert(anchor, id));
        }
    }
    return Ids(result.begin(), result.end());
}

Json array_of(const Ids& ids)
{
    Json out = Json::array();
    for (const std::string& id : ids)
        out.push_back(Json(id));
    return out;
}

// The form a conflict shows to the reader: strings without quotes, other values as JSON text.
QString text_of(const Json& value)
{
    if (value.is_string())
        return qs(value);
    return QString::fromStdString(value.dump());
}

// Merges JSON values recursively and gathers the conflicts met on the way. value() picks the rule
// for one value; object() and keyed_list() take containers apart and hand their members back to
// value(). scene() is the entry for scene records, whose parts must stay out of the merge.
class Merger
{
public:
    explicit Merger(bool three_way) : three_way_(three_way) {}

    // The merged value; nothing when it is gone from the merge.
    std::optional<Json> value(const Json* base, const Json* ours, const Json* theirs, Kind kind, const std::string& id,
                              const std::string& key)
    {
        // Gone on both sides is gone, whatever the base held.
        if (!ours && !theirs)
            return std::nullopt;
        // The base first: a side that shares its storage with the base (a
        // window's board and the version it last read) is told unchanged at
        // once, without comparing the other side's value.
        if (three_way_) {
            // Ours did not touch it, so theirs decides, and a deletion counts as a decision: with
            // base 1, ours 1 and theirs absent, nothing is returned and the value disappears.
            if (same(base, ours))
                return theirs ? std::optional<Json>(*theirs) : std::nullopt;
            if (same(base, theirs))
                return ours ? std::optional<Json>(*ours) : std::nullopt;
        }
        // The same edit made on both sides is no conflict.
        if (ours && theirs && *ours == *theirs)
            return *ours;
        // Both changed it, or there is no base to tell: deleted against
        // edited keeps the edit; without a base, one side's value is new.
        if (!ours)
            return *theirs;
        // Reached in a three-way merge only if ours differs from the base and theirs deleted the
        // value, so the edit wins over the deletion.
        if (!theirs)
            return *ours;
        const Json* base_here = three_way_ ? base : nullptr;
        // A base of another type is passed on as null. The members then count as added, so one
        // that a single side has is kept.
        if (ours->is_object() && theirs->is_object())
            return object(base_here && base_here->is_object() ? base_here : nullptr, *ours, *theirs, kind, id, key);
        // Lists of ids merge without ever giving a conflict. If the base is not an id list itself,
        // merge_ids() gets none and removes nothing.
        if (id_list(ours) && id_list(theirs)) {
            const Ids base_ids = ids_of(base_here);
            return array_of(merge_ids(id_list(base_here) ? &base_ids : nullptr, ids_of(ours), ids_of(theirs)));
        }
        // An empty array passes both list tests, so an emptied list against one with keyed objects
        // still arrives here and not at the conflict below.
        if (keyed(ours) && keyed(theirs))
            return keyed_list(keyed(base_here) ? base_here : nullptr, *ours, *theirs, kind, id, key);
        // The empty string is the place of the conflict, which merge_boards() fills in once the
        // scenes have their labels. Both full values are stored so that settle_conflict() can put
        // either one in later.
        MergeConflict conflict{id, key, QString(), text_of(*ours), text_of(*theirs), false, *ours, *theirs};
        // The last step of the dotted path: "info.title" gives "title", and a key without a dot is
        // taken whole.
        const std::string last = key.substr(key.rfind('.') == std::string::npos ? 0 : key.rfind('.') + 1);
        // Decides where both texts may be joined with marks. In a scene that is a string under any
        // key but "id" and "main", since a marked-up id would no longer match its record. On the
        // board and in pictures it is just the four named fields, so a file path, for one, stays
        // whole.
        const bool text = kind == Kind::Scene ? key != "id" && key != "main"
                                              : last == "title" || last == "name" || last == "notes" || last == "prompt";
        if (text && ours->is_string() && theirs->is_string()) {
            // Tells settle_conflict() and default_choices() that the merged value holds both
            // texts, not ours alone.
            conflict.marked = true;
            conflicts.push_back(conflict);
            return Json(marked_text(ours->get_ref<const std::string&>(), theirs->get_ref<const std::string&>(), last));
        }
        // What cannot be joined keeps ours in the merged board, with the conflict as the record of
        // theirs.
        conflicts.push_back(conflict);
        return *ours;
    }

    // Objects merge member by member, in ours' order and then theirs';
    // `skip` leaves a member out.
    Json object(const Json* base, const Json& ours, const Json& theirs, Kind kind, const std::string& id,
                const std::string& key, const char* skip = nullptr)
    {
        // Base {a:1, b:2}, ours {a:1}, theirs {a:5, b:2}: a is unchanged in ours and becomes 5. b
        // is missing from ours and unchanged in theirs, so value() returns nothing and b is left
        // out. The result is {a:5}.
        Json out = Json::object();
        // Builds the dotted path that conflicts carry and settle_conflict() walks again. At the
        // top the path is empty, so the first step gets no leading dot.
        const auto member_key = [&](const std::string& name) { return key.empty() ? name : key + "." + name; };
        for (auto it = ours.begin(); it != ours.end(); ++it)
            if (!skip || it.key() != skip)
                if (auto merged = value(field(base, it.key()), &it.value(), field(&theirs, it.key()), kind, id, member_key(it.key())))
                    out[it.key()] = std::move(*merged);
        // Members that theirs has and ours lacks: value() tells new or edited ones, which are
        // kept, from those ours deleted.
        for (auto it = theirs.begin(); it != theirs.end(); ++it)
            if (!ours.contains(it.key()) && (!skip || it.key() != skip))
                if (auto merged = value(field(base, it.key()), nullptr, &it.value(), kind, id, member_key(it.key())))
                    out[it.key()] = std::move(*merged);
        return out;
    }

    // A scene's record without its parts.
    static Json bare(const Json& record)
    {
        // A copy, since the record belongs to the caller's board. The old parts must go because
        // merge_boards() builds the lists of parts anew from the chosen parents.
        Json out = record;
        if (out.contains("children"))
            out.erase("children");
        return out;
    }

    // A scene's own fields merged, its parts left aside (they merge by
    // their place); nothing when it is gone from the merge.
    std::optional<Json> scene(const Json* base, const Json* ours, const Json* theirs, const std::string& id)
    {
        if (!ours && !theirs)
            return std::nullopt;
        // Equality that looks past "children", so a scene whose parts changed while its own fields
        // did not still counts as unchanged.
        const auto same_fields = [](const Json* a, const Json* b) {
            if (!a || !b)
                return a == b;
            // Shared storage means equal content, parts included, which spares comparing the
            // fields of untouched scenes.
            if (same_storage(*a, *b))
                return true;
            std::size_t count = 0;
            for (auto it = a->begin(); it != a->end(); ++it) {
                if (it.key() == "children")
                    continue;
                const Json* other = field(b, it.key());
                if (!other || !(*other == it.value()))
                    return false;
                ++count;
            }
            // Each field of `a` was found equal in `b`, so only an extra field of `b` can still
            // differ, and the sizes show it. {id, title, children} against {id, title} gives 2 + 0
            // == 2, the same; against {id, title, notes} it gives 2 against 3, different.
            return count + (b->contains("children") ? 1 : 0) == b->size();
        };
        if (three_way_) {
            // A scene deleted on one side and unchanged in its own fields on the other goes. If it
            // still holds kept parts, merge_boards() brings it back afterwards.
            if (same_fields(base, ours))
                return theirs ? std::optional<Json>(bare(*theirs)) : std::nullopt;
            if (same_fields(base, theirs))
                return ours ? std::optional<Json>(bare(*ours)) : std::nullopt;
        }
        if (ours && theirs && same_fields(ours, theirs))
            return bare(*ours);
        if (!ours)
            return bare(*theirs);
        if (!theirs)
            return bare(*ours);
        // "children" is skipped here for the same reason bare() drops it. The empty key makes
        // conflict paths start at the scene's own field.
        return object(three_way_ && base && base->is_object() ? base : nullptr, *ours, *theirs, Kind::Scene, id,
                      std::string(), "children");
    }

    // Public because merge_boards() adds the conflicts over a scene's parent itself, then fills in
    // the places and moves the list into the result.
    std::vector<MergeConflict> conflicts;

private:
    // A list of objects each named by a distinct "key" (the areas' tabs).
    static bool keyed(const Json* value)
    {
        if (!value || !value->is_array())
            return false;
        std::unordered_set<std::string> seen;
        for (const Json& element : *value) {
            // An element that is not an object has no fields, so one stray string or number makes
            // the whole list unkeyed.
            const Json* name = field(&element, "key");
            if (!name || !name->is_string() || !seen.insert(name->get_ref<const std::string&>()).second)
                return false;
        }
        return true;
    }

    // The list must have passed keyed(), because "key" is read here without a test; null gives an
    // empty map. The map points into the list's elements, so the list has to outlive it.
    static std::unordered_map<std::string, const Json*> by_key(const Json* list, Ids* order)
    {
        std::unordered_map<std::string, const Json*> out;
        if (list)
            for (const Json& element : *list) {
                const std::string& name = field(&element, "key")->get_ref<const std::string&>();
                out.emplace(name, &element);
                order->push_back(name);
            }
        return out;
    }

    // The order of the elements comes from merge_ids() over their keys, their content from value()
    // on elements with the same key.
    Json keyed_list(const Json* base, const Json& ours, const Json& theirs, Kind kind, const std::string& id,
                    const std::string& key)
    {
        Ids base_order;
        Ids ours_order;
        Ids theirs_order;
        const auto in_base = by_key(base, &base_order);
        const auto in_ours = by_key(&ours, &ours_order);
        const auto in_theirs = by_key(&theirs, &theirs_order);
        const auto find = [](const std::unordered_map<std::string, const Json*>& map, const std::string& name) {
            const auto found = map.find(name);
            return found == map.end() ? nullptr : found->second;
        };
        Json out = Json::array();
        // An element edited on one side and dropped on the other stays.
        Ids names = merge_ids(base ? &base_order : nullptr, ours_order, theirs_order);
        // merge_ids() sees only the keys and drops one that either side lacks. Base [a], ours [],
        // theirs [a edited]: the keys merge to none, then a is found on theirs alone and different
        // from the base, so it is put back at the end.
        for (const Ids* side : {&ours_order, &theirs_order}) {
            const auto& mine = side == &ours_order ? in_ours : in_theirs;
            const auto& other = side == &ours_order ? in_theirs : in_ours;
            for (const std::string& name : *side)
                if (std::find(names.begin(), names.end(), name) == names.end() && !find(other, name)
                    && !same(find(mine, name), find(in_base, name)))
                    names.push_back(name);
        }
        for (const std::string& name : names) {
            const Json* ours_element = find(in_ours, name);
            const Json* theirs_element = find(in_theirs, name);
            // The element's key becomes a step of the conflict path, as in "tabs.a.title", and
            // settle_conflict() uses it to find the element again.
            if (auto merged = value(find(in_base, name), ours_element, theirs_element, kind, id, key + "." + name))
                out.push_back(std::move(*merged));
            else if (ours_element || theirs_element)
                out.push_back(ours_element ? *ours_element : *theirs_element);
        }
        return out;
    }

    // When false, the base is not consulted, so nothing can count as deleted.
    bool three_way_;
};

// The scenes as flat records: each without its parts, with its parent ("" at
// the top) and the ids of its parts in order.
struct Flat
{
    // The records themselves, their parts still in them: a record this
    // side did not change shares its storage with the base's.
    std::unordered_map<std::string, const Json*> records;
    // Copies of records that came without an id, or with one taken.
    std::deque<Json> renamed;
    // The id of the scene that holds this one, as this board has it.
    std::unordered_map<std::string, std::string> parent;
    // Keyed by the parent's id, with the top level under "".
    std::unordered_map<std::string, Ids> children;
    // Records that carried a "children" list, empty or not.
    std::unordered_set<std::string> listed;
    // Depth first, so a scene comes before its parts. The merge and the change texts go through
    // scenes in this order and not in that of the hash maps.
    Ids order;

    // Null says that this board does not have the scene, which is how Merger::scene() learns of a
    // deletion.
    const Json* record(const std::string& id) const
    {
        const auto found = records.find(id);
        return found == records.end() ? nullptr : found->second;
    }
    // Null means the scene is not in this board, while a pointer to "" means it is at the top
    // level. The two must not be mixed up.
    const std::string* parent_of(const std::string& id) const
    {
        const auto found = parent.find(id);
        return found == parent.end() ? nullptr : &found->second;
    }
    // Unlike its neighbours this does not return null: a scene without parts gets a shared empty
    // list, so callers may dereference the result at once.
    const Ids* children_of(const std::string& id) const
    {
        static const Ids none;
        const auto found = children.find(id);
        return found == children.end() ? &none : &found->second;
    }
};

// Records are stored as pointers into `scenes`, so that board must stay alive and unchanged as
// long as `out` is used.
void flatten(const Json* scenes, const std::string& parent, Flat& out, int depth = 0)
{
    if (!scenes || !scenes->is_array() || depth > DEEPEST)
        return;
    std::size_t index = 0;
    for (const Json& scene : *scenes) {
        // Counted before elements that are not objects are skipped, so the number is the true
        // position in the list.
        const std::string place = std::to_string(index++);
        if (!scene.is_object())
            continue;
        const Json* id_value = field(&scene, "id");
        std::string id = id_value && id_value->is_string() ? id_value->get_ref<const std::string&>() : std::string();
        // A record without an id, or with one taken, is still a scene of
        // this side's: it merges under an id made from its place, the same
        // on every side that has it there.
        const Json* record = &scene;
        // The third top-level scene without an id becomes "~.2"; if that is taken, the next try is
        // "~.2.1", and so on until an id is free.
        for (int again = 0; id.empty() || out.records.count(id); ++again)
            id = "~" + parent + "." + place + (again ? "." + std::to_string(again) : "");
        // The board is not changed for this: a copy gets the made id, so that the merged record
        // carries it too and can be found by it later.
        if (!id_value || !id_value->is_string() || id_value->get_ref<const std::string&>() != id) {
            // A deque does not move its elements when it grows at the end, so the pointers kept in
            // `records` stay good.
            out.renamed.push_back(scene);
            out.renamed.back()["id"] = Json(id);
            record = &out.renamed.back();
        }
        // Remembered so that an empty "children" list is written back and not lost when the tree
        // is rebuilt.
        if (scene.contains("children"))
            out.listed.insert(id);
        out.records.emplace(id, record);
        out.parent.emplace(id, parent);
        out.children[parent].push_back(id);
        out.order.push_back(id);
        flatten(field(&scene, "children"), id, out, depth + 1);
    }
}

// Puts every reference to picture `from` in `node` onto `to`: the ids in
// lists and a scene's main picture.
void rename_picture(Json& node, const std::string& from, const std::string& to, int depth = 0)
{
    // Twice the scene limit, because one level of scenes takes two levels of JSON: the record and
    // its list of parts.
    if (depth > DEEPEST * 2)
        return;
    if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i) {
            Json& element = node[i];
            // Any string in a list counts as a picture id, so this must be run on the parts of a
            // board whose lists hold ids.
            if (element.is_string() && element.get_ref<const std::string&>() == from)
                element = Json(to);
            else
                rename_picture(element, from, to, depth + 1);
        }
    } else if (node.is_object()) {
        // Strings under other keys are left alone, so a title that happens to equal the id does
        // not change.
        for (auto it = node.begin(); it != node.end(); ++it) {
            Json& member = it.value();
            if (it.key() == "main" && member.is_string() && member.get_ref<const std::string&>() == from)
                member = Json(to);
            else
                rename_picture(member, from, to, depth + 1);
        }
    }
}

// The picture ids `node` uses: those in its lists and a scene's main picture.
void collect_pictures(const Json& node, std::unordered_set<std::string>& into, int depth = 0)
{
    if (depth > DEEPEST * 2)
        return;
    // Looks in the same spots as rename_picture() and drop_picture_ids(). If pictures come to be
    // referred to in some other way, the three have to change together.
    if (node.is_array()) {
        for (const Json& element : node) {
            if (element.is_string())
                into.insert(element.get_ref<const std::string&>());
            else
                collect_pictures(element, into, depth + 1);
        }
    } else if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (it.key() == "main" && it.value().is_string())
                into.insert(it.value().get_ref<const std::string&>());
            else
                collect_pictures(it.value(), into, depth + 1);
        }
    }
}

// A missing picture or path goes on as a null value, so callers can compare paths without looking
// first.
QString picture_path(const Json* registry, const std::string& id)
{
    return qs(field(field(registry, id), "path") ? *field(field(registry, id), "path") : Json());
}

} // namespace

// Makes every part of `merged` that equals the same part of `ours` share
// ours' storage: the window holding ours then sees at once what did not
// change (a shared object is unchanged), its undo step costs nothing for
// those parts, and a large object keeps the index it made for look-ups.
void share_unchanged(Json& merged, const Json& ours, int depth)
{
    if (same_storage(merged, ours))
        return;
    // Equal content is replaced by ours as a whole; otherwise the walk goes down and does the same
    // for the parts. Since only equal values are swapped, the merged content does not change.
    if (merged == ours) {
        merged = ours;
        return;
    }
    if (depth > DEEPEST * 2)
        return;
    if (merged.is_object() && ours.is_object()) {
        for (auto it = merged.begin(); it != merged.end(); ++it)
            if (const Json* mine = field(&ours, it.key()))
                share_unchanged(it.value(), *mine, depth + 1);
    } else if (merged.is_array() && ours.is_array()) {
        // Records by their ids, since one added or taken away moves the rest.
        std::unordered_map<std::string, const Json*> by_id;
        // With equal lengths elements are paired by position. With ours A B C and merged N A B C,
        // position would pair N with A and A with B and share nothing, so here the ids pair them.
        // Elements without an id then go unshared.
        if (merged.size() != ours.size())
            for (const Json& element : ours)
                if (const Json* id = field(&element, "id"); id && id->is_string())
                    by_id.emplace(id->get_ref<const std::string&>(), &element);
        for (std::size_t i = 0; i < merged.size(); ++i) {
            Json& element = merged[i];
            const Json* mine = nullptr;
            if (merged.size() == ours.size())
                mine = &ours[i];
            else if (const Json* id = field(&element, "id"); id && id->is_string()) {
                const auto found = by_id.find(id->get_ref<const std::string&>());
                mine = found == by_id.end() ? nullptr : found->second;
            }
            if (mine)
                share_unchanged(element, *mine, depth + 1);
        }
    }
}

// Joins both texts between marks. A title or name stays on one line, with just the first seven
// characters of the outer marks and spaces between; other texts get the marks on lines of their
// own. `key` is the last step of the path, not the whole of it.
std::string marked_text(const std::string& ours, const std::string& theirs, const std::string& key)
{
    if (key == "title" || key == "name")
        return std::string(MERGE_OURS_MARK).substr(0, 7) + " " + ours + " " + MERGE_SPLIT_MARK + " " + theirs + " "
               + std::string(MERGE_THEIRS_MARK).substr(0, 7);
    return std::string(MERGE_OURS_MARK) + "\n" + ours + "\n" + MERGE_SPLIT_MARK + "\n" + theirs + "\n" + MERGE_THEIRS_MARK;
}

// Tells whether `base` can be an earlier version of both boards, judged by each having at least
// one scene or picture id in common with it.
bool base_fits(const Json& base, const Json& ours, const Json& theirs)
{
    if (!base.is_object())
        return false;
    // Only ids the files hold count, never ones made up for records without.
    const auto real = [](const Json& board) {
        std::unordered_set<std::string> out;
        if (const Json* scenes = field(&board, "scenes"))
            for (const Json* scene : Board::iter_scenes(*scenes))
                if (const Json* id = field(scene, "id"); id && id->is_string())
                    out.insert(id->get_ref<const std::string&>());
        if (const Json* pictures = field(&board, "pictures"); pictures && pictures->is_object())
            for (auto it = pictures->begin(); it != pictures->end(); ++it)
                out.insert(it.key());
        return out;
    };
    const auto in_base = real(base);
    const auto shares = [&](const Json& side) {
        const auto in_side = real(side);
        // A board without any ids has nothing to speak against the base, so it fits.
        if (in_side.empty())
            return true;
        for (const std::string& id : in_side)
            if (in_base.count(id))
                return true;
        return false;
    };
    return shares(ours) && shares(theirs);
}

// Neither input is changed. Ours wins where both sides changed the same thing and their values
// cannot be combined, and such cases are reported in the result.
MergeResult merge_boards(const Json* base, const Json& ours_in, const Json& theirs_in)
{
    MergeResult result;
    // Static, so that the reference `ours` has something lasting to refer to when the input is not
    // an object.
    static const Json empty_board = Json::object();
    const Json& ours = ours_in.is_object() ? ours_in : empty_board;
    // A copy, because picture ids in it may be renamed below.
    Json theirs = theirs_in.is_object() ? theirs_in : empty_board;
    const bool three_way = base && base->is_object();
    if (!three_way)
        result.notes << tr_("No earlier version both sides share was found: the merge only adds, and removes nothing.");
    Merger merger(three_way);

    // One picture id naming another file on each side: theirs keeps its file
    // under an id of its own.
    const Json* ours_pictures = field(&ours, "pictures");
    // The test comes before the brackets because operator[] on a changeable object would add a
    // missing "pictures".
    if (Json* theirs_pictures = theirs.contains("pictures") ? &theirs["pictures"] : nullptr;
        ours_pictures && ours_pictures->is_object() && theirs_pictures && theirs_pictures->is_object()) {
        // Ids both sides added for different files, and ids of the base
        // both sides linked to a different file.
        std::vector<std::pair<std::string, bool>> clashing;
        // The clashes are collected first and handled afterwards, since renaming erases and adds
        // entries in the registry being walked.
        for (auto it = theirs_pictures->begin(); it != theirs_pictures->end(); ++it) {
            const std::string& id = it.key();
            if (!ours_pictures->contains(id))
                continue;
            const QString path_ours = picture_path(ours_pictures, id);
            const QString path_theirs = picture_path(theirs_pictures, id);
            const QString path_base = three_way ? picture_path(field(base, "pictures"), id) : QString();
            const bool in_base = three_way && field(field(base, "pictures"), id);
            // Base a.png, ours b.png, theirs c.png is a clash. With ours still at a.png it is an
            // ordinary change by theirs, which the field merge takes over.
            if (path_ours != path_theirs && (!in_base || (path_base != path_ours && path_base != path_theirs)))
                clashing.emplace_back(id, in_base);
        }
        for (const auto& [id, in_base] : clashing) {
            const std::string renamed = new_id().toStdString();
            Json record = (*theirs_pictures)[id];
            // With the old id gone from theirs, the registry merge finds the record in ours alone,
            // new or edited, and keeps it with ours' file.
            theirs_pictures->erase(id);
            (*theirs_pictures)[renamed] = std::move(record);
            if (in_base) {
                // Where the picture was, ours' file stays; theirs comes in
                // as a new picture in Unsorted.
                if (!theirs.contains("unsorted") || !theirs["unsorted"].is_array())
                    theirs["unsorted"] = Json::array();
                // No other reference is renamed here, so scenes that showed the old id in theirs
                // now show ours' file.
                theirs["unsorted"].push_back(Json(renamed));
            } else {
                // Added on both sides: each side's scenes show its own file.
                for (const char* key : {"scenes", "unsorted", "library"})
                    if (theirs.contains(key))
                        rename_picture(theirs[key], id, renamed);
            }
            result.notes << tr_("Both sides used one picture id for different files (%1 and %2): both are kept.")
                                .arg(picture_path(ours_pictures, id), picture_path(theirs_pictures, renamed));
        }
    }

    // The scenes, flat.
    Flat flat_base;
    // These hold pointers into base, ours and theirs, so theirs must not change from here on. The
    // renaming above has to come first, or the records would show the old picture ids.
    Flat flat_ours;
    Flat flat_theirs;
    if (three_way)
        flatten(field(base, "scenes"), std::string(), flat_base);
    flatten(field(&ours, "scenes"), std::string(), flat_ours);
    flatten(field(&theirs, "scenes"), std::string(), flat_theirs);
    // Ours' order first, then what theirs adds, then what is left from the base. Scenes that both
    // sides lack are listed too, because the loops below reach a scene only through this list,
    // also one brought back as a parent.
    Ids every = flat_ours.order;
    {
        std::unordered_set<std::string> seen(every.begin(), every.end());
        for (const Ids* more : {&flat_theirs.order, &flat_base.order})
            for (const std::string& id : *more)
                if (seen.insert(id).second)
                    every.push_back(id);
    }
    // The merged records without parts. A scene's presence here is what "kept" means in the steps
    // below.
    std::unordered_map<std::string, Json> kept;
    for (const std::string& id : every)
        if (auto merged = merger.scene(flat_base.record(id), flat_ours.record(id), flat_theirs.record(id), id))
            kept.emplace(id, std::move(*merged));

    // Where each kept scene goes: a move made on one side is taken; moved
    // differently on both, it stays where ours put it.
    std::unordered_map<std::string, std::string> parent;
    // Whether a scene stands where it does because of theirs. Such a place can be undone if it
    // closes a loop.
    std::unordered_map<std::string, bool> from_theirs;
    // Base A, ours A, theirs B gives B as a move by theirs. Base A, ours C, theirs B gives C and a
    // conflict. A scene that one side lacks goes where the other side has it.
    const auto place = [&](const std::string& id) {
        const std::string* in_base = flat_base.parent_of(id);
        const std::string* in_ours = flat_ours.parent_of(id);
        const std::string* in_theirs = flat_theirs.parent_of(id);
        std::string chosen;
        bool theirs_move = false;
        if (in_ours && in_theirs) {
            if (*in_ours == *in_theirs || (in_base && *in_base == *in_theirs)) {
                chosen = *in_ours;
            } else if (in_base && *in_base == *in_ours) {
                chosen = *in_theirs;
                theirs_move = true;
            } else {
                chosen = *in_ours;
                // The texts hold parent ids for now and become names at the end. The values stay
                // null, and settle_conflict() leaves conflicts over "parent" alone.
                merger.conflicts.push_back(MergeConflict{id, "parent", QString(), qs(*in_ours), qs(*in_theirs), false, Json(), Json()});
            }
        } else if (in_ours) {
            chosen = *in_ours;
        } else if (in_theirs) {
            chosen = *in_theirs;
            theirs_move = true;
        } else if (in_base) {
            chosen = *in_base;
        }
        parent[id] = chosen;
        from_theirs[id] = theirs_move;
    };
    for (const auto& [id, record] : kept)
        place(id);
    // A scene deleted on one side that the other put parts in stays; two
    // moves that make a scene a part of itself lose theirs. Undoing a move
    // may lead back under a scene deleted meanwhile, so both go on until
    // neither finds anything.
    for (bool changed = true; changed;) {
        changed = false;
        // Repeated because a scene brought back may itself belong under a scene that is not kept.
        for (bool again = true; again;) {
            again = false;
            for (const std::string& id : every) {
                if (!kept.count(id))
                    continue;
                // This reference survives place(up) below, which adds to the same map: an
                // unordered_map does not move its elements when it grows.
                const std::string& up = parent[id];
                if (up.empty() || kept.count(up))
                    continue;
                // Ours' version is preferred, then theirs; the base serves if neither side has the
                // scene any more.
                const Json* record = flat_ours.record(up) ? flat_ours.record(up)
                                     : flat_theirs.record(up) ? flat_theirs.record(up)
                                                              : flat_base.record(up);
                if (!record) {
                    parent[id] = std::string();
                    continue;
                }
                kept.emplace(up, Merger::bare(*record));
                place(up);
                result.notes << tr_("A scene deleted on one side is kept: the other side put parts in it.");
                again = true;
                changed = true;
            }
        }
        for (const std::string& id : every) {
            if (!kept.count(id))
                continue;
            // Climbs from parent to parent until the top or an id already seen. The id it stops at
            // lies on the loop, while the scene it started from may just hang below it.
            std::unordered_set<std::string> seen;
            std::string at = id;
            while (!at.empty() && seen.insert(at).second)
                at = parent[at];
            if (at.empty())
                continue;
            // `at` is on a loop: walk it and undo a move of theirs' on it.
            changed = true;
            std::string on = at;
            bool undone = false;
            // Ours puts A into B and theirs puts B into A, both from the top level. The walk from
            // A stops at A again. A's place is ours' doing, B's is theirs', so B goes back to the
            // top where ours has it, and A stays in B.
            do {
                if (from_theirs[on]) {
                    const std::string* in_ours = flat_ours.parent_of(on);
                    const std::string* in_base = flat_base.parent_of(on);
                    const std::string before = parent[on];
                    // Back to where ours has the scene, else to where the base had it, else to the
                    // top level.
                    parent[on] = in_ours ? *in_ours : in_base ? *in_base : std::string();
                    // Cleared so that the same move is not undone a second time, which would keep
                    // the outer loop from ending.
                    from_theirs[on] = false;
                    merger.conflicts.push_back(
                        MergeConflict{on, "parent", QString(), qs(parent[on]), qs(before), false, Json(), Json()});
                    undone = true;
                    break;
                }
                on = parent[on];
            } while (on != at);
            // No move by theirs is on this loop, so it is cut by lifting one scene to the top
            // level.
            if (!undone) {
                merger.conflicts.push_back(MergeConflict{at, "parent", QString(), QString(), qs(parent[at]), false, Json(), Json()});
                parent[at] = std::string();
            }
        }
    }
    // Moves of both sides may chain scenes deeper than a board is read: the
    // scene at that depth goes to the top level, its parts with it.
    for (const std::string& id : every) {
        if (!kept.count(id))
            continue;
        // Counts the scenes above this one. flatten() reads a scene with up to DEEPEST of them, so
        // one more is too many. The climb relies on the loops being gone already.
        int depth = 0;
        for (std::string at = parent[id]; !at.empty() && depth <= DEEPEST; at = parent[at])
            ++depth;
        if (depth > DEEPEST)
            parent[id] = std::string();
    }

    // The parts of each parent in order: the order both sides' lists merge
    // to, then any kept scene the lists did not place.
    std::unordered_map<std::string, Ids> children;
    // Each parent's kept parts, in the order of `every`.
    std::unordered_map<std::string, Ids> placed_under;
    for (const std::string& id : every)
        if (kept.count(id))
            placed_under[parent[id]].push_back(id);
    // The empty id stands for the top level, which has a list of scenes but no record.
    std::unordered_set<std::string> parents{std::string()};
    for (const auto& [id, record] : kept)
        parents.insert(id);
    for (const std::string& up : parents) {
        const Ids& in_ours = *flat_ours.children_of(up);
        const Ids& in_theirs = *flat_theirs.children_of(up);
        // A scene that stays here although one side's list lost it (moved
        // back, or kept against a deletion) is placed as that side's
        // addition, where the side that has it here put it.
        Ids in_base;
        // Base a b, ours a, theirs a b with b edited, so b is kept. Left in the base list, b would
        // count as removed by ours and end up at the end of the list. Left out, the base is just
        // a, ours is unchanged, and theirs' order a b is taken.
        if (three_way)
            for (const std::string& id : *flat_base.children_of(up))
                if (!(kept.count(id) && parent[id] == up)
                    || (std::find(in_ours.begin(), in_ours.end(), id) != in_ours.end()
                        && std::find(in_theirs.begin(), in_theirs.end(), id) != in_theirs.end()))
                    in_base.push_back(id);
        const Ids order = merge_ids(three_way ? &in_base : nullptr, in_ours, in_theirs);
        Ids& list = children[up];
        std::unordered_set<std::string> placed;
        // The merged order can still name scenes that were deleted or went to another parent, so
        // those are passed over.
        for (const std::string& id : order)
            if (kept.count(id) && parent[id] == up && placed.insert(id).second)
                list.push_back(id);
        // Catches scenes that no side's list has under this parent, such as one lifted to the top
        // level above. Without this they would vanish from the board.
        for (const std::string& id : placed_under[up])
            if (placed.insert(id).second)
                list.push_back(id);
    }
    // Filled while the tree is built, and read at the end to say where each conflict is.
    std::unordered_map<std::string, QString> labels;
    // Builds the list of scenes below `up` and goes down into their parts. `path` holds the
    // positions from the top, from which the label is made.
    const std::function<Json(const std::string&, QList<int>)> tree = [&](const std::string& up, QList<int> path) {
        Json out = Json::array();
        int index = 0;
        for (const std::string& id : children[up]) {
            path.push_back(index++);
            labels[id] = Board::label_at(path);
            // The record is moved out of `kept`, so the tree can be built just once.
            Json record = std::move(kept[id]);
            Json parts = tree(id, path);
            // "children" is written when there are parts or when some version carried the list, so
            // a scene that had none does not gain an empty one.
            if (!parts.empty() || flat_ours.listed.count(id) || flat_theirs.listed.count(id) || flat_base.listed.count(id))
                record["children"] = std::move(parts);
            out.push_back(std::move(record));
            path.pop_back();
        }
        return out;
    };
    Json scenes = tree(std::string(), {});

    // The rest of the board, member by member; the scenes where ours has them.
    Json merged = Json::object();
    // Adds one top-level member to the merged board. Scenes are ready by now, pictures merge one
    // by one, and the rest goes through value().
    const auto put = [&](const std::string& key) {
        if (key == "scenes") {
            merged["scenes"] = scenes;
            return;
        }
        // Each picture is merged under its own id, so a conflict names the picture and its path
        // starts at the picture's field. Merged as one member, the conflicts would belong to the
        // board.
        if (key == "pictures") {
            const Json* base_pictures = three_way ? field(base, "pictures") : nullptr;
            const Json* theirs_pictures = field(&theirs, "pictures");
            Json registry = Json::object();
            const auto one = [&](const std::string& id) {
                if (auto picture = merger.value(field(base_pictures, id), field(ours_pictures, id),
                                                field(theirs_pictures, id), Kind::Picture, id, std::string()))
                    registry[id] = std::move(*picture);
            };
            if (ours_pictures && ours_pictures->is_object())
                for (auto it = ours_pictures->begin(); it != ours_pictures->end(); ++it)
                    one(it.key());
            if (theirs_pictures && theirs_pictures->is_object())
                for (auto it = theirs_pictures->begin(); it != theirs_pictures->end(); ++it)
                    if (!field(ours_pictures, it.key()))
                        one(it.key());
            merged["pictures"] = std::move(registry);
            return;
        }
        // The empty id marks the conflict as one of the board itself, for the place text below and
        // for settle_conflict().
        if (auto value = merger.value(three_way ? field(base, key) : nullptr, field(&ours, key), field(&theirs, key),
                                      Kind::Board, std::string(), key))
            merged[key] = std::move(*value);
    };
    for (auto it = ours.begin(); it != ours.end(); ++it)
        put(it.key());
    for (auto it = theirs.begin(); it != theirs.end(); ++it)
        if (!ours.contains(it.key()))
            put(it.key());
    if (!merged.contains("scenes") && !scenes.empty())
        merged["scenes"] = scenes;
    // Pictures and the lists that show them merge apart: a picture one side
    // deleted that the other put somewhere comes back, and a picture one
    // side edited (linked to another file) that the other took out of every
    // list goes to Unsorted rather than away at the next save.
    if (merged.contains("pictures") && merged["pictures"].is_object()) {
        // Taken from the merged lists and not from either side, so it shows what the finished
        // board refers to.
        std::unordered_set<std::string> used;
        for (const char* key : {"scenes", "unsorted", "library"})
            if (const Json* part = field(&merged, key))
                collect_pictures(*part, used);
        const Json* base_pictures = three_way ? field(base, "pictures") : nullptr;
        const Json* theirs_pictures = field(&theirs, "pictures");
        Json& registry = merged["pictures"];
        for (const std::string& id : used) {
            if (registry.contains(id))
                continue;
            // Ours' record is preferred, then theirs, then the base's. A string that is no picture
            // id on any side finds no record and adds nothing.
            for (const Json* side : {ours_pictures, theirs_pictures, base_pictures})
                if (const Json* record = field(side, id)) {
                    registry[id] = *record;
                    result.notes << tr_("A picture deleted on one side is kept: the other side used it.");
                    break;
                }
        }
        std::unordered_set<std::string> used_before;
        if (three_way)
            for (const char* key : {"scenes", "unsorted", "library"})
                if (const Json* part = field(base, key))
                    collect_pictures(*part, used_before);
        Ids stray;
        // Stray means on the board in the base, in no list now, and different from the base's
        // record. An unchanged picture, or one that was in no list before either, is left as it
        // is.
        for (auto it = registry.begin(); it != registry.end(); ++it)
            if (!used.count(it.key()) && used_before.count(it.key()) && !same(field(base_pictures, it.key()), &it.value()))
                stray.push_back(it.key());
        if (!stray.empty()) {
            if (!merged.contains("unsorted") || !merged["unsorted"].is_array())
                merged["unsorted"] = Json::array();
            for (const std::string& id : stray)
                merged["unsorted"].push_back(Json(id));
            result.notes << tr_("%n picture(s) changed on one side and taken off the board on the other are kept in Unsorted.",
                                nullptr, static_cast<int>(stray.size()));
        }
    }
    // Comes after the last change to the merged board, so that the restored pictures and the
    // Unsorted list are compared as well.
    share_unchanged(merged, ours);
    result.board = std::move(merged);

    // Each conflict told where it is, by the merged board's labels.
    const Json* pictures = field(&result.board, "pictures");
    // An empty id is the board, an id with a label is a scene, and the rest are pictures.
    for (MergeConflict& conflict : merger.conflicts) {
        if (conflict.id.empty()) {
            conflict.where = tr_("Board");
        } else if (const auto label = labels.find(conflict.id); label != labels.end()) {
            conflict.where = tr_("Scene %1").arg(label->second);
            if (conflict.key == "parent") {
                const auto name = [&](const QString& id) {
                    if (id.isEmpty())
                        return tr_("the top level");
                    const auto found = labels.find(id.toStdString());
                    // The parent may be a scene that is not in the merged board and so has no
                    // label.
                    return found == labels.end() ? tr_("a deleted scene") : tr_("scene %1").arg(found->second);
                };
                conflict.ours = name(conflict.ours);
                conflict.theirs = name(conflict.theirs);
            }
        } else {
            // A picture without a name is shown by its id.
            const Json* name = field(field(pictures, conflict.id), "name");
            conflict.where = tr_("Picture %1").arg(name ? qs(*name) : qs(conflict.id));
        }
    }
    result.conflicts = std::move(merger.conflicts);
    return result;
}

namespace {

// Labels of every scene of a board by id.
std::unordered_map<std::string, QString> labels_of(const Json* scenes)
{
    // Scenes without an id get no entry, unlike in Flat, where they have a made one; callers must
    // allow for a miss. Of two scenes with the same id the first keeps its label, as flatten()
    // gives it the id.
    std::unordered_map<std::string, QString> out;
    const std::function<void(const Json*, QList<int>, int)> walk = [&](const Json* list, QList<int> path, int depth) {
        if (!list || !list->is_array() || depth > DEEPEST)
            return;
        int index = 0;
        for (const Json& scene : *list) {
            path.push_back(index++);
            if (const Json* id = field(&scene, "id"); id && id->is_string())
                out.emplace(id->get_ref<const std::string&>(), Board::label_at(path));
            walk(field(&scene, "children"), path, depth + 1);
            path.pop_back();
        }
    };
    walk(scenes, {}, 0);
    return out;
}

// How a list of ids changed: "2 pictures added, 1 removed"; empty when only
// the order changed, and `reordered` says whether it did.
QString list_change(const Json* before, const Json* after, bool* order_changed = nullptr)
{
    // [a, b] becoming [b, c, d] gives two added and one removed.
    const Ids old_ids = ids_of(before);
    const Ids new_ids = ids_of(after);
    const std::unordered_set<std::string> in_old(old_ids.begin(), old_ids.end());
    const std::unordered_set<std::string> in_new(new_ids.begin(), new_ids.end());
    int added = 0;
    int removed = 0;
    for (const std::string& id : new_ids)
        added += in_old.count(id) ? 0 : 1;
    for (const std::string& id : old_ids)
        removed += in_new.count(id) ? 0 : 1;
    if (order_changed)
        *order_changed = reordered(old_ids, new_ids);
    QStringList parts;
    if (added)
        parts << tr_("%n picture(s) added", nullptr, added);
    // The word for pictures is said once: in full when there are only removals, and left to the
    // first part when additions stand before it.
    if (removed)
        parts << (added ? tr_("%n removed", nullptr, removed) : tr_("%n picture(s) removed", nullptr, removed));
    return parts.join(QStringLiteral(", "));
}

// Each area (a key of an object of id lists) whose list changed, with how;
// the change is empty when only the order did.
std::vector<std::pair<QString, QString>> area_changes(const Json* before, const Json* after)
{
    // Both values must be null or objects. Areas are listed in the order of `after`, followed by
    // those that only `before` has.
    Ids areas;
    for (const Json* areas_of : {after, before})
        if (areas_of)
            for (auto it = areas_of->begin(); it != areas_of->end(); ++it)
                if (std::find(areas.begin(), areas.end(), it.key()) == areas.end())
                    areas.push_back(it.key());
    std::vector<std::pair<QString, QString>> out;
    for (const std::string& area : areas)
        if (!same(field(before, area), field(after, area)))
            out.emplace_back(qs(area), list_change(field(before, area), field(after, area)));
    return out;
}

// " (The storm)" for a record titled so; empty for one without a title.
QString title_in_brackets(const Json* record)
{
    const Json* title = field(record, "title");
    return title && title->is_string() && !title->get_ref<const std::string&>().empty()
               ? QStringLiteral(" (%1)").arg(qs(*title))
               : QString();
}

// Compares the whole key, so a dotted path such as "info.title" is shown as it is.
QString field_name(const std::string& key)
{
    if (key == "parent")
        return tr_("place");
    if (key == "main")
        return tr_("main picture");
    if (key == "title" || key == "name")
        return tr_("title");
    if (key == "notes")
        return tr_("notes");
    if (key == "prompt")
        return tr_("prompt");
    return qs(key);
}

} // namespace

// Lists scenes in the order of `after`, then deleted scenes, then the rest of the board. Scenes
// are matched by id, so one that moved is told as moved and not as deleted and added.
QStringList describe_changes(const Json& before, const Json& after)
{
    QStringList lines;
    Flat old_flat;
    Flat new_flat;
    flatten(field(&before, "scenes"), std::string(), old_flat);
    flatten(field(&after, "scenes"), std::string(), new_flat);
    const auto old_labels = labels_of(field(&before, "scenes"));
    const auto new_labels = labels_of(field(&after, "scenes"));
    // Gives the name that starts a line, hence the capital; parent_name() below gives it for the
    // middle of a sentence.
    const auto scene_name = [&](const std::string& id, bool old) {
        const auto& labels = old ? old_labels : new_labels;
        const auto found = labels.find(id);
        return found == labels.end() ? tr_("a scene") : tr_("Scene %1").arg(found->second);
    };
    const auto parent_name = [&](const std::string& id, bool old) {
        if (id.empty())
            return tr_("the top level");
        const auto& labels = old ? old_labels : new_labels;
        const auto found = labels.find(id);
        return found == labels.end() ? tr_("a scene") : tr_("scene %1").arg(found->second);
    };

    for (const std::string& id : new_flat.order) {
        const Json* now = new_flat.record(id);
        const Json* was = old_flat.record(id);
        const QString name = scene_name(id, false);
        // A new scene gets this one line; its fields and title are not told as changes.
        if (!was) {
            const QString titled = title_in_brackets(now);
            lines << tr_("%1 added%2.").arg(name, titled);
            continue;
        }
        // The old place is named by the old labels and the new place by the new ones. A different
        // label alone counts as renumbering only if the parent stayed, as when a scene is inserted
        // ahead of this one. Both parents exist here because both boards have the scene.
        if (*old_flat.parent_of(id) != *new_flat.parent_of(id))
            lines << tr_("%1 moved from %2 to %3.")
                         .arg(name, parent_name(*old_flat.parent_of(id), true), parent_name(*new_flat.parent_of(id), false));
        else if (const auto was_at = old_labels.find(id), now_at = new_labels.find(id);
                 was_at != old_labels.end() && now_at != new_labels.end() && was_at->second != now_at->second)
            lines << tr_("%1 renumbered (was %2).").arg(name, was_at->second);
        const auto one = [&](const std::string& key, const Json* old_value, const Json* new_value) {
            if (same(old_value, new_value))
                return;
            // An absent list counts as an empty one, so a list field that is new with two ids
            // reads as two pictures added.
            if ((!old_value || id_list(old_value)) && (!new_value || id_list(new_value))) {
                const QString change = list_change(old_value, new_value);
                if (!change.isEmpty())
                    lines << tr_("%1: %2 (%3).").arg(name, change, field_name(key));
                else
                    lines << tr_("%1: %2 reordered.").arg(name, field_name(key));
                return;
            }
            // An object of id lists, told area by area and not as one change.
            if (key == "slots" && (!old_value || old_value->is_object()) && (!new_value || new_value->is_object())) {
                for (const auto& [area, change] : area_changes(old_value, new_value))
                    lines << (change.isEmpty() ? tr_("%1: %2 reordered.").arg(name, area)
                                               : tr_("%1: %2 (%3).").arg(name, change, area));
                return;
            }
            lines << tr_("%1: %2 changed.").arg(name, field_name(key));
        };
        for (auto it = now->begin(); it != now->end(); ++it)
            if (it.key() != "id" && it.key() != "children")
                one(it.key(), field(was, it.key()), &it.value());
        // Fields that only the old record has; the loop above covers those of the new one.
        for (auto it = was->begin(); it != was->end(); ++it)
            if (!now->contains(it.key()) && it.key() != "children")
                one(it.key(), &it.value(), nullptr);
    }
    for (const std::string& id : old_flat.order)
        if (!new_flat.record(id)) {
            const QString titled = title_in_brackets(old_flat.record(id));
            lines << tr_("%1 deleted%2.").arg(scene_name(id, true), titled);
        }

    // The rest of the board.
    const auto one = [&](const std::string& key, const Json* old_value, const Json* new_value) {
        // Scenes have been told above, record by record.
        if (key == "scenes" || same(old_value, new_value))
            return;
        if (key == "unsorted") {
            const QString change = list_change(old_value, new_value);
            lines << (change.isEmpty() ? tr_("Unsorted reordered.") : tr_("Unsorted: %1.").arg(change));
        } else if (key == "pictures") {
            // A picture counts as relinked when its path differs. A change to its other fields
            // adds no line.
            int added = 0;
            int removed = 0;
            int relinked = 0;
            if (new_value && new_value->is_object())
                for (auto it = new_value->begin(); it != new_value->end(); ++it) {
                    const Json* was = field(old_value, it.key());
                    if (!was)
                        ++added;
                    else if (!same(field(was, "path"), field(&it.value(), "path")))
                        ++relinked;
                }
            if (old_value && old_value->is_object())
                for (auto it = old_value->begin(); it != old_value->end(); ++it)
                    removed += field(new_value, it.key()) ? 0 : 1;
            if (added)
                lines << tr_("%n picture(s) added to the board.", nullptr, added);
            if (removed)
                lines << tr_("%n picture(s) no longer on the board.", nullptr, removed);
            if (relinked)
                lines << tr_("%n picture(s) linked to another file.", nullptr, relinked);
        } else if (key == "library" && (!old_value || old_value->is_object()) && (!new_value || new_value->is_object())) {
            for (const auto& [area, change] : area_changes(old_value, new_value))
                lines << (change.isEmpty() ? tr_("Area %1 reordered.").arg(area) : tr_("Area %1: %2.").arg(area, change));
        } else if (key == "name") {
            lines << tr_("Board renamed to %1.").arg(new_value ? qs(*new_value) : QString());
        } else {
            lines << tr_("Board: %1 changed.").arg(qs(key));
        }
    };
    for (auto it = after.begin(); it != after.end(); ++it)
        one(it.key(), field(&before, it.key()), &it.value());
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            one(it.key(), &it.value(), nullptr);
    return lines;
}

namespace {

// Searches depth first and returns the record itself, so the caller can change it in place. The
// pointer is good until the list around it changes.
Json* find_scene(Json& list, const std::string& id, int depth = 0)
{
    if (!list.is_array() || depth > DEEPEST)
        return nullptr;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Json& scene = list[i];
        if (!scene.is_object())
            continue;
        if (const Json* own = field(&scene, "id"); own && own->is_string() && own->get_ref<const std::string&>() == id)
            return &scene;
        if (scene.contains("children"))
            if (Json* found = find_scene(scene["children"], id, depth + 1))
                return found;
    }
    return nullptr;
}

} // namespace

// Works on the board that merge_boards() returned and puts the chosen value where the conflict
// was. If the record or a step on the way is no longer there, the board stays as it is.
void settle_conflict(Json& board, const MergeConflict& conflict, MergeChoice choice)
{
    if (conflict.key == "parent" || !board.is_object())
        return;
    Json* record = &board;
    // An empty id leaves `record` at the board itself. Otherwise scenes are searched before
    // pictures, which is also the order in which merge_boards() names the place.
    if (!conflict.id.empty()) {
        record = board.contains("scenes") ? find_scene(board["scenes"], conflict.id) : nullptr;
        if (!record && board.contains("pictures") && board["pictures"].is_object() && board["pictures"].contains(conflict.id))
            record = &board["pictures"][conflict.id];
    }
    if (!record)
        return;
    // The loop walks to the object that holds the field and stops one step short, since the last
    // step is the field's own name.
    const QStringList path = QString::fromStdString(conflict.key).split(QLatin1Char('.'));
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        // A keyed list (the areas' tabs) is stepped into by its element's
        // key, which is all the path holds up to the field's own name.
        if (record->is_array()) {
            // An element's key may contain dots. For "tabs.my.tab.title" the list is reached at i
            // = 1, and mid(1, 2) joins "my" and "tab" back to "my.tab", leaving "title" as the
            // field.
            const std::string name = QStringList(path.mid(i, path.size() - 1 - i)).join(QLatin1Char('.')).toStdString();
            Json* element = nullptr;
            for (Json& candidate : *record)
                if (const Json* key = field(&candidate, "key"); key && *key == name)
                    element = &candidate;
            if (!element)
                return;
            record = element;
            break;
        }
        const std::string step = path[i].toStdString();
        // Missing steps are not created.
        if (!record->is_object() || !record->contains(step))
            return;
        record = &(*record)[step];
    }
    if (!record->is_object())
        return;
    // Choosing both falls back to ours when the texts were not joined. The marks are built again
    // below from the stored values, so a choice can be changed more than once.
    Json value = choice == MergeChoice::Theirs ? conflict.theirs_value : conflict.ours_value;
    if (choice == MergeChoice::Both && conflict.marked)
        value = Json(marked_text(conflict.ours_value.get_ref<const std::string&>(),
                                 conflict.theirs_value.get_ref<const std::string&>(), path.last().toStdString()));
    (*record)[path.last().toStdString()] = std::move(value);
}

QString merge_field_name(const std::string& key)
{
    return field_name(key);
}

// One choice for each conflict, in the same order. They match what the merge already put in the
// board, both texts where it marked them and ours elsewhere.
std::vector<MergeChoice> default_choices(const std::vector<MergeConflict>& conflicts)
{
    std::vector<MergeChoice> choices;
    for (const MergeConflict& conflict : conflicts)
        choices.push_back(conflict.marked ? MergeChoice::Both : MergeChoice::Ours);
    return choices;
}

// Counts the differences between two boards, 0 when they match, for nearest_base() to compare
// versions by.
std::size_t board_distance(const Json& a, const Json& b)
{
    if (!a.is_object() || !b.is_object())
        return a == b ? 0 : 1;
    std::size_t distance = 0;
    // Scenes and parts, each by its own fields and its place.
    Flat left;
    Flat right;
    flatten(field(&a, "scenes"), std::string(), left);
    flatten(field(&b, "scenes"), std::string(), right);
    const auto bare_differs = [](const Json* x, const Json* y) {
        if (same_storage(*x, *y))
            return false;
        // Looked at from both sides, so a field that just one of the records has counts as well.
        for (const Json* one : {x, y})
            for (auto it = one->begin(); it != one->end(); ++it)
                if (it.key() != "children") {
                    const Json* other = field(one == x ? y : x, it.key());
                    if (!other || !(*other == it.value()))
                        return true;
                }
        return false;
    };
    // A scene counts once however much of it differs. A part added under a scene counts twice:
    // once for the part, once for the scene whose list of parts changed.
    for (const auto& [id, record] : left.records) {
        const Json* there = right.record(id);
        if (!there || bare_differs(record, there) || *left.parent_of(id) != *right.parent_of(id)
            || *left.children_of(id) != *right.children_of(id))
            ++distance;
    }
    for (const auto& [id, record] : right.records)
        distance += left.record(id) ? 0 : 1;
    // A picture, or an id in one of the other lists, on one side only or
    // otherwise on each counts one.
    const auto members = [](const Json& x, const Json& y) {
        std::size_t apart = 0;
        for (auto it = x.begin(); it != x.end(); ++it) {
            const Json* other = field(&y, it.key());
            apart += other && *other == it.value() ? 0 : 1;
        }
        for (auto it = y.begin(); it != y.end(); ++it)
            apart += x.contains(it.key()) ? 0 : 1;
        return apart;
    };
    // [a, b, c] against [b, a, d] is 2, for c and d. [a, b] against [b, a] has no id apart but
    // another order, and counts 1.
    const auto lists = [](const Json* x, const Json* y) {
        const Ids left_ids = ids_of(x);
        const Ids right_ids = ids_of(y);
        const std::unordered_set<std::string> in_left(left_ids.begin(), left_ids.end());
        const std::unordered_set<std::string> in_right(right_ids.begin(), right_ids.end());
        std::size_t apart = 0;
        for (const std::string& id : left_ids)
            apart += in_right.count(id) ? 0 : 1;
        for (const std::string& id : right_ids)
            apart += in_left.count(id) ? 0 : 1;
        return apart == 0 && left_ids != right_ids ? 1 : apart;
    };
    for (auto it = a.begin(); it != a.end(); ++it) {
        const std::string& key = it.key();
        const Json* other = field(&b, key);
        if (key == "scenes")
            continue;
        // A member that the other board lacks counts one, whatever its size.
        if (!other)
            ++distance;
        else if (key == "pictures" && it.value().is_object() && other->is_object())
            distance += members(it.value(), *other);
        else if (key == "library" && it.value().is_object() && other->is_object()) {
            for (auto area = it.value().begin(); area != it.value().end(); ++area)
                distance += lists(&area.value(), field(other, area.key()));
            for (auto area = other->begin(); area != other->end(); ++area)
                distance += it.value().contains(area.key()) ? 0 : 1;
        } else if (id_list(&it.value()) && id_list(other))
            distance += lists(&it.value(), other);
        else if (!(it.value() == *other))
            ++distance;
    }
    for (auto it = b.begin(); it != b.end(); ++it)
        distance += it.key() == "scenes" || a.contains(it.key()) ? 0 : 1;
    return distance;
}

// Returns the fitting candidate closest to theirs, or null if none fits, which merge_boards()
// takes as a merge without a base. The result points to one of the caller's boards.
const Json* nearest_base(const std::vector<const Json*>& candidates, const Json& ours, const Json& theirs)
{
    const Json* best = nullptr;
    std::size_t best_distance = 0;
    for (const Json* candidate : candidates) {
        if (!candidate || !base_fits(*candidate, ours, theirs))
            continue;
        const std::size_t distance = board_distance(*candidate, theirs);
        // On equal distance the earlier candidate stays, so the order of the list matters.
        if (!best || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

// Names what `after` no longer has: a line for each scene, parts included, and one count for the
// pictures. An empty list means that no scene or picture record was lost.
QStringList removed_records(const Json& before, const Json& after)
{
    QStringList lines;
    Flat old_flat;
    Flat new_flat;
    flatten(field(&before, "scenes"), std::string(), old_flat);
    flatten(field(&after, "scenes"), std::string(), new_flat);
    const auto labels = labels_of(field(&before, "scenes"));
    for (const std::string& id : old_flat.order)
        if (!new_flat.record(id)) {
            const auto label = labels.find(id);
            const QString titled = title_in_brackets(old_flat.record(id));
            lines << (label == labels.end() ? tr_("a scene") : tr_("Scene %1").arg(label->second)) + titled;
        }
    int pictures = 0;
    const Json* old_registry = field(&before, "pictures");
    const Json* new_registry = field(&after, "pictures");
    if (old_registry && old_registry->is_object())
        for (auto it = old_registry->begin(); it != old_registry->end(); ++it)
            pictures += field(new_registry, it.key()) ? 0 : 1;
    if (pictures > 0)
        lines << tr_("%n picture(s)", nullptr, pictures);
    return lines;
}

namespace {

// Takes the scenes named in `ids` out of a scene list, their parts with them.
void drop_scenes(Json& list, const std::unordered_set<std::string>& ids, int depth = 0)
{
    if (!list.is_array() || depth > DEEPEST)
        return;
    // The list is built anew and swapped in at the end, so no position shifts while it is being
    // read.
    Json kept = Json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json* id = field(&list[i], "id");
        if (id && id->is_string() && ids.count(id->get_ref<const std::string&>()))
            continue;
        Json scene = list[i];
        if (scene.is_object() && scene.contains("children"))
            drop_scenes(scene["children"], ids, depth + 1);
        kept.push_back(std::move(scene));
    }
    list = std::move(kept);
}

// Takes the picture ids in `ids` out of every list and main picture.
void drop_picture_ids(Json& node, const std::unordered_set<std::string>& ids, int depth = 0)
{
    if (depth > DEEPEST * 2)
        return;
    if (node.is_array()) {
        Json kept = Json::array();
        for (std::size_t i = 0; i < node.size(); ++i) {
            if (node[i].is_string() && ids.count(node[i].get_ref<const std::string&>()))
                continue;
            Json element = node[i];
            drop_picture_ids(element, ids, depth + 1);
            kept.push_back(std::move(element));
        }
        node = std::move(kept);
    } else if (node.is_object()) {
        // Erasing while the loop runs would upset its iterator, so the keys are noted and removed
        // afterwards.
        std::vector<std::string> mains;
        for (auto it = node.begin(); it != node.end(); ++it) {
            // The registry at the top of a board is left out, because base_keeping() has already
            // removed its entries by id.
            if (it.key() == "pictures" && depth == 0)
                continue;
            if (it.key() == "main" && it.value().is_string() && ids.count(it.value().get_ref<const std::string&>()))
                mains.push_back(it.key());
            else
                drop_picture_ids(it.value(), ids, depth + 1);
        }
        for (const std::string& key : mains)
            node.erase(key);
    }
}

} // namespace

// Returns the base without the scenes and pictures that `before` had and `merged` lacks. If a
// later merge uses this base and a side still has such a record, it counts as newly added and
// stays; with the record still in the base, its absence on the other side would count as a
// deletion.
Json base_keeping(const Json& base, const Json& before, const Json& merged)
{
    Json out = base;
    if (!out.is_object())
        return out;
    Flat old_flat;
    Flat new_flat;
    flatten(field(&before, "scenes"), std::string(), old_flat);
    flatten(field(&merged, "scenes"), std::string(), new_flat);
    std::unordered_set<std::string> scenes;
    // Compared by id over the whole tree, so a scene that only moved to another parent is not
    // among them.
    for (const std::string& id : old_flat.order)
        if (!new_flat.record(id))
            scenes.insert(id);
    if (!scenes.empty() && out.contains("scenes"))
        drop_scenes(out["scenes"], scenes);
    std::unordered_set<std::string> pictures;
    const Json* old_registry = field(&before, "pictures");
    const Json* new_registry = field(&merged, "pictures");
    if (old_registry && old_registry->is_object())
        for (auto it = old_registry->begin(); it != old_registry->end(); ++it)
            if (!field(new_registry, it.key()))
                pictures.insert(it.key());
    // The record and the references to it go together, so the base lists no picture that it does
    // not have.
    if (!pictures.empty()) {
        if (out.contains("pictures") && out["pictures"].is_object())
            for (const std::string& id : pictures)
                out["pictures"].erase(id);
        drop_picture_ids(out, pictures);
    }
    return out;
}
