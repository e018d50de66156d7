// The report chooser behind the report menu commands and the end of a run: a
// file-open dialog over a report directory, whose choice is shown in the
// configured text editor.
#pragma once

#include <string>
#include <string_view>

namespace corvix {

class FileChooser;

// "<title> (<pattern>)|<pattern>|All Files (*.*)|*.*||".
std::string ReportChooserFilter(std::string_view title, std::string_view pattern);

// The name the dialog offers. A pattern without "*", and the "Claims" title,
// offer the default text itself; otherwise with `anyDate` set "*" + the
// default text, and with it clear today's file (MMDDYY + the default text,
// with "UB" in front in a UB-92 run), or "*" + the default text when the
// directory holds no such file.
std::string ReportChooserDefaultName(std::string_view directory, std::string_view title,
                                     std::string_view pattern, std::string_view defaultText,
                                     bool anyDate);

// Shows the dialog over the directory and opens the chosen file in the text
// editor. Nothing is reported when the user cancels.
void ChooseAndOpenReport(std::string_view directory, std::string_view title,
                         std::string_view pattern, std::string_view defaultText, bool anyDate,
                         FileChooser& chooser);

} // namespace corvix
