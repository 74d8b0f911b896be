// The real operations, bound to one console. Nothing outlives an
// operation: each keeps its key and working state to itself.
#pragma once

#include "console/console.h"
#include "operations/operations.h"

namespace lyn {

class ProgramOperations final : public Operations {
public:
    explicit ProgramOperations(Console& console) : console_(console) {}

    Outcome lyndravel() override;
    Outcome delyndravel() override;
    Outcome kodfil(std::string_view key, const std::string& name) override;
    Outcome dekodfil(std::string_view key, const std::string& name) override;
    Outcome makedata() override;
    Outcome convdata() override;

private:
    Console& console_;
};

}  // namespace lyn
