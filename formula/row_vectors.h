#pragma once
// Inserting into and erasing from the row vectors of a formula and of the merged
// rows by position: an insert past the end appends, an erase out of range does
// nothing.
#include <algorithm>
#include <cstddef>
#include <utility>

namespace zeva::formula {

template <class V, class T>
void insert_at(V& v, std::size_t at, T&& value) {
  v.insert(v.begin() + long(std::min(at, v.size())), std::forward<T>(value));
}

template <class V>
void erase_at(V& v, std::size_t at) {
  if (at < v.size()) v.erase(v.begin() + long(at));
}

} // namespace zeva::formula
