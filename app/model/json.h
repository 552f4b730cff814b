#pragma once

// The board document: a JSON value tree of the program's own type, Json.
//
// Why our own type: the document needs two things that JSON libraries do not
// give through their public interfaces. Snapshots: an undo snapshot is a copy of
// the whole document, and copying a large board member by member takes longer
// than a frame, so objects are copy-on-write (IndexedMap below) and a snapshot
// shares every object until one side changes it. Depth: a file may nest
// thousands of levels, and freeing such a tree must not recurse once per level.
// Holding both in a library's value type meant reaching into its private
// members, which move between releases. The JSON library (nlohmann) is used in
// json.cpp only, through its public interface: its event parser reads text,
// and its writer gives the digits of floating-point numbers. Nothing else
// includes it, so its templates are compiled once.
//
// Objects: keep their key order, so a file is written back in the order it was
// read. Speed: the picture registry of a large board holds thousands of keys, so
// objects from INDEX_FROM keys on get a hash index (a table of positions),
// built lazily on the first look-up. Sharing: a copy of an object or a list shares the members (and the
// index) or elements of the original until one of them is changed through a
// changing operation. Strings and numbers are copied as they are.
//
// What keeps snapshots intact is kept by the types (the rule and its reasons
// are in ARCHITECTURE.md, "The document and its sharing rule"): any non-const
// access to an object or a list (operator[], find, begin and its iterators)
// unshares it first, so whatever may write never reaches storage that a snapshot shares,
// and reading goes through const references, which never copy.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

template <class Key, class T>
class IndexedMap
{
public:
    using key_type = Key;
    using mapped_type = T;
    using Container = std::vector<std::pair<const Key, T>>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using value_type = typename Container::value_type;

    // Below this size a linear scan beats hashing.
    static constexpr size_type INDEX_FROM = 16;

    IndexedMap() noexcept = default;
    IndexedMap(const IndexedMap& other) noexcept = default;
    IndexedMap(IndexedMap&& other) noexcept = default;
    IndexedMap& operator=(const IndexedMap& other) noexcept = default;
    IndexedMap& operator=(IndexedMap&& other) noexcept = default;
    ~IndexedMap() = default;

    // Non-const access unshares first, as Qt's containers do: an iterator
    // that may write never points into storage a snapshot shares. Reading
    // through a const object never copies.
    iterator begin() { _own(); return impl_->items.begin(); }
    iterator end() { _own(); return impl_->items.end(); }
    const_iterator begin() const noexcept { return _view().begin(); }
    const_iterator end() const noexcept { return _view().end(); }
    const_iterator cbegin() const noexcept { return _view().cbegin(); }
    const_iterator cend() const noexcept { return _view().cend(); }
    size_type size() const noexcept { return _view().size(); }
    bool empty() const noexcept { return _view().empty(); }
    size_type max_size() const noexcept { return _view().max_size(); }

    iterator find(const key_type& key)
    {
        _own();
        const auto pos = _position(key);
        return pos == npos ? end() : begin() + static_cast<difference_type>(pos);
    }
    const_iterator find(const key_type& key) const
    {
        const auto pos = _position(key);
        return pos == npos ? end() : begin() + static_cast<difference_type>(pos);
    }
    size_type count(const key_type& key) const { return _position(key) == npos ? 0 : 1; }
    // The member's place in key order, or npos. A key that is only looked
    // up need not be made a key_type first.
    size_type position(const key_type& key) const { return _position(key); }
    size_type position(std::string_view key) const { return _position(key); }
    // The value at a place position gave.
    const T& value_at(size_type pos) const { return _view()[pos].second; }

    const T& at(const key_type& key) const
    {
        const auto pos = _position(key);
        if (pos == npos)
            throw std::out_of_range("key not found");
        return _view()[pos].second;
    }
    const T& operator[](const key_type& key) const { return at(key); }

    // Changing. Each of these first takes storage of its own.
    T& at(const key_type& key)
    {
        _own();
        const auto pos = _position(key);
        if (pos == npos)
            throw std::out_of_range("key not found");
        return impl_->items[pos].second;
    }
    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    // The same, taking over the key when it is new (reading a file adds every
    // key this way).
    T& operator[](key_type&& key)
    {
        _own();
        const auto pos = _position(key);
        if (pos != npos)
            return impl_->items[pos].second;
        impl_->items.emplace_back(std::move(key), T{});
        _indexed_back();
        return impl_->items.back().second;
    }

    std::pair<iterator, bool> emplace(const key_type& key, T&& t)
    {
        _own();
        const auto pos = _position(key);
        if (pos != npos)
            return {begin() + static_cast<difference_type>(pos), false};
        impl_->items.emplace_back(key, std::forward<T>(t));
        _indexed_back();
        return {std::prev(end()), true};
    }
    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value)
    {
        _own();
        const auto pos = _position(value.first);
        if (pos != npos)
            return {begin() + static_cast<difference_type>(pos), false};
        impl_->items.push_back(value);
        _indexed_back();
        return {std::prev(end()), true};
    }

    size_type erase(const key_type& key)
    {
        const auto pos = _position(key);
        if (pos == npos)
            return 0;
        _own();
        _erase(pos, pos + 1);
        return 1;
    }
    // The iterators must come from this object after its last change (the
    // document's erase-by-iterator does exactly that).
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last)
    {
        // Measured against the storage the iterators came from, before it
        // is unshared.
        const auto from = static_cast<size_type>(first - _view().begin());
        const auto to = static_cast<size_type>(last - _view().begin());
        _own();
        _erase(from, to);
        return begin() + static_cast<difference_type>(from);
    }

    void clear() noexcept { impl_.reset(); }

    void reserve(size_type n)
    {
        _own();
        impl_->items.reserve(n);
    }

    friend bool operator==(const IndexedMap& a, const IndexedMap& b)
    {
        return a.impl_ == b.impl_ || a._view() == b._view();
    }

    // True when both objects use the very same member storage: then neither can
    // have changed since one was copied from the other.
    bool same_storage(const IndexedMap& other) const noexcept { return impl_ && impl_ == other.impl_; }
    // True when this object's members are stored once only.
    bool unshared() const noexcept { return !impl_ || impl_.use_count() == 1; }

    static constexpr size_type npos = static_cast<size_type>(-1);

private:
    // Open addressing over the members' positions: a slot holds a position
    // plus one (0 is empty), and the key is compared in the members. Reading a
    // registry of 50,000 pictures then allocates one table, not a node per key.
    struct Index
    {
        std::vector<size_type> places;
        std::size_t mask = 0;
    };

    struct Impl
    {
        Container items;
        // Shared along with the items: while shared they cannot change. Made
        // at the first look-up, which may come from two threads at once (a
        // save's or a merge's thread reads the window's document): the first
        // index published is the one kept.
        mutable std::atomic<Index*> index{nullptr};

        Impl() = default;
        explicit Impl(const Container& from) : items(from) {}
        Impl(const Impl&) = delete;
        Impl& operator=(const Impl&) = delete;
        ~Impl() { delete index.load(std::memory_order_relaxed); }
    };

    static Container& _empty() noexcept
    {
        static Container none;
        return none;
    }
    const Container& _view() const noexcept { return impl_ ? impl_->items : _empty(); }

    void _own()
    {
        if (!impl_)
            impl_ = std::make_shared<Impl>();
        else if (impl_.use_count() > 1)
            impl_ = std::make_shared<Impl>(impl_->items);
    }

    // K hashes as key_type does for the same text (as std::string_view and
    // std::string do).
    template <class K>
    size_type _position(const K& key) const
    {
        const Container& items = _view();
        const size_type n = items.size();
        if (n < INDEX_FROM) {
            for (size_type i = 0; i < n; ++i)
                if (items[i].first == key)
                    return i;
            return npos;
        }
        Index* made = impl_->index.load(std::memory_order_acquire);
        if (!made) {
            Index* fresh = _make_index(items).release();
            if (impl_->index.compare_exchange_strong(made, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
                made = fresh;
            else
                delete fresh;
        }
        const Index& index = *made;
        for (std::size_t slot = std::hash<K>{}(key) & index.mask; index.places[slot] != 0;
             slot = (slot + 1) & index.mask)
            if (items[index.places[slot] - 1].first == key)
                return index.places[slot] - 1;
        return npos;
    }

    // A table at most half full, so that probes stay short.
    static std::unique_ptr<Index> _make_index(const Container& items)
    {
        auto index = std::make_unique<Index>();
        std::size_t size = 32;
        while (size < 2 * items.size())
            size *= 2;
        index->places.assign(size, 0);
        index->mask = size - 1;
        for (size_type i = 0; i < items.size(); ++i)
            _index_put(*index, items, i);
        return index;
    }

    // After a key that was missing: the first of equal keys keeps the slot
    // that a look-up reaches first.
    static void _index_put(Index& index, const Container& items, size_type i)
    {
        std::size_t slot = std::hash<Key>{}(items[i].first) & index.mask;
        while (index.places[slot] != 0)
            slot = (slot + 1) & index.mask;
        index.places[slot] = i + 1;
    }

    // Changes come only to storage this copy owns alone.
    void _indexed_back()
    {
        Index* index = impl_->index.load(std::memory_order_relaxed);
        if (!index)
            return;
        if (2 * impl_->items.size() > index->places.size()) {
            delete index;
            impl_->index.store(_make_index(impl_->items).release(), std::memory_order_relaxed);
        } else {
            _index_put(*index, impl_->items, impl_->items.size() - 1);
        }
    }

    void _erase(size_type from, size_type to)
    {
        if (from >= to)
            return;
        Container& items = impl_->items;
        const size_type gone = to - from;
        // Keys are const, so the tail is rebuilt in place rather than assigned.
        for (size_type i = from; i + gone < items.size(); ++i) {
            items[i].~value_type();
            new (&items[i]) value_type{std::move(items[i + gone])};
        }
        items.resize(items.size() - gone);
        delete impl_->index.exchange(nullptr, std::memory_order_relaxed);
    }

    std::shared_ptr<Impl> impl_;
};


// A list whose elements are stored once for every copy until one of them
// changes, as objects' members are (IndexedMap): an undo snapshot of a board
// with 30,000 pictures in Unsorted then costs a count, not a copy of the list.
// Non-const access takes storage of its own first; reading never copies.
template <class T>
class SharedList
{
public:
    using Container = std::vector<T>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using reverse_iterator = typename Container::reverse_iterator;
    using const_reverse_iterator = typename Container::const_reverse_iterator;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using value_type = T;
    using reference = T&;
    using const_reference = const T&;

    SharedList() noexcept = default;

    const_iterator begin() const noexcept { return _view().begin(); }
    const_iterator end() const noexcept { return _view().end(); }
    const_iterator cbegin() const noexcept { return _view().cbegin(); }
    const_iterator cend() const noexcept { return _view().cend(); }
    const_reverse_iterator rbegin() const noexcept { return _view().rbegin(); }
    const_reverse_iterator rend() const noexcept { return _view().rend(); }
    size_type size() const noexcept { return _view().size(); }
    bool empty() const noexcept { return _view().empty(); }
    const T& operator[](size_type i) const { return _view()[i]; }
    const T& at(size_type i) const { return _view().at(i); }
    const T& front() const { return _view().front(); }
    const T& back() const { return _view().back(); }

    // Changing. Each of these first takes storage of its own.
    iterator begin() { return _own().begin(); }
    iterator end() { return _own().end(); }
    reverse_iterator rbegin() { return _own().rbegin(); }
    reverse_iterator rend() { return _own().rend(); }
    T& operator[](size_type i) { return _own()[i]; }
    T& at(size_type i) { return _own().at(i); }
    T& front() { return _own().front(); }
    T& back() { return _own().back(); }
    void push_back(const T& value) { _own().push_back(value); }
    void push_back(T&& value) { _own().push_back(std::move(value)); }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        return _own().emplace_back(std::forward<Args>(args)...);
    }
    template <class It>
    void assign(It first, It last)
    {
        _own().assign(first, last);
    }
    void reserve(size_type n) { _own().reserve(n); }
    void resize(size_type n) { _own().resize(n); }
    // The iterators must come from this list after its last change, as with
    // std::vector (they then point into storage of its own already).
    iterator erase(const_iterator pos) { return _own().erase(pos); }
    iterator erase(const_iterator first, const_iterator last) { return _own().erase(first, last); }
    iterator insert(const_iterator pos, const T& value) { return _own().insert(pos, value); }
    iterator insert(const_iterator pos, T&& value) { return _own().insert(pos, std::move(value)); }
    template <class It>
    iterator insert(const_iterator pos, It first, It last)
    {
        return _own().insert(pos, first, last);
    }
    void clear() noexcept { impl_.reset(); }

    friend bool operator==(const SharedList& a, const SharedList& b)
    {
        return a.impl_ == b.impl_ || a._view() == b._view();
    }
    friend bool operator!=(const SharedList& a, const SharedList& b) { return !(a == b); }

    bool same_storage(const SharedList& other) const noexcept { return impl_ && impl_ == other.impl_; }
    bool unshared() const noexcept { return !impl_ || impl_.use_count() == 1; }

private:
    static const Container& _empty() noexcept
    {
        static const Container none;
        return none;
    }
    const Container& _view() const noexcept { return impl_ ? *impl_ : _empty(); }
    Container& _own()
    {
        if (!impl_)
            impl_ = std::make_shared<Container>();
        else if (impl_.use_count() > 1)
            impl_ = std::make_shared<Container>(*impl_);
        return *impl_;
    }

    std::shared_ptr<Container> impl_;
};

// Reading refuses documents nested deeper than this: copying and comparing a
// tree recurse once per level, and a hostile file must not exhaust the stack.
// Freeing and writing never recurse.
inline constexpr int MAX_NESTING = 4000;

// Text that is not a JSON document (or one nested too deeply), with the reason
// in words a person can read.
class JsonParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Json
{
    template <bool Const>
    class Iter;

public:
    // In the order of the JSON library's own type list, so that a kind's
    // number means what it always did.
    enum class value_t : std::uint8_t {
        null,
        object,
        array,
        string,
        boolean,
        number_integer,
        number_unsigned,
        number_float,
        // A number that a double would change (integers beyond 64 bits, 1e-400,
        // -0, more digits than a double holds), kept as the text the file had
        // so that a board written by another tool comes back as it was. The
        // program reads no such number itself.
        number_text,
    };
    using object_t = IndexedMap<std::string, Json>;
    using array_t = SharedList<Json>;
    using string_t = std::string;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using value_type = Json;
    using reference = Json&;
    using const_reference = const Json&;
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // Values.
    Json() noexcept {}
    Json(std::nullptr_t) noexcept {}
    template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
    Json(B b) noexcept : type_(value_t::boolean)
    {
        v_.b = b;
    }
    template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Json(I i) noexcept
    {
        if constexpr (std::is_signed_v<I>) {
            type_ = value_t::number_integer;
            v_.i = static_cast<std::int64_t>(i);
        } else {
            type_ = value_t::number_unsigned;
            v_.u = static_cast<std::uint64_t>(i);
        }
    }
    template <class F, std::enable_if_t<std::is_floating_point_v<F>, int> = 0>
    Json(F d) noexcept : type_(value_t::number_float)
    {
        v_.d = static_cast<double>(d);
    }
    Json(const char* s) : type_(value_t::string) { v_.s = new Text(s); }
    Json(std::string_view s) : type_(value_t::string) { v_.s = new Text(std::string(s)); }
    Json(const std::string& s) : type_(value_t::string) { v_.s = new Text(s); }
    Json(std::string&& s) : type_(value_t::string) { v_.s = new Text(std::move(s)); }
    // A list, or an object when every element is a [key, value] pair:
    // Json{{"path", p}, {"name", n}} is {"path": p, "name": n}.
    Json(std::initializer_list<Json> init);

    static Json object() { return Json(value_t::object); }
    static Json object(std::initializer_list<Json> pairs);
    static Json array() { return Json(value_t::array); }
    static Json array(std::initializer_list<Json> elements);
    // A number kept as the text of the file (see value_t::number_text).
    static Json number_text(std::string text)
    {
        Json out(value_t::number_text);
        out.v_.s->value = std::move(text);
        return out;
    }

    Json(const Json& other);
    Json(Json&& other) noexcept : type_(other.type_), v_(other.v_)
    {
        other.type_ = value_t::null;
        other.v_ = {};
    }
    Json& operator=(const Json& other)
    {
        Json copy(other);
        swap(copy);
        return *this;
    }
    // Safe when `other` lives inside this value: it is taken out first.
    Json& operator=(Json&& other) noexcept
    {
        Json taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~Json()
    {
        if (type_ == value_t::object || type_ == value_t::array || type_ == value_t::string
            || type_ == value_t::number_text)
            _free();
    }
    void swap(Json& other) noexcept
    {
        std::swap(type_, other.type_);
        std::swap(v_, other.v_);
    }
    friend void swap(Json& a, Json& b) noexcept { a.swap(b); }

    // Kinds.
    value_t type() const noexcept { return type_; }
    bool is_null() const noexcept { return type_ == value_t::null; }
    bool is_boolean() const noexcept { return type_ == value_t::boolean; }
    bool is_number() const noexcept
    {
        return type_ == value_t::number_integer || type_ == value_t::number_unsigned || type_ == value_t::number_float;
    }
    bool is_number_integer() const noexcept
    {
        return type_ == value_t::number_integer || type_ == value_t::number_unsigned;
    }
    bool is_number_float() const noexcept { return type_ == value_t::number_float; }
    bool is_number_text() const noexcept { return type_ == value_t::number_text; }
    bool is_string() const noexcept { return type_ == value_t::string; }
    bool is_array() const noexcept { return type_ == value_t::array; }
    bool is_object() const noexcept { return type_ == value_t::object; }
    bool is_structured() const noexcept { return is_array() || is_object(); }
    bool is_primitive() const noexcept { return !is_structured(); }

    // Scalars. Numbers and booleans convert into one another; anything else
    // throws std::domain_error.
    template <class T>
    T get() const
    {
        if constexpr (std::is_same_v<T, std::string>) {
            return get_ref<const std::string&>();
        } else if constexpr (std::is_same_v<T, bool>) {
            if (type_ != value_t::boolean)
                _wrong_type("boolean");
            return v_.b;
        } else {
            static_assert(std::is_arithmetic_v<T>, "get<T>: a number, bool or std::string");
            switch (type_) {
            case value_t::number_integer: return static_cast<T>(v_.i);
            case value_t::number_unsigned: return static_cast<T>(v_.u);
            case value_t::number_float: return static_cast<T>(v_.d);
            case value_t::boolean: return static_cast<T>(v_.b);
            default: _wrong_type("number");
            }
        }
    }
    // A reference to the string, array or object held; throws std::domain_error
    // for another kind.
    template <class R>
    R get_ref() const
    {
        using T = std::remove_cv_t<std::remove_reference_t<R>>;
        static_assert(std::is_const_v<std::remove_reference_t<R>>, "get_ref of a const value gives const references");
        return *const_cast<Json*>(this)->_held<T>();
    }
    template <class R>
    R get_ref()
    {
        using T = std::remove_cv_t<std::remove_reference_t<R>>;
        T* held = _held<T>();
        if constexpr (std::is_same_v<T, std::string> && !std::is_const_v<std::remove_reference_t<R>>) {
            _own_text();
            held = &v_.s->value;
        }
        return *held;
    }
    // A pointer to the string, array or object held, or null for another kind.
    template <class P>
    P get_ptr() const noexcept
    {
        using T = std::remove_cv_t<std::remove_pointer_t<P>>;
        static_assert(std::is_const_v<std::remove_pointer_t<P>>, "get_ptr of a const value gives const pointers");
        return const_cast<Json*>(this)->_held_or_null<T>();
    }
    template <class P>
    P get_ptr() noexcept
    {
        using T = std::remove_cv_t<std::remove_pointer_t<P>>;
        if constexpr (std::is_same_v<T, std::string> && !std::is_const_v<std::remove_pointer_t<P>>)
            if (type_ == value_t::string)
                _own_text();
        return _held_or_null<T>();
    }
    // The text of a number kept as text, for writing it.
    const std::string& number_text_ref() const
    {
        if (type_ != value_t::number_text)
            _wrong_type("number text");
        return v_.s->value;
    }

    // Members and elements. The changing look-ups turn a null into an object or
    // a list, as a JSON library's do; missing elements of a list are added as
    // nulls.
    Json& operator[](const std::string& key) { return _object_w()[key]; }
    Json& operator[](std::string&& key) { return _object_w()[std::move(key)]; }
    template <class C>
    Json& operator[](C* key)
    {
        return _object_w()[std::string(key)];
    }
    Json& operator[](size_type index);
    // A missing member reads as null.
    const Json& operator[](const std::string& key) const;
    template <class C>
    const Json& operator[](C* key) const
    {
        return (*this)[std::string(key)];
    }
    const Json& operator[](size_type index) const;
    Json& at(const std::string& key);
    const Json& at(const std::string& key) const;
    Json& at(size_type index);
    const Json& at(size_type index) const;
    // A member's value, or `fallback` when the object has no such member.
    Json value(const std::string& key, const Json& fallback) const;
    bool contains(const std::string& key) const { return is_object() && v_.o->count(key) != 0; }
    iterator find(const std::string& key);
    const_iterator find(const std::string& key) const;

    Json& front();
    const Json& front() const;
    Json& back();
    const Json& back() const;

    // Null holds nothing, a list or object its elements, anything else one.
    size_type size() const noexcept
    {
        switch (type_) {
        case value_t::null: return 0;
        case value_t::array: return v_.a->size();
        case value_t::object: return v_.o->size();
        default: return 1;
        }
    }
    bool empty() const noexcept { return size() == 0; }

    // Changing.
    void push_back(Json&& value) { _array_w().push_back(std::move(value)); }
    void push_back(const Json& value) { _array_w().push_back(value); }
    template <class... Args>
    Json& emplace_back(Args&&... args)
    {
        return _array_w().emplace_back(std::forward<Args>(args)...);
    }
    size_type erase(const std::string& key);
    void erase(size_type index);
    iterator erase(iterator pos);
    // Empties a list, an object or a string; a number becomes 0, a boolean false.
    void clear() noexcept;

    // Walking: over the elements of a list, the values of an object (key()
    // gives the key), a primitive as if it were its only element, nothing for
    // null.
    iterator begin();
    iterator end();
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept;
    const_iterator cend() const noexcept;
    reverse_iterator rbegin();
    reverse_iterator rend();
    const_reverse_iterator rbegin() const noexcept;
    const_reverse_iterator rend() const noexcept;
    const_reverse_iterator crbegin() const noexcept;
    const_reverse_iterator crend() const noexcept;

    // Equal values: numbers compare by value across integer and floating kinds,
    // objects member by member in order (at once when they share storage).
    friend bool operator==(const Json& a, const Json& b) noexcept;

    // Text. parse() reads a document with the board's rules: nesting deeper
    // than MAX_NESTING is refused, numbers a double would change keep their
    // text, and a key given twice keeps its first place and its last value (its
    // name goes to `doubled`, up to 100 of them). Throws JsonParseError.
    // With `like`, each object or list read that equals the one at the same
    // place in `like` is replaced by a share of it as soon as it is read, so a
    // second version of a document costs only what differs.
    static Json parse(const char* begin, const char* end, std::vector<std::string>* doubled = nullptr,
                      const Json* like = nullptr);
    static Json parse(std::string_view text, std::vector<std::string>* doubled = nullptr, const Json* like = nullptr)
    {
        return parse(text.data(), text.data() + text.size(), doubled, like);
    }
    // The value as JSON text: compact when indent < 0, otherwise one member or
    // element a line, indented by `indent` spaces a level, as the board file is
    // written. Characters outside ASCII are written as they are; numbers in
    // the shortest form that reads back the same. `expected` is a size hint.
    std::string dump(int indent = -1, std::size_t expected = 0) const;

private:
    friend class JsonWriter;

    explicit Json(value_t t);
    [[noreturn]] static void _wrong_type(const char* wanted);
    void _free() noexcept;
    object_t& _object_w();
    array_t& _array_w();
    template <class T>
    T* _held_or_null() noexcept
    {
        if constexpr (std::is_same_v<T, std::string>)
            return type_ == value_t::string ? &v_.s->value : nullptr;
        else if constexpr (std::is_same_v<T, array_t>)
            return type_ == value_t::array ? v_.a : nullptr;
        else {
            static_assert(std::is_same_v<T, object_t>, "a string, array_t or object_t");
            return type_ == value_t::object ? v_.o : nullptr;
        }
    }
    template <class T>
    T* _held()
    {
        T* held = _held_or_null<T>();
        if (!held)
            _wrong_type(std::is_same_v<T, std::string> ? "string" : std::is_same_v<T, array_t> ? "array" : "object");
        return held;
    }
    iterator _first();
    iterator _last();

    // A text, held once by every copy of the value: copying a list of
    // 30,000 ids for an undo step then costs a count each, not an allocation.
    // Texts never change while shared; writing through a reference gives the
    // value a text of its own first.
    struct Text
    {
        explicit Text(std::string text) : value(std::move(text)) {}
        std::atomic<std::uint32_t> refs{1};
        std::string value;
    };
    void _own_text()
    {
        if (v_.s->refs.load(std::memory_order_acquire) == 1)
            return;
        Text* own = new Text(v_.s->value);
        _let_go(v_.s);
        v_.s = own;
    }
    static void _let_go(Text* text) noexcept
    {
        if (text->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete text;
    }

    value_t type_ = value_t::null;
    union Payload {
        bool b;
        std::int64_t i;
        std::uint64_t u;
        double d;
        Text* s;
        array_t* a;
        object_t* o;
    } v_{};
};

// Walks a list, an object (key() gives a member's key) or a primitive (as its
// only element). Random access, as the containers underneath are vectors.
template <bool Const>
class Json::Iter
{
    using Owner = std::conditional_t<Const, const Json, Json>;
    using MemberIt = std::conditional_t<Const, object_t::const_iterator, object_t::iterator>;
    using ElementIt = std::conditional_t<Const, array_t::const_iterator, array_t::iterator>;
    friend class Json;
    friend class Iter<!Const>;

public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Json;
    using difference_type = std::ptrdiff_t;
    using pointer = Owner*;
    using reference = Owner&;

    Iter() = default;
    // An iterator converts to a const_iterator.
    template <bool C = Const, std::enable_if_t<C, int> = 0>
    Iter(const Iter<false>& other) noexcept
        : owner_(other.owner_), member_(other.member_), element_(other.element_), at_(other.at_)
    {
    }

    reference operator*() const
    {
        switch (owner_->type()) {
        case value_t::object: return member_->second;
        case value_t::array: return *element_;
        default:
            if (at_ != 0 || owner_->is_null())
                throw std::out_of_range("no value at this position");
            return *owner_;
        }
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    const std::string& key() const
    {
        if (!owner_->is_object())
            throw std::domain_error("only the members of an object have keys");
        return member_->first;
    }
    reference value() const { return **this; }

    Iter& operator+=(difference_type n) noexcept
    {
        switch (owner_->type()) {
        case value_t::object: member_ += n; break;
        case value_t::array: element_ += n; break;
        default: at_ += n;
        }
        return *this;
    }
    Iter& operator-=(difference_type n) noexcept { return *this += -n; }
    Iter& operator++() noexcept { return *this += 1; }
    Iter& operator--() noexcept { return *this += -1; }
    Iter operator++(int) noexcept
    {
        Iter was = *this;
        ++*this;
        return was;
    }
    Iter operator--(int) noexcept
    {
        Iter was = *this;
        --*this;
        return was;
    }
    friend Iter operator+(Iter it, difference_type n) noexcept { return it += n; }
    friend Iter operator+(difference_type n, Iter it) noexcept { return it += n; }
    friend Iter operator-(Iter it, difference_type n) noexcept { return it -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) noexcept
    {
        switch (a.owner_->type()) {
        case value_t::object: return a.member_ - b.member_;
        case value_t::array: return a.element_ - b.element_;
        default: return a.at_ - b.at_;
        }
    }
    friend bool operator==(const Iter& a, const Iter& b) noexcept { return a - b == 0; }
    friend bool operator<(const Iter& a, const Iter& b) noexcept { return a - b < 0; }
    friend bool operator>(const Iter& a, const Iter& b) noexcept { return b < a; }
    friend bool operator<=(const Iter& a, const Iter& b) noexcept { return !(b < a); }
    friend bool operator>=(const Iter& a, const Iter& b) noexcept { return !(a < b); }

private:
    Owner* owner_ = nullptr;
    MemberIt member_{};
    ElementIt element_{};
    difference_type at_ = 0;
};

inline Json::iterator Json::begin()
{
    iterator it;
    it.owner_ = this;
    if (type_ == value_t::object)
        it.member_ = v_.o->begin();
    else if (type_ == value_t::array)
        it.element_ = v_.a->begin();
    else
        it.at_ = type_ == value_t::null ? 1 : 0;
    return it;
}

inline Json::iterator Json::end()
{
    iterator it;
    it.owner_ = this;
    if (type_ == value_t::object)
        it.member_ = v_.o->end();
    else if (type_ == value_t::array)
        it.element_ = v_.a->end();
    else
        it.at_ = 1;
    return it;
}

inline Json::const_iterator Json::begin() const noexcept
{
    const_iterator it;
    it.owner_ = this;
    if (type_ == value_t::object)
        it.member_ = static_cast<const object_t*>(v_.o)->begin();
    else if (type_ == value_t::array)
        it.element_ = static_cast<const array_t*>(v_.a)->begin();
    else
        it.at_ = type_ == value_t::null ? 1 : 0;
    return it;
}

inline Json::const_iterator Json::end() const noexcept
{
    const_iterator it;
    it.owner_ = this;
    if (type_ == value_t::object)
        it.member_ = static_cast<const object_t*>(v_.o)->end();
    else if (type_ == value_t::array)
        it.element_ = static_cast<const array_t*>(v_.a)->end();
    else
        it.at_ = 1;
    return it;
}

inline Json::const_iterator Json::cbegin() const noexcept { return begin(); }
inline Json::const_iterator Json::cend() const noexcept { return end(); }
inline Json::reverse_iterator Json::rbegin() { return reverse_iterator(end()); }
inline Json::reverse_iterator Json::rend() { return reverse_iterator(begin()); }
inline Json::const_reverse_iterator Json::rbegin() const noexcept { return const_reverse_iterator(end()); }
inline Json::const_reverse_iterator Json::rend() const noexcept { return const_reverse_iterator(begin()); }
inline Json::const_reverse_iterator Json::crbegin() const noexcept { return rbegin(); }
inline Json::const_reverse_iterator Json::crend() const noexcept { return rend(); }
inline Json& Json::front() { return *_first(); }
inline const Json& Json::front() const
{
    if (empty())
        throw std::out_of_range("an empty value has no first element");
    return *begin();
}
inline Json& Json::back() { return *_last(); }
inline const Json& Json::back() const
{
    if (empty())
        throw std::out_of_range("an empty value has no last element");
    return *std::prev(end());
}

inline Json::iterator Json::find(const std::string& key)
{
    if (!is_object())
        return end();
    iterator it = begin();
    it.member_ = v_.o->find(key);
    return it;
}

inline Json::const_iterator Json::find(const std::string& key) const
{
    if (!is_object())
        return end();
    const_iterator it = begin();
    it.member_ = static_cast<const object_t*>(v_.o)->find(key);
    return it;
}

inline Json::object_t& Json::_object_w()
{
    if (type_ == value_t::null)
        *this = object();
    else if (type_ != value_t::object)
        _wrong_type("object");
    return *v_.o;
}

inline Json::array_t& Json::_array_w()
{
    if (type_ == value_t::null)
        *this = array();
    else if (type_ != value_t::array)
        _wrong_type("array");
    return *v_.a;
}

// True when two objects or two lists share their storage, so they are equal
// without looking at a single member. False for anything else.
inline bool same_storage(const Json& a, const Json& b)
{
    if (const auto* x = a.get_ptr<const Json::object_t*>())
        if (const auto* y = b.get_ptr<const Json::object_t*>())
            return x->same_storage(*y);
    if (const auto* x = a.get_ptr<const Json::array_t*>())
        if (const auto* y = b.get_ptr<const Json::array_t*>())
            return x->same_storage(*y);
    return false;
}


// Hands the memory that freed documents leave behind back to the system. A
// long board's tree is tens of megabytes of small pieces; once one is let go
// (the version read for a merge, a board closed), the allocator keeps their
// pages, on every thread that made some. Any thread; a few milliseconds.
void give_back_memory();
// Has every thread allocate from one pool of memory, before any thread but
// the first starts. A thread that reads a board (a merge, a save's copy)
// makes millions of small pieces; in a pool of its own their pages stay
// with that pool once freed, and the window's thread cannot reuse them: on
// a board of 50,000 pictures the process held 50 MB more at its peak.
void share_one_memory_pool();
