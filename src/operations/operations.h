// The six operations as the menu and the command line call them, the four
// cipher operations with or without sealed enciphering. The real set binds
// them to a console; tests use a double.
#pragma once

#include <string>
#include <string_view>

#include "console/outcome.h"

namespace lyn {

class Operations {
public:
    virtual ~Operations() = default;
    virtual Outcome lyndravel(bool sealed) = 0;
    virtual Outcome delyndravel(bool sealed) = 0;
    virtual Outcome kodfil(bool sealed, std::string_view key, const std::string& name) = 0;
    virtual Outcome dekodfil(bool sealed, std::string_view key, const std::string& name) = 0;
    virtual Outcome makedata() = 0;
    virtual Outcome convdata() = 0;
};

}  // namespace lyn
