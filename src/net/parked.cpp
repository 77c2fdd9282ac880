#include "net/parked.h"

#include <vector>

namespace voro::net::detail {

std::uint64_t ParkedBook::enter(std::weak_ptr<ParkedSlot> slot) {
  std::lock_guard lock(mutex);
  const std::uint64_t id = next_id++;
  slots.emplace(id, std::move(slot));
  return id;
}

void ParkedBook::forget(std::uint64_t id) {
  std::lock_guard lock(mutex);
  slots.erase(id);
}

void ParkedBook::drop_all() {
  std::vector<std::shared_ptr<ParkedSlot>> parked;
  {
    std::lock_guard lock(mutex);
    parked.reserve(slots.size());
    for (const auto& [id, slot] : slots) {
      if (auto alive = slot.lock()) parked.push_back(std::move(alive));
    }
  }
  // Outside the lock: a slot let go of here forgets itself in the book.
  for (const auto& slot : parked) slot->drop();
}

}  // namespace voro::net::detail
