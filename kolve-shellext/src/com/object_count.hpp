#pragma once
// The process-wide count of live thumbnail providers and server locks that
// decides whether the DLL may be unloaded.

#include <cstdint>

namespace kolve::shellext {

void object_count_increment();
void object_count_decrement();
std::int64_t object_count();

}  // namespace kolve::shellext
