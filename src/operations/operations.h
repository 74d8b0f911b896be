// The six operations as the menu and the command line call them. The real
// set binds them to a console and the working state; tests use a double.
#pragma once

#include <string>
#include <string_view>

#include "console/outcome.h"

namespace lyn {

class Operations {
public:
    virtual ~Operations() = default;
    virtual Outcome lyndravel() = 0;
    virtual Outcome delyndravel() = 0;
    virtual Outcome kodfil(std::string_view key, const std::string& name) = 0;
    virtual Outcome dekodfil(std::string_view key, const std::string& name) = 0;
    virtual Outcome makedata() = 0;
    virtual Outcome convdata() = 0;
};

}  // namespace lyn
