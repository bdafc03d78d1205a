#include "platform/resources.h"

namespace vetrina {

// Placeholder until the assets are embedded: no resource is there.
std::span<const std::uint8_t> FindResource(ResourceKind, int) { return {}; }

}  // namespace vetrina
