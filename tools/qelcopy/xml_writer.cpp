/*
 * Writes an XML document into memory through libxml2 and checks whether text fits in XML 1.0. The
 * constructor begins the document, elements are opened, filled and closed in nesting order, and
 * Finish ends it and hands out the bytes. One failed call makes the later ones do nothing, so a
 * caller need only look at what Finish returns.
 */
#include "xml_writer.h"

#include "text.h"

namespace qelcopy {

namespace {

const xmlChar* Chars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Of a code point that DecodeUtf8 gives (no surrogate, none beyond
// U+10FFFF): one XML 1.0 can hold.
bool IsXmlChar(char32_t point) {
  if (point < 0x20) return point == 0x9 || point == 0xA || point == 0xD;
  return point != 0xFFFE && point != 0xFFFF;
}

}  // namespace

XmlWriter::XmlWriter()
    : buffer_(xmlBufferCreate()),
      writer_(buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr),
      failed_(writer_ == nullptr) {
  if (failed_) return;
  Check(xmlTextWriterSetIndent(writer_, 1));
  Check(xmlTextWriterSetIndentString(writer_, Chars("  ")));
  Check(xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", nullptr));
}

XmlWriter::~XmlWriter() {
  // The writer goes first, because freeing it can still flush into the buffer.
  if (writer_ != nullptr) xmlFreeTextWriter(writer_);
  if (buffer_ != nullptr) xmlBufferFree(buffer_);
}

void XmlWriter::StartRoot(const char* name, const char* space) {
  if (failed_) return;
  Check(xmlTextWriterStartElementNS(writer_, nullptr, Chars(name), Chars(space)));
}

void XmlWriter::Start(const char* name) {
  if (failed_) return;
  Check(xmlTextWriterStartElement(writer_, Chars(name)));
}

void XmlWriter::Attribute(const char* name, std::string_view value) {
  if (failed_) return;
  // A string_view need not end in NUL, which libxml2 expects; the temporary string lives until the
  // call returns.
  Check(xmlTextWriterWriteAttribute(writer_, Chars(name), Chars(std::string(value).c_str())));
}

void XmlWriter::Text(std::string_view text) {
  if (failed_) return;
  Check(xmlTextWriterWriteString(writer_, Chars(std::string(text).c_str())));
}

void XmlWriter::End() {
  if (failed_) return;
  Check(xmlTextWriterEndElement(writer_));
}

void XmlWriter::Element(const char* name, std::string_view text) {
  Start(name);
  Text(text);
  End();
}

std::string XmlWriter::Finish() {
  if (failed_) return {};
  Check(xmlTextWriterEndDocument(writer_));
  Check(xmlTextWriterFlush(writer_));
  // Looked at again, since ending or flushing can fail too, and a partial document must not get
  // out.
  if (failed_) return {};
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                     static_cast<std::size_t>(xmlBufferLength(buffer_)));
}

bool IsXmlText(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t length;
    const char32_t point = DecodeUtf8(bytes, length);
    // A length of 0 means that nothing could be decoded; going on would also loop forever, as no
    // byte would be removed.
    if (length == 0 || !IsXmlChar(point)) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

}  // namespace qelcopy
