#pragma once

#include <QString>
#include <string>

namespace lumo {

// The conversions of text_conversion.h under a given locale name instead of the system's.
std::string toEightBit(const QString& text, const std::string& codec_name,
                       const QString& locale_name);
QString fromEightBit(const std::string& text, const std::string& codec_name,
                     const QString& locale_name);

}  // namespace lumo
