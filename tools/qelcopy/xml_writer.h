// An XML document written into memory through libxml2's text writer,
// which escapes what markup needs (& < > and quotes in attributes):
// UTF-8, indented two spaces, with its XML declaration. Every text given
// must be IsXmlText; the first call that fails makes Finish empty.
#pragma once

#include <libxml/xmlwriter.h>

#include <string>
#include <string_view>

namespace qelcopy {

class XmlWriter {
 public:
  XmlWriter();
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // The root element, in the default namespace `space`.
  void StartRoot(const char* name, const char* space);
  void Start(const char* name);
  void Attribute(const char* name, std::string_view value);
  void Text(std::string_view text);
  void End();
  // An element that holds only `text`.
  void Element(const char* name, std::string_view text);

  // The document, its open elements closed; empty when a call failed.
  std::string Finish();

 private:
  void Check(int result) {
    if (result < 0) failed_ = true;
  }

  xmlBufferPtr buffer_;
  xmlTextWriterPtr writer_;
  bool failed_;
};

// True when `bytes` is UTF-8 that XML 1.0 can hold: every character is
// one XML allows (no NUL or other control character but tab, line feed
// and carriage return; no U+FFFE or U+FFFF), each encoded in its shortest
// form, and no surrogate.
bool IsXmlText(std::string_view bytes);

}  // namespace qelcopy
