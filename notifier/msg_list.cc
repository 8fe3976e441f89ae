// The message lists on libxml2. Documents are parsed from the file's bytes so that libxml2
// follows the file's own encoding declaration, and saved in the encoding the document
// declares. Inside a document every text is UTF-8; keys are compared there, so a key match
// never depends on a code-page conversion.
#include "notifier/msg_list.h"

#include <libxml/encoding.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <utility>

#include "notifier/list_encoding.h"
#include "platform/code_page.h"
#include "platform/files.h"

namespace qv::notifier {
namespace {

using platform::CodePageError;
using platform::OsError;

struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

struct CtxtDeleter {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

struct XmlCharDeleter {
  void operator()(xmlChar* p) const { xmlFree(p); }
};
using XmlString = std::unique_ptr<xmlChar, XmlCharDeleter>;

constexpr const char kEmptyList[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<MsgList>\r\n</MsgList>\r\n";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// libxml2 reports encoding and I/O errors through its global error handlers, which print to
// stderr unless a handler is installed; the parser options only quiet the parser's own
// reports. While libxml2 works for this unit, handlers that print nothing are installed (they
// are per thread in libxml2) and the previous ones are put back afterwards; the last message
// is kept for the error this unit raises.
class QuietLibxml {
 public:
  QuietLibxml()
      : structured_(xmlStructuredError),
        structured_context_(xmlStructuredErrorContext),
        generic_(xmlGenericError),
        generic_context_(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(this, &QuietLibxml::Keep);
    xmlSetGenericErrorFunc(nullptr, &QuietLibxml::Drop);
  }
  ~QuietLibxml() {
    xmlSetStructuredErrorFunc(structured_context_, structured_);
    xmlSetGenericErrorFunc(generic_context_, generic_);
  }
  QuietLibxml(const QuietLibxml&) = delete;
  QuietLibxml& operator=(const QuietLibxml&) = delete;

  // The last message libxml2 reported while this object was installed, without line breaks.
  const std::string& last() const { return last_; }

 private:
  static void Keep(void* self, xmlErrorPtr error) {
    if (error == nullptr || error->message == nullptr) return;
    std::string& last = static_cast<QuietLibxml*>(self)->last_;
    last = error->message;
    while (!last.empty() && (last.back() == '\n' || last.back() == ' ')) last.pop_back();
  }
  static void Drop(void*, const char*, ...) {}

  xmlStructuredErrorFunc structured_;
  void* structured_context_;
  xmlGenericErrorFunc generic_;
  void* generic_context_;
  std::string last_;
};

// A document type declaration is refused as soon as it is seen, before its internal subset is
// read: a list never needs one, and refusing it means no entity is ever declared, expanded or
// fetched.
void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  *static_cast<bool*>(ctxt->_private) = true;
  xmlStopParser(ctxt);
}

// Drops the whitespace-only text between the document element's children, so that the
// document element holds only what the list is made of and saves with a tidy layout.
void DropBlankText(xmlNode* root) {
  xmlNode* child = root->children;
  while (child != nullptr) {
    xmlNode* next = child->next;
    if (child->type == XML_TEXT_NODE && xmlIsBlankNode(child)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
    child = next;
  }
}

DocPtr ParseList(std::string_view bytes, const std::string& what) {
  RegisterListEncoding();
  const QuietLibxml quiet;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw MsgListError(what + ": file too large");
  std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw MsgListError(what + ": out of memory");
  bool doctype = false;
  ctxt->_private = &doctype;
  ctxt->sax->internalSubset = RefuseDoctype;
  const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
                      XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                               nullptr, options));
  if (doctype) throw MsgListError(what + ": document type declarations are not accepted");
  if (!doc || !ctxt->wellFormed) {
    std::string detail = "not well-formed XML";
    const xmlError* err = xmlCtxtGetLastError(ctxt.get());
    if (err != nullptr && err->message != nullptr) {
      detail = err->message;
      while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
      detail += " (line " + std::to_string(err->line) + ")";
    }
    throw MsgListError(what + ": " + detail);
  }
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
    throw MsgListError(what + ": document type declarations are not accepted");
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) throw MsgListError(what + ": no document element");
  DropBlankText(root);
  return doc;
}

DocPtr LoadList(std::string_view path) {
  const std::string what(path);
  std::string bytes;
  try {
    bytes = platform::ReadWholeFile(path);
  } catch (const OsError& e) {
    throw MsgListError(what + ": cannot be read: " + e.what());
  }
  return ParseList(bytes, what);
}

// Saves in the encoding the document declares (none declared means UTF-8). What cannot be
// written in that encoding is refused, and the file left as it was: libxml2 writes characters
// the encoding lacks as character references, which is sound in texts and attribute values
// but leaves an element name (a message key) that no parser reads back.
void SaveList(xmlDoc* doc, std::string_view path) {
  const std::string what(path);
  const char* encoding = doc->encoding ? C(doc->encoding) : nullptr;
  xmlChar* mem = nullptr;
  int size = 0;
  std::string detail;
  {
    const QuietLibxml quiet;
    xmlDocDumpFormatMemoryEnc(doc, &mem, &size, encoding, 1);
    detail = quiet.last();
  }
  XmlString owned(mem);
  if (mem == nullptr || size <= 0) {
    throw MsgListError(what + ": the list could not be written in its encoding" +
                       (detail.empty() ? "" : ": " + detail));
  }
  const std::string_view bytes(C(mem), static_cast<size_t>(size));
  try {
    ParseList(bytes, what);
  } catch (const MsgListError&) {
    throw MsgListError(what + ": the list cannot be written in its declared encoding " +
                       (encoding ? encoding : "UTF-8"));
  }
  try {
    platform::WriteWholeFile(path, bytes);
  } catch (const OsError& e) {
    throw MsgListError(what + ": cannot be written: " + e.what());
  }
}

// The element's name as written in the file (prefix included).
std::string QualifiedName(const xmlNode* node) {
  std::string name;
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    name = C(node->ns->prefix);
    name += ':';
  }
  name += C(node->name);
  return name;
}

// The attribute's value in UTF-8; an absent attribute is empty.
std::string Attr(xmlNode* node, const char* name) {
  XmlString value(xmlGetNoNsProp(node, X(name)));
  return value ? std::string(C(value.get())) : std::string();
}

// Messages are the element children of the document element; comments and processing
// instructions between them are not messages.
xmlNode* FirstElement(xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}
xmlNode* NextElement(xmlNode* node) { return FirstElement(node->next); }

// The element child of `parent` at `index`, or null.
xmlNode* ElementAt(xmlNode* parent, size_t index) {
  xmlNode* c = FirstElement(parent->children);
  for (; c != nullptr && index > 0; --index) c = NextElement(c);
  return c;
}

// The first direct child of `parent` named `key` (UTF-8, exact), or null.
xmlNode* FindChild(xmlNode* parent, const std::string& key) {
  for (xmlNode* c = FirstElement(parent->children); c != nullptr; c = NextElement(c)) {
    if (QualifiedName(c) == key) return c;
  }
  return nullptr;
}

std::string KeyOf(xmlNode* message) { return "Msg-" + Attr(message, "MsgId"); }

// UTF-8 from the document to ANSI. A character the code page lacks becomes '?', as the
// system's own conversion does, so one odd character never makes a whole list unusable.
std::string ToAnsi(const std::string& utf8) {
  try {
    return platform::Utf8ToAnsi(utf8);
  } catch (const CodePageError&) {
  }
  // libxml2 hands out valid UTF-8, so the lead byte tells each character's length.
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    try {
      out += platform::Utf8ToAnsi(std::string_view(utf8).substr(i, len));
    } catch (const CodePageError&) {
      out += '?';
    }
    i += len;
  }
  return out;
}

MsgRecord ReadFetched(xmlNode* message) {
  MsgRecord r;
  r.id = ToAnsi(Attr(message, "MsgId"));
  r.title = ToAnsi(Attr(message, "MsgTitle"));
  r.address = ToAnsi(Attr(message, "MsgAddress"));
  r.content = ToAnsi(Attr(message, "MsgContent"));
  r.valid_date = ToAnsi(Attr(message, "MsgValidDate"));
  return r;
}

// ANSI text of a record field to UTF-8 for the document. Control characters other than tab
// and line breaks cannot be written in XML at all; saving them would leave a file that no
// longer loads, so they are refused before anything is written.
std::string FieldToUtf8(std::string_view ansi, const char* field) {
  std::string utf8;
  try {
    utf8 = platform::AnsiToUtf8(ansi);
  } catch (const CodePageError& e) {
    throw MsgListError(std::string(field) + ": not valid ANSI text: " + e.what());
  }
  for (unsigned char ch : utf8) {
    if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
      throw MsgListError(std::string(field) + ": holds a control character");
    }
  }
  return utf8;
}

std::vector<MsgRecord> ReadAllFetched(xmlDoc* doc) {
  std::vector<MsgRecord> out;
  xmlNode* root = xmlDocGetRootElement(doc);
  for (xmlNode* c = FirstElement(root->children); c != nullptr; c = NextElement(c)) {
    out.push_back(ReadFetched(c));
  }
  return out;
}

}  // namespace

std::string MsgKey(std::string_view id) { return "Msg-" + std::string(id); }

bool CreateEmptyMsgList(std::string_view path) {
  DocPtr doc = ParseList(kEmptyList, "empty list");
  SaveList(doc.get(), path);
  return true;
}

void PruneMsgList(const MsgListPaths& paths) {
  if (!platform::FileExists(paths.kept)) return;
  DocPtr fetched = LoadList(paths.fetched);
  DocPtr kept = LoadList(paths.kept);
  xmlNode* fetched_root = xmlDocGetRootElement(fetched.get());
  xmlNode* kept_root = xmlDocGetRootElement(kept.get());

  // Positions count element children. Every step either moves on or removes one child, so the
  // walk ends.
  size_t i = 0;
  while (xmlNode* child = ElementAt(kept_root, i)) {
    const std::string key = KeyOf(child);
    if (FindChild(fetched_root, key) != nullptr) {
      ++i;
      continue;
    }
    // Removed by key: the first child named so. A hand-edited child that is not named by its
    // own key may have no such child anywhere; it is then removed where it stands.
    xmlNode* victim = FindChild(kept_root, key);
    if (victim == nullptr) victim = child;
    xmlUnlinkNode(victim);
    xmlFreeNode(victim);
  }
  SaveList(kept.get(), paths.kept);
}

void RecordShown(const MsgListPaths& paths, const MsgRecord& message) {
  const std::string id = FieldToUtf8(message.id, "MsgId");
  const std::string key = "Msg-" + id;
  if (xmlValidateName(X(key.c_str()), 0) != 0) {
    throw MsgListError("\"" + key + "\" is not a valid element name");
  }
  const std::string title = FieldToUtf8(message.title, "MsgValue");
  const std::string content = FieldToUtf8(message.content, "MsgContent");
  const std::string address = FieldToUtf8(message.address, "MsgAddress");
  const std::string valid = FieldToUtf8(message.valid_date, "MsgValid");

  if (!platform::FileExists(paths.kept)) CreateEmptyMsgList(paths.kept);
  DocPtr kept = LoadList(paths.kept);
  xmlNode* root = xmlDocGetRootElement(kept.get());
  if (FindChild(root, key) != nullptr) return;

  xmlNode* node = xmlNewDocNode(kept.get(), nullptr, X(key.c_str()), nullptr);
  if (node == nullptr) throw MsgListError("out of memory");
  xmlAddChild(root, node);
  const std::pair<const char*, const std::string*> attrs[] = {
      {"MsgId", &id},           {"MsgValue", &title}, {"MsgContent", &content},
      {"MsgAddress", &address}, {"MsgValid", &valid},
  };
  for (const auto& [name, value] : attrs) {
    if (xmlNewProp(node, X(name), X(value->c_str())) == nullptr) {
      throw MsgListError("out of memory");
    }
  }
  if (xmlNewProp(node, X("state"), X("1")) == nullptr) throw MsgListError("out of memory");
  SaveList(kept.get(), paths.kept);
}

std::optional<MsgRecord> FindFirstUnseen(const MsgListPaths& paths) {
  if (!platform::FileExists(paths.kept)) CreateEmptyMsgList(paths.kept);
  DocPtr kept = LoadList(paths.kept);
  DocPtr fetched = LoadList(paths.fetched);
  xmlNode* kept_root = xmlDocGetRootElement(kept.get());
  xmlNode* fetched_root = xmlDocGetRootElement(fetched.get());
  for (xmlNode* c = FirstElement(fetched_root->children); c != nullptr; c = NextElement(c)) {
    if (FindChild(kept_root, KeyOf(c)) == nullptr) return ReadFetched(c);
  }
  return std::nullopt;
}

std::vector<MsgRecord> LoadFetchedMessages(std::string_view fetched_path) {
  DocPtr doc = LoadList(fetched_path);
  return ReadAllFetched(doc.get());
}

std::vector<MsgRecord> ParseFetchedMessages(std::string_view bytes) {
  DocPtr doc = ParseList(bytes, "message list");
  return ReadAllFetched(doc.get());
}

}  // namespace qv::notifier
