// Upper-cases what is typed into a field (ASCII letters only), for the
// setup dialogs' id and name fields.
#pragma once

#include <QValidator>

#include "platform/text/text.h"
#include "qt_text.h"

namespace corvix::app {

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = ToQt(platform::text::UpperAscii(FromQt(input)));
        return Acceptable;
    }
};

} // namespace corvix::app
