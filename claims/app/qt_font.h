// The logical-font record as a QFont and back. Heights are pixels of the
// device the font was made for: the display at 96 pixels per inch, the
// printer at its resolution. "Courier New" and other faces are asked for by
// name; fontconfig substitutes what the machine has.
#pragma once

#include <QFont>

#include <cmath>
#include <cstdlib>

#include "log_font.h"
#include "qt_text.h"

namespace corvix::app {

inline constexpr int kDisplayDpi = 96;

inline QFont ToQFont(const LogFont& f, int dpi) {
    QFont font(ToQt(f.faceName));
    const int height = std::abs(f.height);
    if (height > 0 && dpi > 0) font.setPointSizeF(height * 72.0 / dpi);
    if (f.weight > 0)
        font.setWeight(static_cast<QFont::Weight>(f.weight < 100   ? 100
                                                  : f.weight > 900 ? 900
                                                                   : f.weight));
    font.setItalic(f.italic != 0);
    font.setUnderline(f.underline != 0);
    if ((f.pitchAndFamily & 3) == 1) font.setFixedPitch(true);
    switch (f.pitchAndFamily & 0xF0) {
    case 0x10:
        font.setStyleHint(QFont::Serif);
        break;
    case 0x20:
        font.setStyleHint(QFont::SansSerif);
        break;
    case 0x30:
        font.setStyleHint(QFont::TypeWriter);
        break;
    case 0x40:
        font.setStyleHint(QFont::Cursive);
        break;
    case 0x50:
        font.setStyleHint(QFont::Decorative);
        break;
    default:
        break;
    }
    return font;
}

inline LogFont FromQFont(const QFont& font, int dpi) {
    LogFont f;
    f.height = -static_cast<int32_t>(std::lround(font.pointSizeF() * dpi / 72.0));
    f.weight = font.weight();
    f.italic = font.italic() ? 1 : 0;
    f.underline = font.underline() ? 1 : 0;
    int family = 0;
    switch (font.styleHint()) {
    case QFont::Serif:
        family = 0x10;
        break;
    case QFont::SansSerif:
        family = 0x20;
        break;
    case QFont::TypeWriter:
        family = 0x30;
        break;
    case QFont::Cursive:
        family = 0x40;
        break;
    case QFont::Decorative:
        family = 0x50;
        break;
    default:
        break;
    }
    f.pitchAndFamily = family | (font.fixedPitch() ? 1 : 0);
    f.faceName = FromQt(font.family());
    if (f.faceName.size() > kFaceNameLimit) f.faceName.resize(kFaceNameLimit);
    return f;
}

} // namespace corvix::app
