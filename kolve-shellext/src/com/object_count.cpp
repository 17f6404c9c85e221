/*
 * Keeps one atomic counter for the whole process, so objects on different threads can raise and
 * lower it without a lock.
 */
#include "object_count.hpp"

#include <atomic>

namespace kolve::shellext {
namespace {

std::atomic<std::int64_t> g_object_count{0};

}  // namespace

void object_count_increment() { g_object_count.fetch_add(1, std::memory_order_acq_rel); }
void object_count_decrement() { g_object_count.fetch_sub(1, std::memory_order_acq_rel); }
std::int64_t object_count() { return g_object_count.load(std::memory_order_acquire); }

}  // namespace kolve::shellext
