// The claims programs' bytes (Windows-1252) at the widget boundary.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace corvix::app {

inline QString ToQt(std::string_view bytes) {
    return QString::fromStdString(platform::text::Cp1252ToUtf8(bytes));
}

inline std::string FromQt(const QString& text) {
    return platform::text::Utf8ToCp1252(text.toStdString());
}

} // namespace corvix::app
