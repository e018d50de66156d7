// The patient-statement settings the statement records read: the customer
// number and card-backing flag of the group header and the label-set
// override of the balance header. Loading and saving PatStat.ini belong to
// the statement run's settings page.
#pragma once

#include <cstdint>
#include <string>

namespace corvix {

class CPSOptions {
public:
    // The directory the practice-management system prints its statements to.
    std::string PatStatDir;
    // The pattern of the statement files in it.
    std::string PatStatFilename;
    // The practice's customer number at the host (six characters are sent).
    std::string CustomerNumber;
    // Non-zero when the statements carry a credit-card form on the back.
    int32_t CreditCardBacking = 0;
    // Non-zero when LabelBoxNb names the label set instead of the labels.
    int32_t LabelBoxOverwrite = 0;
    int32_t LabelBoxNb = -1;
};

} // namespace corvix
