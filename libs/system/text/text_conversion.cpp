#include <lumo/system/text_conversion.h>

#include <QByteArray>
#include <QLocale>
#include <QOperatingSystemVersion>
#include <QTextCodec>

#include "text_conversion_p.h"

namespace lumo {

namespace {

// Only the Japanese locale selects a codec; every other locale, and a codec that cannot
// carry the text, falls back to the plain 8-bit conversion.
bool selectsCodec(const QString& locale_name) { return locale_name == "ja_JP"; }

QTextCodec* codecFor(const std::string& codec_name) {
  const std::string name = defaultCodecName(codec_name);
  if (name.empty()) return nullptr;
  return QTextCodec::codecForName(name.c_str());
}

// With no codec named by the caller, the platform's own 8-bit encoding is used (UTF-8 on
// Linux), so that paths such as "Téléchargements" or "ログ" name the file on disk. With a
// codec named, the conversion stays Latin-1 as the player has always done: characters up
// to U+00FF become that byte, every other character "?".
std::string plainToEightBit(const QString& text, const std::string& codec_name) {
  const QByteArray bytes = codec_name.empty() ? text.toLocal8Bit() : text.toLatin1();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString plainFromEightBit(const std::string& text, const std::string& codec_name) {
  return codec_name.empty() ? QString::fromLocal8Bit(text.c_str())
                            : QString::fromLatin1(text.c_str());
}

}  // namespace

std::string defaultCodecName(const std::string& codec_name) {
  if (!codec_name.empty()) return codec_name;
  // Windows 2000 and XP report themselves as version 5 (5.0, 5.1 and 5.2 for XP x64).
  const QOperatingSystemVersion os = QOperatingSystemVersion::current();
  if (os.type() == QOperatingSystemVersion::Windows && os.majorVersion() == 5) {
    return "Shift-JIS";
  }
  return "";
}

std::string toEightBit(const QString& text, const std::string& codec_name,
                       const QString& locale_name) {
  if (!selectsCodec(locale_name)) return plainToEightBit(text, codec_name);
  QTextCodec* codec = codecFor(codec_name);
  // Falls back for the whole text, never character by character, so a path is either
  // entirely in the codec's encoding or entirely in the plain one.
  if (codec == nullptr || !codec->canEncode(text)) return plainToEightBit(text, codec_name);
  // Cut at the first zero byte, as a C file name would be.
  return std::string(codec->fromUnicode(text).constData());
}

QString fromEightBit(const std::string& text, const std::string& codec_name,
                     const QString& locale_name) {
  if (!selectsCodec(locale_name)) return plainFromEightBit(text, codec_name);
  QTextCodec* codec = codecFor(codec_name);
  if (codec == nullptr) return plainFromEightBit(text, codec_name);
  return codec->toUnicode(text.c_str());
}

// The system locale is read anew on every call.
std::string qStringToStdString(const QString& text, const std::string& codec_name) {
  return toEightBit(text, codec_name, QLocale::system().name());
}

QString stdStringToQString(const std::string& text, const std::string& codec_name) {
  return fromEightBit(text, codec_name, QLocale::system().name());
}

}  // namespace lumo
