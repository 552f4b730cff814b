#pragma once

// The board document is a JSON value tree whose objects are IndexedMap.
//
// Order: objects keep their key order, so a file is written back in the order it
// was read. Speed: the picture registry of a large board holds thousands of
// keys, so objects from INDEX_FROM keys on get a hash index, built lazily on the
// first look-up. Sharing: an undo snapshot is a copy of the whole document, and
// copying a large board member by member takes longer than a frame. Objects are
// therefore copy-on-write: a copy shares the members (and the index) of the
// original until one of them is changed through a changing operation.
//
// The rule that keeps snapshots intact: change an object only through its own
// changing operations (operator[], erase, emplace, insert, clear, or assigning
// to a member reached that way), walking down from the document with
// operator[]. Never write through an iterator or a pointer that find(), begin()
// or a read-only walk handed out: those look into storage that may be shared
// with a snapshot. To change members while iterating an object, call owned()
// on it first. Board::_scene_w() and friends walk the safe way.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedMap
{
public:
    using key_type = Key;
    using mapped_type = T;
    using Container = std::vector<std::pair<const Key, T>, Allocator>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using value_type = typename Container::value_type;
    using allocator_type = Allocator;
    // Not transparent on purpose: the JSON library then converts every key to
    // key_type before calling us, so only these overloads are needed.
    using key_compare = std::equal_to<Key>;

    // Below this size a linear scan beats hashing.
    static constexpr size_type INDEX_FROM = 16;

    IndexedMap() noexcept = default;
    explicit IndexedMap(const Allocator&) noexcept {}
    template <class It>
    IndexedMap(It first, It last, const Allocator& = Allocator())
    {
        insert(first, last);
    }
    IndexedMap(std::initializer_list<value_type> init, const Allocator& = Allocator())
    {
        insert(init.begin(), init.end());
    }
    IndexedMap(const IndexedMap& other) noexcept = default;
    IndexedMap(IndexedMap&& other) noexcept = default;
    IndexedMap& operator=(const IndexedMap& other) noexcept = default;
    IndexedMap& operator=(IndexedMap&& other) noexcept = default;
    ~IndexedMap() = default;

    // Reading. None of these unshares: the JSON library calls them for const
    // and non-const access alike, and reading must not copy.
    iterator begin() noexcept { return _items().begin(); }
    iterator end() noexcept { return _items().end(); }
    const_iterator begin() const noexcept { return _view().begin(); }
    const_iterator end() const noexcept { return _view().end(); }
    const_iterator cbegin() const noexcept { return _view().cbegin(); }
    const_iterator cend() const noexcept { return _view().cend(); }
    size_type size() const noexcept { return _view().size(); }
    bool empty() const noexcept { return _view().empty(); }
    size_type max_size() const noexcept { return _view().max_size(); }

    iterator find(const key_type& key)
    {
        const auto pos = _position(key);
        return pos == npos ? end() : begin() + static_cast<difference_type>(pos);
    }
    const_iterator find(const key_type& key) const
    {
        const auto pos = _position(key);
        return pos == npos ? end() : begin() + static_cast<difference_type>(pos);
    }
    size_type count(const key_type& key) const { return _position(key) == npos ? 0 : 1; }
    // The member's place in key order, or npos.
    size_type position(const key_type& key) const { return _position(key); }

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
        return m_impl->items[pos].second;
    }
    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }

    std::pair<iterator, bool> emplace(const key_type& key, T&& t)
    {
        _own();
        const auto pos = _position(key);
        if (pos != npos)
            return {begin() + static_cast<difference_type>(pos), false};
        m_impl->items.emplace_back(key, std::forward<T>(t));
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
        m_impl->items.push_back(value);
        _indexed_back();
        return {std::prev(end()), true};
    }
    template <typename InputIt,
              typename = std::enable_if_t<std::is_convertible_v<
                  typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last)
    {
        for (auto it = first; it != last; ++it)
            insert(*it);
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
    // The iterators must come from this object after its last change (the JSON
    // library's erase-by-iterator does exactly that).
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last)
    {
        const auto from = static_cast<size_type>(std::distance(begin(), first));
        const auto to = static_cast<size_type>(std::distance(begin(), last));
        _own();
        _erase(from, to);
        return begin() + static_cast<difference_type>(from);
    }

    void clear() noexcept { m_impl.reset(); }

    void reserve(size_type n)
    {
        _own();
        m_impl->items.reserve(n);
    }

    friend bool operator==(const IndexedMap& a, const IndexedMap& b)
    {
        return a.m_impl == b.m_impl || a._view() == b._view();
    }
    friend bool operator<(const IndexedMap& a, const IndexedMap& b) { return a._view() < b._view(); }

    // Takes storage of its own, so that members may be written through
    // iterators (see owned() below).
    void detach() { _own(); }
    // True when both objects use the very same member storage: then neither can
    // have changed since one was copied from the other.
    bool same_storage(const IndexedMap& other) const noexcept { return m_impl && m_impl == other.m_impl; }
    // True when this object's members are stored once only.
    bool unshared() const noexcept { return !m_impl || m_impl.use_count() == 1; }

    static constexpr size_type npos = static_cast<size_type>(-1);

private:
    using Index = std::unordered_map<Key, size_type>;

    struct Impl
    {
        Container items;
        // Shared along with the items: while shared they cannot change.
        mutable std::unique_ptr<Index> index;

        Impl() = default;
        explicit Impl(const Container& from) : items(from) {}
    };

    static Container& _empty() noexcept
    {
        static Container none;
        return none;
    }
    const Container& _view() const noexcept { return m_impl ? m_impl->items : _empty(); }
    // Mutable access for iterators only; writing through them is not allowed
    // on shared storage (see the rule above).
    Container& _items() noexcept { return m_impl ? m_impl->items : _empty(); }

    void _own()
    {
        if (!m_impl)
            m_impl = std::make_shared<Impl>();
        else if (m_impl.use_count() > 1)
            m_impl = std::make_shared<Impl>(m_impl->items);
    }

    size_type _position(const key_type& key) const
    {
        const Container& items = _view();
        const size_type n = items.size();
        if (n < INDEX_FROM) {
            for (size_type i = 0; i < n; ++i)
                if (items[i].first == key)
                    return i;
            return npos;
        }
        if (!m_impl->index) {
            auto index = std::make_unique<Index>();
            index->reserve(n);
            for (size_type i = 0; i < n; ++i)
                index->emplace(items[i].first, i);
            m_impl->index = std::move(index);
        }
        const auto hit = m_impl->index->find(key);
        return hit == m_impl->index->end() ? npos : hit->second;
    }

    void _indexed_back()
    {
        if (m_impl->index)
            m_impl->index->emplace(m_impl->items.back().first, m_impl->items.size() - 1);
    }

    void _erase(size_type from, size_type to)
    {
        if (from >= to)
            return;
        Container& items = m_impl->items;
        const size_type gone = to - from;
        // Keys are const, so the tail is rebuilt in place rather than assigned.
        for (size_type i = from; i + gone < items.size(); ++i) {
            items[i].~value_type();
            new (&items[i]) value_type{std::move(items[i + gone])};
        }
        items.resize(items.size() - gone);
        m_impl->index.reset();
    }

    std::shared_ptr<Impl> m_impl;
};

using Json = nlohmann::basic_json<IndexedMap>;

// The JSON library frees a value tree without recursion by moving every member
// out of its objects first. Members of an object that shares its storage with a
// copy belong to that copy too and must stay where they are: such an object only
// lets go of its share. Everything else is freed exactly as the library does.
template <>
inline void Json::json_value::destroy(nlohmann::detail::value_t t)
{
    using nlohmann::detail::value_t;
    const auto take_members = [](object_t& members, std::vector<Json>& stack) {
        if (!members.unshared())
            return;
        for (auto&& it : members)
            stack.push_back(std::move(it.second));
        members.clear();
    };
    if (t == value_t::array || t == value_t::object) {
        std::vector<Json> stack;
        if (t == value_t::array) {
            stack.reserve(array->size());
            std::move(array->begin(), array->end(), std::back_inserter(stack));
        } else {
            take_members(*object, stack);
        }
        while (!stack.empty()) {
            Json current(std::move(stack.back()));
            stack.pop_back();
            if (current.is_array()) {
                std::move(current.m_value.array->begin(), current.m_value.array->end(), std::back_inserter(stack));
                current.m_value.array->clear();
            } else if (current.is_object()) {
                take_members(*current.m_value.object, stack);
            }
        }
    }
    switch (t) {
    case value_t::object: {
        std::allocator<object_t> alloc;
        std::allocator_traits<decltype(alloc)>::destroy(alloc, object);
        std::allocator_traits<decltype(alloc)>::deallocate(alloc, object, 1);
        break;
    }
    case value_t::array: {
        std::allocator<array_t> alloc;
        std::allocator_traits<decltype(alloc)>::destroy(alloc, array);
        std::allocator_traits<decltype(alloc)>::deallocate(alloc, array, 1);
        break;
    }
    case value_t::string: {
        std::allocator<string_t> alloc;
        std::allocator_traits<decltype(alloc)>::destroy(alloc, string);
        std::allocator_traits<decltype(alloc)>::deallocate(alloc, string, 1);
        break;
    }
    case value_t::binary: {
        std::allocator<binary_t> alloc;
        std::allocator_traits<decltype(alloc)>::destroy(alloc, binary);
        std::allocator_traits<decltype(alloc)>::deallocate(alloc, binary, 1);
        break;
    }
    default:
        break;
    }
}

// True when two objects share their member storage, so they are equal without
// looking at a single member. False for anything else.
inline bool same_storage(const Json& a, const Json& b)
{
    const auto* x = a.get_ptr<const Json::object_t*>();
    const auto* y = b.get_ptr<const Json::object_t*>();
    return x && y && x->same_storage(*y);
}

// Gives an object reached by operator[] storage of its own, so that its members
// may be changed through iterators. Anything else is returned as it is.
inline Json& owned(Json& value)
{
    if (auto* object = value.get_ptr<Json::object_t*>())
        object->detach();
    return value;
}
