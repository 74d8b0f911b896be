// The program's name, version and maker: the title line, the author lines
// and the armour's header and trailer are built from these.
#pragma once

#include <string_view>

namespace lyn {

inline constexpr std::string_view kProduct = "Lyndravel";
inline constexpr std::string_view VER = "8.0U";
// The title line: the product name, a blank and VER.
inline constexpr std::string_view kTitle = "Lyndravel 8.0U";
inline constexpr std::string_view kMaker = "Pirvaneth";

static_assert(kTitle.size() == kProduct.size() + 1 + VER.size() && kTitle.starts_with(kProduct) &&
              kTitle.ends_with(VER) && kTitle[kProduct.size()] == ' ');

}  // namespace lyn
