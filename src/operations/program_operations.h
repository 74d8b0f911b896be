// The real operations, bound to one console and the working state that
// outlives them.
#pragma once

#include "console/console.h"
#include "operations/operations.h"
#include "operations/working_state.h"

namespace lyn {

class ProgramOperations final : public Operations {
public:
    explicit ProgramOperations(Console& console) : console_(console) {}

    Outcome lyndravel() override;
    Outcome delyndravel() override;
    Outcome kodfil(const std::string& key, const std::string& name) override;
    Outcome dekodfil(const std::string& key, const std::string& name) override;
    Outcome makedata() override;
    Outcome convdata() override;

private:
    Console& console_;
    WorkingState state_;
};

}  // namespace lyn
