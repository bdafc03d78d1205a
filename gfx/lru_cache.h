// vetrina: a small cache that forgets the least recently used entry beyond its capacity.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <utility>

namespace vetrina {

template <class K, class V>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {}
  V* Find(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    items_.splice(items_.begin(), items_, it->second);
    return &it->second->second;
  }
  // forget(value) is called on an entry the cache forgets to make room.
  template <class F = void (*)(V&)>
  V& Put(const K& key, V value, F forget = ForgetNothing) {
    if (V* old = Find(key)) return *old = std::move(value);
    items_.emplace_front(key, std::move(value));
    index_[key] = items_.begin();
    if (items_.size() > capacity_) ForgetOldest(forget);
    return items_.front().second;
  }
  std::size_t Size() const { return items_.size(); }
  // Forgets the least recently used entries, keeping the newest, while over() says so.
  template <class Over, class F>
  void ShrinkWhile(Over over, F forget) {
    while (items_.size() > 1 && over()) ForgetOldest(forget);
  }
  template <class F>
  void ForEach(F f) {
    for (auto& item : items_) f(item.second);
  }

 private:
  static void ForgetNothing(V&) {}
  template <class F>
  void ForgetOldest(F forget) {
    forget(items_.back().second);
    index_.erase(items_.back().first);
    items_.pop_back();
  }

  std::size_t capacity_;
  std::list<std::pair<K, V>> items_;
  std::map<K, typename std::list<std::pair<K, V>>::iterator> index_;
};

}  // namespace vetrina
