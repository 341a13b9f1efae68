/*
 * Turns one generation's data into XML text in memory. ManifestText opens the root, adds the
 * creator and process sections, then one hash entry per file, so the order of the writer calls is
 * the order of the document. The Start calls pair with End calls; the root is left open until
 * Finish.
 */
#include "mhl_manifest.h"

#include "xml_writer.h"

namespace qelcopy {

namespace {

void WriteCreator(XmlWriter& xml, const ManifestCreator& creator) {
  xml.Start("creatorinfo");
  xml.Element("creationdate", XmlDateTime(creator.created));
  xml.Element("hostname", creator.hostname);
  xml.Start("tool");
  xml.Attribute("version", creator.toolVersion);
  xml.Text("qelcopy");
  xml.End();
  xml.End();
}

// The attributes go in before the text, as a start tag takes no more once its content has begun.
void WriteFile(XmlWriter& xml, const ManifestFile& file) {
  xml.Start("hash");
  xml.Start("path");
  xml.Attribute("size", std::to_string(file.size));
  xml.Attribute("lastmodificationdate", XmlDateTime(file.lastWrite));
  xml.Text(file.path);
  xml.End();
  xml.Start("xxh128");
  xml.Attribute("action", file.original ? "original" : "verified");
  xml.Attribute("hashdate", XmlDateTime(file.hashed));
  xml.Text(file.xxh128);
  xml.End();
  xml.End();
}

}  // namespace

std::string XmlDateTime(std::time_t time) {
  std::tm utc{};
  // gmtime_r breaks the time down in UTC, which is what makes the literal Z below true.
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string ManifestText(const ManifestCreator& creator, const std::vector<ManifestFile>& files) {
  XmlWriter xml;
  xml.StartRoot("hashlist", "urn:ASC:MHL:v2.0");
  xml.Attribute("version", "2.0");
  WriteCreator(xml, creator);
  xml.Start("processinfo");
  xml.Element("process", "transfer");
  xml.End();
  // The format holds no empty list of hashes: a run that verified nothing
  // there leaves it out.
  if (!files.empty()) {
    xml.Start("hashes");
    for (const ManifestFile& file : files) WriteFile(xml, file);
    xml.End();
  }
  return xml.Finish();
}

}  // namespace qelcopy
