// The real operations, bound to one console. Nothing outlives an
// operation: each keeps its key and working state to itself.
#pragma once

#include "console/console.h"
#include "operations/operations.h"
#include "operations/strength.h"

namespace lyn {

class ProgramOperations final : public Operations {
public:
    explicit ProgramOperations(Console& console) : console_(console) {}

    Outcome lyndravel(bool sealed) override;
    Outcome delyndravel(bool sealed) override;
    Outcome kodfil(bool sealed, std::string_view key, const std::string& name) override;
    Outcome dekodfil(bool sealed, std::string_view key, const std::string& name) override;
    Outcome makedata() override;
    Outcome convdata() override;

private:
    Console& console_;

    static Strength strength(bool sealed) { return Strength{.sealed = sealed}; }
};

}  // namespace lyn
