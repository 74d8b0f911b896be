#include "operations/program_operations.h"

#include "operations/data_file.h"
#include "operations/file_codec.h"
#include "operations/message.h"

namespace lyn {

Outcome ProgramOperations::lyndravel() { return LYNDRAVEL(console_); }
Outcome ProgramOperations::delyndravel() { return DELYNDRAVEL(console_); }
Outcome ProgramOperations::kodfil(std::string_view key, const std::string& name) {
    return KODFIL(console_, key, name);
}
Outcome ProgramOperations::dekodfil(std::string_view key, const std::string& name) {
    return DEKODFIL(console_, key, name);
}
Outcome ProgramOperations::makedata() { return MAKEDATA(console_); }
Outcome ProgramOperations::convdata() { return CONVDATA(console_); }

}  // namespace lyn
