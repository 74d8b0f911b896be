// The real operations, bound to one console and the working state.
#pragma once

#include "operations/working_state.h"
#include "console/console.h"
#include "operations/operations.h"

namespace lyn {

class ProgramOperations final : public Operations {
public:
    ProgramOperations(Console& console, WorkingState& state) : console_(console), state_(state) {}

    Outcome lyndravel() override;
    Outcome delyndravel() override;
    Outcome kodfil(const std::string& key, const std::string& name) override;
    Outcome dekodfil(const std::string& key, const std::string& name) override;
    Outcome makedata() override;
    Outcome convdata() override;

private:
    Console& console_;
    WorkingState& state_;
};

}  // namespace lyn
