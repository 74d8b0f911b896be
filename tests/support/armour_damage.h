// What mail, chat, web pages, word processors and terminals do to an
// armour on its way, as functions from a writer-made KODET.TXT to the text
// that arrives: the kinds of damage the armour reader repairs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lyn::test {

struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> apply;
};

// Every kind the reader repairs, each applied alone or in the combination
// that channels make.
const std::vector<Damage>& repairable_damages();
// One of them by its name.
const Damage& damage_named(std::string_view name);
// Kinds that leave an armour no reading that can be right, for an armour
// of at least two data lines.
const std::vector<Damage>& unsound_damages();

}  // namespace lyn::test
