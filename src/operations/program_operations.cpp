/*
 * Forwards each operation to its free function with the held console, turning the sealed flag into
 * a Strength for the four cipher operations. Outcomes go back unchanged.
 */
#include "operations/program_operations.h"

#include "operations/data_file.h"
#include "operations/file_codec.h"
#include "operations/message.h"

namespace lyn {

Outcome ProgramOperations::lyndravel(bool sealed) { return LYNDRAVEL(console_, strength(sealed)); }
Outcome ProgramOperations::delyndravel(bool sealed) { return DELYNDRAVEL(console_, strength(sealed)); }
Outcome ProgramOperations::kodfil(bool sealed, std::string_view key, const std::string& name) {
    return KODFIL(console_, key, name, strength(sealed));
}
Outcome ProgramOperations::dekodfil(bool sealed, std::string_view key, const std::string& name) {
    return DEKODFIL(console_, key, name, strength(sealed));
}
// No strength is passed here or below: these two convert values and use no key.
Outcome ProgramOperations::makedata() { return MAKEDATA(console_); }
Outcome ProgramOperations::convdata() { return CONVDATA(console_); }

}  // namespace lyn
