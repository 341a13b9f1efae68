/*
 * Turns the chain file's XML into ChainLinks and back. A link holds no number of its own: its
 * place in the vector is its generation, links[0] being 1, so order must be kept. Reading is
 * strict because the caller adds a link and writes the whole file anew from the vector, which
 * would lose an element passed over here. Whether the manifests exist and match their C4 ids is
 * left to the caller.
 */
#include "mhl_chain.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

#include "xml_writer.h"

namespace qelcopy {

namespace {

constexpr char kNamespace[] = "urn:ASC:MHL:DIRECTORY:v2.0";

struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
// Strings that libxml2 hands out come from its own allocator and must go back through xmlFree.
struct TextFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;
using OwnedText = std::unique_ptr<xmlChar, TextFree>;

// Takes ownership, so the libxml2 string is freed once copied; null, as for a missing attribute,
// gives an empty string.
std::string TextOf(OwnedText text) {
  return text ? reinterpret_cast<const char*>(text.get()) : std::string();
}

// Compares the namespace's URI, not its prefix, so a chain may use any prefix; an element in no
// namespace does not match.
bool IsElement(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), kNamespace) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The text of the child element `name` of `parent`; empty when it has none.
std::string ChildText(const xmlNode* parent, const char* name) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (IsElement(child, name)) return TextOf(OwnedText(xmlNodeGetContent(child)));
  }
  return {};
}

// A manifest's name names a file in the history's own folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Reads one generation, which must be number `number`.
bool ReadLink(const xmlNode* node, std::size_t number, ChainLink& link, std::string& problem) {
  const std::string sequence =
      TextOf(OwnedText(xmlGetProp(node, reinterpret_cast<const xmlChar*>("sequencenr"))));
  // Compared as text, so "01" is refused where "1" is due, as is a missing attribute, which reads
  // as empty.
  if (sequence != std::to_string(number)) {
    problem = "its generation " + std::to_string(number) + " is numbered '" + sequence + "'";
    return false;
  }
  link.manifest = ChildText(node, "path");
  link.c4 = ChildText(node, "c4");
  if (!IsPlainName(link.manifest) || link.c4.empty()) {
    problem =
        "its generation " + sequence + " does not name a manifest of this folder by its C4 id";
    return false;
  }
  return true;
}

}  // namespace

bool ReadChain(const std::string& text, std::vector<ChainLink>& links, std::string& problem) {
  links.clear();
  // The parser may not use the network, and its own messages are silenced so that `problem` alone
  // tells what went wrong.
  const Document document(xmlReadMemory(text.data(), static_cast<int>(text.size()),
                                        "ascmhl_chain.xml", nullptr,
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!document) {
    problem = "it is not XML";
    return false;
  }
  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (root == nullptr || !IsElement(root, "ascmhldirectory")) {
    problem = "it is not an ASC MHL chain";
    return false;
  }
  for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
    // Skips the white space and comments between generations.
    if (node->type != XML_ELEMENT_NODE) continue;
    if (!IsElement(node, "hashlist")) {
      problem = "it holds an element it should not";
      return false;
    }
    ChainLink link;
    // With two links read, the next must be numbered 3; a gap, a repeat or a swap ends the
    // reading.
    if (!ReadLink(node, links.size() + 1, link, problem)) return false;
    links.push_back(std::move(link));
  }
  return true;
}

std::string ChainText(const std::vector<ChainLink>& links) {
  XmlWriter xml;
  xml.StartRoot("ascmhldirectory", kNamespace);
  for (std::size_t i = 0; i < links.size(); ++i) {
    xml.Start("hashlist");
    xml.Attribute("sequencenr", std::to_string(i + 1));
    xml.Element("path", links[i].manifest);
    xml.Element("c4", links[i].c4);
    xml.End();
  }
  return xml.Finish();
}

}  // namespace qelcopy
