#pragma once

// The board document is a JSON value tree. Objects keep their key order (the
// file is written back in the order it was read), and the picture registry of a
// large board holds thousands of keys, so a plain insertion-ordered vector with
// linear look-up is too slow. IndexedMap keeps the vector for order and adds a
// hash index that is built lazily, only for objects big enough to need it, and
// never copied: undo snapshots copy the document, and most of them are never
// searched again.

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
struct IndexedMap : std::vector<std::pair<const Key, T>, Allocator>
{
    using key_type = Key;
    using mapped_type = T;
    using Container = std::vector<std::pair<const Key, T>, Allocator>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using value_type = typename Container::value_type;
    // Not transparent on purpose: the JSON library then converts every key to
    // key_type before calling us, so only these overloads are needed.
    using key_compare = std::equal_to<Key>;

    // Below this size a linear scan beats hashing.
    static constexpr size_type INDEX_FROM = 16;

    IndexedMap() noexcept(noexcept(Container())) : Container{} {}
    explicit IndexedMap(const Allocator& alloc) : Container{alloc} {}
    template <class It>
    IndexedMap(It first, It last, const Allocator& alloc = Allocator()) : Container{alloc}
    {
        insert(first, last);
    }
    IndexedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
        : Container{alloc}
    {
        insert(init.begin(), init.end());
    }
    IndexedMap(const IndexedMap& other) : Container(other) {}
    IndexedMap(IndexedMap&& other) noexcept
        : Container(std::move(static_cast<Container&>(other))), m_index(std::move(other.m_index))
    {
        other.m_index.reset();
    }
    IndexedMap& operator=(const IndexedMap& other)
    {
        if (this != &other) {
            Container::operator=(other);
            m_index.reset();
        }
        return *this;
    }
    IndexedMap& operator=(IndexedMap&& other) noexcept
    {
        if (this != &other) {
            Container::operator=(std::move(static_cast<Container&>(other)));
            m_index = std::move(other.m_index);
            other.m_index.reset();
        }
        return *this;
    }
    ~IndexedMap() = default;

    std::pair<iterator, bool> emplace(const key_type& key, T&& t)
    {
        const auto it = find(key);
        if (it != this->end())
            return {it, false};
        Container::emplace_back(key, std::forward<T>(t));
        _indexed_back();
        return {std::prev(this->end()), true};
    }

    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    const T& operator[](const key_type& key) const { return at(key); }

    T& at(const key_type& key)
    {
        const auto it = find(key);
        if (it == this->end())
            throw std::out_of_range("key not found");
        return it->second;
    }
    const T& at(const key_type& key) const
    {
        const auto it = find(key);
        if (it == this->end())
            throw std::out_of_range("key not found");
        return it->second;
    }

    size_type erase(const key_type& key)
    {
        const auto it = find(key);
        if (it == this->end())
            return 0;
        erase(it);
        return 1;
    }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last)
    {
        if (first == last)
            return first;
        const auto gone = std::distance(first, last);
        const auto offset = std::distance(Container::begin(), first);
        // Keys are const, so the tail is rebuilt in place rather than assigned.
        for (auto it = first; std::next(it, gone) != Container::end(); ++it) {
            it->~value_type();
            new (&*it) value_type{std::move(*std::next(it, gone))};
        }
        Container::resize(this->size() - static_cast<size_type>(gone));
        m_index.reset();
        return Container::begin() + offset;
    }

    void clear() noexcept
    {
        Container::clear();
        m_index.reset();
    }

    size_type count(const key_type& key) const { return find(key) == this->end() ? 0 : 1; }

    iterator find(const key_type& key)
    {
        const auto pos = _position(key);
        return pos == npos ? Container::end() : Container::begin() + static_cast<std::ptrdiff_t>(pos);
    }
    const_iterator find(const key_type& key) const
    {
        const auto pos = _position(key);
        return pos == npos ? Container::end() : Container::begin() + static_cast<std::ptrdiff_t>(pos);
    }

    std::pair<iterator, bool> insert(value_type&& value)
    {
        return emplace(value.first, std::move(value.second));
    }
    std::pair<iterator, bool> insert(const value_type& value)
    {
        const auto it = find(value.first);
        if (it != this->end())
            return {it, false};
        Container::push_back(value);
        _indexed_back();
        return {std::prev(this->end()), true};
    }
    template <typename InputIt,
              typename = std::enable_if_t<std::is_convertible_v<
                  typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last)
    {
        for (auto it = first; it != last; ++it)
            insert(*it);
    }

private:
    static constexpr size_type npos = static_cast<size_type>(-1);
    using Index = std::unordered_map<Key, size_type>;

    size_type _position(const key_type& key) const
    {
        const size_type n = this->size();
        if (n < INDEX_FROM) {
            for (size_type i = 0; i < n; ++i)
                if (Container::operator[](i).first == key)
                    return i;
            return npos;
        }
        if (!m_index) {
            auto index = std::make_unique<Index>();
            index->reserve(n);
            for (size_type i = 0; i < n; ++i)
                index->emplace(Container::operator[](i).first, i);
            m_index = std::move(index);
        }
        const auto hit = m_index->find(key);
        return hit == m_index->end() ? npos : hit->second;
    }

    void _indexed_back()
    {
        if (m_index)
            m_index->emplace(this->back().first, this->size() - 1);
    }

    mutable std::unique_ptr<Index> m_index;
};

using Json = nlohmann::basic_json<IndexedMap>;
