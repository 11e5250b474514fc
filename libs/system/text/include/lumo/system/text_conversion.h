#pragma once

#include <QString>
#include <string>

namespace lumo {

// The given codec name, else "Shift-JIS" on Windows 2000/XP, else "".
std::string defaultCodecName(const std::string& codec_name);

// The 8-bit file name for a path shown to the user.
std::string qStringToStdString(const QString& text, const std::string& codec_name = "");

// The reverse conversion under the same locale and codec rules.
QString stdStringToQString(const std::string& text, const std::string& codec_name = "");

}  // namespace lumo
