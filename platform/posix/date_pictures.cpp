// Translation of a strftime date format into the Windows date picture
// language, so the locale's short date reads as GetLocaleInfoW gives it.
#include "platform/posix/date_pictures.h"

#include <string>
#include <string_view>

#include "platform/posix/path_names.h"

namespace qel::posix {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Writes a date picture. Literal letters go inside quotes, as unquoted they
// would be pictures, and so does a literal quote, written doubled. Two
// pictures of one letter in a row would read as one longer picture (dd dd
// as dddd, the day's name), so an empty quoted text keeps them apart.
class PictureWriter {
 public:
  void Picture(std::string_view picture) {
    CloseQuote();
    if (!text_.empty() && text_.back() == picture.front()) text_ += "''";
    text_ += picture;
  }
  void Literal(char c) {
    if (c != '\'' && !IsAsciiLetter(c)) {
      CloseQuote();
      text_ += c;
      return;
    }
    if (!quoting_) {
      text_ += '\'';
      quoting_ = true;
    }
    text_ += c == '\'' ? "''" : std::string_view(&c, 1);
  }
  std::string Finish() {
    CloseQuote();
    return std::move(text_);
  }

 private:
  void CloseQuote() {
    if (!quoting_) return;
    text_ += '\'';
    quoting_ = false;
  }

  std::string text_;
  bool quoting_ = false;
};

// Flags, widths and the E and O modifiers: alternative spellings of the
// same value, all read as the plain conversion (but see '-').
bool IsModifier(char c) {
  return std::string_view("EO_-^#0123456789").find(c) != std::string_view::npos;
}

// Writes the picture of one conversion; `unpadded` is glibc's "-" flag.
void WriteConversion(char conversion, bool unpadded, PictureWriter& writer) {
  switch (conversion) {
    case 'd': writer.Picture(unpadded ? "d" : "dd"); break;
    case 'e': writer.Picture("d"); break;
    case 'm': writer.Picture(unpadded ? "M" : "MM"); break;
    case 'y': writer.Picture(unpadded ? "y" : "yy"); break;
    case 'Y': writer.Picture("yyyy"); break;
    case 'b': case 'h': writer.Picture("MMM"); break;
    case 'B': writer.Picture("MMMM"); break;
    case 'a': writer.Picture("ddd"); break;
    case 'A': writer.Picture("dddd"); break;
    case 'D': writer.Picture("MM/dd/yy"); break;
    case 'F': writer.Picture("yyyy-MM-dd"); break;
    case '%': writer.Literal('%'); break;
    default: break;
  }
}

}  // namespace

std::u16string DatePictureFromStrftime(std::string_view format) {
  PictureWriter writer;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i++];
    if (c != '%') {
      writer.Literal(c);
      continue;
    }
    bool unpadded = false;
    while (i < format.size() && IsModifier(format[i])) unpadded |= format[i++] == '-';
    if (i < format.size()) WriteConversion(format[i++], unpadded, writer);
  }
  return DecodeUtf8Escaped(writer.Finish());
}

}  // namespace qel::posix
