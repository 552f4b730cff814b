// The document type's out-of-line parts: copying, freeing, comparing, and the
// only place of the model that reads and writes JSON text. No other file of
// the model or the window includes the JSON libraries (the prompt reader has
// its own use of nlohmann's), and this one uses only their public interfaces:
// RapidJSON's event (SAX) reader, which hands numbers over as their text, for
// the common case; nlohmann's event parser for every text RapidJSON refuses or
// might read differently, so that errors and rare forms read as they always
// have; and nlohmann's writer for floating-point numbers.

#include "model/json.h"

#include <QByteArrayView>

#include <nlohmann/json.hpp>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// ---- Values ----------------------------------------------------------------

Json::Json(value_t t) : type_(t)
{
    switch (t) {
    case value_t::object: v_.o = new object_t(); break;
    case value_t::array: v_.a = new array_t(); break;
    case value_t::string:
    case value_t::number_text: v_.s = new Text(std::string()); break;
    default: break;
    }
}

namespace {

bool is_pair(const Json& element)
{
    return element.is_array() && element.size() == 2 && element[0].is_string();
}

} // namespace

Json::Json(std::initializer_list<Json> init)
{
    if (init.size() > 0 && std::all_of(init.begin(), init.end(), is_pair))
        *this = object(init);
    else
        *this = array(init);
}

Json Json::object(std::initializer_list<Json> pairs)
{
    Json out = object();
    for (const Json& pair : pairs) {
        if (!is_pair(pair))
            throw std::domain_error("an object is made of [key, value] pairs");
        // The first of a repeated key stays, as in a JSON library.
        out.v_.o->emplace(pair[0].get_ref<const std::string&>(), Json(pair[1]));
    }
    return out;
}

Json Json::array(std::initializer_list<Json> elements)
{
    Json out = array();
    out.v_.a->assign(elements.begin(), elements.end());
    return out;
}

Json::Json(const Json& other) : type_(other.type_)
{
    switch (type_) {
    case value_t::object: v_.o = new object_t(*other.v_.o); break; // shares the members
    case value_t::array: v_.a = new array_t(*other.v_.a); break;
    case value_t::string:
    case value_t::number_text:
        v_.s = other.v_.s;
        v_.s->refs.fetch_add(1, std::memory_order_relaxed);
        break;
    default: v_ = other.v_;
    }
}

// Frees a tree of any depth without recursion: lists and objects nested in it
// are moved out onto a stack of our own and emptied one at a time. A list or
// object whose storage is shared with a copy only lets go of its share: its
// elements belong to that copy too.
void Json::_free() noexcept
{
    std::vector<Json> stack;
    const auto take_nested = [&stack](Json& value) {
        if (value.type_ == value_t::array && value.v_.a->unshared()) {
            for (Json& element : *value.v_.a)
                if (element.is_structured())
                    stack.push_back(std::move(element));
        } else if (value.type_ == value_t::object && value.v_.o->unshared()) {
            for (auto& member : *value.v_.o)
                if (member.second.is_structured())
                    stack.push_back(std::move(member.second));
        }
    };
    take_nested(*this);
    while (!stack.empty()) {
        Json current(std::move(stack.back()));
        stack.pop_back();
        take_nested(current);
        // `current` now holds no nested list or object of its own: freeing it
        // goes no deeper.
    }
    switch (type_) {
    case value_t::object: delete v_.o; break;
    case value_t::array: delete v_.a; break;
    case value_t::string:
    case value_t::number_text: _let_go(v_.s); break;
    default: break;
    }
    type_ = value_t::null;
    v_ = {};
}

void Json::_wrong_type(const char* wanted)
{
    throw std::domain_error(std::string("the value is not ") + wanted);
}

// ---- Access ----------------------------------------------------------------

Json& Json::operator[](size_type index)
{
    array_t& elements = _array_w();
    if (index >= elements.size())
        elements.resize(index + 1);
    return elements[index];
}

const Json& Json::operator[](const std::string& key) const
{
    static const Json none;
    if (type_ != value_t::object)
        _wrong_type("object");
    // Through a const view: the stored pointer is not const, and the changing
    // begin() would take storage of its own, a write from a reader.
    const object_t& members = *v_.o;
    const auto pos = members.position(key);
    return pos == object_t::npos ? none : (members.begin() + static_cast<difference_type>(pos))->second;
}

const Json& Json::operator[](size_type index) const
{
    return at(index);
}

Json& Json::at(const std::string& key)
{
    if (type_ != value_t::object)
        _wrong_type("object");
    return v_.o->at(key);
}

const Json& Json::at(const std::string& key) const
{
    if (type_ != value_t::object)
        _wrong_type("object");
    return static_cast<const object_t*>(v_.o)->at(key);
}

Json& Json::at(size_type index)
{
    if (type_ != value_t::array)
        _wrong_type("array");
    return v_.a->at(index);
}

const Json& Json::at(size_type index) const
{
    if (type_ != value_t::array)
        _wrong_type("array");
    return static_cast<const array_t*>(v_.a)->at(index);
}

Json Json::value(const std::string& key, const Json& fallback) const
{
    if (type_ != value_t::object)
        _wrong_type("object");
    const auto found = find(key);
    return found == end() ? fallback : *found;
}

Json::iterator Json::_first()
{
    if (empty())
        throw std::out_of_range("an empty value has no first element");
    return begin();
}

Json::iterator Json::_last()
{
    if (empty())
        throw std::out_of_range("an empty value has no last element");
    return std::prev(end());
}

Json::size_type Json::erase(const std::string& key)
{
    if (type_ != value_t::object)
        _wrong_type("object");
    return v_.o->erase(key);
}

void Json::erase(size_type index)
{
    if (type_ != value_t::array)
        _wrong_type("array");
    if (index >= v_.a->size())
        throw std::out_of_range("no element at this position");
    v_.a->erase(v_.a->begin() + static_cast<difference_type>(index));
}

Json::iterator Json::erase(iterator pos)
{
    if (pos.owner_ != this || !is_structured())
        throw std::domain_error("erase takes an iterator of the list or object itself");
    iterator out = begin();
    if (type_ == value_t::object)
        out.member_ = v_.o->erase(pos.member_);
    else
        out.element_ = v_.a->erase(pos.element_);
    return out;
}

void Json::clear() noexcept
{
    switch (type_) {
    case value_t::object: v_.o->clear(); break;
    case value_t::array: {
        // Through a swap, so that a deep list is freed without recursion.
        Json gone = array();
        std::swap(v_.a, gone.v_.a);
        break;
    }
    case value_t::string:
        if (v_.s->refs.load(std::memory_order_acquire) == 1) {
            v_.s->value.clear();
        } else {
            _let_go(v_.s);
            v_.s = new Text(std::string());
        }
        break;
    case value_t::boolean: v_.b = false; break;
    case value_t::number_integer: v_.i = 0; break;
    case value_t::number_unsigned: v_.u = 0; break;
    case value_t::number_float: v_.d = 0.0; break;
    default: break;
    }
}

bool operator==(const Json& a, const Json& b) noexcept
{
    using T = Json::value_t;
    if (a.type_ == b.type_) {
        switch (a.type_) {
        case T::null: return true;
        case T::object: return *a.v_.o == *b.v_.o;
        case T::array: return *a.v_.a == *b.v_.a;
        case T::string:
        case T::number_text: return a.v_.s == b.v_.s || a.v_.s->value == b.v_.s->value;
        case T::boolean: return a.v_.b == b.v_.b;
        case T::number_integer: return a.v_.i == b.v_.i;
        case T::number_unsigned: return a.v_.u == b.v_.u;
        case T::number_float: return a.v_.d == b.v_.d;
        }
        return false;
    }
    // Numbers of different kinds compare by value, as in a JSON library.
    const auto as_double = [](const Json& x) {
        return x.type_ == T::number_integer ? static_cast<double>(x.v_.i)
                                            : x.type_ == T::number_unsigned ? static_cast<double>(x.v_.u) : x.v_.d;
    };
    if (!a.is_number() || !b.is_number())
        return false;
    if (a.type_ == T::number_float || b.type_ == T::number_float)
        return as_double(a) == as_double(b);
    // One signed, one unsigned.
    const std::int64_t x = a.type_ == T::number_integer ? a.v_.i : static_cast<std::int64_t>(a.v_.u);
    const std::int64_t y = b.type_ == T::number_integer ? b.v_.i : static_cast<std::int64_t>(b.v_.u);
    return x == y;
}

// ---- Reading ---------------------------------------------------------------

namespace {

std::string parser_message(const char* what)
{
    // The library prefixes its messages with "[json.exception.parse_error.101] ".
    std::string text = what;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("] ");
        if (close != std::string::npos && close > 0)
            text.erase(0, close + 2);
    }
    return text;
}

// Whether writing the double back would not give the number the text meant.
bool double_loses(double value, std::string_view raw)
{
    if (raw.find_first_of(".eE") == std::string_view::npos)
        return true; // integer syntax that did not fit 64 bits
    int significant = 0;
    bool nonzero = false;
    for (const char c : raw) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '1' && c <= '9')
            nonzero = true;
        if (c >= '0' && c <= '9' && nonzero)
            ++significant;
    }
    return significant > 17 || (value == 0.0 && nonzero);
}

// Calls visit(first, last, ordinal) for each number of the text, outside its
// strings, in order; ordinal is its position among all numbers.
template <class Visit>
void each_number(const char* begin, const char* end, Visit&& visit)
{
    std::size_t ordinal = 0;
    for (const char* p = begin; p < end;) {
        const char c = *p;
        if (c == '"') {
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\')
                    ++p;
            ++p;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const char* start = p;
            while (p < end && (*p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E' || (*p >= '0' && *p <= '9')))
                ++p;
            visit(start, p, ordinal++);
        } else {
            ++p;
        }
    }
}

// The positions, among all numbers of the text in order, of those written as
// "-0": the parser hands them over as a plain 0. A text without "-0" in it is
// not scanned.
std::vector<std::size_t> negative_zeros(const char* begin, const char* end)
{
    std::vector<std::size_t> out;
    if (std::string_view(begin, static_cast<std::size_t>(end - begin)).find("-0") == std::string_view::npos)
        return out;
    each_number(begin, end, [&out](const char* first, const char* last, std::size_t ordinal) {
        if (last - first == 2 && first[0] == '-' && first[1] == '0')
            out.push_back(ordinal);
    });
    return out;
}

// A number beyond the range of a double (1e400): the parser stops at it, but
// the number is as much a part of the document as 1e-400, which keeps its
// text. Such numbers are found in the text, each taken out for a 0 that the
// parser accepts, and put back as text in their place.
struct NumberOverflow
{
};

struct Overflowing
{
    std::size_t ordinal;
    std::string text;
};

// The numbers of the text that a double cannot hold, by their position among
// all numbers; `patched` is the text with each of them written as 0.
std::vector<Overflowing> overflowing_numbers(const char* begin, const char* end, std::string& patched)
{
    std::vector<Overflowing> out;
    patched.clear();
    patched.reserve(static_cast<std::size_t>(end - begin));
    const char* copied = begin;
    each_number(begin, end, [&](const char* first, const char* last, std::size_t ordinal) {
        std::string token(first, last);
        if (!std::isinf(std::strtod(token.c_str(), nullptr)))
            return;
        patched.append(copied, first);
        patched.push_back('0');
        copied = last;
        out.push_back({ordinal, std::move(token)});
    });
    patched.append(copied, end);
    return out;
}

// Builds the document from the parser's events: values go into the document's
// own types as they arrive, documents nested too deeply are refused, and
// numbers a double would change keep their text.
class DocumentBuilder final : public nlohmann::json_sax<nlohmann::json>
{
public:
    DocumentBuilder(Json& root, std::vector<std::size_t> negative_zeros, std::vector<std::string>* doubled,
                    const Json* like)
        : root_(root), like_(like), negative_zeros_(std::move(negative_zeros)), doubled_(doubled)
    {
    }
    // The second reading, with the numbers beyond a double set apart.
    DocumentBuilder(Json& root, std::vector<std::size_t> negative_zeros, std::vector<std::string>* doubled,
                    const Json* like, std::vector<Overflowing> overflowing)
        : root_(root), like_(like), negative_zeros_(std::move(negative_zeros)), doubled_(doubled), retried_(true),
          overflowing_(std::move(overflowing))
    {
    }

    bool null() override
    {
        _put(Json(nullptr));
        return true;
    }
    bool boolean(bool value) override
    {
        _put(Json(value));
        return true;
    }
    bool number_integer(number_integer_t value) override
    {
        if (_put_overflowing())
            return true;
        if (value == 0 && next_zero_ < negative_zeros_.size() && negative_zeros_[next_zero_] == numbers_) {
            ++next_zero_;
            _put(Json::number_text("-0"));
        } else {
            _put(Json(value));
        }
        ++numbers_;
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (_put_overflowing())
            return true;
        _put(Json(value));
        ++numbers_;
        return true;
    }
    bool number_float(number_float_t value, const string_t& raw) override
    {
        if (_put_overflowing())
            return true;
        _put(double_loses(value, raw) ? Json::number_text(raw) : Json(value));
        ++numbers_;
        return true;
    }
    bool string(string_t& value) override
    {
        _put(Json(std::move(value)));
        return true;
    }
    bool binary(binary_t&) override
    {
        // JSON text holds no binary values; only the library's binary formats
        // produce this event, and they are never read here.
        return false;
    }
    bool start_object(std::size_t) override
    {
        _enter(Json::object());
        return true;
    }
    bool key(string_t& name) override
    {
        // A key given twice keeps its first place and its last value, as the
        // library's own builder does; the first value is noted as lost.
        Json& into = *open_.back();
        const std::size_t before = into.size();
        next_like_ = nullptr;
        if (const Json* outer = likes_.back(); outer && outer->is_object())
            if (const auto it = outer->find(name); it != outer->end())
                next_like_ = &*it;
        if (doubled_ && doubled_->size() < 100) {
            slot_ = &into[name];
            if (into.size() == before)
                doubled_->push_back(name);
        } else {
            slot_ = &into[std::move(name)];
        }
        return true;
    }
    bool end_object() override
    {
        _leave();
        return true;
    }
    bool start_array(std::size_t) override
    {
        _enter(Json::array());
        return true;
    }
    bool end_array() override
    {
        _leave();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) override
    {
        // 406: a number out of the range of a double.
        if (error.id == 406 && !retried_)
            throw NumberOverflow();
        throw JsonParseError(parser_message(error.what()));
    }
    // A number already turned into the document's own value.
    void number(Json&& value)
    {
        _put(std::move(value));
        ++numbers_;
    }

private:
    // The number at this position was beyond a double: it goes in as its text.
    bool _put_overflowing()
    {
        if (next_overflow_ >= overflowing_.size() || overflowing_[next_overflow_].ordinal != numbers_)
            return false;
        _put(Json::number_text(overflowing_[next_overflow_].text));
        ++next_overflow_;
        ++numbers_;
        return true;
    }

    Json* _put(Json&& value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& into = *open_.back();
        if (into.is_array())
            return &into.emplace_back(std::move(value));
        *slot_ = std::move(value);
        return slot_;
    }
    void _enter(Json&& container)
    {
        if (open_.size() >= static_cast<std::size_t>(MAX_NESTING))
            throw JsonParseError("the file is nested more than " + std::to_string(MAX_NESTING) + " levels deep");
        // Where the same place is in `like`: a member found by its key, an
        // element by its position.
        const Json* like = like_;
        if (!open_.empty()) {
            const Json& into = *open_.back();
            const Json* outer = likes_.back();
            like = !into.is_array() ? next_like_
                   : outer && outer->is_array() && into.size() < outer->size() ? &(*outer)[into.size()]
                                                                               : nullptr;
        }
        Json* opened = _put(std::move(container));
        // An object takes room for as many members as the last one finished
        // at its depth: records in a list are much alike, and growing each
        // member list from nothing costs a board's reading several
        // reallocations per record.
        if (auto* members = opened->get_ptr<Json::object_t*>(); members && open_.size() < object_sizes_.size())
            members->reserve(object_sizes_[open_.size()]);
        open_.push_back(opened);
        likes_.push_back(like);
    }
    // A finished object or list equal to its place in `like` becomes a share
    // of it; its own storage is freed at once, before the next one is read.
    void _leave()
    {
        Json& done = *open_.back();
        if (done.is_object()) {
            const std::size_t depth = open_.size() - 1;
            if (object_sizes_.size() <= depth)
                object_sizes_.resize(depth + 1);
            object_sizes_[depth] = std::min<std::size_t>(done.size(), 64);
        }
        if (const Json* like = likes_.back(); like && like->type() == done.type() && done == *like)
            done = *like;
        open_.pop_back();
        likes_.pop_back();
    }

    Json& root_;
    const Json* like_;
    std::vector<Json*> open_;
    // Beside each open container, the same place in `like_`, or null.
    std::vector<const Json*> likes_;
    const Json* next_like_ = nullptr;
    Json* slot_ = nullptr;
    // By depth, the member count of the last object finished there.
    std::vector<std::size_t> object_sizes_;
    std::vector<std::size_t> negative_zeros_;
    std::size_t next_zero_ = 0;
    std::size_t numbers_ = 0;
    std::vector<std::string>* doubled_;
    bool retried_ = false;
    std::vector<Overflowing> overflowing_;
    std::size_t next_overflow_ = 0;
};

// A number's text as the document keeps it, by the same rules as the events
// of nlohmann's parser give (see DocumentBuilder): an integer is signed when
// written with a minus and unsigned otherwise; "-0", an integer beyond 64
// bits, a number beyond the range of a double and one a double would change
// keep their text.
Json number_from_text(std::string_view raw)
{
    const char* first = raw.data();
    const char* last = first + raw.size();
    if (raw.find_first_of(".eE") == std::string_view::npos) {
        if (raw == "-0")
            return Json::number_text("-0");
        if (raw.front() == '-') {
            std::int64_t value = 0;
            if (const auto [end, error] = std::from_chars(first, last, value); error == std::errc() && end == last)
                return Json(value);
        } else {
            std::uint64_t value = 0;
            if (const auto [end, error] = std::from_chars(first, last, value); error == std::errc() && end == last)
                return Json(value);
        }
        return Json::number_text(std::string(raw));
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range)
        return Json::number_text(std::string(raw));
    if (error != std::errc() || end != last)
        throw std::logic_error("the reader handed over a number that is none");
    return double_loses(value, raw) ? Json::number_text(std::string(raw)) : Json(value);
}

// RapidJSON's events, passed on to the same builder. Numbers come as their
// text (kParseNumbersAsStringsFlag), so nothing is lost to a double on the way.
class FastEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FastEvents>
{
public:
    explicit FastEvents(DocumentBuilder& builder) : builder_(builder) {}

    bool Null() { return builder_.null(); }
    bool Bool(bool value) { return builder_.boolean(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        builder_.number(number_from_text(std::string_view(text, length)));
        return true;
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        std::string value(text, length);
        return builder_.string(value);
    }
    bool StartObject() { return builder_.start_object(0); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        std::string name(text, length);
        return builder_.key(name);
    }
    bool EndObject(rapidjson::SizeType) { return builder_.end_object(); }
    bool StartArray() { return builder_.start_array(0); }
    bool EndArray(rapidjson::SizeType) { return builder_.end_array(); }
    // With numbers handed over as text, these never come.
    bool Default() { throw std::logic_error("the reader handed over a number as a value"); }

private:
    DocumentBuilder& builder_;
};

// Whether RapidJSON reads the text exactly as nlohmann's parser would, as far
// as a quick look tells: it takes a \u escape of a lone low surrogate that
// nlohmann's parser refuses. Texts with one (or with a pair of surrogates,
// which the look does not tell apart) go to nlohmann's parser alone. Both
// take a NUL byte outside a string for the end of the text.
bool fast_reader_fits(std::string_view text)
{
    for (std::size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 2)) {
        if (at + 3 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D')) {
            const char c = text[at + 3];
            if ((c >= 'c' && c <= 'f') || (c >= 'C' && c <= 'F'))
                return false;
        }
    }
    return true;
}

// Reads the text with RapidJSON into `value`. False when RapidJSON refuses
// it, with `value` and `doubled` left to be read again from the start.
bool read_fast(const char* begin, const char* end, Json& value, std::vector<std::string>* doubled, const Json* like)
{
    if (!fast_reader_fits(std::string_view(begin, static_cast<std::size_t>(end - begin))))
        return false;
    // UTF-8 is checked for the whole text at once, far faster than the
    // reader's check character by character. Outside strings JSON allows
    // ASCII only, so a text that reads is valid throughout; one that is not
    // goes to nlohmann's parser for its reason.
    if (!QByteArrayView(begin, end - begin).isValidUtf8())
        return false;
    DocumentBuilder builder(value, {}, doubled, like);
    FastEvents events(builder);
    rapidjson::MemoryStream stream(begin, static_cast<std::size_t>(end - begin));
    rapidjson::Reader reader;
    constexpr unsigned FLAGS = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    if (!reader.Parse<FLAGS>(stream, events).IsError())
        return true;
    value = Json();
    if (doubled)
        doubled->clear();
    return false;
}

} // namespace

Json Json::parse(const char* begin, const char* end, std::vector<std::string>* doubled, const Json* like)
{
    Json value;
    if (read_fast(begin, end, value, doubled, like))
        return value;
    try {
        try {
            DocumentBuilder builder(value, negative_zeros(begin, end), doubled, like);
            nlohmann::json::sax_parse(begin, end, &builder);
        } catch (const NumberOverflow&) {
            // Rare, so the text is scanned for such numbers only once one was
            // met, and read again with them set apart.
            std::string patched;
            std::vector<Overflowing> overflowing = overflowing_numbers(begin, end, patched);
            value = Json();
            if (doubled)
                doubled->clear();
            DocumentBuilder builder(value, negative_zeros(begin, end), doubled, like, std::move(overflowing));
            nlohmann::json::sax_parse(patched.data(), patched.data() + patched.size(), &builder);
        }
    } catch (const nlohmann::json::exception& error) {
        // Every other way the parser refuses a text (a number out of range,
        // say) is just as much a text that is not a document.
        throw JsonParseError(parser_message(error.what()));
    }
    return value;
}

// ---- Writing ---------------------------------------------------------------

namespace {

// Appends to a byte buffer that grows by doubling; cheaper per call than
// std::string's own appends, which matters at millions of small pieces.
class Out
{
public:
    explicit Out(std::size_t expected) { buffer_.resize(std::max<std::size_t>(expected, 4096)); }

    void put(char c)
    {
        _room(1);
        buffer_[size_++] = c;
    }
    void put(const char* text, std::size_t n)
    {
        _room(n);
        std::memcpy(buffer_.data() + size_, text, n);
        size_ += n;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void spaces(std::size_t n)
    {
        _room(n);
        std::memset(buffer_.data() + size_, ' ', n);
        size_ += n;
    }
    std::size_t size() const { return size_; }
    std::string& buffer() { return buffer_; }
    std::string take()
    {
        buffer_.resize(size_);
        return std::move(buffer_);
    }

private:
    void _room(std::size_t n)
    {
        if (size_ + n > buffer_.size())
            buffer_.resize(std::max(buffer_.size() * 2, size_ + n));
    }

    std::string buffer_;
    std::size_t size_ = 0;
};

void write_string(const std::string& text, Out& out)
{
    out.put('"');
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t plain = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.put(data + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out.put("\\\"", 2); break;
        case '\\': out.put("\\\\", 2); break;
        case '\b': out.put("\\b", 2); break;
        case '\f': out.put("\\f", 2); break;
        case '\n': out.put("\\n", 2); break;
        case '\r': out.put("\\r", 2); break;
        case '\t': out.put("\\t", 2); break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out.put(escaped, 6);
        }
        }
    }
    out.put(data + plain, n - plain);
    out.put('"');
}

} // namespace

// Writes a value in the layout of the JSON library's own writer (compact, or
// with an indent and characters outside ASCII as they are), in one pass into a
// buffer reserved up front, which the library's writer cannot do.
//
// Floating-point numbers are the one thing written by the library: its
// shortest form comes from its own algorithm, which for about one double in
// five hundred gives other digits than std::to_chars (a longer form, or
// another of two equally short ones), and board files must keep the bytes they
// have always had. Calling the library for each number costs a microsecond,
// so the writer leaves a gap for each and fills them all from one call at the
// end.
class JsonWriter
{
public:
    JsonWriter(int indent, std::size_t expected) : out_(expected), indent_(indent) {}

    // Walks the tree with a stack of its own rather than by recursion: a
    // document nested thousands of levels deep is written on any thread's
    // stack, sanitizer builds included.
    void write(const Json& root)
    {
        struct Open
        {
            const Json* container;
            std::size_t next;
        };
        std::vector<Open> open;
        if (enter(root))
            open.push_back({&root, 0});
        while (!open.empty()) {
            const Json& container = *open.back().container;
            const std::size_t at = open.back().next;
            const bool object = container.type_ == Json::value_t::object;
            const std::size_t size = object ? container.v_.o->size() : container.v_.a->size();
            if (at == size) {
                open.pop_back();
                _line(open.size());
                out_.put(object ? '}' : ']');
                continue;
            }
            ++open.back().next;
            if (at > 0)
                out_.put(',');
            _line(open.size());
            const Json* value;
            if (object) {
                const auto& member = *(static_cast<const Json::object_t*>(container.v_.o)->begin()
                                       + static_cast<std::ptrdiff_t>(at));
                write_string(member.first, out_);
                if (indent_ >= 0)
                    out_.put(": ", 2);
                else
                    out_.put(':');
                value = &member.second;
            } else {
                value = &std::as_const(*container.v_.a)[at];
            }
            if (enter(*value))
                open.push_back({value, 0});
        }
    }

    // Writes a primitive or an empty list or object whole, or the opening
    // bracket of one with members; true in that last case.
    bool enter(const Json& value)
    {
        using T = Json::value_t;
        switch (value.type_) {
        case T::object:
            if (value.v_.o->empty()) {
                out_.put("{}", 2);
                return false;
            }
            out_.put('{');
            return true;
        case T::array:
            if (value.v_.a->empty()) {
                out_.put("[]", 2);
                return false;
            }
            out_.put('[');
            return true;
        case T::string:
            write_string(value.v_.s->value, out_);
            return false;
        case T::number_text:
            out_.put(value.v_.s->value.data(), value.v_.s->value.size());
            return false;
        case T::null:
            out_.put("null", 4);
            return false;
        case T::boolean:
            if (value.v_.b)
                out_.put("true", 4);
            else
                out_.put("false", 5);
            return false;
        case T::number_integer:
            _integer(value.v_.i);
            return false;
        case T::number_unsigned:
            _integer(value.v_.u);
            return false;
        case T::number_float:
            if (!std::isfinite(value.v_.d)) {
                out_.put("null", 4);
                return false;
            }
            gaps_.push_back(out_.size());
            doubles_.push_back(value.v_.d);
            return false;
        }
        return false;
    }

    std::string finish()
    {
        if (doubles_.empty())
            return out_.take();
        // The library writes the numbers as a list: "[a,b,c]". Its numbers
        // hold no comma or bracket.
        const std::string numbers = nlohmann::json(std::move(doubles_)).dump();
        std::vector<std::pair<const char*, std::size_t>> texts;
        texts.reserve(gaps_.size());
        std::size_t grown = 0;
        for (const char* p = numbers.data() + 1; texts.size() < gaps_.size();) {
            const char* stop = p;
            while (*stop != ',' && *stop != ']')
                ++stop;
            texts.emplace_back(p, static_cast<std::size_t>(stop - p));
            grown += static_cast<std::size_t>(stop - p);
            p = stop + 1;
        }
        // Fills the gaps in place, from the last one back, moving each stretch
        // of text once.
        const std::size_t size = out_.size();
        std::string text = out_.take();
        text.resize(size + grown);
        std::size_t tail_end = size; // end of the stretch still to move
        std::size_t shift = grown;
        for (std::size_t i = gaps_.size(); i-- > 0;) {
            const std::size_t gap = gaps_[i];
            std::memmove(text.data() + gap + shift, text.data() + gap, tail_end - gap);
            shift -= texts[i].second;
            std::memcpy(text.data() + gap + shift, texts[i].first, texts[i].second);
            tail_end = gap;
        }
        return text;
    }

private:
    void _line(std::size_t depth)
    {
        if (indent_ < 0)
            return;
        out_.put('\n');
        out_.spaces(depth * static_cast<std::size_t>(indent_));
    }
    template <class I>
    void _integer(I value)
    {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.put(digits, static_cast<std::size_t>(end - digits));
    }

    Out out_;
    int indent_;
    std::vector<std::size_t> gaps_;
    std::vector<double> doubles_;
};

std::string Json::dump(int indent, std::size_t expected) const
{
    JsonWriter writer(indent, expected);
    writer.write(*this);
    return writer.finish();
}

void give_back_memory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void share_one_memory_pool()
{
#ifdef __GLIBC__
    // A setting of the user's own stands.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 1);
#endif
}
