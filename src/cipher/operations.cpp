/*
 * Forwards each operation to the free function that carries it out, passing the object's console
 * and, except for CONVDATA, its state, so what one operation leaves in that state is there for the
 * next.
 */
#include "cipher/operations.h"

#include "cipher/file_codec.h"
#include "cipher/message.h"
#include "forms/data_file.h"

namespace lyn {

Outcome ProgramOperations::lyndravel() { return LYNDRAVEL(console_, state_); }
Outcome ProgramOperations::delyndravel() { return DELYNDRAVEL(console_, state_); }
Outcome ProgramOperations::kodfil(const std::string& key, const std::string& name) {
    return KODFIL(console_, state_, key, name);
}
Outcome ProgramOperations::dekodfil(const std::string& key, const std::string& name) {
    return DEKODFIL(console_, state_, key, name);
}
Outcome ProgramOperations::makedata() { return MAKEDATA(console_, state_); }
Outcome ProgramOperations::convdata() { return CONVDATA(console_); }

}  // namespace lyn
