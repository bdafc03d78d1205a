// vetrina: the resources compiled into the executable.
//
// FindResource looks a resource up by kind and number: the music is (Wave, 2), the prose text is
// (RawData, 1). A resource that is not there gives an empty span. The bytes live as long as the
// process.
#pragma once

#include <cstdint>
#include <span>

namespace vetrina {

enum class ResourceKind { Wave, RawData };

std::span<const std::uint8_t> FindResource(ResourceKind kind, int number);

}  // namespace vetrina
