#include "tools/companions/recordcopy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "store/bigendian.h"
#include "store/layout.h"
#include "store/paths.h"
#include "store/recorddocuments.h"
#include "store/store.h"
#include "store/targetlist.h"
#include "tools/companions/json.h"
#include "tools/companions/source.h"
#include "tools/companions/text.h"

namespace {
// What the copy holds, as UTF-8, before it is written as text or JSON.
struct Held {
  std::string lines[kNameLines];
  std::vector<std::pair<std::string, std::vector<std::string>>> keys;  // each key with ticks: its values
  std::string sic, selector, firstDate, secondDate;
  std::vector<std::pair<std::string, std::string>> diary;  // date (ISO, or ""), text
  std::vector<std::pair<std::string, std::string>> data;   // label, value
  std::string notesFile, notes, dossier;
  std::vector<std::string> lists;  // the target lists' number files that name it
};

std::string slotText(const unsigned char* p, int limit, int mask = 0xFF) {
  int n = std::min(p[0] & mask, limit);
  return latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n)));
}

Held gather(const Store& store, const std::string& dir, const RecordCopy& c, const StoreNames& names,
            const NotesFiles& notes) {
  Held h;
  const unsigned char* s = c.slot;
  for (int n = 0; n < kNameLines; ++n) h.lines[n] = slotText(s + nameLineAt(n), kLineLimits[n], n == 0 ? 0x7F : 0xFF);
  for (int k = 0; k < kKeyCount; ++k) {
    unsigned word = s[kValueWords + 2 * k] << 8 | s[kValueWords + 2 * k + 1];
    std::vector<std::string> ticked;
    for (int v = 0; v < kValuesPerKey; ++v)
      if ((word >> v & 1) && !names.value[k][v].empty()) ticked.push_back(names.value[k][v]);
    if (!ticked.empty())
      h.keys.emplace_back(names.key[k].empty() ? "Key " + std::to_string(k + 1) : names.key[k], ticked);
  }
  int sic = static_cast<int>(getBE32(s + kSicAt));
  if (sic > 0) {
    char b[12];
    std::snprintf(b, sizeof b, "%05d", sic % 100000);
    h.sic = b;
  }
  std::string selector(reinterpret_cast<const char*>(s + kSelectorAt), kSelectorBytes);
  std::replace(selector.begin(), selector.end(), '\0', ' ');
  selector.erase(selector.find_last_not_of(' ') == std::string::npos ? 0 : selector.find_last_not_of(' ') + 1);
  h.selector = latin1ToUtf8(selector);
  h.firstDate = isoDate(s + kProfileDateAt);
  h.secondDate = isoDate(s + kProfileDateAt + kDateBytes);
  for (int e = 0; e < kDiaryEntries; ++e) {
    const unsigned char* entry = s + kDiaryAt + kDiaryEntryBytes * e;
    if (entry[kDiaryTextAt] == 0) break;
    h.diary.emplace_back(isoDate(entry), slotText(entry + kDiaryTextAt, kDiaryTextMax));
  }
  for (int d = 0; d < kDataValues; ++d) {
    std::string v = slotText(s + kDataAt + kDataValueBytes * d, kDataValueMax);
    if (!v.empty()) h.data.emplace_back(names.label[d].empty() ? "Data " + std::to_string(d + 1) : names.label[d], v);
  }
  h.notes = notesText(notes, c.record);
  std::string notesName = documentName(kNotesDocument, c.record), dossier = documentName(kDossierDocument, c.record);
  struct stat st;
  if (store.fs.lstat(storePath(dir, notesName).c_str(), &st) == 0) h.notesFile = notesName;
  if (store.fs.lstat(storePath(dir, dossier).c_str(), &st) == 0) h.dossier = dossier;
  for (const char* list : {"geo/geolst", "key/keylst"})
    for (int n = 0; n < 5; ++n) {
      std::string name = list + std::to_string(n) + ".dat";
      std::vector<int> numbers = readListNumbers(store.fs, storePath(dir, name)).numbers;
      if (std::find(numbers.begin(), numbers.end(), c.record) != numbers.end()) h.lists.push_back(name);
    }
  return h;
}

// A labelled line of the text, the values in a column `width` on; a value of several
// lines stays one indented block.
void put(std::string& o, size_t width, const std::string& label, const std::string& value) {
  o += "  " + label;
  if (!value.empty()) o.append(width - label.size(), ' ');
  for (char ch : value) {
    if (ch == '\r') continue;
    o += ch;
    if (ch == '\n') o += std::string(width + 2, ' ');
  }
  o += '\n';
}

std::string asText(const RecordCopy& c, const Held& h) {
  size_t width = std::string_view("Selector Code").size();  // the widest label, and a blank
  for (const char* l : kLineLabel) width = std::max(width, std::string_view(l).size());
  for (const auto& k : h.keys) width = std::max(width, k.first.size());
  for (const auto& d : h.data) width = std::max(width, d.first.size());
  ++width;
  auto put = [&](std::string& o, const std::string& label, const std::string& value) {
    ::put(o, width, label, value);
  };
  std::string o = "Everything held about record " + std::to_string(c.record) + ", as it was on " + c.taken + "\n";
  if (c.deleted) o += "The record is deleted: its slot still holds it, and quorbanel-undelete can bring it back.\n";
  o += "UID " + c.uid + "\n\nName and address\n";
  for (int n = 0; n < kNameLines; ++n) put(o, kLineLabel[n], h.lines[n]);
  o += "\nProfile\n";
  for (const auto& [key, values] : h.keys) {
    std::string joined;
    for (const std::string& v : values) joined += (joined.empty() ? "" : "; ") + v;
    put(o, key, joined);
  }
  put(o, "SIC", h.sic);
  put(o, "Selector Code", h.selector);
  put(o, "First Date", h.firstDate);
  put(o, "Second Date", h.secondDate);
  o += "\nDiary\n";
  if (h.diary.empty()) o += "  (no entries)\n";
  for (const auto& [date, text] : h.diary) put(o, date.empty() ? "(no date)" : date, text);
  o += "\nData values\n";
  if (h.data.empty()) o += "  (none)\n";
  for (const auto& [label, value] : h.data) put(o, label, value);
  o += "\nNotes file: " + (h.notesFile.empty() ? std::string("none") : h.notesFile) + "\n";
  if (!h.notes.empty()) {
    for (size_t at = 0; at < h.notes.size();) {
      size_t end = std::min(h.notes.find('\n', at), h.notes.size());
      o += "  " + h.notes.substr(at, end - at) + "\n";
      at = end + 1;
    }
  }
  o += "Dossier: " + (h.dossier.empty() ? std::string("none") : h.dossier) + "\n";
  o += "Target lists that hold it:";
  if (h.lists.empty()) o += " none";
  for (const std::string& l : h.lists) o += " " + l;
  return o + "\n";
}

std::string asJson(const RecordCopy& c, const Held& h) {
  std::string o;
  JsonOut j(o);
  auto textOrNull = [&](const char* name, const std::string& v) {
    if (v.empty()) j.key(name).null();
    else j.member(name, v);
  };
  j.open('{').member("record", c.record).member("uid", c.uid).member("taken", c.taken);
  j.key("deleted").boolean(c.deleted);
  j.key("lines").open('{');
  for (int n = 0; n < kNameLines; ++n) j.member(kLineLabel[n], h.lines[n]);
  j.close('}');
  // Keys and labels as arrays: two keys may have the same name.
  j.key("profile").open('{').key("keys").open('[');
  for (const auto& [key, values] : h.keys) {
    j.open('{').member("key", key).key("values").open('[');
    for (const std::string& v : values) j.text(v);
    j.close(']').close('}');
  }
  j.close(']');
  textOrNull("SIC", h.sic);
  textOrNull("Selector Code", h.selector);
  textOrNull("First Date", h.firstDate);
  textOrNull("Second Date", h.secondDate);
  j.close('}').key("diary").open('[');
  for (const auto& [date, text] : h.diary) {
    j.open('{');
    textOrNull("date", date);
    j.member("text", text).close('}');
  }
  j.close(']').key("data").open('[');
  for (const auto& [label, value] : h.data) j.open('{').member("label", label).member("value", value).close('}');
  j.close(']').key("notes").open('{');
  textOrNull("file", h.notesFile);
  textOrNull("text", h.notes);
  j.close('}');
  textOrNull("dossier", h.dossier);
  j.key("targetLists").open('[');
  for (const std::string& l : h.lists) j.text(l);
  j.close(']').close('}');
  return o + "\n";
}
}  // namespace

std::string recordCopyText(const Store& store, const std::string& dir, const RecordCopy& copy,
                           const StoreNames& names, const NotesFiles& notes, bool json) {
  Held h = gather(store, dir, copy, names, notes);
  return json ? asJson(copy, h) : asText(copy, h);
}
