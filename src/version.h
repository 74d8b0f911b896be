// The product name and version shown in the title line and the armour.
#pragma once

#include <string_view>

namespace lyn {

inline constexpr std::string_view VER = "8.0U";
inline constexpr std::string_view kTitle = "Lyndravel 8.0U";
inline constexpr std::string_view kMaker = "Pirvaneth";

}  // namespace lyn
