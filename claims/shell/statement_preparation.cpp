/*
 * Hands out the installed statement preparation, or a shared fallback whose PrepareUploads does
 * nothing and returns 0.
 */
#include "claims/shell/statement_preparation.h"

#include "claims/shell/shell_process.h"

namespace corvix {
namespace {

class NoStatements final : public StatementPreparation {
public:
    int PrepareUploads(std::string_view, int32_t) override { return 0; }
};

struct InstalledPreparation {
    StatementPreparation* preparation = nullptr;
};

} // namespace

StatementPreparation& TheStatementPreparation() {
    static NoStatements none;
    StatementPreparation* installed = TheShellProcess().Part<InstalledPreparation>().preparation;
    return installed ? *installed : none;
}

// Only the pointer is stored, so the object must outlive its installation; null brings the
// fallback back.
void SetStatementPreparation(StatementPreparation* preparation) {
    TheShellProcess().Part<InstalledPreparation>().preparation = preparation;
}

} // namespace corvix
