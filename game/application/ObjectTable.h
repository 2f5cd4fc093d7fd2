// Per-kind tables of the level's definitions: owned items with the integer id each was added
// under (-1 for none; ids may repeat). One global table per item kind, created empty on first
// use (by the factory or by the first lookup) and destroyed with the level; the SoundDef table
// alone lives until the application shuts down. Lookups are linear and the first match wins.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>


// The capacity after one growth step from `capacity`; -1 (logged) when it would pass the limit.
int32_t ObjectTableGrownCapacity(int32_t capacity, int32_t step, int64_t limit);

template <typename T>
class ObjectTable {
 public:
  // Capacity is raised by this many entries whenever the table is full.
  static constexpr int32_t kGrowthStep = 100;
  // Larger capacity requests are refused.
  static constexpr int64_t kMaxCapacity = 1073741823;

  ObjectTable() { Reserve(kGrowthStep); }
  // Releases every item.
  virtual ~ObjectTable() { ReleaseItems(); }
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  // Appends the item under the id (no duplicate check); the table owns it. When the table is
  // full both arrays grow by kGrowthStep. False (logged, the caller keeps the item) when the
  // capacity would pass kMaxCapacity.
  virtual bool Add(T* item, int32_t id) {
    if (static_cast<int32_t>(m_items.size()) == m_capacity) {
      int32_t grown = ObjectTableGrownCapacity(m_capacity, kGrowthStep, kMaxCapacity);
      if (grown < 0) return false;
      Reserve(grown);
    }
    m_items.push_back(item);
    m_ids.push_back(id);
    return true;
  }

  // The item of the lowest index added under the id; null when none.
  T* Find(int32_t id) const {
    int32_t index = FindIndex(id);
    return index < 0 ? nullptr : m_items[static_cast<size_t>(index)];
  }
  // Index of the first item added under the id; -1 when none.
  int32_t FindIndex(int32_t id) const {
    for (size_t i = 0; i < m_ids.size(); ++i) {
      if (m_ids[i] == id) return static_cast<int32_t>(i);
    }
    return -1;
  }

  int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
  int32_t Capacity() const { return m_capacity; }
  // Item and id of an index; null and -1 outside the table.
  T* At(int32_t index) const { return InRange(index) ? m_items[static_cast<size_t>(index)] : nullptr; }
  int32_t IdAt(int32_t index) const { return InRange(index) ? m_ids[static_cast<size_t>(index)] : -1; }
  const std::vector<T*>& Items() const { return m_items; }
  const std::vector<int32_t>& Ids() const { return m_ids; }

  // The kind's global table, or null before first use.
  static ObjectTable* Get() { return s_instance; }
  static ObjectTable* GetOrCreate() {
    if (!s_instance) s_instance = new ObjectTable();
    return s_instance;
  }
  // Releases every item and deletes the table; nothing when it was never created.
  static void DestroyInstance() {
    delete s_instance;
    s_instance = nullptr;
  }

 private:
  bool InRange(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(m_items.size()); }
  void Reserve(int32_t capacity) {
    m_items.reserve(static_cast<size_t>(capacity));
    m_ids.reserve(static_cast<size_t>(capacity));
    m_capacity = capacity;
  }
  void ReleaseItems() {
    for (T*& item : m_items) {
      delete item;
      item = nullptr;
    }
    m_items.clear();
    m_ids.clear();
  }

  std::vector<T*> m_items;
  std::vector<int32_t> m_ids;
  int32_t m_capacity = 0;
  static inline ObjectTable* s_instance = nullptr;
};
